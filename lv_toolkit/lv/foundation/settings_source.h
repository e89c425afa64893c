#pragma once

#include <QString>
#include <QVariant>

namespace lv {

// The application's settings as a part below it sees them: values by key. The application's one settings owner
// implements it; a toolkit or area part that remembers something is handed one instead of opening the settings
// file itself. Named as QSettings names them, so that the typed keys (settings_key.h) read either.
class settings_source
{
public:
    virtual ~settings_source() = default;
    virtual bool contains(const QString& key) const = 0;
    // An invalid QVariant when the key is absent.
    virtual QVariant value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
};

} // namespace lv
