/*
 * Checks line clipping and the drawing of lines, polygons and paths, down to single pixels and
 * byte values. Tests build a uniform image with filled(), turn it into an image kind with make,
 * draw on it and compare through changed(), which lists the pixels that differ, and pixel_of(),
 * which fetches one. The wanted bytes come from expected_blend(), computed apart from the drawing
 * code. Typed tests run once for each kind in all_kinds. Ink and background differ in all four
 * bytes, so a pixel overwritten with ink shows up at every pixel size.
 */
#include "lv/foundation/exception.h"
#include "lv/foundation/toolkit_assert.h"
#include "lv/image/clip_line.h"
#include "lv/image/image_simple.h"
#include "lv/image/operation_test_kinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace operation_test;
using lv::point_2d;

// The end points go in by reference and come back clipped; the result is true when the line is
// rejected. The last two arguments are the largest valid coordinates, not the image size.
TEST(clip_line, end_points_move_onto_the_borders)
{
    struct Case
    {
        int x0, y0, x1, y1;
        bool rejected;
        int cx0, cy0, cx1, cy1;
    };
    // A 10 x 8 image: x_max 9, y_max 7.
    const Case cases[] = {
        {2, 3, 5, 6, false, 2, 3, 5, 6},     // inside: unchanged
        {-1, 0, 2, 2, false, 0, 0, 2, 2},    // crossing at y = 2/3 truncates to 0
        {-10, 5, 20, 5, false, 0, 5, 9, 5},  // left and right
        {3, -4, 3, 15, false, 3, 0, 3, 7},   // top and bottom
        {12, 1, 4, 1, false, 9, 1, 4, 1},    // the second point is inside
        {-5, 1, -1, 7, true, 0, 0, 0, 0},    // both left of the image
        {2, 8, 9, 30, true, 0, 0, 0, 0},     // both below
        {-3, 1, 1, -3, true, 0, 0, 0, 0},    // passes the corner outside
        {-6, -6, 20, 20, false, 0, 0, 7, 7}, // through two corners
    };
    // The diagonal from (-6, -6) to (20, 20) reaches y = 7 before x = 9, so it ends at (7, 7).
    for (const Case& c : cases) {
        int x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
        EXPECT_EQ(lv::clip_line(x0, y0, x1, y1, 9, 7), c.rejected) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
        // A rejected line has no clipped end points to compare; the zeros in those rows only fill
        // the table.
        if (!c.rejected) {
            EXPECT_EQ(std::vector<int>({x0, y0, x1, y1}), std::vector<int>({c.cx0, c.cy0, c.cx1, c.cy1}));
        }
    }
    // Extreme coordinates end inside; an empty image rejects everything.
    int x0 = INT_MIN, y0 = INT_MIN, x1 = INT_MAX, y1 = INT_MAX - 5;
    // The differences between these coordinates exceed the range of int. Either verdict is
    // accepted, but a line that is kept must have both x values within 0 to 9.
    if (!lv::clip_line(x0, y0, x1, y1, 9, 7)) {
        for (int v : {x0, x1})
            EXPECT_TRUE(v >= 0 && v <= 9) << v;
    }
    // An x_max of -1 belongs to an image of width 0, where even the point (0, 0) is outside.
    int a = 0, b = 0, c = 0, d = 0;
    EXPECT_TRUE(lv::clip_line(a, b, c, d, -1, 5));
}

// The positions where a one-byte image differs from its start.
template <typename Image> std::vector<std::pair<int, int>> changed(const plain& before, const Image& image)
{
    // Both images must agree in size and depth. Pixels are visited row by row, so the result is
    // ordered by y, then x, and expected lists must follow that order or be sorted.
    const plain after = read(image);
    std::vector<std::pair<int, int>> positions;
    for (int y = 0; y < after.h; ++y)
        for (int x = 0; x < after.w; ++x)
            if (std::memcmp(after.at(x, y), before.at(x, y), std::size_t(after.bpp)) != 0)
                positions.emplace_back(x, y);
    return positions;
}

// Pixel bytes are taken from the lowest bits up: 0x32C86400 gives 0, 100, 200, 50, and a one-byte
// image gets only the 0. The 32-bit value limits bpp to 4.
plain filled(int w, int h, int bpp, std::uint32_t bytes)
{
    plain p{w, h, bpp, {}};
    for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < bpp; ++c)
            p.bytes.push_back(static_cast<unsigned char>(bytes >> (8 * c)));
    return p;
}

