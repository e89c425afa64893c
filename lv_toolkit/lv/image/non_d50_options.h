#pragma once

namespace lv {

// What the loader does with an embedded profile whose illuminant is not D50: keep it (ignore), or convert the
// pixels to the fallback profile, 0 sRGB, 1 Adobe RGB (1998), anything else sRGB with a message. The caller that
// loads decides; the loader holds no policy of its own.
struct non_d50_options
{
    bool ignore = false;
    int fallback = 0;
};

} // namespace lv
