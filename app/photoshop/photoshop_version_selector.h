#pragma once

#include "photoshop/photoshop_settings_keys.h"

#include "lv/foundation/settings_source.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class QComboBox;

namespace lv {

// The Photoshop version chooser of the settings dialog: a list of the versions it is given that shows
// the stored choice and stores a new one under its settings entry. Nothing constructs it on this
// platform, where no Photoshop versions can be listed (photoshop_api::create_version_selector).
class photoshop_version_selector : public QWidget
{
    Q_OBJECT

public:
    // The two flags are accepted for the callers' sake and not used. settings may be null: the
    // entry's default is shown and a choice is not stored.
    photoshop_version_selector(settings_source* settings, bool, bool, const settings_key<QString>& key,
                               QWidget* parent = nullptr);

    // Offers the versions in this order; the stored version is selected when it is among them, else
    // none is. Empty texts and repeats are left out.
    void set_versions(const QStringList& versions);
    // The stored version: the settings value of the entry, or its default while it is absent.
    QString stored_version() const;
    // The list; null until set_versions.
    QComboBox* combo() const { return combo_; }

private:
    QComboBox* combo_ = nullptr;
    settings_key<QString> key_;
    settings_source* settings_;
};

} // namespace lv
