/*
 * Checks the factor that tells how much of a saturation LUT is needed to bring the input colours
 * up to the chroma of their targets. The tests use a synthetic LUT that doubles the distance from
 * mid-grey, together with identity tone curves, so the expected factor can be worked out from the
 * colours alone. The line printed to standard output is checked as well.
 */
#include "engine/calc_before_after_lut_3_calculate_saturation_factor.h"

#include <gtest/gtest.h>

#include <QString>

#include <iostream>
#include <sstream>

namespace {

lv::changed_color pair(int r, int g, int b, int ar, int ag, int ab)
{
    lv::changed_color c;
    c.before = {float(b), float(g), float(r)};
    c.after = {float(ab), float(ag), float(ar)};
    return c;
}

// A saturation LUT that doubles the distance from mid-grey of every grid colour.
lv::lut_rgba_variable doubling_lut()
{
    lv::lut_rgba_variable lut(32, false);
    for (unsigned r = 0; r < 32; ++r)
        for (unsigned g = 0; g < 32; ++g)
            for (unsigned b = 0; b < 32; ++b) {
                // Index 20 is 0.645 and becomes 0.790. Indices 0 to 7 are clamped to 0 and 24 to
                // 31 to 1.
                auto twice = [](unsigned i) { return std::clamp(0.5f + (i / 31.0f - 0.5f) * 2.0f, 0.0f, 1.0f); };
                // An entry is filled blue first, while at() takes red first.
                lut.at(r, g, b) = {twice(b), twice(g), twice(r), 1.0f};
            }
    return lut;
}

std::vector<unsigned char> identity()
{
    std::vector<unsigned char> c(256);
    for (int i = 0; i < 256; ++i)
        c[std::size_t(i)] = static_cast<unsigned char>(i);
    return c;
}

TEST(saturation_factor, factor_cases)
{
    const lv::lut_rgba_variable doubling = doubling_lut();
    const lv::lut_rgba_variable same(32, true);
    struct
    {
        const char* name;
        std::vector<lv::changed_color> colors;
        const lv::lut_rgba_variable* lut;
        float fader;
        float expected;
        // A null pointer means the printed text is not compared for that row.
        const char* printed;
    } cases[] = {
        {"grey To Match colours", {pair(100, 100, 100, 200, 0, 0)}, &doubling, 1000, 0.0f, "factor is: 0\n"},
        {"targets less saturated", {pair(160, 100, 100, 130, 128, 128)}, &doubling, 1000, 0.0f, "factor is: 0\n"},
        {"targets more saturated than the LUT", {pair(160, 100, 100, 255, 0, 0)}, &doubling, 1000, 1.0f, nullptr},
        {"fader doubles", {pair(160, 100, 100, 255, 0, 0)}, &doubling, 2000, 2.0f, "factor is: 2\n"},
        {"LUT adds no chroma", {pair(160, 100, 100, 255, 0, 0)}, &same, 1000, 0.0f, "factor is: 0\n"},
        {"no pairs", {}, &doubling, 1000, 0.0f, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream captured;
        std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
        // The start value of -1 is no valid result, so a function that returned without writing
        // the factor would fail the rows expecting 0, such as the one without pairs.
        float factor = -1.0f;
        calc_before_after_lut_3_calculate_saturation_factor(c.colors, *c.lut, c.fader, identity(), identity(),
                                                            identity(), factor);
        // The old buffer has to be back before captured goes out of scope, or std::cout would be
        // left pointing at a destroyed buffer.
        std::cout.rdbuf(old);
        EXPECT_FLOAT_EQ(factor, c.expected);
        if (c.printed) {
            EXPECT_NE(captured.str().find(std::string("Harmonize Saturation ") + c.printed), std::string::npos)
                << captured.str();
        }
    }
    // Halfway between the curved colour's chroma and the LUT's.
    float half = 0.0f;
    // The input spans 160 - 100 = 60 levels and the LUT stretches that to about 120. The target
    // spans 175 - 85 = 90, so half of the LUT's gain is needed.
    calc_before_after_lut_3_calculate_saturation_factor({pair(160, 100, 100, 175, 85, 85)}, doubling, 1000, identity(),
                                                        identity(), identity(), half);
    EXPECT_NEAR(half, 0.5f, 0.02f);
}

} // namespace
