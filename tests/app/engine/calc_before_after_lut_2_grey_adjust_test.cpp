/*
 * Checks the 256-entry tone curves that calc_before_after_lut_2_grey_adjust builds for red, green
 * and blue from pairs of an input grey and its target. Hand-made pairs go through run(), which
 * supplies an identity inverse table and curves preset to the identity, and the tests compare
 * single entries with values worked out by hand. Later tests limit how steeply a curve may climb,
 * then send the same pairs through the log conversion table. The last test calls the function
 * directly because it has to pass a table of its own.
 */
#include "engine/calc_before_after_lut_2_grey_adjust.h"

#include "engine/log_conversion_lut.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The targets are taken as red, green, blue but stored blue first, so before[0] and after[0] are
// blue. Swapping the order here would exchange the red and blue curves in the results.
lv::changed_color neutral(float before, float after_red, float after_green, float after_blue)
{
    lv::changed_color c;
    c.before = {before, before, before};
    c.after = {after_blue, after_green, after_red};
    c.neutral = true;
    return c;
}

struct curves
{
    std::vector<unsigned char> red, green, blue;
    // The tables must have 256 entries before the call, since they are passed by reference and
    // read back at indices up to 255. Starting from the identity means a function that leaves them
    // alone and one that writes the identity give the same result.
    curves() : red(256), green(256), blue(256)
    {
        for (int i = 0; i < 256; ++i)
            red[std::size_t(i)] = green[std::size_t(i)] = blue[std::size_t(i)] = static_cast<unsigned char>(i);
    }
};

curves run(const std::vector<lv::changed_color>& colors, bool neutralize, bool keep, int limit = 255,
           bool use_lut = false)
{
    // The identity is scaled to 65535, not to 1 or 255, and is passed even when use_lut is false.
    lv::lut_rgba_variable inverse(32, false);
    inverse.set_identity(65535.0f);
    curves c;
    calc_before_after_lut_2_grey_adjust(colors, inverse, use_lut, neutralize, keep, c.red, c.green, c.blue, limit);
    return c;
}

