/*
 * Runs the whole colour match on small painted images and checks the resulting LUT, tone curves
 * and saturation factor. The engine struct owns the images, points and options; its run() lends
 * them to the matching code through pointers, and the helpers then query the tables. The tests
 * cover matching by pixel difference (mode 0), by chart points (mode 1) and by free points (mode
 * 2). One test checks the built-in saturation LUT by itself, and the last measures the error on a
 * real photograph.
 */
#include "engine/colour_match.h"

#include "colour_match_tables.h"
#include "painted_image.h"

#include "lv/image/image_simple.h"
#include "lv/lut/color_space.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>

namespace {

using image = lv::image_unified<lv::image_freeimage>;

// Clamping lets callers pass sums such as p.r + 12 or p.g - 8 directly. Unclamped, a value outside
// 0 to 255 would spill into the neighbouring channels of the packed pixel.
lv::pixel_argb argb(int r, int g, int b)
{
    auto c = [](int v) { return std::uint32_t(std::clamp(v, 0, 255)); };
    return lv::pixel_argb(0xff000000u | c(r) << 16 | c(g) << 8 | c(b));
}

// The main window's engine state, held by value.
struct engine : colour_match_tables
{
    image to_match, reference;
    std::vector<color_chart_point_new> chart_points;
    std::vector<lv::pixel<4, unsigned char>> saved_colors;
    std::vector<free_color_point_new> free_points;
    colour_match_options options;
    bool size_mismatch = false;

    void run()
    {
        // The state is new for each run and points into this object, so colours measured for the
        // chart points are written into chart_points and can be read afterwards. The tables live
        // in the base class and carry over from run to run.
        colour_match_state state;
        state.input.to_match = &to_match;
        state.input.reference = &reference;
        // With no image loaded the view is an empty one, since there are no pixels to refer to.
        state.input.to_match_view =
            to_match.image ? to_match.image.to_image_access_argb32() : lv::image_access_argb32{};
        state.input.chart_points = &chart_points;
        state.input.saved_colors = &saved_colors;
        state.input.free_points = &free_points;
        state.input.chart_radius = [](int) { return 1.0f; };
        state.input.free_radius = [](int) { return 1.0f; };
        // Both chart outlines are the unit square, so the chart covers the whole image and point
        // coordinates are fractions of its width and height.
        state.input.chart_before = state.input.chart_after =
            QPolygonF({QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)});
        // The qualified name is needed because this run() hides the one in the base class.
        colour_match_tables::run(options, state);
        // Copied out because the state ends with this function.
        size_mismatch = state.size_mismatch;
    }

    // The colour-match LUT applied to an 8-bit colour (red, green, blue).
    std::array<float, 3> apply(int r, int g, int b) const
    {
        // The lookup takes positions from 0 to 1, but the entries hold levels from 0 to 255, so
        // the result compares directly with pixel values.
        const lv::lut_rgba_variable::entry e = output.interpolate(r / 255.0f, g / 255.0f, b / 255.0f);
        return {e.red, e.green, e.blue};
    }

    bool curves_identity() const
    {
        for (int i = 0; i < 256; ++i)
            if (red[std::size_t(i)] != i || green[std::size_t(i)] != i || blue[std::size_t(i)] != i)
                return false;
        return true;
    }

    bool output_identity() const
    {
        for (unsigned i = 0; i < 32; ++i)
            for (unsigned j = 0; j < 32; ++j)
                for (unsigned k = 0; k < 32; ++k) {
                    const lv::lut_rgba_variable::entry& e = output.at(i, j, k);
                    // In an identity LUT node i holds the level i * 255 / 31, for example 164.5 at
                    // node 20.
                    if (std::abs(e.red - i * 255.0f / 31.0f) > 1e-3f || std::abs(e.blue - k * 255.0f / 31.0f) > 1e-3f)
                        return false;
                }
        return true;
    }
};

lv::pixel_argb gradient(int x, int y)
{
    // On a 32 by 32 image nothing is clamped: red and green reach 248 and blue goes down to 255 -
    // 124 - 124 = 7.
    return argb(x * 8, y * 8, 255 - x * 4 - y * 4);
}

