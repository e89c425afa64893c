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

// The Photoshop area's keys (with photoshop_api::default_ps_version_key); the rest of the program's are in
// main_window/settings_keys.h. Whether images come from Photoshop at full resolution: the Settings dialog
// writes it, the fetch reads it.
inline const entry photoshop_transfer_full_res{QStringLiteral("photoshop_transfer_full_res"), false};

} // namespace lv::settings_key
