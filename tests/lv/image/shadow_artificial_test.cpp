/*
 * Compares the artificial shadow kernels, byte for byte, with a plain reference written out step
 * by step. The reference takes the alpha channel as a mask, makes a shifted and widened copy to
 * cut from it, blurs and strengthens the mask, and adds what is left to alpha, while colours are
 * multiplied by the original alpha. Band count and pixel address feed into the reference too,
 * since they decide which pixels the AVX2 form rounds. Further tests cover hand-worked results,
 * refused arguments and the different image kinds.
 */
#include "lv/image/shadow_artificial.h"

#include "lv/foundation/exception.h"
#include "lv/foundation/toolkit_assert.h"
#include "lv/image/blur_box.h"
#include "simd_test_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace simd_test;

namespace {

using simple1 = lv::image_simple<1, unsigned char>;
using simple4 = lv::image_simple<4, unsigned char>;

// Apart from strength, the values are fractions of the image's longer side. The order is that of
// the kernel parameters.
struct arguments
{
    float strength, shadow_blur, mask_blur, mask_offset, mask_spread;
};

// The shadow's own steps over planes, the box blurs through the (separately tested) one-byte
// operation function. With avx2, the pixels of whole aligned 32-byte blocks of each row band
// (from the pixel address) take the rounded colour product.
plane reference(const plane& in, const arguments& a, bool avx2, const unsigned char* pixel_address, int band_count)
{
    const int w = in.width, h = in.height;
    const int longer = std::max(w, h);
    // The product is cut toward zero: for a 61x40 image 0.05 gives 3 and -0.1 gives -6, while for
    // 5x3 a fraction of 0.05 gives 0 and switches that step off.
    auto derived = [longer](float f) { return int(float(longer) * f); };
    const int rs = derived(a.shadow_blur), rm = derived(a.mask_blur), o = derived(a.mask_offset),
              rw = derived(a.mask_spread);
    plane m(w, h, 1), s(w, h, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.at(x, y) = in.at(x, y, 3);
    // A positive offset reads from a later row, so the cut moves toward row 0 and uncovers the
    // shadow on the other side. Rows shifted in from outside are 0.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s.at(x, y) = y + o >= 0 && y + o < h ? m.at(x, y + o) : 0;
    // Works on a copy in image form and reads the result back into the plane.
    auto blur = [](plane& p, int r, bool columns) {
        auto img = make<simple1>(p);
        lv::blur_box_bpp1(img, r, true, columns);
        p = read(img, 1);
    };
    // The spread blur runs with columns off, unlike the other blurs.
    if (rw > 0)
        blur(s, rw, false);
    // Whatever the blur left above 0 becomes fully set, so the spread widens the shape instead of
    // softening it. Even a faint rim of alpha 90 counts as solid from here on.
    for (auto& v : s.bytes)
        v = v ? 255 : 0;
    // Softening has to follow the threshold, which would otherwise make the edge hard again.
    for (int k = 0; rm > 0 && k < 3; ++k)
        blur(s, rm, true);
    // Two of the mask's three blurs come before the strength and one after it, to smooth the edges
    // that clamping makes.
    for (int k = 0; rs > 0 && k < 2; ++k)
        blur(m, rs, true);
    // Limiting before the cast matters, as a float above 255 has no defined conversion to a byte.
    // With strength 2, 100 becomes 200 and 200 becomes 255.
    for (auto& v : m.bytes)
        v = std::uint8_t(std::min(float(v) * a.strength, 255.0f));
    if (rs > 0)
        blur(m, rs, true);
    // The difference stops at 0; without the test 10 - 20 would wrap to 246.
    for (std::size_t i = 0; i < m.bytes.size(); ++i)
        m.bytes[i] = m.bytes[i] > s.bytes[i] ? std::uint8_t(m.bytes[i] - s.bytes[i]) : 0;

    plane out = in;
    for (auto [y1, y2] : bands(h, band_count)) {
        // y2 is the last row of the band, not one past it, hence the + 1.
        const std::size_t begin = std::size_t(y1) * w, end = std::size_t(y2 + 1) * w;
        const auto address = reinterpret_cast<std::uintptr_t>(pixel_address + 4 * begin);
        // Bytes up to the next 32-byte boundary, with the outer remainder turning 32 into 0. A
        // 61x40 image in one band has 2440 pixels; starting 16 bytes past a boundary, it has 4
        // scalar pixels, 2432 in blocks of 8 and 4 scalar ones at the end.
        const std::size_t gap = (32 - address % 32) % 32;
        std::size_t vector_begin = end, vector_end = end;
        if (avx2 && gap % 4 == 0 && begin + gap / 4 < end) {
            vector_begin = begin + gap / 4;
            vector_end = vector_begin + (end - vector_begin) / 8 * 8;
        }
        // The two products can differ by one: colour 14 at alpha 90 is 4.94, which rounds to 5 but
        // is cut to 4.
        for (std::size_t i = begin; i < end; ++i) {
            const unsigned alpha = in.bytes[4 * i + 3];
            for (int c = 0; c < 3; ++c) {
                const unsigned v = in.bytes[4 * i + std::size_t(c)];
                out.bytes[4 * i + std::size_t(c)] = i >= vector_begin && i < vector_end
                                                        ? rounded(float(v) * (float(alpha) * (1.0f / 255.0f)))
                                                        : std::uint8_t(v * alpha / 255);
            }
            // The shadow is added to the original alpha and limited to 255, so opaque pixels stay
            // opaque.
            out.bytes[4 * i + 3] = std::uint8_t(std::min(alpha + m.bytes[i], 255u));
        }
    }
    return out;
}

using kernel = void (*)(lv::image_access<lv::pixel_argb>, float, float, float, float, float);

// The kernel changes img in place; the returned plane is a copy for comparison. The cast requires
// four bytes per pixel.
plane run(kernel k, lv::image_unified<simple4>& img, const arguments& a)
{
    k({reinterpret_cast<lv::pixel_argb*>(img.image.data), img.width(), img.height(), 0}, a.strength, a.shadow_blur,
      a.mask_blur, a.mask_offset, a.mask_spread);
    return read(img, 4);
}

// An opaque disc of colour on a transparent field, with a soft rim.
plane disc(int w, int h)
{
    plane p(w, h, 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float d = std::hypot(float(x - w / 2), float(y - h / 2));
            // h / 4 is an integer division. For height 40 the disc is opaque within 10 pixels and
            // has alpha 90 up to 13; for 5x3 the radius is 0 and the rim covers the whole image.
            const int alpha = d < h / 4 ? 255 : (d < h / 4 + 3 ? 90 : 0);
            // Colours wrap past 255 and are set on transparent pixels too, so the test sees them
            // being cleared.
            p.at(x, y, 0) = std::uint8_t(x * 7);
            p.at(x, y, 1) = std::uint8_t(y * 5);
            p.at(x, y, 2) = 200;
            p.at(x, y, 3) = std::uint8_t(alpha);
        }
    return p;
}

} // namespace

TEST(shadow_artificial, kernels_equal_the_reference)
{
    // Strength 1e9 drives the clamp. In the last case the radii exceed the image and the offset
    // moves the cut entirely outside it, so nothing is subtracted.
    const arguments cases[] = {
        {2.0f, 0.05f, 0.03f, 0.05f, 0.02f}, {1.0f, 0.1f, 0.0f, -0.1f, 0.0f}, {3.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {1e9f, 0.02f, 0.02f, 0.3f, 0.1f},   {2.0f, 5.0f, 5.0f, 5.0f, 5.0f},
    };
    struct form
    {
        const char* name;
        bool avx2;
        kernel k;
    };
    const form forms[] = {{"sse2", false, lv::shadow_artificial_sse2}, {"avx2", true, lv::shadow_artificial_avx2}};
    for (const form& f : forms) {
        if (f.avx2 && !host_has_avx2())
            continue;
        for (int n : {1, 3})
            for (auto [w, h] : {std::pair{61, 40}, std::pair{33, 70}, std::pair{5, 3}}) {
                // The pinned count must equal the n given to the reference, because each band
                // starts its own aligned blocks.
                pinned_bands pin(n);
                for (const arguments& a : cases) {
                    SCOPED_TRACE(std::string(f.name) + " bands " + std::to_string(n) + " " + std::to_string(w) + "x" +
                                 std::to_string(h) + " strength " + std::to_string(a.strength));
                    const plane in = disc(w, h);
                    auto img = make<simple4>(in);
                    // The image is created first because the reference needs its pixel address; it
                    // does not read the pixels there.
                    const plane expected = reference(in, a, f.avx2, img.image.data, n);
                    ASSERT_EQ(run(f.k, img, a), expected);
                }
            }
    }
}

TEST(shadow_artificial, documented_cases)
{
    pinned_bands pin(2);
    // Fully opaque: unchanged. Fully transparent: colours 0, alpha 0.
    plane opaque = random_plane(20, 10, 4, 4);
    for (std::size_t i = 3; i < opaque.bytes.size(); i += 4)
        opaque.bytes[i] = 255;
    auto img = make<simple4>(opaque);
    img.shadow_artificial(2.0f, 0.1f, 0.1f, 0.05f, 0.05f);
    EXPECT_EQ(read(img, 4), opaque);
    plane clear = random_plane(20, 10, 4, 5);
    for (std::size_t i = 3; i < clear.bytes.size(); i += 4)
        clear.bytes[i] = 0;
    img = make<simple4>(clear);
    img.shadow_artificial(2.0f, 0.1f, 0.1f, 0.05f, 0.05f);
    EXPECT_EQ(read(img, 4), plane(20, 10, 4));

    // Strength 2, no radii: alpha 100 stays, colours scaled by 100/255 (the scalar form).
    plane half(3, 1, 4);
    // The mask is 100 * 2 = 200 and the cut is 255 after the threshold, so no shadow is left and
    // alpha stays 100. Colour 51 becomes 51 * 100 / 255 = 20.
    for (int x = 0; x < 3; ++x) {
        half.at(x, 0, 0) = 255;
        half.at(x, 0, 1) = 51;
        half.at(x, 0, 3) = 100;
    }
    img = make<simple4>(half);
    run(lv::shadow_artificial_sse2, img, {2.0f, 0.0f, 0.0f, 0.0f, 0.0f});
    const plane out = read(img, 4);
    EXPECT_EQ(out.at(1, 0, 3), 100);
    EXPECT_EQ(out.at(1, 0, 0), 100);
    EXPECT_EQ(out.at(1, 0, 1), 20);

    // A small transparent shape with a shadow below: the shifted cut keeps the shadow off the
    // shape, and transparent pixels under it turn into dark shadow.
    plane shape(16, 16, 4);
    for (int y = 4; y < 8; ++y)
        for (int x = 5; x < 11; ++x) {
            shape.at(x, y, 2) = 255;
            shape.at(x, y, 3) = 255;
        }
    img = make<simple4>(shape);
    // The offset is 16 * 0.125 = 2, so the cut covers rows 2 to 5 while the shape fills rows 4 to
    // 7. Row 9 lies outside the cut and keeps its blurred shadow.
    img.shadow_artificial(2.0f, 0.125f, 0.0f, 0.125f, 0.0f);
    const plane shadowed = read(img, 4);
    EXPECT_EQ(shadowed.at(7, 5, 3), 255);
    EXPECT_EQ(shadowed.at(7, 5, 2), 255);
    EXPECT_GT(shadowed.at(7, 9, 3), 0);
    EXPECT_EQ(shadowed.at(7, 9, 2), 0);
    EXPECT_EQ(shadowed.at(0, 15, 3), 0);
}

TEST(shadow_artificial, refusals)
{
    // One-byte images fail the assertion, even with strength 0.
    lv::image_unified<simple1> grey(4, 4, true);
    EXPECT_THROW(grey.shadow_artificial(0.0f, 0.1f, 0.1f, 0.1f, 0.1f), lv::assertion_failure);
    lv::image_unified<lv::image_freeimage> rgb;
    rgb.image = lv::image_freeimage(8, 8, lv::pixel_argb(0x80102030));
    // Brings the image to three bytes per pixel, a form without the alpha channel that the shadow
    // is built from.
    ASSERT_TRUE(rgb.image.set_bytes_per_pixel(3));
    EXPECT_THROW(rgb.shadow_artificial(1.0f, 0.1f, 0.1f, 0.1f, 0.1f), lv::assertion_failure);

    // Strength 0 or less changes nothing; non-finite arguments are refused, image intact.
    const plane in = random_plane(12, 9, 4, 6);
    auto img = make<lv::image_crossbreed>(in);
    img.shadow_artificial(0.0f, 0.1f, 0.1f, 0.1f, 0.1f);
    img.shadow_artificial(-1.0f, 0.1f, 0.1f, 0.1f, 0.1f);
    EXPECT_EQ(read(img, 4), in);
    const float nan = std::nanf("");
    const float inf = INFINITY;
    const arguments bad[] = {{nan, 0.1f, 0.1f, 0.1f, 0.1f},  {inf, 0.1f, 0.1f, 0.1f, 0.1f},
                             {1.0f, nan, 0.1f, 0.1f, 0.1f},  {1.0f, 0.1f, inf, 0.1f, 0.1f},
                             {1.0f, 0.1f, 0.1f, -inf, 0.1f}, {1.0f, 0.1f, 0.1f, 0.1f, nan}};
    // One image serves all the bad arguments and is read back after each, so a change made before
    // the exception would show.
    for (const arguments& a : bad) {
        EXPECT_THROW(img.shadow_artificial(a.strength, a.shadow_blur, a.mask_blur, a.mask_offset, a.mask_spread),
                     lv::exception);
        EXPECT_EQ(read(img, 4), in);
    }

    // The FreeImage and crossbreed kinds give what the four-byte simple kind gives.
    const plane shape = disc(30, 20);
    auto s4 = make<simple4>(shape);
    auto fi = make<lv::image_freeimage>(shape);
    auto cb = make<lv::image_crossbreed>(shape);
    s4.shadow_artificial(2.0f, 0.1f, 0.05f, 0.1f, 0.05f);
    fi.shadow_artificial(2.0f, 0.1f, 0.05f, 0.1f, 0.05f);
    cb.shadow_artificial(2.0f, 0.1f, 0.05f, 0.1f, 0.05f);
    // With AVX2, the rounded pixels depend on buffer alignment, which may differ between the image
    // kinds, so exact equality is required only without it.
    if (!host_has_avx2()) {
        EXPECT_EQ(read(fi, 4), read(s4, 4));
        EXPECT_EQ(read(cb, 4), read(s4, 4));
    }
    // Guards against all three agreeing merely because nothing was done.
    EXPECT_NE(read(s4, 4), shape);
}