TEST(draw_line, plain_lines_in_every_direction)
{
    const plain blank = filled(21, 21, 1, 0);
    using cells = std::vector<std::pair<int, int>>;
    simple_1 forward = make<simple_1>(blank);
    // At x = 1 the exact y is 0.5. Starting from (0, 0) it becomes 1, starting from (2, 1) it
    // becomes 0, so the direction decides which pixel a tie sets.
    forward.draw_line(0, 0, 2, 1, colour<simple_1>(9));
    EXPECT_EQ(changed(blank, forward), cells({{0, 0}, {1, 1}, {2, 1}}));
    simple_1 backward = make<simple_1>(blank);
    backward.draw_line(2, 1, 0, 0, colour<simple_1>(9));
    EXPECT_EQ(changed(blank, backward), cells({{0, 0}, {1, 0}, {2, 1}}));

    // All octants from the centre: one pixel per step along the longer axis, both ends set,
    // every step to a neighbouring pixel.
    for (int ex : {0, 3, 10, 17, 20})
        for (int ey : {0, 4, 10, 16, 20}) {
            simple_1 image = make<simple_1>(blank);
            image.draw_line(10, 10, ex, ey, colour<simple_1>(200));
            const cells set = changed(blank, image);
            // The target (3, 4) gives max(7, 6) = 7 steps and 8 pixels; the target (10, 10) gives
            // no step and one pixel.
            const int steps = std::max(std::abs(ex - 10), std::abs(ey - 10));
            ASSERT_EQ(int(set.size()), steps + 1) << ex << "," << ey;
            EXPECT_NE(std::find(set.begin(), set.end(), std::make_pair(ex, ey)), set.end());
            EXPECT_NE(std::find(set.begin(), set.end(), std::make_pair(10, 10)), set.end());
            // If two pixels shared a column, or a row on steep lines, this set would hold fewer
            // than steps + 1 values.
            std::set<int> majors;
            for (const auto& [x, y] : set)
                majors.insert(std::abs(ex - 10) >= std::abs(ey - 10) ? x : y);
            EXPECT_EQ(int(majors.size()), steps + 1);
        }
}

// Empty fixture that only carries the image kind into the typed tests as TypeParam.
template <typename Image> class drawing : public testing::Test
{
};
TYPED_TEST_SUITE(drawing, all_kinds);

constexpr std::uint32_t background = 0x32C86400u; // bytes 0, 100, 200, 50
constexpr std::uint32_t ink = 0xFA6400FFu;        // bytes 255, 0, 100, 250

// Per byte (old * w + colour * (1024 - w)) >> 10.
plain expected_blend(const plain& before, int x, int y, int weight)
{
    // The weight is the share of the old colour: 0 gives pure ink, 1024 leaves the pixel alone. At
    // 512 the background 0, 100, 200, 50 and the ink 255, 0, 100, 250 give 127, 50, 150, 150; the
    // shift cuts 127.5 down.
    plain one{1, 1, before.bpp, std::vector<unsigned char>(std::size_t(before.bpp))};
    for (int c = 0; c < before.bpp; ++c)
        one.bytes[std::size_t(c)] = static_cast<unsigned char>(
            (unsigned(before.at(x, y)[c]) * unsigned(weight) + ((ink >> (8 * c)) & 0xFF) * unsigned(1024 - weight)) >>
            10);
    return one;
}

template <typename Image> plain pixel_of(const Image& image, int x, int y)
{
    // Returned as a 1 x 1 image, so that it compares directly with the result of expected_blend().
    const plain all = read(image);
    return plain{1, 1, all.bpp, std::vector<unsigned char>(all.at(x, y), all.at(x, y) + all.bpp)};
}

TYPED_TEST(drawing, plain_line_writes_the_colour)
{
    constexpr int bpp = kind_bpp<TypeParam>();
    const plain before = filled(8, 6, bpp, background);
    TypeParam image = make<TypeParam>(before);
    // Both ends lie outside the 8 columns, so clipping leaves x 0 to 7. The count of 8 below shows
    // that no other row was touched.
    image.draw_line(-3, 2, 20, 2, colour<TypeParam>(ink));
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(pixel_of(image, x, 2), expected_blend(before, x, 2, 0));
    EXPECT_EQ(changed(before, image).size(), 8u);
}

