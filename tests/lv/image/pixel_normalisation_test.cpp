/*
 * Checks how bitmaps are brought to the pixel forms that are kept: type and depth pick a
 * normalisation, and rows of grey or RGB samples are widened or narrowed to 16-bit RGBA. The first
 * test walks the choice and carries out the 32-bit conversion on whole bitmaps. The other two hand
 * rows from memory straight to the row conversion, one for the arithmetic of each type and one for
 * widths, alignment and agreement with FreeImage. The tests share no state, so their order does
 * not matter.
 */
#include "lv/image/pixel_normalisation.h"

#include "lv/image/image_freeimage.h"

#include <FreeImage.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using lv::pixel_normalisation;
using bitmap_owner = lv::image_freeimage::bitmap_ptr;

TEST(pixel_normalisation, each_pixel_type_has_its_kept_form)
{
    // The depth matters for FIT_BITMAP, whose three cases differ by it alone. For the other types
    // it is the type's own size, such as 3 * 16 = 48 for RGB16.
    struct type_case
    {
        FREE_IMAGE_TYPE type;
        int bpp;
        pixel_normalisation expected;
    };
    // UINT32 and FLOAT are 32 bits per pixel too, yet not kept as they are: grey wider than 8 bits keeps its values
    // in 16 bits, as 16-bit and float RGB do.
    const type_case cases[] = {
        {FIT_BITMAP, 8, pixel_normalisation::to_32_bits}, {FIT_BITMAP, 24, pixel_normalisation::to_32_bits},
        {FIT_BITMAP, 32, pixel_normalisation::none},      {FIT_UINT16, 16, pixel_normalisation::to_rgba16},
        {FIT_UINT32, 32, pixel_normalisation::to_rgba16}, {FIT_FLOAT, 32, pixel_normalisation::to_rgba16},
        {FIT_DOUBLE, 64, pixel_normalisation::to_rgba16}, {FIT_RGB16, 48, pixel_normalisation::to_rgba16},
        {FIT_RGBF, 96, pixel_normalisation::to_rgba16},   {FIT_RGBAF, 128, pixel_normalisation::to_rgba16},
        {FIT_RGBA16, 64, pixel_normalisation::none},      {FIT_INT16, 16, pixel_normalisation::none},
        {FIT_COMPLEX, 128, pixel_normalisation::none},
    };
    for (const type_case& c : cases) {
        // Width and height differ, so swapped dimensions would fail the size checks below.
        const bitmap_owner bitmap(FreeImage_AllocateT(c.type, 3, 2, c.bpp));
        ASSERT_TRUE(bitmap) << c.type << "/" << c.bpp;
        const pixel_normalisation got = lv::pixel_normalisation_of(bitmap.get());
        EXPECT_EQ(int(got), int(c.expected)) << c.type << "/" << c.bpp;
        // The to_rgba16 form is made row by row and is tested separately below; none leaves
        // nothing to convert.
        if (got != pixel_normalisation::to_32_bits)
            continue;
        const bitmap_owner converted(lv::normalise_to_32_bits(bitmap.get()));
        ASSERT_TRUE(converted) << c.type << "/" << c.bpp;
        EXPECT_EQ(FreeImage_GetImageType(converted.get()), FIT_BITMAP);
        EXPECT_EQ(FreeImage_GetBPP(converted.get()), 32u);
        EXPECT_EQ(FreeImage_GetWidth(converted.get()), 3u);
        EXPECT_EQ(FreeImage_GetHeight(converted.get()), 2u);
    }
}

TEST(pixel_normalisation, rows_become_16_bit_rgba)
{
    // NaN compares false with every bound, so an ordinary clamp may let it through to the integer
    // conversion. The expected result is 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const FIRGB16 words[] = {{1, 2, 3}, {65535, 0, 40000}};
    // Values are limited to 0..1, multiplied by 65535 and cut, not rounded: 0.5 gives 32767.5 and
    // so 32767, 0.25 gives 16383.75 and so 16383. 2.0 becomes 65535 and -1.0 becomes 0.
    const FIRGBF floats[] = {{0.5f, 2.0f, -1.0f}, {nan, 0.25f, 1.0f}};
    // Alpha follows the same rule as colour, and colour is not multiplied by it: the first pixel
    // keeps blue 65535 beside alpha 32767.
    const FIRGBAF floats_alpha[] = {{0.5f, 0.0f, 1.0f, 0.5f}, {1.0f, 1.0f, 1.0f, nan}, {0.0f, 0.0f, 0.0f, 3.0f}};
    // Grey by its value, never stretched to the row's own range: 30% stays 30%.
    const WORD grey_words[] = {19660, 39321, 65535};
    // The upper 16 bits are the result. The second value is 3 * 65536 + 32771, so it gives 3,
    // where rounding to the nearest would give 4.
    const DWORD grey_dwords[] = {19660u * 65537u, 65537u * 3u + 32768u, 4294967295u};
    const float grey_floats[] = {0.3f, 0.6f, nan};
    // 1e300 does not fit in a float, so the limit has to hold for values of the full double range.
    const double grey_doubles[] = {0.3, -0.5, 1e300};
    // Rows of two pixels leave the third expected entry zero; it is not compared, because the loop
    // stops at width.
    struct row_case
    {
        FREE_IMAGE_TYPE type;
        const void* row;
        unsigned width;
        std::uint16_t expected[3][4];
    };
    const row_case cases[] = {
        {FIT_RGB16, words, 2, {{1, 2, 3, 65535}, {65535, 0, 40000, 65535}}},
        {FIT_RGBF, floats, 2, {{32767, 65535, 0, 65535}, {0, 16383, 65535, 65535}}},
        {FIT_RGBAF, floats_alpha, 3, {{32767, 0, 65535, 32767}, {65535, 65535, 65535, 0}, {0, 0, 0, 65535}}},
        {FIT_UINT16,
         grey_words,
         3,
         {{19660, 19660, 19660, 65535}, {39321, 39321, 39321, 65535}, {65535, 65535, 65535, 65535}}},
        {FIT_UINT32, grey_dwords, 3, {{19660, 19660, 19660, 65535}, {3, 3, 3, 65535}, {65535, 65535, 65535, 65535}}},
        {FIT_FLOAT, grey_floats, 3, {{19660, 19660, 19660, 65535}, {39321, 39321, 39321, 65535}, {0, 0, 0, 65535}}},
        {FIT_DOUBLE, grey_doubles, 3, {{19660, 19660, 19660, 65535}, {0, 0, 0, 65535}, {65535, 65535, 65535, 65535}}},
    };
    for (const row_case& c : cases) {
        FIRGBA16 out[3] = {};
        lv::row_to_rgba16(c.type, static_cast<const BYTE*>(c.row), out, c.width);
        for (unsigned x = 0; x < c.width; ++x) {
            const std::uint16_t got[4] = {out[x].red, out[x].green, out[x].blue, out[x].alpha};
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(got[k], c.expected[x][k]) << "type " << c.type << ", pixel " << x << ", channel " << k;
        }
    }
}

