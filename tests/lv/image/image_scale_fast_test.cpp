/*
 * Checks the two nearest-sample scalers, scaled_fast and scaled_and_translated_fast, against
 * scalar references on plain pixel buffers. reference_scaled stretches the whole source over the
 * result, while reference_grid walks the source from an offset with a given step and leaves pixels
 * outside it at zero. Further tests cover replaced sizes, the centring flag, steps that are not
 * finite, sources that are too small, a refused pixel size and the timer's output. The last test
 * repeats both calls under different worker counts and expects equal results.
 */
#include "lv/foundation/exception.h"
#include "lv/image/image_simple.h"
#include "lv/image/operation_test_kinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace operation_test;

// Swallows stdout for the lifetime of the object. Google Test allows one stdout capture at a time,
// so no second quiet or CaptureStdout may start while one is alive; stderr is a separate stream
// and can be captured alongside.
struct quiet
{
    quiet() { testing::internal::CaptureStdout(); }
    ~quiet() { testing::internal::GetCapturedStdout(); }
};

// Pixel (x, y) of the result is source (trunc(x * srcW / w), trunc(y * srcH / h)).
plain reference_scaled(const plain& source, int w, int h)
{
    plain result{w, h, source.bpp, std::vector<unsigned char>(std::size_t(w) * h * source.bpp)};
    const float fx = float(source.w) / float(w);
    const float fy = float(source.h) / float(h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The ratio is a rounded float, so the product could reach the source size; the clamp
            // keeps the index on the last pixel.
            const int sx = std::min(int(float(x) * fx), source.w - 1);
            const int sy = std::min(int(float(y) * fy), source.h - 1);
            std::memcpy(result.at(x, y), source.at(sx, sy), std::size_t(source.bpp));
        }
    return result;
}

// Position p of the grid samples trunc(p) when that lies inside the source; -1 otherwise.
int reference_grid_index(float p, int size)
{
    // The range is tested on the float because converting something like 1e30 to int is undefined.
    // Positions between -1 and 0 count as inside since truncation takes them to 0: with offset -3
    // and step 0.7, column 3 is at -0.9 and shows source column 0.
    if (p <= -1.0f || p >= float(size))
        return -1;
    return int(p);
}

plain reference_grid(const plain& source, int x0, int y0, int w, int h, float step)
{
    // Starts as all zeros, so a position outside the source in either direction leaves zero in
    // every channel, alpha included.
    plain result{w, h, source.bpp, std::vector<unsigned char>(std::size_t(w) * h * source.bpp, 0)};
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            const int sx = reference_grid_index(float(j) * step + float(x0), source.w);
            const int sy = reference_grid_index(float(i) * step + float(y0), source.h);
            if (sx >= 0 && sy >= 0)
                std::memcpy(result.at(j, i), source.at(sx, sy), std::size_t(source.bpp));
        }
    return result;
}

template <typename Image> using fast_scaling = pinned_bands<Image>;
using simple_kinds = testing::Types<simple_1, simple_4>;
TYPED_TEST_SUITE(fast_scaling, simple_kinds);

TYPED_TEST(fast_scaling, scaled_fast_matches_the_reference)
{
    const plain source = random_plain(10, 7, kind_bpp<TypeParam>(), 21);
    const TypeParam image = make<TypeParam>(source);
    struct Case
    {
        int w, h, expected_w, expected_h;
    };
    // Sizes of 0 or less become 1, each side on its own: 0x5 gives 1x5 and 1x-4 gives 1x1.
    const Case cases[] = {{10, 7, 10, 7}, {20, 7, 20, 7}, {5, 7, 5, 7}, {0, 5, 1, 5},    {1, -4, 1, 1},
                          {13, 3, 13, 3}, {3, 19, 3, 19}, {1, 1, 1, 1}, {31, 29, 31, 29}};
    for (const Case& c : cases) {
        const TypeParam result = image.scaled_fast(c.w, c.h);
        EXPECT_EQ(read(result), reference_scaled(source, c.expected_w, c.expected_h)) << c.w << "x" << c.h;
        expect_new_image(result);
    }
    // Doubling repeats every column, halving keeps the even ones.
    const plain doubled = read(image.scaled_fast(20, 7));
    const plain halved = read(image.scaled_fast(5, 7));
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ(std::memcmp(doubled.at(2 * x + 1, 3), source.at(x, 3), std::size_t(source.bpp)), 0);
        if (x % 2 == 0) {
            EXPECT_EQ(std::memcmp(halved.at(x / 2, 3), source.at(x, 3), std::size_t(source.bpp)), 0);
        }
    }
    // An empty source gives an empty result here, whatever size is asked for.
    const TypeParam empty;
    EXPECT_EQ(empty.scaled_fast(4, 4).width(), 0);
}

template <typename Image> using grid_sampling = pinned_bands<Image>;
TYPED_TEST_SUITE(grid_sampling, scaling_kinds);