TYPED_TEST(drawing, anti_aliased_line_weights)
{
    constexpr int bpp = kind_bpp<TypeParam>();
    const plain before = filled(30, 30, bpp, background);
    TypeParam image = make<TypeParam>(before);
    image.draw_line(10, 10, 20, 10, colour<TypeParam>(ink), 4.0f, 0.5f);
    struct Case
    {
        int x, y, weight;
    };
    // Solid core to distance 1, halfway at 2, untouched from 3; the ends are rounded.
    const Case cases[] = {{15, 10, 0},    {15, 11, 0},   {15, 9, 0},     {15, 12, 512}, {15, 8, 512},
                          {15, 13, 1024}, {22, 10, 512}, {23, 10, 1024}, {8, 10, 512},  {10, 10, 0}};
    // At (15, 12) the distance is 2, midway between the core's edge at 1 and the outer limit at 3,
    // hence 512. (8, 10) lies 2 from the end point (10, 10) and gets the same weight.
    for (const Case& c : cases)
        EXPECT_EQ(pixel_of(image, c.x, c.y), expected_blend(before, c.x, c.y, c.weight)) << c.x << "," << c.y;
    // The limits are lopsided: 4 columns before x = 10 but 3 after x = 20, and 3 rows above y = 10
    // but 4 below.
    for (const auto& [x, y] : changed(before, image))
        EXPECT_TRUE(x >= 6 && x <= 23 && y >= 7 && y <= 14) << x << "," << y;

    // Hardness 0: the weight grows linearly, 256 at a quarter of the thickness.
    TypeParam soft = make<TypeParam>(before);
    soft.draw_line(10, 10, 20, 10, colour<TypeParam>(ink), 4.0f, 0.0f);
    // Distance 1 at thickness 4 gives 1024 * 1 / 4 = 256, distance 2 gives 512.
    EXPECT_EQ(pixel_of(soft, 15, 11), expected_blend(before, 15, 11, 256));
    EXPECT_EQ(pixel_of(soft, 15, 12), expected_blend(before, 15, 12, 512));

    // Hardness 1: the whole rectangle (rows 7 to 14, columns 6 to 23) is solid.
    TypeParam hard = make<TypeParam>(before);
    hard.draw_line(10, 10, 20, 10, colour<TypeParam>(ink), 4.0f, 1.0f);
    const auto set = changed(before, hard);
    // 144 distinct pixels, all inside a rectangle of 144, leave no room for a gap.
    EXPECT_EQ(set.size(), 8u * 18u);
    for (const auto& [x, y] : set) {
        EXPECT_TRUE(x >= 6 && x <= 23 && y >= 7 && y <= 14) << x << "," << y;
        EXPECT_EQ(pixel_of(hard, x, y), expected_blend(before, x, y, 0));
    }

    // Coinciding end points set one pixel, unblended, whatever the thickness; also after
    // clipping.
    TypeParam dot = make<TypeParam>(before);
    dot.draw_line(5, 5, 5, 5, colour<TypeParam>(ink), 10.0f, 0.0f);
    dot.draw_line(-7, 3, 0, 3, colour<TypeParam>(ink), 10.0f, 0.0f);
    // Clipping turns the second line into (0, 3) to (0, 3), a single point. It is listed first
    // because changed() goes by rows.
    EXPECT_EQ(changed(before, dot), (std::vector<std::pair<int, int>>{{0, 3}, {5, 5}}));
    EXPECT_EQ(pixel_of(dot, 5, 5), expected_blend(before, 5, 5, 0));
}

TYPED_TEST(drawing, clipped_at_every_edge)
{
    constexpr int bpp = kind_bpp<TypeParam>();
    const plain before = filled(10, 8, bpp, background);
    // Each line touches the 10 x 8 image somewhere; the last is just its bottom right pixel.
    const int lines[][4] = {{-10, 4, 5, 4},   {5, -10, 5, 4},   {5, 4, 30, 4}, {5, 4, 5, 30},
                            {-9, -9, 20, 20}, {20, -9, -9, 20}, {-1, 0, 2, 2}, {9, 7, 9, 7}};
    for (const auto& l : lines) {
        TypeParam image = make<TypeParam>(before);
        image.draw_line(l[0], l[1], l[2], l[3], colour<TypeParam>(ink));
        image.draw_line(l[0], l[1], l[2], l[3], colour<TypeParam>(ink), 6.0f, 0.3f);
        // Zero and negative thickness must be accepted too. All four calls draw on one image, so
        // the check below covers them together.
        image.draw_line(l[0], l[1], l[2], l[3], colour<TypeParam>(ink), 0.0f, 0.0f);
        image.draw_line(l[0], l[1], l[2], l[3], colour<TypeParam>(ink), -3.0f, 0.5f);
        EXPECT_FALSE(changed(before, image).empty());
    }
    // Wholly outside: nothing, however thick.
    TypeParam image = make<TypeParam>(before);
    // A band 50 thick around this line would reach into the image, but the line itself is clipped
    // first and rejected.
    image.draw_line(-5, -5, -1, 20, colour<TypeParam>(ink));
    image.draw_line(-5, -5, -1, 20, colour<TypeParam>(ink), 50.0f, 0.5f);
    image.draw_line(11, 0, 40, 9, colour<TypeParam>(ink), 50.0f, 1.5f);
    EXPECT_TRUE(changed(before, image).empty());
    // A default-constructed image has no pixels; drawing on it must return quietly, with a polygon
    // count of 0.
    TypeParam empty;
    empty.draw_line(0, 0, 3, 3, colour<TypeParam>(ink), 2.0f, 0.5f);
    EXPECT_EQ(empty.draw_polygon({{0, 0}, {4, 0}, {4, 4}}, colour<TypeParam>(ink), false), 0);
}