TEST(colour_match, pixel_difference_end_to_end)
{
    engine e;
    e.options.mode = 0;
    e.options.harmonize_saturation = false;
    e.options.keep_white_black = e.options.keep_grey = true; // never anchors in this mode
    e.to_match = make_image(32, 32, gradient);
    e.reference = make_image(32, 32, [](int x, int y) {
        const lv::pixel_argb p = gradient(x, y);
        return argb(p.r + 12, p.g - 8, p.b);
    });
    e.run();
    EXPECT_FALSE(e.size_mismatch);
    EXPECT_TRUE(e.curves_identity());
    for (int n = 0; n < 32; n += 5) {
        // The probes run along a diagonal of the image, so these are colours the match has seen.
        // Red climbs from 0 to 240 and green falls from 248 to 8, while blue stays at 255 - 4 * 31
        // = 131.
        const lv::pixel_argb p = gradient(n, 31 - n);
        const std::array<float, 3> v = e.apply(p.r, p.g, p.b);
        EXPECT_NEAR(v[0], std::min(p.r + 12, 255), 3.0f) << n;
        EXPECT_NEAR(v[1], std::max(p.g - 8, 0), 3.0f) << n;
        EXPECT_NEAR(v[2], p.b, 3.0f) << n;
    }

    // Through an identity Log Conversion LUT the match stays the same.
    const lv::lut_rgba_variable without = e.output;
    e.options.log_conversion_on = true;
    e.run();
    // A step of 7 shares no factor with the edge length of 32, so the samples do not stay on one
    // row of nodes.
    for (std::size_t x = 0; x < without.entry_count(); x += 7)
        ASSERT_NEAR(e.output.entries()[x].red, without.entries()[x].red, 1.5f) << x;
    e.options.log_conversion_on = false;

    // Images of different sizes: the warning, identity results.
    e.reference = make_image(31, 32, gradient);
    e.run();
    EXPECT_TRUE(e.size_mismatch);
    EXPECT_TRUE(e.output_identity());
    EXPECT_TRUE(e.curves_identity());
}

TEST(colour_match, pixel_difference_keeps_no_anchors_at_black_white_or_grey)
{
    // A grey ramp whose Reference is shifted: with "keep white and black" and "keep grey" on, the
    // shift must still reach the ends and the grey axis, where an anchor would pin the input.
    engine e;
    e.options.mode = 0;
    e.options.harmonize_saturation = false;
    e.options.keep_white_black = e.options.keep_grey = true;
    // Climbs from 0 to 1023 / 4 = 255, with four neighbouring pixels on each level.
    const auto level = [](int x, int y) { return (y * 32 + x) / 4; };
    e.to_match = make_image(32, 32, [&](int x, int y) { return argb(level(x, y), level(x, y), level(x, y)); });
    e.reference = make_image(32, 32, [&](int x, int y) {
        const int v = level(x, y);
        return argb(std::min(v + 12, 255), std::max(v - 8, 0), v);
    });
    e.run();
    // At these levels neither v + 12 nor v - 8 leaves the range. A pinned grey would miss red by
    // 12 and green by 8, well beyond the tolerance of 3.
    for (int v : {16, 128, 232}) {
        SCOPED_TRACE(v);
        const std::array<float, 3> got = e.apply(v, v, v);
        EXPECT_NEAR(got[0], v + 12, 3.0f);
        EXPECT_NEAR(got[1], v - 8, 3.0f);
        EXPECT_NEAR(got[2], v, 3.0f);
    }
}

TEST(colour_match, color_chart_end_to_end_with_grey_axis)
{
    engine e;
    e.options.mode = 1;
    e.options.harmonize_saturation = false;
    e.to_match = make_image(40, 40, [](int x, int y) { return argb(x * 6, y * 6, 128); });
    // Red reaches at most 39 * 6 + 20 = 254, so the shift is not cut off anywhere.
    e.reference = make_image(40, 40, [](int x, int y) { return argb(x * 6 + 20, y * 6, 100); });
    e.run();
    EXPECT_TRUE(e.output_identity()); // no chart points yet

    for (float x : {0.1f, 0.5f, 0.9f})
        for (float y : {0.2f, 0.6f}) {
            color_chart_point_new p;
            p.x = x;
            p.y = y;
            e.chart_points.push_back(p);
        }
    // The one point marked for white balance, and the one the curve checks depend on. At the
    // centre the colour is (120, 120, 128) and its reference (140, 120, 100), so the channels need
    // different curves.
    color_chart_point_new grey;
    grey.x = grey.y = 0.5f;
    grey.white_balance = true;
    e.chart_points.push_back(grey);
    e.run();
    EXPECT_FALSE(e.curves_identity());
    EXPECT_FALSE(e.output_identity());
    // The chart points now hold the colours measured for them.
    EXPECT_NE(e.chart_points[0].color_before[0], 0);

    // Matching off: the LUT is the identity, the curves still follow the grey axis.
    e.options.color_matching = false;
    e.run();
    EXPECT_TRUE(e.output_identity());
    EXPECT_FALSE(e.curves_identity());
}

