/*
 * Checks scaled_bilinear on several image kinds against scalar reference versions that work on
 * plain pixel buffers. reference_bilinear picks the method: an area average over rows and then
 * columns when neither side grows, otherwise interpolation between four samples, with separate
 * position arithmetic for four-byte and one-byte pixels. The main test compares whole results over
 * a table of sizes; the others pin hand-worked values, empty sources, a very large factor, a
 * refused pixel size and independence from the worker count. Enlarging calls run under a stdout
 * capture because that path prints a timing line.
 */
#include "lv/foundation/toolkit_assert.h"
#include "lv/image/image_simple.h"
#include "lv/image/operation_test_kinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace operation_test;

// n samples into m outputs, one channel, as the area average is defined.
std::vector<int> reference_average(const std::vector<int>& v, int m)
{
    // Needs m <= n. Only then is a source sample shared by at most two outputs, which is all that
    // the single carry-over below can express.
    const int n = int(v.size());
    std::vector<int> out;
    float sum = 0.0f;
    int k = 0;
    // e is what the current output still needs, in units where a source sample is worth m and an
    // output takes n. For 3 samples into 2, the first output takes sample 0 whole (e drops from 3
    // to 1) and half of sample 1, and the sum is then scaled by 2/3.
    int e = n;
    auto sample = [&](int i) { return float(v[std::size_t(std::min(i, n - 1))]); };
    for (int o = 0; o < m; ++o) {
        while (e >= m) {
            sum += sample(k);
            e -= m;
            ++k;
        }
        if (e > 0)
            sum += sample(k) * (float(e) / float(m));
        out.push_back(int(std::round(sum * (float(m) / float(n)))));
        if (e > 0) {
            sum = sample(k) * (float(m - e) / float(m));
            ++k;
            // The m - e units just carried over already count towards the next output, so it needs
            // n - (m - e) more. For 3 into 2 that is 3 - 1 = 2, exactly the whole of sample 2.
            e = e - m + n;
        } else {
            sum = 0.0f;
            e = n;
        }
    }
    return out;
}

// Averages rows into a buffer of the new width and the old height, then averages the columns of
// that buffer. Values are rounded to bytes between the passes, so swapping the passes could change
// results by a rounding step.
plain reference_area(const plain& s, int w, int h)
{
    plain between{w, s.h, s.bpp, std::vector<unsigned char>(std::size_t(w) * s.h * s.bpp)};
    for (int c = 0; c < s.bpp; ++c)
        for (int y = 0; y < s.h; ++y) {
            std::vector<int> row;
            for (int x = 0; x < s.w; ++x)
                row.push_back(s.at(x, y)[c]);
            const std::vector<int> out = reference_average(row, w);
            for (int x = 0; x < w; ++x)
                between.at(x, y)[c] = static_cast<unsigned char>(out[std::size_t(x)]);
        }
    plain result{w, h, s.bpp, std::vector<unsigned char>(std::size_t(w) * h * s.bpp)};
    for (int c = 0; c < s.bpp; ++c)
        for (int x = 0; x < w; ++x) {
            std::vector<int> column;
            for (int y = 0; y < s.h; ++y)
                column.push_back(between.at(x, y)[c]);
            const std::vector<int> out = reference_average(column, h);
            for (int y = 0; y < h; ++y)
                result.at(x, y)[c] = static_cast<unsigned char>(out[std::size_t(y)]);
        }
    return result;
}

// a and b are the upper left and right samples, c and d the lower ones. It blends vertically first
// and then horizontally, and both stages truncate in integer division, so the order is part of the
// expected result. Halfway between 20 and 121 gives 70, not 70.5 or 71.
int interpolate(int a, int b, int c, int d, int wx, int wy, int shift_divide)
{
    const int left = ((256 - wy) * a + wy * c) / shift_divide;
    const int right = ((256 - wy) * b + wy * d) / shift_divide;
    return ((256 - wx) * left + wx * right) / shift_divide;
}

// Four-byte pixels: positions x * srcW / w, 8-bit weights, no half-pixel offset.
plain reference_bilinear_32(const plain& s, int w, int h)
{
    plain result{w, h, 4, std::vector<unsigned char>(std::size_t(w) * h * 4)};
    const float rx = float(s.w) / float(w);
    const float ry = float(s.h) / float(h);
    for (int y = 0; y < h; ++y) {
        const float py = float(y) * ry;
        const int yi = int(py);
        const int wy = int((py - float(yi)) * 256.0f);
        // On the last row the lower neighbour is the row itself, so the blend leaves the value
        // unchanged instead of reading below the source. Columns are treated the same way.
        const int yn = yi < s.h - 1 ? yi + 1 : yi;
        for (int x = 0; x < w; ++x) {
            const float px = float(x) * rx;
            const int xi = int(px);
            const int wx = int((px - float(xi)) * 256.0f);
            const int xn = xi < s.w - 1 ? xi + 1 : xi;
            for (int c = 0; c < 4; ++c)
                result.at(x, y)[c] = static_cast<unsigned char>(
                    interpolate(s.at(xi, yi)[c], s.at(xn, yi)[c], s.at(xi, yn)[c], s.at(xn, yn)[c], wx, wy, 256));
        }
    }
    return result;
}