TYPED_TEST(drawing, polygons_fill_by_the_even_odd_rule)
{
    constexpr int bpp = kind_bpp<TypeParam>();
    using cells = std::vector<std::pair<int, int>>;
    const plain before = filled(10, 10, bpp, background);

    TypeParam square = make<TypeParam>(before);
    // The left and bottom edges are filled, the top row y = 2 and the right column x = 6 are not:
    // 4 x 3 = 12 pixels.
    EXPECT_EQ(square.draw_polygon({{2, 2}, {6, 2}, {6, 5}, {2, 5}}, colour<TypeParam>(ink), false), 12);
    cells expected;
    for (int x = 2; x <= 5; ++x)
        for (int y = 3; y <= 5; ++y)
            expected.emplace_back(x, y);
    cells got = changed(before, square);
    // expected is built column by column while changed() lists rows, and vectors compare in order.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(pixel_of(square, 3, 4), expected_blend(before, 3, 4, 0));

    TypeParam triangle = make<TypeParam>(before);
    // Row y holds the y pixels from 0 to y - 1, so 1 + 2 + 3 + 4 = 10.
    EXPECT_EQ(triangle.draw_polygon({{0, 0}, {4, 4}, {0, 4}}, colour<TypeParam>(ink), false), 10);
    for (const auto& [x, y] : changed(before, triangle))
        EXPECT_TRUE(y >= 1 && y <= 4 && x < y) << x << "," << y;

    // Partly outside: only the inside is set and counted.
    TypeParam corner = make<TypeParam>(before);
    // Inside the image remain x 0 to 3 and y 0 to 4, which is 4 x 5 = 20.
    EXPECT_EQ(corner.draw_polygon({{-3, -3}, {4, -3}, {4, 4}, {-3, 4}}, colour<TypeParam>(ink), false), 20);
    EXPECT_EQ(changed(before, corner).size(), 20u);

    // The alpha flag sets only the fourth byte of four-byte pixels, and is ignored otherwise.
    TypeParam alpha = make<TypeParam>(before);
    EXPECT_EQ(alpha.draw_polygon({{2, 2}, {6, 2}, {6, 5}, {2, 5}}, colour<TypeParam>(ink), true), 12);
    plain expected_pixel = expected_blend(before, 3, 4, 0);
    // The first three bytes stay those of the background; only 250 comes from the ink.
    if (bpp == 4)
        expected_pixel.bytes = {0, 100, 200, 250};
    EXPECT_EQ(pixel_of(alpha, 3, 4), expected_pixel);

    TypeParam none = make<TypeParam>(before);
    EXPECT_EQ(none.draw_polygon({}, colour<TypeParam>(ink), false), 0);
    // A single point encloses nothing, even inside the image.
    EXPECT_EQ(none.draw_polygon({{3, 3}}, colour<TypeParam>(ink), false), 0);
    EXPECT_EQ(none.draw_polygon({{-50, -50}, {-20, -50}, {-20, -20}}, colour<TypeParam>(ink), false), 0);
    EXPECT_TRUE(changed(before, none).empty());
}

TEST(draw_polygon, a_star_leaves_its_centre_and_counts_what_it_sets)
{
    const plain before = filled(101, 101, 1, 0);
    std::vector<point_2d> star;
    for (int k = 0; k < 5; ++k) {
        // Steps of 144 degrees visit every second corner of a pentagon, so the outline crosses
        // itself and runs twice round the centre. The sine is subtracted because rows grow
        // downwards, which puts the first point on top.
        const double angle = (90.0 + 144.0 * k) * M_PI / 180.0;
        star.push_back({int(50 + 45 * std::cos(angle)), int(50 - 45 * std::sin(angle))});
    }
    simple_1 image = make<simple_1>(before);
    const int set = image.draw_polygon(star, colour<simple_1>(1), false);
    EXPECT_EQ(set, int(changed(before, image).size()));
    EXPECT_EQ(read(image).at(50, 50)[0], 0); // enclosed twice
    EXPECT_EQ(read(image).at(50, 15)[0], 1); // inside the top spike
}