TEST(colour_match, free_points_and_harmonize_saturation)
{
    engine e;
    e.options.mode = 2;
    e.to_match = make_image(20, 20, [](int x, int) { return x < 10 ? argb(140, 100, 90) : argb(60, 80, 120); });
    e.reference = make_image(20, 20, [](int x, int) { return x < 10 ? argb(200, 70, 50) : argb(30, 70, 170); });
    free_color_point_new a, b;
    // The points lie at columns 5 and 15, in the middle of the two halves, so a radius of 1 does
    // not touch the border between the colours.
    a.x_before = a.x_after = 0.25f;
    b.x_before = b.x_after = 0.75f;
    e.free_points = {a, b};

    // Off: the stored factor stays, and the blend LUT is built from it (the saturation LUT itself).
    e.options.harmonize_saturation = false;
    e.run();
    // The factor starts at 1 and is left alone while the option is off. At 1 the blend consists
    // entirely of the saturation LUT, which the next check relies on.
    EXPECT_EQ(e.saturation_factor, 1.0f);
    const lv::lut_rgba_variable::entry blended = e.blend.at(20, 10, 5);
    EXPECT_NEAR(blended.red, e.saturation.at(20, 10, 5).red, 1e-6f);

    // On: the more saturated targets ask for part of the saturation LUT.
    e.options.harmonize_saturation = true;
    e.run();
    EXPECT_GT(e.saturation_factor, 0.0f);
    EXPECT_LE(e.saturation_factor, 1.0f);
    EXPECT_FALSE(e.output_identity());
    const std::array<float, 3> v = e.apply(140, 100, 90);
    // The reference asks for 200 where the input has 140, so the match must have moved red a good
    // part of the way.
    EXPECT_GT(v[0], 160.0f);

    // Without points there is nothing to match, and the LUT must return to the identity even with
    // the saturation option still on.
    e.free_points.clear();
    e.run();
    EXPECT_TRUE(e.output_identity());
}

TEST(colour_match, saturation_lut_resource)
{
    // Created with an edge of 2 so that the check for 32 proves the reader resized it. The loops
    // below index up to 31 and depend on that.
    lv::lut_rgba_variable lut(2, false);
    read_cube_lut(lut, QStringLiteral(":/images/lut_saturation.cube"));
    ASSERT_EQ(lut.edge_length(), 32u);
    struct
    {
        unsigned r, g, b;
        float red, green, blue;
    } telling[] = {{31, 0, 0, 0.9961f, 0.0f, 0.0f},
                   {16, 8, 8, 0.6314f, 0.0549f, 0.0549f},
                   {20, 10, 5, 0.7882f, 0.0275f, 0.0f},
                   {8, 16, 24, 0.0f, 0.5608f, 0.9569f},
                   {31, 31, 0, 0.9922f, 0.9922f, 0.0f}};
    for (const auto& t : telling) {
        const lv::lut_rgba_variable::entry& e = lut.at(t.r, t.g, t.b);
        // The expected values are rounded to four decimals, an error of up to 0.00005, which the
        // tolerance just covers.
        EXPECT_NEAR(e.red, t.red, 6e-5f);
        EXPECT_NEAR(e.green, t.green, 6e-5f);
        EXPECT_NEAR(e.blue, t.blue, 6e-5f);
    }
    std::vector<float> gains;
    int worst_hue = 0, worst_grey = 0;
    for (unsigned r = 0; r < 32; ++r)
        for (unsigned g = 0; g < 32; ++g)
            for (unsigned b = 0; b < 32; ++b) {
                const lv::lut_rgba_variable::entry& e = lut.at(r, g, b);
                const int out[3] = {int(std::lround(e.red * 255)), int(std::lround(e.green * 255)),
                                    int(std::lround(e.blue * 255))};
                // Every value is a whole 8-bit level.
                ASSERT_NEAR(e.red * 255.0f, out[0], 0.02f);
                // The 8-bit level nearest to a grid index: 16 gives 131.6 and so 132, and 31 gives
                // 255.
                auto position = [](unsigned i) { return int(std::min(255.0f, std::floor(i * 255.0f / 31.0f + 0.5f))); };
                int h0, c0, l0, h1, c1, l1;
                lv::rgb_to_hcl((unsigned char)position(r), (unsigned char)position(g), (unsigned char)position(b), h0,
                               c0, l0);
                lv::rgb_to_hcl((unsigned char)out[0], (unsigned char)out[1], (unsigned char)out[2], h1, c1, l1);
                // Has to come before the chroma test below, which skips greys. On the grey axis
                // the spread between the channels shows how much tint the LUT adds.
                if (r == g && g == b)
                    worst_grey =
                        std::max(worst_grey, *std::max_element(out, out + 3) - *std::min_element(out, out + 3));
                // Near grey the hue is unstable and the division by c0 would blow up small
                // differences, so weak colours do not count.
                if (c0 <= 5000)
                    continue;
                gains.push_back(float(c1) / float(c0));
                // The shortest way round the hue circle, in whole degrees. From 350 to 10 the sum
                // is 10 - 350 + 540 = 200, and 200 - 180 = 20 degrees instead of 340. Adding 540
                // also keeps the left side of % positive.
                const int d = std::abs((h1 / 1000 - h0 / 1000 + 540) % 360 - 180);
                worst_hue = std::max(worst_hue, d);
            }
    // Once sorted, the front is the smallest gain, the back the largest and the middle element the
    // median.
    std::sort(gains.begin(), gains.end());
    EXPECT_GE(gains.front(), 0.9f);
    EXPECT_LE(gains.back(), 3.6f);
    EXPECT_GT(gains[gains.size() / 2], 1.3f);
    EXPECT_LT(gains[gains.size() / 2], 1.7f);
    EXPECT_LE(worst_hue, 39);
    EXPECT_LE(worst_grey, 4);
}