// One-byte pixels: 22.10 fixed point shifted by (w / srcW - 480) / 1024.
plain reference_bilinear_8(const plain& s, int w, int h)
{
    plain result{w, h, 1, std::vector<unsigned char>(std::size_t(w) * h)};
    const float sx = float(double(s.w) * 1024.0 / double(w));
    const float sy = float(double(s.h) * 1024.0 / double(h));
    // Integer division, so the offset is negative for enlargements below 480 times. From 5 to 11
    // pixels it is 2 - 480 = -478: outputs 0 and 1 clamp to position 0, and output 2 lands on 930
    // - 478 = 452, which is pixel 0 with weight 113.
    const int ox = w / s.w - 480;
    const int oy = h / s.h - 480;
    for (int y = 0; y < h; ++y) {
        // The clamp has to come before the shift and the remainder; a negative position would give
        // a negative index and weight.
        const int Y = std::max(int(float(y) * sy) + oy, 0);
        const int yi = Y >> 10;
        const int wy = (Y % 1024) >> 2;
        const int yn = yi < s.h - 1 ? yi + 1 : yi;
        for (int x = 0; x < w; ++x) {
            const int X = std::max(int(float(x) * sx) + ox, 0);
            const int xi = X >> 10;
            const int wx = (X % 1024) >> 2;
            const int xn = xi < s.w - 1 ? xi + 1 : xi;
            result.at(x, y)[0] = static_cast<unsigned char>(
                interpolate(s.at(xi, yi)[0], s.at(xn, yi)[0], s.at(xi, yn)[0], s.at(xn, yn)[0], wx, wy, 256));
        }
    }
    return result;
}

plain reference_bilinear(const plain& s, int w, int h)
{
    // One growing side is enough to leave the area average, so 6x8 to 13x3 is interpolated
    // vertically too, although its height shrinks.
    if (s.w >= w && s.h >= h)
        return reference_area(s, w, h);
    return s.bpp == 4 ? reference_bilinear_32(s, w, h) : reference_bilinear_8(s, w, h);
}

template <typename Image> using bilinear_scaling = pinned_bands<Image>;
TYPED_TEST_SUITE(bilinear_scaling, scaling_kinds);

TYPED_TEST(bilinear_scaling, matches_the_reference)
{
    struct Case
    {
        // w and h are what is requested. The expected size differs only for the request 0x-3,
        // where both sides become 10.
        int source_w, source_h, w, h, expected_w, expected_h;
    };
    // Identity, halving, three into two, odd shrinks, enlargements, wider but lower (bilinear in
    // both directions), replaced sizes, and single rows and columns.
    const Case cases[] = {{8, 6, 8, 6, 8, 6}, {8, 6, 4, 3, 4, 3},   {3, 3, 2, 2, 2, 2},   {17, 13, 5, 4, 5, 4},
                          {2, 1, 4, 1, 4, 1}, {5, 4, 11, 9, 11, 9}, {6, 8, 13, 3, 13, 3}, {12, 15, 0, -3, 10, 10},
                          {1, 9, 1, 4, 1, 4}, {9, 1, 20, 3, 20, 3}, {1, 1, 3, 2, 3, 2},   {40, 30, 39, 1, 39, 1}};
    // The FreeImage kind in both of its pixel sizes.
    std::vector<int> sizes = {kind_bpp<TypeParam>()};
    if (std::is_same_v<TypeParam, freeimage>)
        sizes.push_back(1);
    for (int bpp : sizes)
        for (const Case& c : cases) {
            const plain source = random_plain(c.source_w, c.source_h, bpp, unsigned(c.source_w * 7 + c.w));
            TypeParam image = make<TypeParam>(source);
            give_metadata(image);
            testing::internal::CaptureStdout();
            const TypeParam result = image.scaled_bilinear(c.w, c.h);
            const std::string report = testing::internal::GetCapturedStdout();
            EXPECT_EQ(read(result), reference_bilinear(source, c.expected_w, c.expected_h))
                << bpp << " bytes " << c.source_w << "x" << c.source_h << " -> " << c.w << "x" << c.h;
            // Only the interpolating path times itself.
            const bool enlarging = c.expected_w > c.source_w || c.expected_h > c.source_h;
            // Comparing the two truth values checks both directions: the line must appear when a
            // side grows and must be absent otherwise.
            EXPECT_EQ(report.find("<- upscaling") != std::string::npos, enlarging) << report;
            expect_new_image(result);
        }
}

