/*
 * Checks image rotation byte by byte against a plain scalar model that repeats the kernels'
 * arithmetic, rounding included. A random plane is turned into each image kind, rotated by the SSE
 * or AVX2 kernel, read back as a plane and compared with the model's result for the same step
 * width. The remaining tests call the public rotated() instead and compare it with hand-derived
 * source positions, or check copies, empty images, a refused pixel depth, border handling and the
 * timer output.
 */
#include "lv/image/rotated.h"

#include "lv/foundation/exception.h"
#include "simd_test_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace simd_test;

namespace {

using simple1 = lv::image_simple<1, unsigned char>;
using simple3 = lv::image_simple<3, unsigned char>;
using simple4 = lv::image_simple<4, unsigned char>;

// Repeats the border for positions outside the image: with n = 4, -2 gives 0 and 4 gives 3. n must
// be at least 1, as n = 0 would give index -1 for any v from 0 up.
int clamp_to(int v, int n)
{
    return v < 0 ? 0 : (v >= n ? n - 1 : v);
}

// The inverse mapping pixel by pixel. In steps of several pixels (groups of `step` from the
// left edge) nearest sampling rounds to even, elsewhere it truncates; bilinear values round to
// even except the one-byte pixels done one at a time (away from zero); three-byte pixels follow
// their own rule.
plane reference(const plane& in, float degrees, bool interpolate, int step)
{
    const int w = in.width, h = in.height, B = in.bpp;
    plane out(w, h, B);
    // The division is done in float, the product in double, and only then is it narrowed; another
    // order could change the last bit of the angle and so move samples.
    const float radians = float(double(degrees / 180.0f) * 3.141592653589793);
    const float s = std::sin(radians), c = std::cos(radians);
    const float cx = float(w) * 0.5f, cy = float(h) * 0.5f;
    // Columns from here on are handled singly: w = 19 with step 8 gives 16, leaving columns 16 to
    // 18. Step 1 gives 0, so no column counts as grouped.
    const int grouped_end = step > 1 ? w / step * step : 0;
    for (int y = 0; y < h; ++y) {
        const float a = (float(y) - cy) * s, b = (float(y) - cy) * c;
        for (int x = 0; x < w; ++x) {
            const bool several = x < grouped_end;
            const float d = float(x) - cx;
            // The bracketing fixes how the float sums round, and the comparison is exact, so the
            // terms must not be regrouped. There is no half-pixel offset: at 90 degrees in a 4 x 4
            // image the source is about (y, 4 - x).
            const float sx = cx + (d * c + a);
            const float sy = (b - d * s) + cy;
            if (!interpolate) {
                // The two conversions differ at 3.5, for example: nearbyint gives 4 in the default
                // rounding mode, the cast gives 3.
                const int ix = several ? int(std::nearbyint(sx)) : int(sx);
                const int iy = several ? int(std::nearbyint(sy)) : int(sy);
                for (int k = 0; k < B; ++k)
                    out.at(x, y, k) = in.at(clamp_to(ix, w), clamp_to(iy, h), k);
                continue;
            }
            // Floor, not a cast, keeps the weights within 0 to 1 left of the image: sx = -0.25
            // gives x0 = -1 and fx = 0.75, and both columns then clamp to 0.
            const float x0 = std::floor(sx), y0 = std::floor(sy);
            const float fx = sx - x0, fy = sy - y0;
            const int xa = clamp_to(int(x0), w), xb = clamp_to(int(x0) + 1, w);
            const int ya = clamp_to(int(y0), h), yb = clamp_to(int(y0) + 1, h);
            for (int k = 0; k < B; ++k) {
                const float tl = in.at(xa, ya, k), tr = in.at(xb, ya, k), bl = in.at(xa, yb, k), br = in.at(xb, yb, k);
                if (B == 3) {
                    // Each product is rounded by itself before adding, so a sum can pass 255: two
                    // values of 255 at weight 0.5 give 128 + 128 = 256, hence the caps.
                    auto r = [](float t) { return int(double(t) + 0.5); };
                    const int left = std::min(r(tl * (1.0f - fy)) + r(bl * fy), 255);
                    const int right = std::min(r(tr * (1.0f - fy)) + r(br * fy), 255);
                    out.at(x, y, k) = std::uint8_t(std::min(r(float(left) * (1.0f - fx)) + r(float(right) * fx), 255));
                } else {
                    const float v = (1.0f - fx) * ((1.0f - fy) * tl + fy * bl) + fx * ((1.0f - fy) * tr + fy * br);
                    out.at(x, y, k) = B == 1 && !several ? clamp_byte(std::lround(v)) : rounded(v);
                }
            }
        }
    }
    return out;
}

// Gives every image type the same plane-in, plane-out signature so that one table can hold them
// all; it calls the chosen kernel directly, past any choice by processor.
template <typename Impl> struct kind
{
    static plane run(const plane& in, float degrees, bool interpolate, bool avx2)
    {
        const auto img = make<Impl>(in);
        return read(avx2 ? lv::rotated_avx2(img, degrees, interpolate) : lv::rotated_sse(img, degrees, interpolate),
                    in.bpp);
    }
};

struct form
{
    const char* name;
    int bpp;
    std::function<plane(const plane&, float, bool, bool)> run;
};

const form kinds[] = {
    {"simple1", 1, kind<simple1>::run},
    {"simple3", 3, kind<simple3>::run},
    {"simple4", 4, kind<simple4>::run},
    {"crossbreed", 4, kind<lv::image_crossbreed>::run},
    {"freeimage", 4, kind<lv::image_freeimage>::run},
};

} // namespace