// A photograph matched to a smooth, known colour transformation of itself.
TEST(colour_match, pixel_difference_reproduces_a_known_transformation_of_a_photograph)
{
    const QString path = QStringLiteral("/usr/share/gocode/src/github.com/disintegration/imaging/testdata/flowers.png");
    QImage photo(path);
    // The photograph comes from an installed package, and the test fails here with the package
    // name if it is not present.
    ASSERT_FALSE(photo.isNull()) << "missing " << path.toStdString() << " (golang-github-disintegration-imaging-dev)";
    photo = photo.convertToFormat(QImage::Format_ARGB32);
    // Mixes channels as well as bending them, so three separate curves could not reproduce it.
    // White becomes (250, 245, 255) and black (0, 15, 0).
    auto transform = [](int r, int g, int b) {
        const float rf = r / 255.0f, gf = g / 255.0f, bf = b / 255.0f;
        const float nr = std::pow(rf, 0.8f) * 0.95f + 0.03f * gf;
        const float ng = gf * 0.9f + 0.06f;
        const float nb = std::pow(bf, 1.2f) * 0.9f + 0.1f * rf;
        auto level = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
        return std::array<int, 3>{level(nr), level(ng), level(nb)};
    };
    engine e;
    e.options.mode = 0;
    e.options.harmonize_saturation = false;
    e.to_match =
        make_image(photo.width(), photo.height(), [&](int x, int y) { return lv::pixel_argb(photo.pixel(x, y)); });
    e.reference = make_image(photo.width(), photo.height(), [&](int x, int y) {
        const QRgb p = photo.pixel(x, y);
        const std::array<int, 3> t = transform(qRed(p), qGreen(p), qBlue(p));
        return argb(t[0], t[1], t[2]);
    });
    e.run();
    double total = 0.0, worst = 0.0;
    std::size_t count = 0;
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) {
            const QRgb p = photo.pixel(x, y);
            const std::array<float, 3> v = e.apply(qRed(p), qGreen(p), qBlue(p));
            const std::array<int, 3> t = transform(qRed(p), qGreen(p), qBlue(p));
            for (int c = 0; c < 3; ++c) {
                // The target is already rounded to whole levels while the LUT returns fractions,
                // so up to half a level of error comes from rounding alone.
                const double error = std::abs(double(v[std::size_t(c)]) - t[std::size_t(c)]);
                total += error;
                worst = std::max(worst, error);
                ++count;
            }
        }
    const double mean = total / double(count);
    // count goes up once per channel, so a third of it is the number of pixels.
    const std::string summary = "mean error " + std::to_string(mean) + ", worst error " + std::to_string(worst) +
                                " levels over " + std::to_string(count / 3) + " pixels";
    std::cout << summary << std::endl;
    EXPECT_LT(mean, 2.0) << summary;
    EXPECT_LT(worst, 12.0) << summary;
}

} // namespace
