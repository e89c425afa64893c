#include "engine/calc_before_after_lut_1_changed_colors.h"
#include "engine/log_conversion_lut.h"

#include "painted_image.h"

#include "lv/foundation/global_storage.h"
#include "lv/image/image_simple.h"
#include "lv/lut/color_space.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using image = lv::image_unified<lv::image_freeimage>;

lv::pixel_argb argb(int r, int g, int b, int a = 255)
{
    return lv::pixel_argb(std::uint32_t(a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b));
}

// The index of the grid colour i x 255 / 31 nearest to a level.
int nearest_cell(int level)
{
    int best = 0;
    for (int i = 1; i < 32; ++i)
        if (std::abs(level - i * 255.0 / 31.0) < std::abs(level - best * 255.0 / 31.0))
            best = i;
    return best;
}

changed_colors_input pixel_difference_input(const image& to_match, const image& reference)
{
    changed_colors_input input;
    input.pixel_difference = true;
    input.to_match = &to_match;
    input.reference = &reference;
    input.to_match_view = to_match.image.to_image_access_argb32();
    return input;
}

TEST(changed_colors, pixel_difference_needs_equal_sizes)
{
    const image a = make_image(8, 6, [](int, int) { return argb(10, 20, 30); });
    const image b = make_image(6, 8, [](int, int) { return argb(10, 20, 30); });
    bool mismatch = false;
    EXPECT_TRUE(calc_before_after_lut_1_changed_colors(pixel_difference_input(a, b), &mismatch).empty());
    EXPECT_TRUE(mismatch);
    EXPECT_FALSE(calc_before_after_lut_1_changed_colors(pixel_difference_input(a, a), &mismatch).empty());
    EXPECT_FALSE(mismatch);
    const image empty;
    EXPECT_TRUE(calc_before_after_lut_1_changed_colors(pixel_difference_input(a, empty), &mismatch).empty());
    EXPECT_FALSE(mismatch);
}

TEST(changed_colors, pixel_difference_pairs_are_cell_means_in_cell_order)
{
    // Three To Match colours; the Reference adds +20 red, -10 blue. Transparent To Match pixels
    // count once like any other.
    const image to_match = make_image(9, 4, [](int x, int) {
        return x < 3 ? argb(255, 255, 255) : (x < 6 ? argb(40, 90, 200, 0) : argb(130, 10, 60));
    });
    const image reference = make_image(9, 4, [&](int x, int y) {
        const lv::pixel_argb p = to_match.image.get(x, y);
        return argb(std::min(p.r + 20, 255), p.g, std::max(p.b - 10, 0));
    });
    changed_colors_input input = pixel_difference_input(to_match, reference);
    input.factors = {0.0f, 0.0f, 0.0f};
    const std::vector<lv::changed_color> none = calc_before_after_lut_1_changed_colors(input);
    input.factors = {1.0f, 1.0f, 1.0f};
    const std::vector<lv::changed_color> full = calc_before_after_lut_1_changed_colors(input);
    ASSERT_EQ(full.size(), 3u);
    ASSERT_EQ(none.size(), 3u);
    // Cells (5, 11, 24), (16, 1, 7), (31, 31, 31): the cells of the nearest grid colours; before is the grid
    // colour of the cell. (Blue 200 lies nearest to grid colour 197 of cell 24; the top five bits, cell 25 at 205,
    // placed it a cell too high.)
    const int cells[3][3] = {{5, 11, 24}, {16, 1, 7}, {31, 31, 31}};
    const int moved[3][3] = {{60, 90, 190}, {150, 10, 50}, {255, 255, 245}};
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const lv::changed_color& c = full[std::size_t(n)];
        EXPECT_EQ(c.before[2], cells[n][0] * 255 / 31);
        EXPECT_EQ(c.before[1], cells[n][1] * 255 / 31);
        EXPECT_EQ(c.before[0], cells[n][2] * 255 / 31);
        EXPECT_EQ(c.weight, 1.0f);
        EXPECT_FALSE(c.neutral);
        // The mean difference moves the grid colour; HCL and back may cost a level.
        const int grid[3] = {cells[n][0] * 255 / 31, cells[n][1] * 255 / 31, cells[n][2] * 255 / 31};
        const int to_match_colour[3][3] = {{40, 90, 200}, {130, 10, 60}, {255, 255, 255}};
        for (int ch = 0; ch < 3; ++ch) {
            const float expected = std::clamp(grid[ch] + moved[n][ch] - to_match_colour[n][ch], 0, 255);
            EXPECT_NEAR(c.after[std::size_t(2 - ch)], expected, 1.0f) << ch;
            // Factors 0 keep the To Match colour (the grid colour).
            EXPECT_NEAR(none[std::size_t(n)].after[std::size_t(2 - ch)], grid[ch], 1.0f) << ch;
        }
    }
}

