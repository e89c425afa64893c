/*
 * Checks the conversions from RGB to hue, chroma and lightness or hue, saturation and value, and
 * back, with fixed vectors and with sweeps. Small structs gather the library's output parameters
 * so that whole triples can be compared and printed, and thin wrappers fix the 8-bit or 16-bit
 * form of a call. The vectors pin truncation, hue wrapping and the limiting of chroma; the sweeps
 * chain the wrappers in both directions and bound the loss.
 */
#include "lv/lut/color_space.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace {

struct hcl
{
    // Hue is in thousandths of a degree, chroma and lightness in thousandths of a percent, so a
    // full turn is 360000 and full chroma 100000.
    int h, ch, l;
    bool operator==(const hcl& o) const { return h == o.h && ch == o.ch && l == o.l; }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct; without it a failed comparison prints raw bytes.
std::ostream& operator<<(std::ostream& os, const hcl& v)
{
    return os << "(" << v.h << ", " << v.ch << ", " << v.l << ")";
}

struct rgb
{
    int r, g, b;
    bool operator==(const rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream& operator<<(std::ostream& os, const rgb& v)
{
    return os << "(" << v.r << ", " << v.g << ", " << v.b << ")";
}

// The casts select the 8-bit overload of rgb_to_hcl; hcl_of_16 reaches the 16-bit one through
// unsigned short. Arguments must already lie in 0 to 255, as the cast would wrap 256 to 0.
hcl hcl_of_8(int r, int g, int b)
{
    hcl v{};
    lv::rgb_to_hcl(static_cast<unsigned char>(r), static_cast<unsigned char>(g), static_cast<unsigned char>(b), v.h,
                   v.ch, v.l);
    return v;
}

hcl hcl_of_16(int r, int g, int b)
{
    hcl v{};
    lv::rgb_to_hcl(static_cast<unsigned short>(r), static_cast<unsigned short>(g), static_cast<unsigned short>(b), v.h,
                   v.ch, v.l);
    return v;
}

rgb rgb_8(const hcl& v)
{
    unsigned char r, g, b;
    lv::hcl_to_rgb_8(v.h, v.ch, v.l, r, g, b);
    return {r, g, b};
}

rgb rgb_16(const hcl& v)
{
    unsigned short r, g, b;
    lv::hcl_to_rgb_16(v.h, v.ch, v.l, r, g, b);
    return {r, g, b};
}

// Three bytes red, green, blue and four bytes blue, green, red, spare, like the toolkit's pixels.
struct pixel3
{
    unsigned char bytes[3];
};
struct pixel4
{
    unsigned char bytes[4];
};

TEST(color_space, rgb_to_hcl_vectors)
{
    struct hcl_case
    {
        rgb in;
        hcl expected_8;
    };
    // Chroma is the largest minus the smallest channel and lightness their mean, both scaled and
    // truncated. For (100, 200, 50) chroma is 150 / 255, giving 58823, lightness 125 / 255, giving
    // 49019, and hue 120000 + 60000 * (50 - 100) / 150 = 100000. Greys have no hue and are
    // expected to report 0.
    const hcl_case cases[] = {
        {{255, 0, 0}, {360000, 100000, 50000}}, // red with green == blue: the 8-bit form gives 360000
        {{255, 10, 10}, {360000, 96078, 51960}},   {{255, 128, 0}, {30117, 100000, 50000}},
        {{255, 0, 128}, {329883, 100000, 50000}}, // the negative hue term truncates toward zero
        {{0, 255, 0}, {120000, 100000, 50000}},    {{100, 200, 50}, {100000, 58823, 49019}},
        {{0, 0, 255}, {240000, 100000, 50000}},    {{10, 20, 30}, {210000, 7843, 7843}},
        {{200, 100, 200}, {300000, 39215, 58823}}, {{0, 0, 0}, {0, 0, 0}},
        {{128, 128, 128}, {0, 0, 50196}},          {{255, 255, 255}, {0, 0, 100000}},
    };
    for (const hcl_case& c : cases)
        EXPECT_EQ(hcl_of_8(c.in.r, c.in.g, c.in.b), c.expected_8) << "rgb " << c.in;

    struct hcl16_case
    {
        rgb in;
        hcl expected;
    };
    // Full scale is 65535 here: (65535, 1000, 1000) has chroma 64535 / 65535, giving 98474, and
    // lightness 33267.5 / 65535, giving 50762.
    const hcl16_case cases16[] = {
        {{65535, 0, 0}, {0, 100000, 50000}}, // the 16-bit form wraps 360000 to 0
        {{65535, 1000, 1000}, {0, 98474, 50762}},     {{0, 65535, 65535}, {180000, 100000, 50000}},
        {{32768, 32768, 32768}, {0, 0, 50000}},       {{65535, 65535, 65535}, {0, 0, 100000}},
        {{65535, 0, 32768}, {330000, 100000, 50000}},
    };
    for (const hcl16_case& c : cases16)
        EXPECT_EQ(hcl_of_16(c.in.r, c.in.g, c.in.b), c.expected) << "rgb " << c.in;
}

TEST(color_space, hcl_to_rgb_vectors)
{
    struct case_8
    {
        hcl in;
        rgb expected;
    };
    // Chroma spreads evenly about the lightness, from l - ch / 2 to l + ch / 2, so it cannot
    // exceed twice the distance from l to the nearer end. At lightness 80000 that leaves 40000,
    // and the channels run from 60000 to 100000; scaled by 256 these are 153 after truncation and
    // 256, which is held at 255.
    const case_8 cases[] = {
        {{0, 0, 100000}, {255, 255, 255}},          {{0, 0, 50000}, {128, 128, 128}},
        {{120000, 100000, 50000}, {0, 255, 0}},     {{0, 100000, 50000}, {255, 0, 0}},
        {{30000, 100000, 50000}, {255, 128, 0}},    {{90000, 100000, 50000}, {128, 255, 0}},
        {{300000, 100000, 50000}, {255, 0, 255}},   {{-60000, 100000, 50000}, {255, 0, 255}},
        {{360000, 100000, 50000}, {255, 0, 0}},     {{-360000, 100000, 50000}, {255, 0, 0}},
        {{0, -5, 150000}, {255, 255, 255}},         // lightness and chroma clamped
        {{0, 100000, 25000}, {128, 0, 0}},          // chroma limited to what the lightness allows
        {{240000, 100000, 80000}, {153, 153, 255}}, // and above mid lightness
    };
    for (const case_8& c : cases)
        EXPECT_EQ(rgb_8(c.in), c.expected) << "hcl " << c.in;

    // Chroma 100000 at lightness 25000 is reduced to 50000; adapting the lightness instead keeps it.
    EXPECT_EQ(rgb_16({0, 100000, 25000}), (rgb{32768, 0, 0}));
    EXPECT_EQ(rgb_16({0, 50000, 25000}), (rgb{32768, 0, 0}));
    unsigned short r, g, b;
    lv::hcl_to_rgb_16_adapt_luminance(0, 100000, 25000, r, g, b);
    EXPECT_EQ((rgb{r, g, b}), (rgb{65535, 0, 0}));
    // Chroma 40000 fits only at lightness 20000 to 80000, so 90000 is pulled down to 80000, while
    // the 50000 in the next case stays as it is.
    lv::hcl_to_rgb_16_adapt_luminance(120000, 40000, 90000, r, g, b);
    EXPECT_EQ((rgb{r, g, b}), rgb_16({120000, 40000, 80000}));
    lv::hcl_to_rgb_16_adapt_luminance(120000, 40000, 50000, r, g, b);
    EXPECT_EQ((rgb{r, g, b}), rgb_16({120000, 40000, 50000}));
}

TEST(color_space, output_types_hold_the_same_values)
{
    // The hues run past 0 and 360000 on both sides. The chroma and lightness pairs include some
    // that fit, such as 33333 at 50000, and some that must be limited, such as 100000 at 10000.
    for (int h = -400000; h <= 800000; h += 37123) {
        for (int ch : {0, 33333, 100000}) {
            for (int l : {10000, 50000, 77777}) {
                unsigned char r8, g8, b8;
                int ri, gi, bi;
                lv::hcl_to_rgb_8(h, ch, l, r8, g8, b8);
                lv::hcl_to_rgb_8(h, ch, l, ri, gi, bi);
                EXPECT_EQ((rgb{r8, g8, b8}), (rgb{ri, gi, bi}));
                unsigned short r16, g16, b16;
                float rf, gf, bf;
                lv::hcl_to_rgb_16(h, ch, l, r16, g16, b16);
                lv::hcl_to_rgb_16(h, ch, l, ri, gi, bi);
                lv::hcl_to_rgb_16(h, ch, l, rf, gf, bf);
                EXPECT_EQ((rgb{r16, g16, b16}), (rgb{ri, gi, bi}));
                EXPECT_EQ(rf, static_cast<float>(r16));
                EXPECT_EQ(gf, static_cast<float>(g16));
                EXPECT_EQ(bf, static_cast<float>(b16));
            }
        }
    }
}

TEST(color_space, round_trips)
{
    // 8-bit greys come back unchanged (the scale of 256 makes up for the truncations); 16-bit greys
    // within one step, never brighter.
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(rgb_8(hcl_of_8(v, v, v)), (rgb{v, v, v})) << v;
    for (int v = 0; v < 65536; v += 7) {
        const rgb back = rgb_16(hcl_of_16(v, v, v));
        EXPECT_TRUE(back.r == back.g && back.g == back.b && back.r <= v && back.r >= v - 1) << v << " " << back;
    }

    // Colours come back within one step of the truncating integer arithmetic.
    int worst_8 = 0;
    // The different strides cover about 165000 colours. Only the worst error is kept and checked
    // once after the loops, so a regression gives one failure instead of thousands.
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 3)
            for (int b = 0; b < 256; b += 7) {
                const rgb back = rgb_8(hcl_of_8(r, g, b));
                worst_8 = std::max({worst_8, std::abs(back.r - r), std::abs(back.g - g), std::abs(back.b - b)});
            }
    EXPECT_LE(worst_8, 1);
    // One unit of the 100000 scale is about 0.66 of a 16-bit step, so truncation there and back
    // weighs more than in 8 bits, and the bound is 2.
    int worst_16 = 0;
    for (int r = 0; r < 65536; r += 4099)
        for (int g = 0; g < 65536; g += 3001)
            for (int b = 0; b < 65536; b += 2203) {
                const rgb back = rgb_16(hcl_of_16(r, g, b));
                worst_16 = std::max({worst_16, std::abs(back.r - r), std::abs(back.g - g), std::abs(back.b - b)});
            }
    EXPECT_LE(worst_16, 2);
}

TEST(color_space, rgb_to_hsv_vectors)
{
    struct hsv_case
    {
        rgb in;
        std::array<int, 3> expected;
        std::array<float, 3> expected_float;
    };
    // The integer expectations are the float ones cut to whole degrees and percent: 239.99998
    // becomes 239, and 128 / 255 becomes 50.
    const hsv_case cases[] = {
        {{0, 0, 255}, {239, 100, 100}, {239.99998f, 1.0f, 1.0f}}, // single-precision hue just below 240
        {{0, 255, 0}, {120, 100, 100}, {120.0f, 1.0f, 1.0f}},
        {{255, 0, 255}, {300, 100, 100}, {300.0f, 1.0f, 1.0f}},
        {{255, 0, 0}, {0, 100, 100}, {0.0f, 1.0f, 1.0f}},
        {{0, 0, 0}, {0, 0, 0}, {0.0f, 0.0f, 0.0f}},
        {{128, 128, 128}, {0, 0, 50}, {0.0f, 0.0f, 0.50196081f}},
        {{255, 128, 0}, {30, 100, 100}, {30.117647f, 1.0f, 1.0f}},
    };
    for (const hsv_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rgb " << c.in);
        int h, s, v;
        lv::rgb_to_hsv(c.in.r, c.in.g, c.in.b, h, s, v);
        EXPECT_EQ((std::array<int, 3>{h, s, v}), c.expected);
        float hf, sf, vf;
        lv::rgb_to_hsv_float(c.in.r, c.in.g, c.in.b, hf, sf, vf);
        // EXPECT_FLOAT_EQ allows 4 units in the last place, about 0.00006 near 240, so it would
        // also accept 240.0. The integer 239 above is what pins the hue below 240.
        EXPECT_FLOAT_EQ(hf, c.expected_float[0]);
        EXPECT_FLOAT_EQ(sf, c.expected_float[1]);
        EXPECT_FLOAT_EQ(vf, c.expected_float[2]);
    }
}

TEST(color_space, hsv_to_pixel)
{
    struct pixel_case
    {
        int h, s, v;
        rgb expected;
    };
    // Hues outside one turn wrap, -120 and 600 both to 240. For (200, 50, 80) the top channel is
    // 0.8 * 255 = 204, the bottom one half of that, 102, and green lies 40 / 60 of the way up
    // between them, 170.
    const pixel_case cases[] = {
        {0, 0, 100, {255, 255, 255}},  {0, 100, 100, {255, 0, 0}},    {120, 100, 100, {0, 255, 0}},
        {240, 100, 100, {0, 0, 255}},  {-120, 100, 100, {0, 0, 255}}, {600, 100, 100, {0, 0, 255}},
        {30, 100, 100, {255, 128, 0}}, {90, 100, 100, {128, 255, 0}}, {200, 50, 80, {102, 170, 204}},
        {0, 0, 50, {127, 127, 127}},
    };
    for (const pixel_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "hsv " << c.h << ", " << c.s << ", " << c.v);
        const pixel3 p3 = lv::pixel_hsv<pixel3>(c.h, c.s, c.v);
        EXPECT_EQ((rgb{p3.bytes[0], p3.bytes[1], p3.bytes[2]}), c.expected);
        const pixel4 p4 = lv::pixel_hsv<pixel4>(c.h, c.s, c.v);
        EXPECT_EQ((rgb{p4.bytes[2], p4.bytes[1], p4.bytes[0]}), c.expected);
        EXPECT_EQ(p4.bytes[3], 0);

        // The float form rounds instead of truncating.
        const pixel4 f4 = lv::pixel_hsv_float<pixel4>(static_cast<float>(c.h), c.s / 100.0f, c.v / 100.0f);
        // The expectations belong to the integer form, so the float form may differ by one step.
        EXPECT_NEAR(f4.bytes[2], c.expected.r, 1);
        EXPECT_NEAR(f4.bytes[1], c.expected.g, 1);
        EXPECT_NEAR(f4.bytes[0], c.expected.b, 1);
        EXPECT_EQ(f4.bytes[3], 0);
    }
    const pixel3 half = lv::pixel_hsv_float<pixel3>(30.0f, 1.0f, 1.0f);
    EXPECT_EQ((rgb{half.bytes[0], half.bytes[1], half.bytes[2]}), (rgb{255, 128, 0}));
    const pixel3 grey = lv::pixel_hsv_float<pixel3>(0.0f, 0.0f, 0.5f);
    EXPECT_EQ((rgb{grey.bytes[0], grey.bytes[1], grey.bytes[2]}), (rgb{127, 127, 127}));
}

} // namespace
