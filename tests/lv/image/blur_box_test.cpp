#include "lv/image/blur_box.h"

#include "lv/foundation/exception.h"
#include "lv/foundation/toolkit_assert.h"
#include "simd_test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

using namespace simd_test;

namespace {

constexpr int max_radius = 1 << 22;

// One line's moving average: s(k) the samples, n their count; vector(i) says whether sample i is
// a vector element (rounded) or a scalar step (truncated product, or for four bytes the
// integer quotient).
void average_line(int n, int r, const std::function<int(int)>& s, const std::function<bool(int)>& vector,
                  bool four_bytes, const std::function<void(int, std::uint8_t)>& out)
{
    const float f = 1.0f / float(2 * r + 1);
    // Positions -r ... -1 repeat sample 0, positions past n - 1 repeat the last sample.
    long long sum = (long long)r * s(0);
    for (int k = 0; k <= r - 1 && k < n; ++k)
        sum += s(k);
    if (r - 1 > n - 1)
        sum += (long long)(r - n) * s(n - 1);
    for (int i = 0; i < n; ++i) {
        sum += s(clamp_index(int(std::min<long long>(i + (long long)r, n)), n));
        const int isum = int(sum);
        if (vector(i))
            out(i, rounded(float(isum) * f));
        else
            out(i, four_bytes ? std::uint8_t(isum / (2 * r + 1)) : truncated(float(isum) * f));
        sum -= s(clamp_index(int(std::max<long long>(i - (long long)r, -1)), n));
    }
}

plane reference(const plane& in, int radius, bool rows, bool columns, bool avx2, int band_count)
{
    const int r = std::min(radius, max_radius);
    const int w = in.width, h = in.height, B = in.bpp;
    plane mid = in;
    if (rows) {
        // Rows that the one-byte AVX2 kernel takes in groups of eight, per row band.
        std::vector<bool> grouped(std::size_t(h), false);
        if (B == 1 && avx2)
            for (auto [y1, y2] : bands(h, band_count))
                if (y2 >= 7)
                    for (int y = y1; y <= (y2 - 7) / 8 * 8; y += 8)
                        for (int k = 0; k < 8; ++k)
                            grouped[std::size_t(y + k)] = true;
        for (int y = 0; y < h; ++y)
            for (int c = 0; c < B; ++c)
                average_line(
                    w, r, [&](int x) { return in.at(x, y, c); }, [&](int) { return B == 4 || grouped[std::size_t(y)]; },
                    B == 4, [&](int x, std::uint8_t v) { mid.at(x, y, c) = v; });
    }
    if (!columns)
        return mid;
    plane out = mid;
    const int per_register = avx2 ? 32 : 16;
    for (auto [x1, x2] : bands(w, band_count)) {
        const int vector_last = x1 + (x2 - x1 + 1) / per_register * per_register - 1;
        for (int x = x1; x <= x2; ++x)
            for (int c = 0; c < B; ++c)
                average_line(
                    h, r, [&](int y) { return mid.at(x, y, c); }, [&](int) { return x <= vector_last; }, B == 4,
                    [&](int y, std::uint8_t v) { out.at(x, y, c) = v; });
    }
    return out;
}

using simple1 = lv::image_simple<1, unsigned char>;
using simple4 = lv::image_simple<4, unsigned char>;

template <typename Impl> using kernel = void (*)(lv::image_unified<Impl>&, int, bool, bool);

template <typename Impl> plane run(kernel<Impl> k, const plane& in, int r, bool rows, bool columns)
{
    lv::image_unified<Impl> img = make<Impl>(in);
    k(img, r, rows, columns);
    return read(img, in.bpp);
}

struct form
{
    const char* name;
    bool avx2;
    std::function<plane(const plane&, int, bool, bool)> run;
};

std::vector<form> forms(int bpp)
{
    if (bpp == 1)
        return {
            {"bpp1_sse2", false,
             [](auto& p, int r, bool a, bool b) { return run<simple1>(lv::blur_box_bpp1_sse2, p, r, a, b); }},
            {"bpp1_avx2", true,
             [](auto& p, int r, bool a, bool b) { return run<simple1>(lv::blur_box_bpp1_avx2, p, r, a, b); }},
            {"bpp1_sse2_freeimage", false,
             [](auto& p, int r, bool a, bool b) {
                 return run<lv::image_freeimage>(lv::blur_box_bpp1_sse2_freeimage, p, r, a, b);
             }},
            {"bpp1_avx2_freeimage", true,
             [](auto& p, int r, bool a, bool b) {
                 return run<lv::image_freeimage>(lv::blur_box_bpp1_avx2_freeimage, p, r, a, b);
             }},
        };
    return {
        {"bpp4_sse2_simple4", false,
         [](auto& p, int r, bool a, bool b) { return run<simple4>(lv::blur_box_bpp4_sse2_simple4, p, r, a, b); }},
        {"bpp4_avx2_simple4", true,
         [](auto& p, int r, bool a, bool b) { return run<simple4>(lv::blur_box_bpp4_avx2_simple4, p, r, a, b); }},
        {"bpp4_sse2_crossbreed", false,
         [](auto& p, int r, bool a, bool b) {
             return run<lv::image_crossbreed>(lv::blur_box_bpp4_sse2_crossbreed, p, r, a, b);
         }},
        {"bpp4_avx2_crossbreed", true,
         [](auto& p, int r, bool a, bool b) {
             return run<lv::image_crossbreed>(lv::blur_box_bpp4_avx2_crossbreed, p, r, a, b);
         }},
        {"bpp4_sse2_freeimage", false,
         [](auto& p, int r, bool a, bool b) {
             return run<lv::image_freeimage>(lv::blur_box_bpp4_sse2_freeimage, p, r, a, b);
         }},
        {"bpp4_avx2_freeimage", true,
         [](auto& p, int r, bool a, bool b) {
             return run<lv::image_freeimage>(lv::blur_box_bpp4_avx2_freeimage, p, r, a, b);
         }},
    };
}

} // namespace