TEST(grey_adjust, curves_from_neutral_pairs)
{
    // This pair would pull red up by 140 levels at input 60 if it counted. With the neutral flag
    // cleared, the first two rows expect a straight curve.
    lv::changed_color coloured = neutral(60, 200, 10, 10);
    coloured.neutral = false;
    struct
    {
        const char* name;
        std::vector<lv::changed_color> colors;
        bool neutralize, keep;
        // Beyond the outermost pair its offset carries on, clamped to 255: 100 to 120 gives 0 to
        // 20 and 200 to 220, while 255 would reach 275 and stops at 255. Between two pairs the
        // curve is linear: 50 to 60 and 150 to 190 put input 100 at (60 + 190) / 2 = 125. Making
        // targets grey averages them: (90 + 100 + 110) / 3 = 100.
        int expected_red[4]; // at 0, 100, 200, 255
    } cases[] = {
        {"no neutral pairs", {coloured}, false, false, {0, 100, 200, 255}},
        {"only the fixed ends", {coloured}, false, true, {0, 100, 200, 255}},
        {"one pair offsets both sides", {neutral(100, 120, 120, 120)}, false, false, {20, 120, 220, 255}},
        {"black pair replaced by the fixed end",
         {neutral(0, 40, 40, 40), neutral(128, 128, 128, 128)},
         false,
         true,
         {0, 100, 200, 255}},
        {"targets made grey", {neutral(100, 90, 100, 110)}, true, false, {0, 100, 200, 255}},
        {"two pairs interpolate",
         {neutral(50, 60, 60, 60), neutral(150, 190, 190, 190)},
         false,
         false,
         {10, 125, 240, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const curves result = run(c.colors, c.neutralize, c.keep);
        const int at[4] = {0, 100, 200, 255};
        for (int n = 0; n < 4; ++n)
            EXPECT_EQ(result.red[std::size_t(at[n])], c.expected_red[n]) << at[n];
        EXPECT_EQ(result.green, result.red);
    }
    // Without neutralising the green channel follows its own target.
    const curves own = run({neutral(100, 90, 100, 110)}, false, false);
    EXPECT_EQ(own.red[100], 90);
    EXPECT_EQ(own.blue[100], 110);
}

TEST(grey_adjust, steepness_limit_keeps_curves_in_range)
{
    // A jump of 100 levels at one place is spread to at most L + 1 levels per step.
    const std::vector<lv::changed_color> steep = {neutral(100, 100, 100, 100), neutral(101, 200, 200, 200)};
    for (int limit : {0, 1, 2, 5, 1000000, -3}) {
        SCOPED_TRACE(limit);
        const curves c = run(steep, false, false, limit);
        for (int i = 1; i < 256; ++i) {
            ASSERT_LE(c.red[std::size_t(i)], 255);
            const int step = c.red[std::size_t(i)] - c.red[std::size_t(i - 1)];
            // The negative and the huge limit are left out because the bound limit + 2 says
            // nothing useful for them. The exact table in the next test covers both.
            if (limit >= 0 && limit < 1000) {
                ASSERT_LE(step, limit + 2) << i; // the blend of the two passes may add one level
            }
        }
    }
    // A single pair shifts the curve without making it steeper than one level per step, so a limit
    // of 2 must leave the offset of 20 as it is.
    const curves limited = run({neutral(100, 120, 120, 120)}, false, false, 2);
    EXPECT_EQ(limited.red[100], 120);
    EXPECT_EQ(limited.red[0], 20);
    EXPECT_EQ(limited.red[255], 255);
}

TEST(grey_adjust, steepness_limit_exact_at_a_jump)
{
    // A jump of 99 levels between inputs 100 and 101: the largest step of the limited curve and
    // the values either side of the jump, for each limit.
    const std::vector<lv::changed_color> steep = {neutral(100, 100, 100, 100), neutral(101, 200, 200, 200)};
    struct case_t
    {
        int limit, largest_step, at_100, at_101;
    };
    // A negative limit acts like 0 and holds the curve to one level per step. Limit 5 shows the
    // extra level from blending: 143 - 136 = 7, which is limit + 2. A limit of 1000000 leaves the
    // whole step from 100 to 200 in place.
    const case_t cases[] = {
        {-3, 1, 100, 101}, {0, 1, 100, 101}, {1, 2, 138, 140},
        {2, 3, 138, 141},  {5, 7, 136, 143}, {1000000, 100, 100, 200},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.limit);
        const curves result = run(steep, false, false, c.limit);
        int largest = 0;
        for (std::size_t i = 1; i < 256; ++i)
            largest = std::max(largest, result.red[i] - result.red[i - 1]);
        EXPECT_EQ(largest, c.largest_step);
        EXPECT_EQ(result.red[100], c.at_100);
        EXPECT_EQ(result.red[101], c.at_101);
        EXPECT_EQ(result.blue, result.red);
    }
}

TEST(grey_adjust, identity_log_conversion_changes_nothing)
{
    const std::vector<lv::changed_color> pairs = {neutral(50, 70, 60, 55), neutral(180, 170, 190, 200)};
    // Both runs use a steepness limit of 2 and the fixed ends, so the detour through the table is
    // the one difference between them. It may cost one level of rounding.
    const curves plain = run(pairs, false, true, 2, false);
    const curves through = run(pairs, false, true, 2, true);
    for (int i = 0; i < 256; ++i)
        EXPECT_NEAR(plain.red[std::size_t(i)], through.red[std::size_t(i)], 1) << i;
}

// The inverse Log Conversion table is the identity until the window first renders, then the one its panel builds at
// the same neutral positions, a hair off the identity. Six neutral patches (a chart's grey row) give the same curves
// through either, and the same as without the table.
TEST(grey_adjust, a_table_a_hair_off_the_identity_reads_as_the_identity)
{
    const std::vector<lv::changed_color> greys = {
        neutral(243, 238, 240, 236), neutral(200, 196, 201, 203), neutral(160, 150, 157, 162),
        neutral(122, 113, 120, 126), neutral(85, 80, 84, 90),     neutral(52, 47, 50, 55),
    };
    lv::lut_rgba_variable identity(32, false);
    identity.set_identity(65535.0f);
    lv::lut_rgba_variable general(32, false), built(32, false);
    calc_log_conversion_luts(log_conversion_settings{}, general, built);
    bool off = false;
    // One differing red entry is enough. Without this check the comparison below could pass simply
    // because both tables were equal.
    for (std::size_t n = 0; n < built.entry_count(); ++n)
        off = off || built.entries()[n].red != identity.entries()[n].red;
    ASSERT_TRUE(off) << "the built table is the identity itself: nothing to compare";

    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "keep 0 and 255" : "without the ends");
        curves plain, through_identity, through_built;
        calc_before_after_lut_2_grey_adjust(greys, identity, false, false, keep, plain.red, plain.green, plain.blue, 2);
        calc_before_after_lut_2_grey_adjust(greys, identity, true, false, keep, through_identity.red,
                                            through_identity.green, through_identity.blue, 2);
        calc_before_after_lut_2_grey_adjust(greys, built, true, false, keep, through_built.red, through_built.green,
                                            through_built.blue, 2);
        // The curves must match exactly here, without the one-level tolerance of the previous
        // test.
        for (const auto* c : {&through_identity, &through_built}) {
            EXPECT_EQ(c->red, plain.red);
            EXPECT_EQ(c->green, plain.green);
            EXPECT_EQ(c->blue, plain.blue);
        }
    }
}

} // namespace
