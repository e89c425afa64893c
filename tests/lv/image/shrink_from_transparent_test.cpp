/*
 * Compares the vector kernels that spread zero bytes over a square neighbourhood with a
 * brute-force reference, then checks worked examples and the refusals. Random byte planes are
 * turned into images, changed in place by a kernel and read back as planes, so that one comparison
 * serves both image kinds. The remaining tests go through the member function and the stages for
 * one and four bytes per pixel, where a positive radius on a four-byte image must throw a fixed
 * message.
 */
#include "lv/image/shrink_from_transparent.h"

#include "lv/foundation/exception.h"
#include "lv/foundation/toolkit_assert.h"
#include "simd_test_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace simd_test;

namespace {

using simple1 = lv::image_simple<1, unsigned char>;
using simple4 = lv::image_simple<4, unsigned char>;

// A byte becomes 0 exactly when the square of radius r around it, clamped, holds a 0.
plane reference(const plane& in, int r)
{
    // Zeros are looked up in the input and written to the copy. Testing the copy instead would let
    // fresh zeros spread again, and the shrink would reach further than r.
    plane out = in;
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            for (int v = std::max(0, y - r); v <= std::min(in.height - 1, y + r); ++v)
                for (int u = std::max(0, x - r); u <= std::min(in.width - 1, x + r); ++u)
                    if (in.at(u, v) == 0)
                        out.at(x, y) = 0;
    return out;
}

// The kernel works in place on an image made from the plane, so the input stays intact for the
// reference. Impl has to be named by the caller and must fit the kernel's own image type.
template <typename Impl> plane run(void (*k)(lv::image_unified<Impl>&, int), const plane& in, int r)
{
    auto img = make<Impl>(in);
    k(img, r);
    return read(img, 1);
}

// A call on a four-byte image that must throw the message.
void expect_refused(const std::function<void()>& call, const char* message)
{
    try {
        call();
        // Reached only when the call returned normally. An exception of another type is not caught
        // here and fails the test through GoogleTest.
        ADD_FAILURE() << "four-byte image accepted";
    } catch (const lv::exception& e) {
        EXPECT_STREQ(e.what(), message);
    }
}

} // namespace

TEST(shrink_from_transparent, kernels_equal_the_reference)
{
    struct form
    {
        const char* name;
        bool avx2;
        // The type-erased signature hides the image type, so kernels of both image kinds fit in
        // one table.
        std::function<plane(const plane&, int)> run;
    };
    const form forms[] = {
        {"sse2_simple1", false,
         [](auto& p, int r) { return run<simple1>(lv::shrink_from_transparent_bpp1_sse2_simple1, p, r); }},
        {"avx2_simple1", true,
         [](auto& p, int r) { return run<simple1>(lv::shrink_from_transparent_bpp1_avx2_simple1, p, r); }},
        {"sse2_freeimage", false,
         [](auto& p, int r) {
             return run<lv::image_freeimage>(lv::shrink_from_transparent_bpp1_sse2_freeimage, p, r);
         }},
        {"avx2_freeimage", true,
         [](auto& p, int r) {
             return run<lv::image_freeimage>(lv::shrink_from_transparent_bpp1_avx2_freeimage, p, r);
         }},
    };
    struct size
    {
        int w, h;
    };
    // An SSE2 register holds 16 bytes and an AVX2 register 32, so the sizes include rows shorter
    // than one register and rows that leave a rest: 29 is 16 + 13, 41 is 32 + 9.
    const size sizes[] = {{1, 1}, {1, 10}, {10, 1}, {7, 9}, {29, 17}, {41, 33}};
    for (const form& f : forms) {
        // Running an AVX2 kernel on a processor without it would end the whole test program with
        // an illegal instruction.
        if (f.avx2 && !host_has_avx2())
            continue;
        for (int n : {1, 3}) {
            // The pin must outlive the kernel calls, as its destructor removes the setting. Three
            // bands over an extent of 10 are 0-2, 3-5 and 6-9; over an extent of 1 the first two
            // are empty.
            pinned_bands pin(n);
            // The seed depends on size and radius alone, so each kernel and band count gets the
            // same planes. Radius 40 spans even the 41 columns, so there a single zero clears the
            // whole image.
            for (const size& s : sizes)
                for (int r : {1, 2, 5, 40}) {
                    // Sparse zeros, so that both shrunk and surviving bytes occur.
                    const plane in = random_plane(s.w, s.h, 1, unsigned(s.w * 5 + s.h * 3 + r), 2);
                    SCOPED_TRACE(std::string(f.name) + " bands " + std::to_string(n) + " " + std::to_string(s.w) + "x" +
                                 std::to_string(s.h) + " r " + std::to_string(r));
                    ASSERT_EQ(f.run(in, r), reference(in, r));
                }
        }
    }
}