// Every kernel against the scalar reference: odd sizes, sizes below one register, band counts
// that leave short last bands, radii from 1 to beyond the clamp.
TEST(blur_box, kernels_equal_the_reference)
{
    struct size
    {
        int w, h;
    };
    const size sizes[] = {{1, 1}, {3, 2}, {7, 9}, {33, 17}, {70, 23}, {131, 12}};
    const int radii[] = {1, 2, 10, 20, 200, max_radius, INT_MAX};
    const int band_counts[] = {1, 3, 4};
    for (int bpp : {1, 4})
        for (const form& f : forms(bpp)) {
            if (f.avx2 && !host_has_avx2())
                continue;
            for (int n : band_counts) {
                pinned_bands pin(n);
                for (const size& s : sizes)
                    for (int r : radii)
                        for (int passes = 1; passes <= 3; ++passes) {
                            const bool rows = passes & 1, columns = passes & 2;
                            const plane in = random_plane(s.w, s.h, bpp, unsigned(s.w * 31 + s.h) + unsigned(r));
                            SCOPED_TRACE(std::string(f.name) + " bands " + std::to_string(n) + " " +
                                         std::to_string(s.w) + "x" + std::to_string(s.h) + " r " + std::to_string(r) +
                                         " passes " + std::to_string(passes));
                            ASSERT_EQ(f.run(in, r, rows, columns), reference(in, r, rows, columns, f.avx2, n));
                        }
            }
        }
}

TEST(blur_box, uniform_images_and_single_samples)
{
    pinned_bands pin(2);
    // A uniform four-byte image comes back unchanged (vector rounding and integer quotients).
    const plane grey4 = [] {
        plane p(40, 9, 4);
        std::fill(p.bytes.begin(), p.bytes.end(), std::uint8_t(77));
        return p;
    }();
    for (const form& f : forms(4))
        if (!f.avx2 || host_has_avx2()) {
            EXPECT_EQ(f.run(grey4, 9, true, true), grey4) << f.name;
        }
    // One-byte scalar steps truncate: value 1, radius 20, rows only, SSE2 kernel gives 0.
    plane ones(5, 4, 1);
    std::fill(ones.bytes.begin(), ones.bytes.end(), std::uint8_t(1));
    const plane zeros(5, 4, 1);
    EXPECT_EQ(run<simple1>(lv::blur_box_bpp1_sse2, ones, 20, true, false), zeros);
    // Neither pass: nothing changes.
    const plane in = random_plane(9, 5, 4, 3);
    EXPECT_EQ(run<simple4>(lv::blur_box_bpp4_sse2_simple4, in, 3, false, false), in);
}

TEST(blur_box, front_member_levels)
{
    // Radius 0 or less: nothing, never an exception, whatever the depth.
    lv::image_unified<lv::image_freeimage> rgb;
    rgb.image = lv::image_freeimage(8, 8, lv::pixel_argb(0xFF102030));
    ASSERT_TRUE(rgb.image.set_bytes_per_pixel(3));
    EXPECT_NO_THROW(rgb.blur_box(0, true, true));
    EXPECT_NO_THROW(rgb.blur_box(-4, true, true));
    const char* message = "ERROR: box blur currently only available for a bpp of 1 or 4.";
    for (bool passes : {true, false}) {
        try {
            rgb.blur_box(3, passes, passes);
            ADD_FAILURE() << "24-bit image accepted";
        } catch (const lv::exception& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    lv::image_unified<lv::image_freeimage> empty;
    EXPECT_THROW(empty.blur_box(1, true, true), lv::exception);
    // The operation function asserts the width before the radius test.
    EXPECT_THROW(lv::blur_box_bpp4(rgb, 0, true, true), lv::assertion_failure);

    // An 8-bit FreeImage image blurs exactly as the one-byte simple kind; metadata stays.
    const plane in = random_plane(37, 11, 1, 5);
    auto fi = make<lv::image_freeimage>(in);
    auto s1 = make<simple1>(in);
    s1.is_jpeg = true;
    s1.exif["Make"] = "x";
    fi.blur_box(4, true, false);
    s1.blur_box(4, true, false);
    EXPECT_EQ(read(fi, 1), read(s1, 1));
    EXPECT_TRUE(s1.is_jpeg);
    EXPECT_EQ(s1.exif.size(), 1u);

    // The crossbreed kind changes only its own pixels, not a QImage sharing them.
    auto cb = make<lv::image_crossbreed>(random_plane(20, 6, 4, 8));
    const QImage shared = cb.image;
    const QImage before = shared.copy();
    cb.blur_box(2, true, true);
    EXPECT_EQ(shared, before);
    EXPECT_NE(static_cast<const QImage&>(cb.image), before);
}
