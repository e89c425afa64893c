#pragma once

#include <QString>
#include <QVariant>

namespace lv::settings_key {

// A settings key with the value that stands in for it while it is absent.
struct entry
{
    QString key;
    QVariant default_value;
};

} // namespace lv::settings_key
