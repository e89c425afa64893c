/*
 * Builds the tables for export from the general LUT, the match inputs or both. The match runs each
 * colour through the curves, the optional saturation blend and the colour-match LUT, then mixes
 * the result with the colour it started from. In the combined table the log conversion comes first
 * and its output feeds the match.
 */
#include "lut_files/exported_luts.h"

#include <algorithm>
#include <cmath>

namespace {

using entry = lv::lut_rgba_variable::entry;

float curved(const std::vector<unsigned char>& curve, float channel)
{
    // Halves round away from zero, so 0.5 reads entry 128. The clamp keeps the index within the
    // 256 entries that each curve must have.
    const long index = std::clamp(std::lround(channel * 255.0f), 0L, 255L);
    return float(curve[std::size_t(index)]) / 255.0f;
}

// The grey-axis curves, the saturation blend and the colour match, mixed with v by the weight u.
entry apply_match(const exported_match_inputs& match, int u, const entry& v)
{
    // The three curves and the colour-match LUT must be set; only the saturation blend may be
    // null.
    float red = curved(*match.red_curve, v.red);
    float green = curved(*match.green_curve, v.green);
    float blue = curved(*match.blue_curve, v.blue);
    if (match.saturation_blend) {
        const entry s = match.saturation_blend->interpolate(red, green, blue);
        red = s.red;
        green = s.green;
        blue = s.blue;
    }
    const entry m = match.colour_match->interpolate(red, green, blue);
    // The weights add up to 1024: strength 75 gives u = 256, a quarter of v and three quarters of
    // the match. The matched colours are divided by 255 to reach the scale of v; alpha is mixed as
    // it stands.
    const float w = float(1024 - u);
    const float k = float(u);
    return {(m.blue / 255.0f * w + v.blue * k) / 1024.0f, (m.green / 255.0f * w + v.green * k) / 1024.0f,
            (m.red / 255.0f * w + v.red * k) / 1024.0f, (m.alpha * w + v.alpha * k) / 1024.0f};
}

} // namespace

int exported_strength_weight(float strength)
{
    return int(strength / -100.0f * 1024.0f + 1024.0f);
}

lv::lut_rgba_variable calc_color_match_lut(const exported_match_inputs& match, unsigned edge)
{
    lv::lut_rgba_variable result(edge, true);
    const int u = exported_strength_weight(match.strength);
    entry* entries = result.entries();
    for (std::size_t i = 0; i < result.entry_count(); ++i)
        entries[i] = apply_match(match, u, entries[i]);
    return result;
}

lv::lut_rgba_variable calc_combined_lut(const lv::lut_rgba_variable& general, const exported_match_inputs& match,
                                        bool log_conversion_shown, bool target_matching_shown)
{
    // Taking the edge of the general LUT lets one index address the same grid point in both
    // tables.
    lv::lut_rgba_variable result(general.edge_length(), true);
    const int u = exported_strength_weight(match.strength);
    entry* entries = result.entries();
    const entry* source = general.entries();
    for (std::size_t i = 0; i < result.entry_count(); ++i) {
        entry v = entries[i];
        // Only the upper end is capped, and alpha is carried over unscaled.
        if (log_conversion_shown)
            v = {std::min(source[i].blue / 65535.0f, 1.0f), std::min(source[i].green / 65535.0f, 1.0f),
                 std::min(source[i].red / 65535.0f, 1.0f), source[i].alpha};
        entries[i] = target_matching_shown ? apply_match(match, u, v) : v;
    }
    return result;
}

lv::lut_rgba_variable calc_log_conversion_lut(const lv::lut_rgba_variable& general)
{
    lv::lut_rgba_variable result(general.edge_length(), false);
    const float scale = 1.0f / 65535.0f;
    entry* entries = result.entries();
    const entry* source = general.entries();
    for (std::size_t i = 0; i < result.entry_count(); ++i)
        entries[i] = {source[i].blue * scale, source[i].green * scale, source[i].red * scale, source[i].alpha};
    return result;
}