TYPED_TEST(grid_sampling, matches_the_reference)
{
    const plain source = random_plain(9, 8, kind_bpp<TypeParam>(), 33);
    TypeParam image = make<TypeParam>(source);
    give_metadata(image);
    struct Case
    {
        int x0, y0, w, h;
        float step;
    };
    // Offsets are in source pixels. With -5 and step 1, columns 0 to 4 fall outside and column 5
    // shows source column 0. Step -1 from 4 mirrors: columns 0 to 4 show source columns 4 down to
    // 0, and column 5 is outside. Offset 20 misses the 9-pixel source entirely.
    const Case cases[] = {{0, 0, 9, 8, 1.0f},     {1, 2, 5, 4, 2.0f},       {-5, 0, 9, 8, 1.0f},
                          {-3, -2, 13, 11, 0.7f}, {4, 3, 6, 6, -1.0f},      {20, 0, 4, 4, 1.0f},
                          {0, 0, 3, 3, 1.0e30f},  {2, 1, 7, 9, 0.3333333f}, {0, 0, 1, 1, 0.0f}};
    for (const Case& c : cases) {
        quiet q;
        const TypeParam result = image.scaled_and_translated_fast(c.x0, c.y0, c.w, c.h, c.step, false);
        EXPECT_EQ(read(result), reference_grid(source, c.x0, c.y0, c.w, c.h, c.step))
            << c.x0 << "," << c.y0 << " " << c.w << "x" << c.h << " step " << c.step;
        expect_new_image(result);
    }
    // Sizes of 0 or less are replaced: 10 for the FreeImage kind, 2 for the others.
    const int replaced = std::is_same_v<TypeParam, freeimage> ? 10 : 2;
    quiet q;
    const TypeParam small = image.scaled_and_translated_fast(0, 0, 0, -1, 1.0f, false);
    EXPECT_EQ(small.width(), replaced);
    EXPECT_EQ(small.height(), replaced);
    EXPECT_EQ(read(small), reference_grid(source, 0, 0, replaced, replaced, 1.0f));
}

TYPED_TEST(grid_sampling, offset_flag_and_bad_steps)
{
    const plain source = random_plain(9, 8, kind_bpp<TypeParam>(), 34);
    const TypeParam image = make<TypeParam>(source);
    quiet q;
    // With the flag set, the FreeImage kind computes its own offsets and ignores the ones passed
    // in, hence the arbitrary 50 and 7. At equal size and step 1 the computed offset is -4 + 4 =
    // 0, which returns the source unchanged. For the other kinds the flag makes no difference.
    if constexpr (std::is_same_v<TypeParam, freeimage>) {
        // Centred: x0 = trunc(-(9 / 2) * 0.5 + 6 / 2) = 1, y0 = trunc(-(8 / 2) * 0.5 + 5 / 2) = 0.
        EXPECT_EQ(read(image.scaled_and_translated_fast(50, 50, 6, 5, 0.5f, true)),
                  reference_grid(source, 1, 0, 6, 5, 0.5f));
        EXPECT_EQ(read(image.scaled_and_translated_fast(7, 7, 9, 8, 1.0f, true)), source);
    } else {
        EXPECT_EQ(read(image.scaled_and_translated_fast(2, 1, 6, 5, 0.5f, true)),
                  read(image.scaled_and_translated_fast(2, 1, 6, 5, 0.5f, false)));
    }
    testing::internal::CaptureStderr();
    for (float step : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        EXPECT_THROW(image.scaled_and_translated_fast(0, 0, 4, 4, step, false), lv::exception);
    testing::internal::GetCapturedStderr();
}

TEST(grid_sampling_freeimage, small_sources_depths_and_the_timer)
{
    set_workers(2);
    // Less than 3 pixels in either direction: opaque black of the requested size.
    const freeimage narrow = make<freeimage>(random_plain(2, 100, 4, 1));
    testing::internal::CaptureStdout();
    const freeimage black = narrow.scaled_and_translated_fast(0, 0, 5, 4, 1.0f, false);
    const std::string report = testing::internal::GetCapturedStdout();
    // The match covers the full function signature as the compiler spells it, followed by the
    // result size, so changing a parameter type or the class name means changing this text too.
    EXPECT_NE(report.find("<- lv::image_unified<lv::image_freeimage> "
                          "lv::image_unified<lv::image_freeimage>::scaled_and_translated_fast(int, int, int, int, "
                          "float, bool) const [Impl = lv::image_freeimage] 5x4"),
              std::string::npos)
        << report;
    plain expected{5, 4, 4, {}};
    for (int i = 0; i < 20; ++i)
        expected.bytes.insert(expected.bytes.end(), {0, 0, 0, 255});
    EXPECT_EQ(read(black), expected);

    // At 5x5 the source is above the minimum size, so the call gets as far as the pixel size
    // check.
    freeimage rgb = make<freeimage>(random_plain(5, 5, 4, 2));
    ASSERT_TRUE(rgb.image.set_bytes_per_pixel(3));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
        (void)rgb.scaled_and_translated_fast(0, 0, 5, 5, 1.0f, false);
        ADD_FAILURE() << "no exception";
    } catch (const lv::exception& e) {
        EXPECT_STREQ(e.what(), "ERROR: only 1 and 4 BPP supported");
    }
    testing::internal::GetCapturedStderr();
    // The timer line must appear even though the call ended in an exception.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("scaled_and_translated_fast"), std::string::npos);
    set_workers(0);
}

TEST(grid_sampling_bands, results_do_not_depend_on_the_worker_count)
{
    const plain source = random_plain(31, 27, 4, 5);
    const simple_4 image = make<simple_4>(source);
    std::vector<plain> results;
    for (int workers : {1, 3, 8}) {
        set_workers(workers);
        // The grid overlaps the source only partly: columns 0 to 3 and row 32 of the result lie
        // outside it, so zero-filled areas are compared as well.
        results.push_back(read(image.scaled_and_translated_fast(-4, 3, 40, 33, 0.77f, false)));
        results.push_back(read(image.scaled_fast(17, 45)));
    }
    // Two results are stored per worker count, so i % 2 picks the single-worker result of the same
    // call.
    for (std::size_t i = 2; i < results.size(); ++i)
        EXPECT_EQ(results[i], results[i % 2]);
    set_workers(0);
}

} // namespace