TYPED_TEST(bilinear_scaling, worked_values_and_empty_sources)
{
    // The literal sources have four channels, so kinds with another pixel size skip this part and
    // go straight to the empty source.
    if constexpr (kind_bpp<TypeParam>() == 4) {
        // [p, q] to four pixels: p, the halfway value, q, q.
        const plain source{2, 1, 4, {10, 20, 30, 40, 110, 121, 0, 255}};
        testing::internal::CaptureStdout();
        const plain result = read(make<TypeParam>(source).scaled_bilinear(4, 1));
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(result.bytes,
                  std::vector<unsigned char>({10, 20, 30, 40, 60, 70, 15, 147, 110, 121, 0, 255, 110, 121, 0, 255}));
        // Halving rounds halves away from zero: (1 + 2) / 2 = 1.5 -> 2 in every channel.
        const plain pair{2, 1, 4, {1, 1, 1, 1, 2, 2, 2, 2}};
        EXPECT_EQ(read(make<TypeParam>(pair).scaled_bilinear(1, 1)).bytes, std::vector<unsigned char>(4, 2));
    }
    // An empty source still yields the requested 3x2 size. The fill depends on the kind: 24 bytes
    // of 0 for freeimage and of 255 for crossbreed. For the remaining kinds only the size is
    // pinned.
    const TypeParam empty;
    const plain result = read(empty.scaled_bilinear(3, 2));
    EXPECT_EQ(result.w, 3);
    EXPECT_EQ(result.h, 2);
    if (std::is_same_v<TypeParam, freeimage>) {
        EXPECT_EQ(result.bytes, std::vector<unsigned char>(24, 0));
    }
    if (std::is_same_v<TypeParam, crossbreed>) {
        EXPECT_EQ(result.bytes, std::vector<unsigned char>(24, 255));
    }
}

TEST(bilinear_scaling_large_factors, eight_bit_enlargements_end_at_the_last_source_pixel)
{
    // From 483 times on, the shifted 8-bit positions pass the last source pixel; they must stay on it.
    const plain source{2, 1, 1, {10, 200}};
    testing::internal::CaptureStdout();
    const plain result = read(make<simple_1>(source).scaled_bilinear(1000, 1));
    testing::internal::GetCapturedStdout();
    // The first value follows from offset 20 and weight 20 >> 2 = 5: (251 * 10 + 5 * 200) / 256 =
    // 13.
    ASSERT_EQ(result.bytes.size(), 1000u);
    // The 8-bit form starts a little past the first pixel: (1000 / 2 - 480) / 1024 of a source pixel.
    EXPECT_EQ(result.bytes.front(), 13);
    // The source rises from 10 to 200, so the output may never fall. At x = 999 the position is
    // 2045 + 20 = 2065, and 2065 >> 10 is index 2, one past the end; a stray read there could show
    // up as a drop.
    EXPECT_TRUE(std::is_sorted(result.bytes.begin(), result.bytes.end()));
    for (std::size_t x = 500; x < 1000; ++x)
        ASSERT_EQ(result.bytes[x], 200) << x;
}

TEST(bilinear_scaling_refusals, freeimage_of_24_bits_fails_the_assertion)
{
    freeimage rgb = make<freeimage>(random_plain(4, 4, 4, 1));
    // The image is made with four bytes per pixel and then converted, and the test stops here if
    // the conversion fails, since the call below would then be legitimate.
    ASSERT_TRUE(rgb.image.set_bytes_per_pixel(3));
    try {
        (void)rgb.scaled_bilinear(2, 2);
        ADD_FAILURE() << "no assertion";
    } catch (const lv::assertion_failure& failure) {
        const std::string text = failure.what();
        EXPECT_NE(text.find("assert \"bpp==1||bpp==4\" failed"), std::string::npos) << text;
    }
}

TEST(bilinear_scaling_bands, results_do_not_depend_on_the_worker_count)
{
    const plain source = random_plain(53, 41, 4, 8);
    const simple_4 image = make<simple_4>(source);
    const simple_1 grey = make<simple_1>(random_plain(53, 41, 1, 9));
    // Each worker count adds three results in the same order: area average, four-byte
    // interpolation, one-byte interpolation. Index i % 3 is therefore the single-worker result of
    // the same call.
    std::vector<plain> results;
    testing::internal::CaptureStdout();
    for (int workers : {1, 3, 8}) {
        set_workers(workers);
        results.push_back(read(image.scaled_bilinear(20, 13)));
        results.push_back(read(image.scaled_bilinear(70, 90)));
        results.push_back(read(grey.scaled_bilinear(70, 90)));
    }
    testing::internal::GetCapturedStdout();
    for (std::size_t i = 3; i < results.size(); ++i)
        EXPECT_EQ(results[i], results[i % 3]);
    set_workers(0);
}

} // namespace
