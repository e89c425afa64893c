#pragma once

#include "lv/foundation/settings_key.h"

// The Photoshop area's settings keys; the settings owner's table (main_window/settings_keys.h) lists them with the
// rest of the program's.
namespace photoshop_keys {

// The Photoshop version the driver addresses; empty: the one the system finds.
inline constexpr lv::settings_key<QString> version = lv::text_setting("photoshop_version");
// Whether images come from Photoshop at full resolution: the Settings dialog writes it, the fetch reads it.
inline constexpr lv::settings_key<bool> transfer_full_res = lv::flag_setting("photoshop_transfer_full_res");

} // namespace photoshop_keys
