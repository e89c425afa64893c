/*
 * Builds a forward table and its approximate inverse in one pass over the grid. Both are first set
 * to the identity, so each entry supplies its own grid colour as input before the result
 * overwrites it. The forward entry has chroma and lightness changed in HCL, then levels and
 * contrast applied to each RGB channel; the inverse entry undoes contrast and levels first and the
 * HCL changes last.
 */
#include "engine/log_conversion_lut.h"

#include "lv/foundation/timer.h"
#include "lv/lut/color_space.h"

#include <cmath>

namespace {

// Truncates toward zero; what has no 32-bit integer value becomes 0.
int truncate_or_zero(float v)
{
    // Converting an out-of-range float to int is undefined, so this test must come before the
    // cast.
    if (!std::isfinite(v) || v >= 2147483648.0f || v < -2147483648.0f)
        return 0;
    return static_cast<int>(v);
}

// Drops the fraction as well as limiting: 1234.9 becomes 1234 and -5 becomes 0. A value beyond the
// 32-bit range ends as 0, not 65535.
float clamp16(float v)
{
    const int t = truncate_or_zero(v);
    return static_cast<float>(t < 0 ? 0 : (t > 65535 ? 65535 : t));
}

unsigned short to_word(float v)
{
    const int t = truncate_or_zero(v);
    return static_cast<unsigned short>(t < 0 ? 0 : (t > 65535 ? 65535 : t));
}

} // namespace

int log_conversion_level(float value)
{
    const float level = value * 255.0f / 65535.0f;
    // Written as a negation so that NaN also gives 0.
    if (!(level > 0.0f))
        return 0;
    return level >= 255.0f ? 255 : static_cast<int>(lroundf(level));
}

bool operator==(const log_conversion_settings& a, const log_conversion_settings& b)
{
    return a.black_point == b.black_point && a.white_point == b.white_point &&
           a.invert_black_point == b.invert_black_point && a.invert_white_point == b.invert_white_point &&
           a.contrast == b.contrast && a.chroma == b.chroma && a.luminance == b.luminance && a.gamma == b.gamma &&
           a.multiply_contrast == b.multiply_contrast && a.multiply_chroma == b.multiply_chroma &&
           a.multiply_luminance == b.multiply_luminance && a.multiply_gamma == b.multiply_gamma;
}

float log_conversion_gamma_exponent(float gamma, bool multiply)
{
    const float a = gamma / -1000.0f + 1.0f;
    if (!multiply)
        return a + 0.5f;
    // Two straight pieces that meet at exponent 1, where a is 0.5. Gamma 250 gives a = 0.75 and
    // the exponent 2.5; gamma 750 gives a = 0.25 and 0.53125.
    return a < 0.5f ? a * 0.9375f * 2.0f + 0.0625f : (a - 0.5f) * 2.0f * 3.0f + 1.0f;
}

void calc_log_conversion_luts(const log_conversion_settings& s, lv::lut_rgba_variable& general,
                              lv::lut_rgba_variable& inverse)
{
    lv::timer timer("calc_lut_general", true, 0);
    general.set_identity(65535.0f);
    inverse.set_identity(65535.0f);

    const float bp = s.black_point / 255.0f;
    const float wp = s.white_point / 255.0f;
    // An invert flag moves its point from the input end to the output end. With the white point at
    // 255, a black point of 51 maps 0.2 to 0 with slope 1.25; inverted, it maps 0 to 0.2 with
    // slope 0.8.
    const float in_black = s.invert_black_point ? 0.0f : bp;
    const float out_black = s.invert_black_point ? bp : 0.0f;
    const float in_white = s.invert_white_point ? 1.0f : wp;
    const float out_white = s.invert_white_point ? wp : 1.0f;
    const float slope = (out_white - out_black) / (in_white - in_black);
    const float inverse_slope = (in_white - in_black) / (out_white - out_black);
    const float in_black16 = static_cast<float>(truncate_or_zero(in_black * 65535.0f));
    const float out_black16 = static_cast<float>(truncate_or_zero(out_black * 65535.0f));
    const float exponent = log_conversion_gamma_exponent(s.gamma, s.multiply_gamma);
    int chroma_step = truncate_or_zero(s.chroma);
    // Only a raise is multiplied: a step of -1000 already takes the chroma to 0, and eight times
    // that would make it negative.
    if (s.multiply_chroma && s.chroma > 0.0f)
        chroma_step *= 8;
    int luminance_step = truncate_or_zero(s.luminance);
    if (s.multiply_luminance)
        luminance_step *= 8;
    const float c = s.contrast * (s.multiply_contrast ? 255.0f : 31.0f);
    // The gain around 32767: c = 0 gives 1, c = 255000 gives 129.5 and c = -255000 gives 0.
    const float contrast = (c + 255000.0f) * 259000.0f / ((259000.0f - c) * 255000.0f);

    const std::size_t count = general.entry_count();
    // One index walks both tables, so their sizes must match; otherwise both stay at the identity
    // set above.
    if (inverse.entry_count() != count)
        return;
    lv::lut_rgba_variable::entry* g = general.entries();
    lv::lut_rgba_variable::entry* v = inverse.entries();
    for (std::size_t index = 0; index < count; ++index) {
        {
            lv::lut_rgba_variable::entry& e = g[index];
            int h, ch, l;
            lv::rgb_to_hcl(to_word(e.red), to_word(e.green), to_word(e.blue), h, ch, l);
            const int chroma = ch + ch * chroma_step / 1000;
            const float power = 100000.0f * powf(static_cast<float>(l + luminance_step) / 100000.0f, exponent);
            // A negative base with a fractional exponent has no power: lightness 0.
            const int lightness = truncate_or_zero(power);
            lv::hcl_to_rgb_16<float>(h, chroma, lightness, e.red, e.green, e.blue);
            auto level = [&](float x) {
                return clamp16(((x - in_black16) * slope + out_black16 - 32767.0f) * contrast + 32767.0f);
            };
            e.red = level(e.red);
            e.green = level(e.green);
            e.blue = level(e.blue);
        }
        {
            lv::lut_rgba_variable::entry& e = v[index];
            auto level = [&](float u) {
                return clamp16((((u - 32767.0f) / contrast + 32767.0f) - out_black16) * inverse_slope + in_black16);
            };
            const float red = level(e.red), green = level(e.green), blue = level(e.blue);
            int h, ch, l;
            lv::rgb_to_hcl(to_word(red), to_word(green), to_word(blue), h, ch, l);
            const float power = 100000.0f * powf(static_cast<float>(l) / 100000.0f, 1.0f / exponent);
            const int lightness = truncate_or_zero(power) - luminance_step;
            // Only approximates the way back: with a step of 500 the forward table takes a chroma
            // of 200 to 300, and this takes 300 to 150.
            const int chroma = ch - ch * chroma_step / 1000;
            lv::hcl_to_rgb_16<float>(h, chroma, lightness, e.red, e.green, e.blue);
        }
    }
}