bool same_pairs(const std::vector<lv::changed_color>& a, const std::vector<lv::changed_color>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
               return x.before == y.before && x.after == y.after && x.weight == y.weight && x.neutral == y.neutral;
           });
}

bool same_sums(const pixel_difference_sums& a, const pixel_difference_sums& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
               return x.count == y.count && x.sum[0] == y.sum[0] && x.sum[1] == y.sum[1] && x.sum[2] == y.sum[2];
           });
}

TEST(changed_colors, pixel_difference_counts_every_level_in_the_cell_of_its_nearest_grid_colour)
{
    // One row of every level (red rising, green falling, blue the half), 256 columns: whole eight-pixel steps
    // for the vector path. The cell's pair is placed at its grid colour, so its pixels must be the ones
    // nearest to it: level 8 (grid colour of cell 1) in cell 1, level 250 in cell 30, not 31.
    const image to_match = make_image(256, 1, [](int x, int) { return argb(x, 255 - x, x / 2); });
    const lv::image_access_argb32 a = to_match.image.to_image_access_argb32();
    for (bool avx2 : {false, true}) {
        SCOPED_TRACE(avx2);
        std::vector<std::int64_t> expected(32768);
        for (int level = 0; level < 256; ++level)
            ++expected[std::size_t(nearest_cell(level) * 1024 + nearest_cell(255 - level) * 32 +
                                   nearest_cell(level / 2))];
        const pixel_difference_sums sums = collect_differences(a, a, 0, 0, 255, 0, avx2);
        for (std::size_t cell = 0; cell < expected.size(); ++cell)
            ASSERT_EQ(sums[cell].count, expected[cell])
                << "cell " << cell / 1024 << ", " << cell / 32 % 32 << ", " << cell % 32;
    }
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(nearest_cell(i * 255 / 31), i);
}

TEST(changed_colors, pixel_difference_sums_are_independent_of_the_bands_and_the_vector_path)
{
    // 37 rows: slices of unequal height, whatever the worker count; 23 and 21 columns leave tails after the
    // eight-pixel steps.
    const image to_match = make_image(23, 37, [](int x, int y) { return argb(x * 11, y * 7, (x * y) % 256, x); });
    const image reference = make_image(23, 37, [](int x, int y) { return argb(255 - x * 3, y * 7, 90, 255 - y); });
    const lv::image_access_argb32 a = to_match.image.to_image_access_argb32();
    const lv::image_access_argb32 b = reference.image.to_image_access_argb32();

    // The sums written out pixel by pixel, each pixel in the cell of its nearest grid colours.
    pixel_difference_sums expected(32768);
    for (int y = 2; y <= 36; ++y)
        for (int x = 1; x <= 21; ++x) {
            const lv::pixel_argb p = a.at(x, y), q = b.at(x, y);
            pixel_difference_cell& c =
                expected[std::size_t(nearest_cell(p.r) * 1024 + nearest_cell(p.g) * 32 + nearest_cell(p.b))];
            c.sum[0] += q.b - p.b;
            c.sum[1] += q.g - p.g;
            c.sum[2] += q.r - p.r;
            ++c.count;
        }
    for (int workers : {1, 2, 3, 8, 64})
        for (bool avx2 : {false, true}) {
            lv::global_storage<std::string, int>::set("custom_core_count", workers);
            EXPECT_TRUE(same_sums(collect_differences(a, b, 1, 2, 21, 36, avx2), expected))
                << workers << " workers, AVX2 allowed " << avx2;
        }
    lv::global_storage<std::string, int>::remove("custom_core_count");
}

