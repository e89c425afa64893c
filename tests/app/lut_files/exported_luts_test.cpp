#include "lut_files/exported_luts.h"

#include "lut_file_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::vector<unsigned char> identity_curve()
{
    std::vector<unsigned char> curve(256);
    for (int i = 0; i < 256; ++i)
        curve[std::size_t(i)] = static_cast<unsigned char>(i);
    return curve;
}

// A colour-match LUT (0..255) that maps to the affine colour.
lv::lut_rgba_variable affine_match_lut()
{
    lv::lut_rgba_variable lut = affine_lut(32);
    for (std::size_t i = 0; i < lut.entry_count(); ++i) {
        auto& e = lut.entries()[i];
        e = {e.blue * 255.0f, e.green * 255.0f, e.red * 255.0f, 1.0f};
    }
    return lut;
}

// A general LUT (0..65535) that doubles red, so the cap at 1 shows.
lv::lut_rgba_variable doubling_general_lut()
{
    lv::lut_rgba_variable lut(32, true);
    lut.set_identity(65535.0f);
    for (std::size_t i = 0; i < lut.entry_count(); ++i)
        lut.entries()[i].red *= 2.0f;
    return lut;
}

struct fixture
{
    std::vector<unsigned char> curve = identity_curve();
    lv::lut_rgba_variable match_lut = affine_match_lut();
    lv::lut_rgba_variable blend{2, true};
    exported_match_inputs inputs(float strength, bool harmonize = false)
    {
        exported_match_inputs m;
        m.red_curve = m.green_curve = m.blue_curve = &curve;
        m.colour_match = &match_lut;
        m.saturation_blend = harmonize ? &blend : nullptr;
        m.strength = strength;
        return m;
    }
};

void expect_colour(const lv::lut_rgba_variable::entry& e, float red, float green, float blue, float tolerance)
{
    EXPECT_NEAR(e.red, red, tolerance);
    EXPECT_NEAR(e.green, green, tolerance);
    EXPECT_NEAR(e.blue, blue, tolerance);
}

TEST(exported_luts, strength_weight)
{
    const std::pair<float, int> cases[] = {{100, 0}, {50, 512}, {0, 1024}, {25, 768}, {99, 10}};
    for (const auto& [strength, weight] : cases)
        EXPECT_EQ(exported_strength_weight(strength), weight) << strength;
}

TEST(exported_luts, color_match_lut)
{
    fixture f;
    // Grid points whose 8-bit curve index is exact, so the identity curves change nothing.
    const unsigned points[][3] = {{0, 0, 0}, {31, 0, 0}, {0, 31, 0}, {0, 0, 31}, {31, 31, 31}};
    for (const auto& p : points) {
        SCOPED_TRACE(testing::Message() << p[0] << " " << p[1] << " " << p[2]);
        const float r = p[0] / 31.0f, g = p[1] / 31.0f, b = p[2] / 31.0f;
        const auto a = affine_colour(r, g, b);
        expect_colour(calc_color_match_lut(f.inputs(100), 32).at(p[0], p[1], p[2]), a[0], a[1], a[2], 1e-5f);
        expect_colour(calc_color_match_lut(f.inputs(0), 32).at(p[0], p[1], p[2]), r, g, b, 1e-6f);
        expect_colour(calc_color_match_lut(f.inputs(50), 32).at(p[0], p[1], p[2]), (a[0] + r) / 2, (a[1] + g) / 2,
                      (a[2] + b) / 2, 1e-5f);
    }

    // The curves come first: an inverting red curve feeds the match 1 - red.
    for (int i = 0; i < 256; ++i)
        f.curve[std::size_t(i)] = static_cast<unsigned char>(255 - i);
    const auto inverted = affine_colour(1, 1, 1);
    expect_colour(calc_color_match_lut(f.inputs(100), 32).at(0, 0, 0), inverted[0], inverted[1], inverted[2], 1e-5f);

    // Harmonize Saturation: the blend LUT's colour is what the match sees.
    f.curve = identity_curve();
    for (std::size_t i = 0; i < f.blend.entry_count(); ++i)
        f.blend.entries()[i] = {0.5f, 0.5f, 0.5f, 1.0f};
    const auto grey = affine_colour(0.5f, 0.5f, 0.5f);
    expect_colour(calc_color_match_lut(f.inputs(100, true), 32).at(31, 0, 7), grey[0], grey[1], grey[2], 1e-5f);
}

TEST(exported_luts, combined_lut)
{
    fixture f;
    const lv::lut_rgba_variable general = doubling_general_lut();
    struct case_t
    {
        bool log_shown, match_shown;
        float strength;
        unsigned r, g, b;
        float red, green, blue;
    };
    const float third = 10 / 31.0f;
    const auto matched_capped = affine_colour(1.0f, 0, 0); // red 20/31 doubled, capped at 1
    const auto matched_plain = affine_colour(third, 0, third);
    const case_t cases[] = {
        {false, false, 100, 10, 0, 10, third, 0, third}, // both hidden: identity
        {false, false, 0, 31, 31, 0, 1, 1, 0},           // whatever the strength
        {true, false, 100, 20, 0, 0, 1, 0, 0},           // log only, capped
        {true, false, 100, 10, 0, 0, 2 * third, 0, 0},   // log only
        {true, true, 0, 10, 0, 0, 2 * third, 0, 0},      // strength 0: the log conversion unchanged
        {true, true, 100, 20, 0, 0, matched_capped[0], matched_capped[1], matched_capped[2]},
        {false, true, 100, 10, 0, 10, matched_plain[0], matched_plain[1], matched_plain[2]},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(testing::Message() << c.log_shown << c.match_shown << " " << c.strength << " " << c.r);
        const lv::lut_rgba_variable lut = calc_combined_lut(general, f.inputs(c.strength), c.log_shown, c.match_shown);
        ASSERT_EQ(lut.edge_length(), 32u);
        expect_colour(lut.at(c.r, c.g, c.b), c.red, c.green, c.blue, 1e-3f);
    }
}

TEST(exported_luts, log_conversion_lut_is_the_combined_lut_without_cap)
{
    fixture f;
    const lv::lut_rgba_variable general = doubling_general_lut();
    const lv::lut_rgba_variable log = calc_log_conversion_lut(general);
    const lv::lut_rgba_variable combined = calc_combined_lut(general, f.inputs(100), true, false);
    ASSERT_EQ(log.edge_length(), 32u);
    for (std::size_t i = 0; i < log.entry_count(); ++i) {
        const auto& l = log.entries()[i];
        const auto& c = combined.entries()[i];
        ASSERT_NEAR(std::min(l.red, 1.0f), c.red, 1e-6f) << i;
        ASSERT_NEAR(l.green, c.green, 1e-6f) << i;
        ASSERT_NEAR(l.blue, c.blue, 1e-6f) << i;
        ASSERT_EQ(l.alpha, general.entries()[i].alpha);
    }
    EXPECT_NEAR(log.at(31, 0, 0).red, 2.0f, 1e-5f);
}

} // namespace
