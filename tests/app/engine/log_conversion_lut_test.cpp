/*
 * Builds the general and inverse lookup tables from one set of log conversion settings and
 * compares entries at known grid points with values worked out by hand. Each settings object goes
 * through build(), which starts from new tables, so no case depends on an earlier one. Table
 * values run from 0 to 65535, and grid() gives what an unchanged entry holds. The last test turns
 * to settings that collapse the range or leave the arithmetic without a valid result.
 */
#include "engine/log_conversion_lut.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using entry = lv::lut_rgba_variable::entry;

struct luts
{
    // The 32 points on each axis are tied to the divisor 31 in grid() and to the loops below, so a
    // change of size must reach them too.
    lv::lut_rgba_variable general{32, false};
    lv::lut_rgba_variable inverse{32, false};
};

luts build(const log_conversion_settings& s)
{
    luts l;
    calc_log_conversion_luts(s, l.general, l.inverse);
    return l;
}

float grid(unsigned i)
{
    return std::min(i / 31.0f, 1.0f) * 65535.0f;
}

TEST(log_conversion_lut, neutral_settings_give_the_identity)
{
    const luts l = build(log_conversion_settings{});
    for (unsigned r = 0; r < 32; ++r)
        for (unsigned g = 0; g < 32; ++g)
            for (unsigned b = 0; b < 32; ++b) {
                const entry& e = l.general.at(r, g, b);
                const entry& v = l.inverse.at(r, g, b);
                ASSERT_NEAR(e.red, grid(r), 4.0f);
                ASSERT_NEAR(e.green, grid(g), 4.0f);
                ASSERT_NEAR(e.blue, grid(b), 4.0f);
                ASSERT_NEAR(v.red, grid(r), 4.0f);
                ASSERT_NEAR(v.blue, grid(b), 4.0f);
                // The tolerance above would let fractions through; this holds general entries to
                // whole numbers.
                ASSERT_EQ(e.red, std::floor(e.red));
            }
}

TEST(log_conversion_lut, black_and_white_points)
{
    log_conversion_settings stretch;
    stretch.black_point = 16;
    stretch.white_point = 235;
    const luts s = build(stretch);
    // Grey 16/255 lies between grid points; the grid point at 2/31 (16.45) maps just above black.
    EXPECT_EQ(s.general.at(0, 0, 0).red, 0.0f);
    EXPECT_EQ(s.general.at(31, 31, 31).red, 65535.0f);
    EXPECT_EQ(s.general.at(29, 29, 29).green, 65535.0f); // 238.5 is above the white point
    // Grid point 16 is 131.6 on the byte scale, so it maps to (131.6 - 16) / 219 = 0.528 of the
    // range, about 34597.
    EXPECT_NEAR(s.general.at(16, 16, 16).red, (16 / 31.0f * 255 - 16) / (235 - 16) * 65535, 40.0f);

    stretch.invert_black_point = stretch.invert_white_point = true;
    const luts c = build(stretch);
    // Inverted points compress instead of stretching: black rises to 16 * 257 = 4112 and white
    // falls to 235 * 257 = 60395.
    EXPECT_NEAR(c.general.at(0, 0, 0).red, 16 / 255.0f * 65535, 2.0f);
    EXPECT_NEAR(c.general.at(31, 31, 31).blue, 235 / 255.0f * 65535, 2.0f);
    // The inverse undoes it.
    EXPECT_NEAR(c.inverse.at(0, 0, 0).red, 0.0f, 1.0f);
    EXPECT_NEAR(c.inverse.at(31, 31, 31).red, 65535.0f, 1.0f);
}

TEST(log_conversion_lut, multiplied_controls_and_degenerate_settings)
{
    EXPECT_FLOAT_EQ(log_conversion_gamma_exponent(500, false), 1.0f);
    EXPECT_FLOAT_EQ(log_conversion_gamma_exponent(500, true), 1.0f);
    EXPECT_FLOAT_EQ(log_conversion_gamma_exponent(0, true), 4.0f);
    EXPECT_FLOAT_EQ(log_conversion_gamma_exponent(1000, true), 0.0625f);
    EXPECT_FLOAT_EQ(log_conversion_gamma_exponent(0, false), 1.5f);
    EXPECT_FLOAT_EQ(log_conversion_gamma_exponent(1000, false), 0.5f);

    // x8 on a negative chroma has no effect.
    log_conversion_settings less;
    less.chroma = -300;
    log_conversion_settings less_x8 = less;
    less_x8.multiply_chroma = true;
    const luts a = build(less), b = build(less_x8);
    for (std::size_t x = 0; x < a.general.entry_count(); x += 97)
        ASSERT_EQ(a.general.entries()[x].red, b.general.entries()[x].red);

    // Contrast -1000 with x8: everything mid-grey, the inverse black.
    log_conversion_settings flat;
    flat.contrast = -1000;
    flat.multiply_contrast = true;
    const luts f = build(flat);
    for (std::size_t x = 0; x < f.general.entry_count(); x += 13) {
        // Half of 65535 is 32767.5, which is stored without its fraction.
        ASSERT_EQ(f.general.entries()[x].red, 32767.0f);
        ASSERT_EQ(f.inverse.entries()[x].green, 0.0f);
    }

    // Equal input black and white points, and a lightness pushed below 0 under a fractional
    // exponent: no value without a number survives (UBSan checks the conversions).
    log_conversion_settings equal;
    equal.black_point = 100;
    equal.white_point = 100;
    equal.luminance = -12500;
    equal.multiply_luminance = true;
    equal.gamma = 300;
    const luts e = build(equal);
    for (std::size_t x = 0; x < e.general.entry_count(); ++x) {
        const entry& g = e.general.entries()[x];
        const entry& v = e.inverse.entries()[x];
        // Comparisons with NaN are false, so the range test also rejects a value that is not a
        // number.
        ASSERT_TRUE(g.red >= 0.0f && g.red <= 65535.0f && v.red >= 0.0f && v.red <= 65535.0f) << x;
        ASSERT_EQ(g.red, 0.0f) << x;
    }
}

} // namespace