TEST(rotated, kernels_equal_the_reference)
{
    // Row bands span whole rows, so the band count does not move the steps; pinned anyway.
    pinned_bands pin(3);
    struct size
    {
        int w, h;
    };
    // The widths cover rows shorter than a step (1 and 3), rows without a remainder (8), and rows
    // with leftover columns: 19 leaves 3 for either step, 37 leaves 1 for step 4 and 5 for step 8.
    const size sizes[] = {{1, 1}, {3, 5}, {8, 8}, {19, 11}, {37, 24}};
    const float angles[] = {7.0f, -33.5f, 45.0f, 90.0f, 180.0f, -90.0f, 360.0f, 1234.5f};
    for (const form& f : kinds)
        for (bool avx2 : {false, true}) {
            // Running AVX2 instructions on a processor without them would end the whole test
            // program.
            if (avx2 && !host_has_avx2())
                continue;
            // Three-byte pixels go one at a time under AVX2, so nearest sampling truncates in
            // every column there.
            const int step = avx2 ? (f.bpp == 3 ? 1 : 8) : 4;
            for (const size& s : sizes)
                for (float angle : angles)
                    for (bool interpolate : {false, true}) {
                        const plane in = random_plane(s.w, s.h, f.bpp, unsigned(s.w * 13 + s.h) + unsigned(angle));
                        SCOPED_TRACE(std::string(f.name) + (avx2 ? " avx2 " : " sse ") + std::to_string(s.w) + "x" +
                                     std::to_string(s.h) + " angle " + std::to_string(angle) +
                                     (interpolate ? " bilinear" : " nearest"));
                        ASSERT_EQ(f.run(in, angle, interpolate, avx2), reference(in, angle, interpolate, step));
                    }
        }
}

TEST(rotated, quarter_turns_of_four_by_four)
{
    // The bytes run from 0 to 63 without a repeat, so a sample from a wrong pixel shows in the
    // value.
    plane in(4, 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c)
                in.at(x, y, c) = std::uint8_t(16 * y + 4 * x + c);
    struct row
    {
        float angle;
        std::function<std::pair<int, int>(int, int)> source;
    };
    // Expected sources before clamping. At 90 degrees, output (0, 0) comes from (0, 4), which
    // clamps to (0, 3), whose first byte is 48.
    const row rows[] = {
        {90.0f,
         [](int x, int y) {
             return std::pair{y, 4 - x};
         }},
        {180.0f,
         [](int x, int y) {
             return std::pair{4 - x, 4 - y};
         }},
        {-90.0f,
         [](int x, int y) {
             return std::pair{4 - y, x};
         }},
    };
    for (const row& r : rows) {
        // Bilinear sampling tolerates the tiny error of the float sine and cosine: a source of
        // 0.9999999 still rounds to pixel 1's value, where truncation would take pixel 0.
        const plane out = read(make<simple4>(in).rotated(r.angle, true), 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const auto [sx, sy] = r.source(x, y);
                EXPECT_EQ(out.at(x, y, 0), in.at(clamp_to(sx, 4), clamp_to(sy, 4), 0))
                    << r.angle << " " << x << "," << y;
            }
    }
}