TEST(changed_colors, pixel_difference_gives_both_passes_from_one_measurement)
{
    const image to_match = make_image(40, 30, [](int x, int y) { return argb(x * 6, y * 8, (x * y) % 256); });
    const image reference = make_image(40, 30, [](int x, int y) { return argb(x * 6 + 9, y * 5, 120); });
    lv::lut_rgba_variable general(9, false);
    general.set_identity(65535.0f);
    for (std::size_t n = 0; n < general.entry_count(); ++n)
        general.entries()[n].red = std::sqrt(general.entries()[n].red / 65535.0f) * 65535.0f;

    changed_colors_input input = pixel_difference_input(to_match, reference);
    input.general_lut = &general;
    input.use_general_lut = true;
    input.factors = {0.8f, 0.6f, 0.9f};
    std::vector<lv::changed_color> without;
    const std::vector<lv::changed_color> with = calc_before_after_lut_1_changed_colors(input, nullptr, &without);
    ASSERT_FALSE(with.empty());
    EXPECT_FALSE(same_pairs(with, without));
    EXPECT_TRUE(same_pairs(with, calc_before_after_lut_1_changed_colors(input)));
    input.use_general_lut = false;
    EXPECT_TRUE(same_pairs(without, calc_before_after_lut_1_changed_colors(input)));

    // Images that cannot be compared leave nothing behind in either list.
    const image other = make_image(30, 40, [](int, int) { return argb(1, 2, 3); });
    input.reference = &other;
    EXPECT_TRUE(calc_before_after_lut_1_changed_colors(input, nullptr, &without).empty());
    EXPECT_TRUE(without.empty());
}

TEST(changed_colors, pixel_difference_region_is_held_inside_the_images)
{
    const image a = make_image(16, 16, [](int x, int y) { return argb(x * 16, y * 16, 100); });
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QRectF regions[] = {{-5.0, 0.5, 100.0, 100.0}, {0.9, 0.9, 0.5, 0.5},  {nan, nan, nan, nan},
                              {2.0, 2.0, 1.0, 1.0},      {0.0, 0.0, -1.0, 3.0}, {0.25, 0.25, 0.0, 0.0}};
    const std::size_t expected[] = {128, 4, 0, 1, 0, 0};
    for (std::size_t n = 0; n < std::size(regions); ++n) {
        changed_colors_input input = pixel_difference_input(a, a);
        input.region = regions[n];
        EXPECT_EQ(calc_before_after_lut_1_changed_colors(input).size(), expected[n]) << n;
    }
}

TEST(changed_colors, color_chart_boxes_saved_colours_and_neutral_points)
{
    // Left half dark red, right half light blue; the Reference is a uniform green.
    const image to_match =
        make_image(20, 10, [](int x, int) { return x < 10 ? argb(120, 20, 20) : argb(150, 180, 230); });
    const image reference = make_image(20, 10, [](int, int) { return argb(60, 160, 70); });
    std::vector<color_chart_point_new> points(3);
    points[0].x = 0.0f; // at the left border: the box repeats the border pixels
    points[1].x = 1.0f;
    points[2].x = 0.25f;
    points[2].white_balance = true;
    std::vector<free_color_point_new> free_points;
    changed_colors_input input;
    input.pixel_difference = false;
    input.color_chart = true;
    input.to_match = &to_match;
    input.reference = &reference;
    input.to_match_view = to_match.image.to_image_access_argb32();
    input.chart_points = &points;
    input.free_points = &free_points;
    input.chart_radius = [](int) { return 2.0f; };
    input.chart_before = input.chart_after = QPolygonF({QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)});

    const std::vector<lv::changed_color> plain = calc_before_after_lut_1_changed_colors(input);
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(plain[0].before[2], 120.0f);
    EXPECT_EQ(plain[1].before[0], 230.0f);
    EXPECT_TRUE(plain[2].neutral);
    EXPECT_EQ(points[0].color_before[0], 120);
    EXPECT_NEAR(points[0].color_after[1], 160, 1);
    EXPECT_NEAR(plain[2].after[1], 160.0f, 1.0f);

    input.neutralize = true;
    const std::vector<lv::changed_color> neutral = calc_before_after_lut_1_changed_colors(input);
    EXPECT_EQ(neutral[2].after[0], neutral[2].after[1]);
    EXPECT_EQ(neutral[2].after[1], neutral[2].after[2]);
    EXPECT_NE(neutral[0].after[0], neutral[0].after[1]); // not a neutral point

    input.neutralize = false;
    for (color_chart_point_new& p : points)
        p.factor_hue = p.factor_saturation = p.factor_brightness = 0.0f;
    const std::vector<lv::changed_color> unchanged = calc_before_after_lut_1_changed_colors(input);
    for (const lv::changed_color& c : unchanged)
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(c.after[std::size_t(ch)], c.before[std::size_t(ch)], 1.0f);

    std::vector<lv::pixel<4, unsigned char>> saved(2);
    input.saved_colors = &saved;
    input.saved_colors_checked = true;
    EXPECT_TRUE(calc_before_after_lut_1_changed_colors(input).empty());
    saved.resize(3);
    EXPECT_EQ(calc_before_after_lut_1_changed_colors(input).size(), 3u);
    points.clear();
    saved.clear();
    EXPECT_TRUE(calc_before_after_lut_1_changed_colors(input).empty());
}

