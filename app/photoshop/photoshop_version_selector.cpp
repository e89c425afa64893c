/*
 * Fills a combo box with version texts and ties it to one settings entry. The box and its layout
 * are made with the first list and reused for later ones, so the signal is connected just once.
 * The stored value is read again on each filling to pick the selected line.
 */
#include "photoshop/photoshop_version_selector.h"

#include <QComboBox>
#include <QHBoxLayout>

namespace lv {

photoshop_version_selector::photoshop_version_selector(settings_source* settings, bool, bool,
                                                       const settings_key<QString>& key, QWidget* parent)
    : QWidget(parent), key_(key), settings_(settings)
{
}

QString photoshop_version_selector::stored_version() const
{
    return settings_ ? read_setting(*settings_, key_) : key_.default_value();
}

void photoshop_version_selector::set_versions(const QStringList& versions)
{
    if (!combo_) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        combo_ = new QComboBox(this);
        layout->addWidget(combo_);
        // Only a choice of the user is stored; filling the list is not one.
        connect(combo_, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
            if (settings_ && index >= 0)
                write_setting(*settings_, key_, combo_->itemText(index));
        });
    }
    combo_->clear();
    QStringList listed;
    for (const QString& version : versions)
        if (!version.isEmpty() && !listed.contains(version))
            listed << version;
    combo_->addItems(listed);
    // For a version not in the list indexOf gives -1, which clears the selection and leaves the
    // setting untouched.
    combo_->setCurrentIndex(listed.indexOf(stored_version()));
}

} // namespace lv