TEST(rotated, copies_empty_images_and_refusals)
{
    auto img = make<lv::image_crossbreed>(random_plane(6, 5, 4, 1));
    img.is_jpeg = true;
    img.exif["Make"] = "x";
    // 0, -0 and non-finite angles: a copy with its tags and flags.
    for (float angle : {0.0f, -0.0f, std::nanf(""), INFINITY}) {
        const auto copy = img.rotated(angle, true);
        EXPECT_EQ(read(copy, 4), read(img, 4));
        EXPECT_TRUE(copy.is_jpeg);
        EXPECT_EQ(copy.exif.size(), 1u);
    }
    // Any other angle, 360 included, runs a kernel and gives a new image.
    const auto turned = img.rotated(360.0f, false);
    EXPECT_FALSE(turned.is_jpeg);
    EXPECT_TRUE(turned.exif.empty());
    EXPECT_EQ(turned.width(), 6);
    EXPECT_EQ(turned.height(), 5);

    // A 1 x 1 image keeps its pixel; an image without pixels stays without.
    const plane dot = random_plane(1, 1, 3, 2);
    // Every sample clamps to the single pixel, so even the blend mixes equal values.
    for (float angle : {13.0f, 200.0f})
        for (bool interpolate : {false, true})
            EXPECT_EQ(read(make<simple3>(dot).rotated(angle, interpolate), 3), dot);
    const lv::image_unified<simple4> empty;
    EXPECT_EQ(empty.rotated(30.0f, true).width(), 0);
    const lv::image_unified<lv::image_freeimage> no_bitmap;
    EXPECT_EQ(no_bitmap.rotated(30.0f, true).width(), 0);

    // A FreeImage source must hold 32 bits per pixel.
    lv::image_unified<lv::image_freeimage> rgb;
    rgb.image = lv::image_freeimage(8, 8, lv::pixel_argb(0xFF102030));
    ASSERT_TRUE(rgb.image.set_bytes_per_pixel(3));
    EXPECT_THROW(rgb.rotated(10.0f, true), lv::exception);

    // At 45 degrees the uncovered corners repeat border pixels, alpha included.
    plane square(10, 10, 4);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            square.at(x, y, 3) = x == 0 || y == 0 || x == 9 || y == 9 ? 77 : 255;
    // Output (0, 0) maps to about (-2.07, 5) and (9, 9) to about (10.66, 5); these clamp to
    // columns 0 and 9, both on the border.
    const plane corner = read(make<simple4>(square).rotated(45.0f, false), 4);
    EXPECT_EQ(corner.at(0, 0, 3), 77);
    EXPECT_EQ(corner.at(9, 9, 3), 77);
}

TEST(rotated, every_call_prints_one_timer_line)
{
    const std::string name =
        "lv::image_unified<Impl> lv::image_unified<lv::image_simple<4>>::rotated(float, bool) const "
        "[Impl = lv::image_simple<4>]";
    const auto img = make<simple4>(random_plane(5, 4, 4, 3));
    const lv::image_unified<simple4> empty;
    struct row
    {
        const lv::image_unified<simple4>* image;
        float angle;
    };
    // The three rows take the copy, the kernel and the image without pixels in turn.
    for (const row& r : {row{&img, 0.0f}, row{&img, 30.0f}, row{&empty, 30.0f}}) {
        // Capturing around a single call makes the count below belong to that call alone.
        testing::internal::CaptureStdout();
        r.image->rotated(r.angle, true);
        const std::string out = testing::internal::GetCapturedStdout();
        std::size_t lines = 0;
        for (std::size_t at = out.find(name); at != std::string::npos; at = out.find(name, at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u) << out;
        // An image without pixels reports no rate (byte count 0).
        if (r.image == &empty) {
            EXPECT_EQ(out.find("GB/s"), std::string::npos) << out;
        }
    }
}