TEST(pixel_normalisation, rgb16_rows_of_any_width_and_alignment_widen_exactly)
{
    // Every edge of a word in every channel, in an order that differs per channel so that swapped channels show.
    const std::uint16_t edges[] = {0, 1, 0x00FF, 0x0100, 0x7FFF, 0x8000, 0xFF00, 0xFFFE, 0xFFFF, 0x1234, 0xABCD};
    const unsigned edge_count = sizeof edges / sizeof edges[0];
    // Lengths just below, at and above 4, 8, 16 and 32 exercise both whole vector steps and the
    // leftover pixels. Width 0 must write nothing.
    const unsigned widths[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 100, 6001};
    // The guard's alpha is not 0xFFFF, so a converted pixel written too far cannot pass for it.
    const FIRGBA16 guard{0x5A5A, 0xA5A5, 0x5A5A, 0xA5A5};
    for (const unsigned width : widths) {
        // From the first and from the second pixel of the buffers: the vector loads and stores meet every alignment.
        for (const unsigned offset : {0u, 1u}) {
            // One pixel of offset moves the source by 6 bytes but the output by 8, so the two
            // alignments change independently.
            std::vector<FIRGB16> source(width + offset);
            // The steps 7 and 5 share no factor with the 11 edges, so each channel meets all of
            // them within 11 pixels. Pixel 0 gets edges 0, 3 and 8: 0, 0x0100 and 0xFFFF.
            for (unsigned x = 0; x < width; ++x)
                source[offset + x] =
                    FIRGB16{edges[x % edge_count], edges[(x * 7 + 3) % edge_count], edges[(x * 5 + 8) % edge_count]};
            std::vector<FIRGBA16> out(width + offset + 3, guard);
            lv::row_to_rgba16(FIT_RGB16, reinterpret_cast<const BYTE*>(source.data() + offset), out.data() + offset,
                              width);
            for (unsigned x = 0; x < width; ++x) {
                const FIRGB16& from = source[offset + x];
                const FIRGBA16& got = out[offset + x];
                ASSERT_TRUE(got.red == from.red && got.green == from.green && got.blue == from.blue &&
                            got.alpha == 0xFFFF)
                    << "width " << width << ", offset " << offset << ", pixel " << x;
            }
            // Nothing is written past the row.
            for (unsigned x = offset + width; x < out.size(); ++x)
                ASSERT_TRUE(out[x].red == guard.red && out[x].alpha == guard.alpha) << "width " << width << ", " << x;
        }
    }

    // As FreeImage's own widening of a 16-bit RGB bitmap.
    const bitmap_owner bitmap(FreeImage_AllocateT(FIT_RGB16, 37, 3));
    // Red also depends on y, so the rows differ and a mixed-up row would show.
    for (int y = 0; y < 3; ++y)
        for (unsigned x = 0; x < 37; ++x)
            reinterpret_cast<FIRGB16*>(FreeImage_GetScanLine(bitmap.get(), y))[x] = FIRGB16{
                edges[(x + unsigned(y)) % edge_count], edges[(x * 3) % edge_count], edges[(x * 2 + 1) % edge_count]};
    const bitmap_owner freeimage(FreeImage_ConvertToRGBA16(bitmap.get()));
    ASSERT_TRUE(freeimage);
    for (int y = 0; y < 3; ++y) {
        // The comparison covers 37 * 8 = 296 bytes of pixels and no row padding.
        FIRGBA16 row[37];
        lv::row_to_rgba16(FIT_RGB16, FreeImage_GetScanLine(bitmap.get(), y), row, 37);
        EXPECT_EQ(std::memcmp(row, FreeImage_GetScanLine(freeimage.get(), y), sizeof row), 0) << "row " << y;
    }
}

} // namespace