TEST(changed_colors, sample_box_mean_on_a_gradient)
{
    // Red and green grow with the square of x and y, so a box one pixel too small, too large or
    // shifted changes the mean; blue is linear in x and shows a shift.
    const image gradient =
        make_image(16, 16, [](int x, int y) { return argb(x * x, std::min(255, 2 * y * y), 50 + x); });
    struct case_t
    {
        float radius;
        int rgb[3]; // mean of the box around (8, 8)
    };
    const case_t cases[] = {
        {2.0f, {66, 132, 58}}, // 5 x 5 box from (6, 6)
        {1.5f, {57, 115, 57}}, // 4 x 4 box from (6, 6)
        {0.0f, {64, 128, 58}}, // the pixel itself
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.radius);
        std::vector<color_chart_point_new> chart(1);
        std::vector<free_color_point_new> free(1);
        free[0].x_before = free[0].y_before = free[0].x_after = free[0].y_after = 0.5f;
        changed_colors_input input;
        input.pixel_difference = false;
        input.to_match = &gradient;
        input.reference = &gradient;
        input.to_match_view = gradient.image.to_image_access_argb32();
        input.chart_points = &chart;
        input.free_points = &free;
        input.chart_radius = input.free_radius = [&c](int) { return c.radius; };
        input.chart_before = input.chart_after =
            QPolygonF({QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)});
        for (bool color_chart : {true, false}) {
            input.color_chart = color_chart;
            const std::vector<lv::changed_color> result = calc_before_after_lut_1_changed_colors(input);
            ASSERT_EQ(result.size(), 1u);
            for (int ch = 0; ch < 3; ++ch) {
                EXPECT_EQ(result[0].before[std::size_t(2 - ch)], float(c.rgb[ch])) << color_chart << " " << ch;
                EXPECT_NEAR(result[0].after[std::size_t(2 - ch)], float(c.rgb[ch]), 1.0f) << color_chart << " " << ch;
            }
        }
        EXPECT_EQ(chart[0].color_before[0], c.rgb[0]);
        EXPECT_EQ(chart[0].color_before[1], c.rgb[1]);
        EXPECT_EQ(chart[0].color_before[2], c.rgb[2]);
        EXPECT_EQ(free[0].color_before[1], c.rgb[1]);
    }
}

TEST(changed_colors, saved_chart_colours_keep_their_channel_order)
{
    const image to_match = make_image(8, 8, [](int, int) { return argb(100, 100, 100); });
    std::vector<color_chart_point_new> points(1);
    std::vector<lv::pixel<4, unsigned char>> saved(1);
    saved[0].c[0] = 30;  // blue
    saved[0].c[1] = 90;  // green
    saved[0].c[2] = 200; // red
    saved[0].c[3] = 255;
    changed_colors_input input;
    input.pixel_difference = false;
    input.color_chart = true;
    input.to_match = &to_match;
    input.to_match_view = to_match.image.to_image_access_argb32();
    input.chart_points = &points;
    input.saved_colors = &saved;
    input.saved_colors_checked = true;
    input.chart_before = input.chart_after = QPolygonF({QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)});
    const std::vector<lv::changed_color> result = calc_before_after_lut_1_changed_colors(input);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_NEAR(points[0].color_after[0], 200, 1);
    EXPECT_NEAR(points[0].color_after[1], 90, 1);
    EXPECT_NEAR(points[0].color_after[2], 30, 1);
    EXPECT_NEAR(result[0].after[0], 30.0f, 1.0f);
    EXPECT_NEAR(result[0].after[2], 200.0f, 1.0f);
}

