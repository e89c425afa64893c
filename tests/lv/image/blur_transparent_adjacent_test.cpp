#include "lv/image/blur_transparent_adjacent.h"

#include "lv/foundation/exception.h"
#include "lv/foundation/toolkit_assert.h"
#include "simd_test_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace simd_test;

namespace {

using simple1 = lv::image_simple<1, unsigned char>;
using simple4 = lv::image_simple<4, unsigned char>;

long long window_start(int r, int n, const std::function<int(int)>& s)
{
    long long sum = (long long)r * s(0);
    for (int k = 0; k <= r - 1 && k < n; ++k)
        sum += s(k);
    if (r > n)
        sum += (long long)(r - n) * s(n - 1);
    return sum;
}

plane reference(const plane& in, int r, bool avx2, int band_count)
{
    const int w = in.width, h = in.height, B = in.bpp;
    const int e = 255 * (2 * r + 1);
    const float k1 = 255.0f / float(e), hh = 0.5f * float(e), k1c = 255.0f / (float(e) - hh);
    const int g = int(0.5f * float(e));
    const float k4 = 255.0f / float(e - g);
    const int c = B - 1; // the coverage byte
    auto convert = [](float v, bool vector) { return vector ? rounded(v) : truncated(v); };

    std::vector<bool> grouped(std::size_t(h), false);
    if (B == 4 && avx2)
        for (auto [y1, y2] : bands(h, band_count))
            for (int y = y1; y <= y2 / 8 * 8 - 8; y += 8)
                for (int k = 0; k < 8; ++k)
                    grouped[std::size_t(y + k)] = true;
    plane mid = in;
    for (int y = 0; y < h; ++y) {
        long long sum = window_start(r, w, [&](int x) { return in.at(x, y, c); });
        for (int x = 0; x < w; ++x) {
            sum += in.at(clamp_index(int(std::min<long long>(x + (long long)r, w)), w), y, c);
            const int S = int(sum);
            if (in.at(x, y, c) == 0)
                mid.at(x, y, c) = 0;
            else
                mid.at(x, y, c) =
                    B == 1 ? truncated(float(S) * k1) : convert(float(S - g) * k4, grouped[std::size_t(y)]);
            sum -= in.at(clamp_index(int(std::max<long long>(x - (long long)r, -1)), w), y, c);
        }
    }
    plane out = in;
    const int group = avx2 ? 32 : 16;
    for (auto [x1, x2] : bands(w, band_count)) {
        const int vector_last = B == 4 ? x1 + (x2 - x1 + 1) / group * group - 1 : x1 - 1;
        for (int x = x1; x <= x2; ++x) {
            long long sum = window_start(r, h, [&](int y) { return mid.at(x, y, c); });
            for (int y = 0; y < h; ++y) {
                sum += mid.at(x, clamp_index(int(std::min<long long>(y + (long long)r, h)), h), c);
                const int S = int(sum);
                if (mid.at(x, y, c) != 0) {
                    for (int b = 0; b < B - 1; ++b)
                        out.at(x, y, b) = mid.at(x, y, b);
                    out.at(x, y, c) =
                        B == 1 ? truncated((float(S) - hh) * k1c) : convert(float(S - g) * k4, x <= vector_last);
                }
                sum -= mid.at(x, clamp_index(int(std::max<long long>(y - (long long)r, -1)), h), c);
            }
        }
    }
    return out;
}

template <typename Impl> plane run(void (*k)(lv::image_unified<Impl>&, int), const plane& in, int r)
{
    auto img = make<Impl>(in);
    k(img, r);
    return read(img, in.bpp);
}

struct form
{
    const char* name;
    int bpp;
    bool avx2;
    std::function<plane(const plane&, int)> run;
};

const std::vector<form>& forms()
{
    static const std::vector<form> all = {
        {"bpp1_sse2_simple1", 1, false,
         [](auto& p, int r) { return run<simple1>(lv::blur_transparent_adjacent_bpp1_sse2_simple1, p, r); }},
        {"bpp1_avx2_simple1", 1, true,
         [](auto& p, int r) { return run<simple1>(lv::blur_transparent_adjacent_bpp1_avx2_simple1, p, r); }},
        {"bpp1_sse2_freeimage", 1, false,
         [](auto& p, int r) {
             return run<lv::image_freeimage>(lv::blur_transparent_adjacent_bpp1_sse2_freeimage, p, r);
         }},
        {"bpp1_avx2_freeimage", 1, true,
         [](auto& p, int r) {
             return run<lv::image_freeimage>(lv::blur_transparent_adjacent_bpp1_avx2_freeimage, p, r);
         }},
        {"bpp4_sse2_simple4", 4, false,
         [](auto& p, int r) { return run<simple4>(lv::blur_transparent_adjacent_bpp4_sse2_simple4, p, r); }},
        {"bpp4_avx2_simple4", 4, true,
         [](auto& p, int r) { return run<simple4>(lv::blur_transparent_adjacent_bpp4_avx2_simple4, p, r); }},
        {"bpp4_sse2_crossbreed", 4, false,
         [](auto& p, int r) {
             return run<lv::image_crossbreed>(lv::blur_transparent_adjacent_bpp4_sse2_crossbreed, p, r);
         }},
        {"bpp4_avx2_crossbreed", 4, true,
         [](auto& p, int r) {
             return run<lv::image_crossbreed>(lv::blur_transparent_adjacent_bpp4_avx2_crossbreed, p, r);
         }},
        {"bpp4_sse2_freeimage", 4, false,
         [](auto& p, int r) {
             return run<lv::image_freeimage>(lv::blur_transparent_adjacent_bpp4_sse2_freeimage, p, r);
         }},
        {"bpp4_avx2_freeimage", 4, true,
         [](auto& p, int r) {
             return run<lv::image_freeimage>(lv::blur_transparent_adjacent_bpp4_avx2_freeimage, p, r);
         }},
    };
    return all;
}

// Opaque (255) right of column 3 (vertical edge) or below row 3 (horizontal edge).
plane edge(int bpp, bool vertical)
{
    plane p(12, 12, bpp);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            p.at(x, y, bpp - 1) = (vertical ? x : y) >= 3 ? 255 : 0;
    return p;
}

} // namespace