TEST(shrink_from_transparent, documented_cases)
{
    pinned_bands pin(2);
    plane field(9, 9, 1);
    // A new plane is all zeros, which would count as transparent everywhere, hence the fill.
    std::fill(field.bytes.begin(), field.bytes.end(), std::uint8_t(100));
    // No zero anywhere: unchanged, the border never acts as transparent.
    auto img = make<simple1>(field);
    img.shrink_from_transparent(3);
    EXPECT_EQ(read(img, 1), field);
    // A zero in the corner with radius 2: the 3 x 3 corner block becomes 0.
    plane corner = field;
    corner.at(8, 8) = 0;
    img = make<simple1>(corner);
    img.shrink_from_transparent(2);
    const plane out = read(img, 1);
    // From index 8 a radius of 2 reaches back to 6, and the image ends at 8, so columns and rows
    // 6, 7 and 8 are cleared.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(out.at(x, y), x >= 6 && y >= 6 ? 0 : 100) << x << "," << y;
    // A radius beyond the image clears it all.
    img = make<simple1>(corner);
    img.shrink_from_transparent(50);
    EXPECT_EQ(read(img, 1), plane(9, 9, 1));
}

TEST(shrink_from_transparent, four_byte_kinds_refuse)
{
    const char* message = "ERROR: shrink_from_transparent currently only available for a bpp of 1.";
    lv::image_unified<simple4> s4(4, 4, true);
    lv::image_unified<lv::image_crossbreed> cb(4, 4, true);
    lv::image_unified<lv::image_freeimage> fi(4, 4, true);
    // A radius of zero or less is accepted even for four bytes per pixel, since there is nothing
    // to do.
    EXPECT_NO_THROW(s4.shrink_from_transparent(0));
    EXPECT_NO_THROW(fi.shrink_from_transparent(-1));
    const std::function<void()> calls[] = {[&] { s4.shrink_from_transparent(1); },
                                           [&] { cb.shrink_from_transparent(2); },
                                           [&] { fi.shrink_from_transparent(3); }};
    for (const auto& call : calls)
        expect_refused(call, message);
    // The one-byte stage asserts on the pixel size even for radius 0, with another exception type
    // than the refusal above.
    EXPECT_THROW(lv::shrink_from_transparent_bpp1(fi, 0), lv::assertion_failure);
}

TEST(shrink_from_transparent, the_four_byte_stage_refuses_a_positive_radius)
{
    const char* message = "ERROR: shrink_from_transparent currently only available for a bpp of 1.";
    lv::image_unified<simple4> s4(3, 3, true);
    lv::image_unified<lv::image_crossbreed> cb(3, 3, true);
    lv::image_unified<lv::image_freeimage> fi(3, 3, true);
    s4.image.data[0] = 0;
    EXPECT_NO_THROW(lv::shrink_from_transparent_bpp4(s4, 0));
    EXPECT_NO_THROW(lv::shrink_from_transparent_bpp4(cb, -2));
    EXPECT_NO_THROW(lv::shrink_from_transparent_bpp4(fi, 0));
    const std::function<void()> calls[] = {[&] { lv::shrink_from_transparent_bpp4(s4, 1); },
                                           [&] { lv::shrink_from_transparent_bpp4(cb, 2); },
                                           [&] { lv::shrink_from_transparent_bpp4(fi, 3); }};
    for (const auto& call : calls)
        expect_refused(call, message);
    // Byte 4 starts the second pixel and byte 7 ends it. Neither the accepted nor the refused
    // calls may have spread the zero of byte 0 or touched the alpha.
    EXPECT_EQ(s4.image.data[0], 0);
    EXPECT_EQ(s4.image.data[4], 0);
    EXPECT_EQ(s4.image.data[7], 0xFF);

    // A FreeImage image of another depth fails the assertion before anything else.
    lv::image_unified<lv::image_freeimage> one_byte;
    // Radius 0 passes for a four-byte image, so the assertion below can only come from the depth.
    one_byte.image = lv::image_freeimage(3, 3, lv::pixel_w(0));
    EXPECT_THROW(lv::shrink_from_transparent_bpp4(one_byte, 0), lv::assertion_failure);
}