TEST(changed_colors, free_points_and_the_log_conversion_lut)
{
    const image to_match = make_image(10, 10, [](int, int) { return argb(100, 100, 100); });
    const image reference = make_image(10, 10, [](int, int) { return argb(150, 100, 50); });
    std::vector<free_color_point_new> points(1);
    changed_colors_input input;
    input.pixel_difference = false;
    input.color_chart = false;
    input.to_match = &to_match;
    input.reference = &reference;
    input.to_match_view = to_match.image.to_image_access_argb32();
    input.free_points = &points;
    input.free_radius = [](int) { return 1.0f; };
    // A Log Conversion LUT that halves every value.
    lv::lut_rgba_variable half(32, false);
    half.set_identity(65535.0f / 2.0f);
    input.general_lut = &half;

    const std::vector<lv::changed_color> raw = calc_before_after_lut_1_changed_colors(input);
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(raw[0].before[0], 100.0f);
    EXPECT_NEAR(raw[0].after[2], 150.0f, 1.0f);
    EXPECT_NEAR(raw[0].after[0], 50.0f, 1.0f);
    EXPECT_EQ(points[0].color_before[0], 100);

    input.use_general_lut = true;
    const std::vector<lv::changed_color> through = calc_before_after_lut_1_changed_colors(input);
    // 100 halved is 50 exactly; samples through the LUT are rounded to the nearest level, not truncated.
    EXPECT_EQ(through[0].before[0], 50.0f);
    EXPECT_NEAR(through[0].after[2], 150.0f, 1.0f);

    const image tiny = make_image(1, 1, [](int, int) { return argb(1, 2, 3); });
    input.reference = &tiny;
    EXPECT_TRUE(calc_before_after_lut_1_changed_colors(input).empty());
}

int hue_degrees(const int rgb[3])
{
    int h, c, l;
    lv::rgb_to_hcl(static_cast<unsigned char>(rgb[0]), static_cast<unsigned char>(rgb[1]),
                   static_cast<unsigned char>(rgb[2]), h, c, l);
    return h / 1000 % 360;
}

TEST(changed_colors, hcl_adjustment_takes_the_shorter_way_round)
{
    struct
    {
        int t[3];
        int f[3];
        float factor;
        int hue;
    } cases[] = {
        // 120 -> 300 is exactly 180 degrees: half of it goes the negative way.
        {{0, 200, 0}, {200, 0, 200}, 0.5f, 30},
        // 300 -> 120 is -180 degrees: half of it goes the positive way.
        {{200, 0, 200}, {0, 200, 0}, 0.5f, 30},
        // 350 -> 10 is +20 degrees, not -340.
        {{200, 0, 33}, {200, 33, 0}, 0.5f, 0},
        {{200, 0, 33}, {200, 33, 0}, 1.0f, 9},
    };
    for (const auto& c : cases) {
        int result[3];
        hcl_adjust(c.t, c.f, c.factor, 1.0f, 1.0f, false, result);
        EXPECT_NEAR(hue_degrees(result), c.hue, 1) << c.t[0] << " " << c.f[0] << " " << c.factor;
    }
}

TEST(changed_colors, samples_through_a_neutral_log_conversion_lut_are_the_pixels)
{
    // Every level in every channel, one free point of radius 0 on each pixel.
    const int w = 256, h = 3;
    const image colours = make_image(w, h, [](int x, int y) {
        return y == 0 ? argb(x, 255 - x, x * 97 % 256) : (y == 1 ? argb(x * 31 % 256, x, 255 - x) : argb(x, x, x));
    });
    std::vector<free_color_point_new> points;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            free_color_point_new p;
            p.x_before = p.x_after = (static_cast<float>(x) + 0.5f) / w;
            p.y_before = p.y_after = (static_cast<float>(y) + 0.5f) / h;
            points.push_back(p);
        }
    std::vector<color_chart_point_new> chart;
    changed_colors_input input;
    input.pixel_difference = false;
    input.color_chart = false;
    input.to_match = &colours;
    input.reference = &colours;
    input.to_match_view = colours.image.to_image_access_argb32();
    input.free_points = &points;
    input.chart_points = &chart;
    input.free_radius = [](int) { return 0.0f; };
    input.use_general_lut = true;

    // The identity the window starts with, and the table the neutral panel builds (a hair off the identity).
    lv::lut_rgba_variable identity(32, false), rebuilt(32, false), inverse(32, false);
    identity.set_identity(65535.0f);
    calc_log_conversion_luts(log_conversion_settings{}, rebuilt, inverse);
    for (const lv::lut_rgba_variable* lut : {&identity, &rebuilt}) {
        SCOPED_TRACE(lut == &identity ? "identity" : "rebuilt");
        input.general_lut = lut;
        const std::vector<lv::changed_color> pairs = calc_before_after_lut_1_changed_colors(input);
        ASSERT_EQ(pairs.size(), points.size());
        int wrong = 0;
        for (std::size_t n = 0; n < pairs.size(); ++n) {
            const lv::pixel_argb p = colours.image.get(int(n) % w, int(n) / w);
            const bool same = pairs[n].before[0] == p.b && pairs[n].before[1] == p.g && pairs[n].before[2] == p.r;
            if (!same && wrong++ < 5)
                ADD_FAILURE() << "pixel " << n % w << ", " << n / w << ": " << int(p.r) << " " << int(p.g) << " "
                              << int(p.b) << " read as " << pairs[n].before[2] << " " << pairs[n].before[1] << " "
                              << pairs[n].before[0];
        }
        EXPECT_EQ(wrong, 0);
    }
}