TEST(blur_transparent_adjacent, kernels_equal_the_reference)
{
    struct size
    {
        int w, h;
    };
    const size sizes[] = {{1, 1}, {1, 9}, {9, 1}, {7, 5}, {35, 19}, {67, 26}};
    for (const form& f : forms()) {
        if (f.avx2 && !host_has_avx2())
            continue;
        for (int n : {1, 3}) {
            pinned_bands pin(n);
            for (const size& s : sizes)
                for (int r : {1, 2, 9, 20, 100, 1 << 22}) {
                    const plane in = random_plane(s.w, s.h, f.bpp, unsigned(s.w * 7 + s.h) + unsigned(r), 30);
                    SCOPED_TRACE(std::string(f.name) + " bands " + std::to_string(n) + " " + std::to_string(s.w) + "x" +
                                 std::to_string(s.h) + " r " + std::to_string(r));
                    ASSERT_EQ(f.run(in, r), reference(in, r, f.avx2, n));
                }
        }
    }
}

TEST(blur_transparent_adjacent, edges_ramp_as_documented)
{
    pinned_bands pin(1);
    struct row
    {
        int bpp;
        bool vertical;
        std::uint8_t first_three[3];
    };
    const row rows[] = {
        {1, true, {51, 153, 255}}, {1, false, {51, 153, 255}}, {4, true, {0, 51, 255}}, {4, false, {51, 153, 255}}};
    for (const row& r : rows) {
        const plane in = edge(r.bpp, r.vertical);
        const plane out = r.bpp == 1 ? run<simple1>(lv::blur_transparent_adjacent_bpp1_sse2_simple1, in, 2)
                                     : run<simple4>(lv::blur_transparent_adjacent_bpp4_sse2_simple4, in, 2);
        for (int i = 0; i < 3; ++i) {
            const int x = r.vertical ? 3 + i : 6, y = r.vertical ? 6 : 3 + i;
            EXPECT_EQ(out.at(x, y, r.bpp - 1), r.first_three[i]) << r.bpp << " " << r.vertical << " " << i;
        }
        // Transparent pixels stay as they were.
        EXPECT_EQ(out.at(0, 0, r.bpp - 1), 0);
    }
}

TEST(blur_transparent_adjacent, front_member_levels)
{
    lv::image_unified<lv::image_freeimage> rgb;
    rgb.image = lv::image_freeimage(8, 8, lv::pixel_argb(0xFF102030));
    ASSERT_TRUE(rgb.image.set_bytes_per_pixel(3));
    EXPECT_NO_THROW(rgb.blur_transparent_adjacent(0));
    try {
        rgb.blur_transparent_adjacent(2);
        ADD_FAILURE() << "24-bit image accepted";
    } catch (const lv::exception& e) {
        EXPECT_STREQ(e.what(), "ERROR: blur_transparent_adjacent currently only available for a bpp of 4.");
    }
    EXPECT_THROW(lv::blur_transparent_adjacent_bpp1(rgb, 2), lv::assertion_failure);

    // 8-bit FreeImage and the one-byte simple kind agree through the front member.
    const plane in = random_plane(23, 14, 1, 9, 20);
    auto fi = make<lv::image_freeimage>(in);
    auto s1 = make<simple1>(in);
    fi.blur_transparent_adjacent(3);
    s1.blur_transparent_adjacent(3);
    EXPECT_EQ(read(fi, 1), read(s1, 1));
}
