#pragma once

#include <vector>

namespace lv {

// The ICC bytes that colour-managed X11 desktops publish for screen n as the root window
// property _ICC_PROFILE (n = 0) or _ICC_PROFILE_n. Empty when no X display can be opened or
// the property is missing, empty or implausibly large. Xlib stays inside its source file.
std::vector<unsigned char> read_x11_display_profile(int screen_index);

} // namespace lv