TYPED_TEST(drawing, paths_are_segments_in_turn)
{
    constexpr int bpp = kind_bpp<TypeParam>();
    const plain before = filled(30, 30, bpp, background);
    const auto c = colour<TypeParam>(ink);
    const std::vector<point_2d> points = {{3, 3}, {25, 8}, {12, 26}};
    TypeParam path = make<TypeParam>(before);
    path.draw_path(points, c, 3.0f, 0.2f, true);
    TypeParam lines = make<TypeParam>(before);
    lines.draw_line(3, 3, 25, 8, c, 3.0f, 0.2f);
    // The same segments in the same order: where they meet, pixels are blended twice and cut off
    // each time, so the bytes match only if the path draws segment by segment.
    lines.draw_line(25, 8, 12, 26, c, 3.0f, 0.2f);
    lines.draw_line(12, 26, 3, 3, c, 3.0f, 0.2f);
    EXPECT_EQ(read(path), read(lines));

    // Two points closed: the same segment twice.
    TypeParam twice = make<TypeParam>(before);
    twice.draw_path({{4, 4}, {20, 9}}, c, 4.0f, 0.0f, true);
    TypeParam once = make<TypeParam>(before);
    // Despite its name this image gets the segment out and back, since each pass blends again.
    once.draw_line(4, 4, 20, 9, c, 4.0f, 0.0f);
    once.draw_line(20, 9, 4, 4, c, 4.0f, 0.0f);
    EXPECT_EQ(read(twice), read(once));

    // One point makes no segment, not even the single pixel that draw_line() sets for coinciding
    // ends.
    TypeParam short_path = make<TypeParam>(before);
    short_path.draw_path({{4, 4}}, c, 4.0f, 0.0f, true);
    short_path.draw_path({}, c, 4.0f, 0.0f, false);
    EXPECT_TRUE(changed(before, short_path).empty());
}

TEST(drawing_refusals, freeimage_of_8_bits_and_non_finite_widths)
{
    freeimage grey = make<freeimage>(filled(6, 6, 1, 7));
    const plain before = read(grey);
    // Demands an assertion_failure that quotes the depth condition. A call that returns normally
    // is reported as a failure; other exceptions pass through.
    auto expect_assertion = [](auto call) {
        try {
            call();
            ADD_FAILURE() << "no assertion";
        } catch (const lv::assertion_failure& failure) {
            const std::string text = failure.what();
            EXPECT_NE(text.find("\"bpp_==4\""), std::string::npos) << text;
        }
    };
    const lv::pixel_argb c(ink);
    expect_assertion([&] { grey.draw_line(0, 0, 5, 5, c); });
    expect_assertion([&] { grey.draw_line(0, 0, 5, 5, c, 2.0f, 0.5f); });
    expect_assertion([&] { grey.draw_polygon({{0, 0}, {5, 0}, {5, 5}}, c, false); });
    // Unchanged pixels show that the depth is checked before the first write.
    EXPECT_EQ(read(grey), before);

    simple_4 image = make<simple_4>(filled(6, 6, 4, background));
    testing::internal::CaptureStderr();
    // NAN is passed as the thickness, INFINITY below as the hardness. The captured stderr text is
    // discarded unchecked.
    EXPECT_THROW(image.draw_line(0, 0, 5, 5, colour<simple_4>(ink), NAN, 0.5f), lv::exception);
    EXPECT_THROW(image.draw_line(0, 0, 5, 5, colour<simple_4>(ink), 2.0f, INFINITY), lv::exception);
    testing::internal::GetCapturedStderr();
}

TEST(drawing_sharing, a_shared_qimage_is_detached_first)
{
    crossbreed image = make<crossbreed>(filled(8, 8, 4, background));
    // QImage copies share one buffer until one of them detaches, so a write without detaching
    // would show in shared. copy() makes the independent reference.
    const QImage shared = image.image;
    const QImage before = shared.copy();
    image.draw_line(0, 0, 7, 7, lv::pixel_argb(ink));
    image.draw_polygon({{1, 1}, {6, 1}, {6, 6}}, lv::pixel_argb(ink), false);
    image.draw_line(0, 7, 7, 0, lv::pixel_argb(ink), 2.0f, 0.5f);
    EXPECT_EQ(shared, before);
    EXPECT_NE(static_cast<const QImage&>(image.image), before);
}

} // namespace