struct hcl_colour
{
    int h, c, l;
};

hcl_colour hcl_of(const int rgb[3])
{
    hcl_colour v;
    lv::rgb_to_hcl(static_cast<unsigned char>(rgb[0]), static_cast<unsigned char>(rgb[1]),
                   static_cast<unsigned char>(rgb[2]), v.h, v.c, v.l);
    v.h %= 360000;
    return v;
}

TEST(changed_colors, hcl_adjustment_keeps_the_hue_to_the_thousandth)
{
    // Pairs of a grid of colours; the grid holds hues on both sides of the 0/360 degree seam (255, 0, 33 at
    // about 352 degrees, 255, 33, 0 at about 8) and 0, 232, 253 at 184.981 degrees, which whole degrees moved
    // by five levels.
    const int levels[] = {0, 33, 97, 128, 200, 232, 253, 255};
    std::vector<std::array<int, 3>> grid;
    for (int r : levels)
        for (int g : levels)
            for (int b : levels)
                grid.push_back({r, g, b});
    const float factors[] = {1.0f, 0.0f, 0.5f};
    int seam_crossings = 0;
    for (float factor : factors) {
        SCOPED_TRACE(factor);
        int failures = 0;
        for (const std::array<int, 3>& t : grid)
            for (const std::array<int, 3>& f : grid) {
                const hcl_colour a = hcl_of(t.data()), b = hcl_of(f.data());
                // The shorter way from the To Match hue to the Reference hue; a difference of exactly half a
                // turn has its own case above.
                int d = ((b.h - a.h) % 360000 + 360000) % 360000;
                if (d > 180000)
                    d -= 360000;
                if (d == 180000)
                    continue;
                const long moved = a.h + std::lround(d * double(factor));
                if (factor == 0.5f && (moved < 0 || moved >= 360000))
                    ++seam_crossings;
                // The Reference chroma and lightness, the hue moved by the factor to the thousandth.
                int expected[3];
                lv::hcl_to_rgb_8<int>(int((moved + 360000) % 360000), b.c, b.l, expected[0], expected[1], expected[2]);
                int result[3];
                hcl_adjust(t.data(), f.data(), factor, 1.0f, 1.0f, false, result);
                bool ok = result[0] == expected[0] && result[1] == expected[1] && result[2] == expected[2];
                // With every factor 1 the Reference colour comes back, within the round trip's one level.
                if (factor == 1.0f)
                    for (int c = 0; c < 3; ++c)
                        ok = ok && std::abs(result[c] - f[std::size_t(c)]) <= 1;
                if (!ok && failures++ < 5)
                    ADD_FAILURE() << t[0] << " " << t[1] << " " << t[2] << " towards " << f[0] << " " << f[1] << " "
                                  << f[2] << ": " << result[0] << " " << result[1] << " " << result[2] << ", expected "
                                  << expected[0] << " " << expected[1] << " " << expected[2];
            }
        EXPECT_EQ(failures, 0);
    }
    EXPECT_GT(seam_crossings, 0);

    // The colour that whole degrees moved from 0, 232, 253 to 0, 237, 253.
    const int cyan[3] = {0, 232, 253}, grey[3] = {128, 128, 128};
    int result[3];
    hcl_adjust(grey, cyan, 1.0f, 1.0f, 1.0f, false, result);
    EXPECT_EQ(result[0], 0);
    EXPECT_NEAR(result[1], 232, 1);
    EXPECT_EQ(result[2], 253);
}

} // namespace
