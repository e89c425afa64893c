#include "lv/image/pixel_normalisation.h"

#include "lv/image/image_freeimage.h"

#include <FreeImage.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using lv::pixel_normalisation;
using bitmap_owner = lv::image_freeimage::bitmap_ptr;

TEST(pixel_normalisation, each_pixel_type_has_its_kept_form)
{
    struct type_case
    {
        FREE_IMAGE_TYPE type;
        int bpp;
        pixel_normalisation expected;
    };
    // UINT32 and FLOAT are 32 bits per pixel too, yet not kept as they are.
    const type_case cases[] = {
        {FIT_BITMAP, 8, pixel_normalisation::to_32_bits},  {FIT_BITMAP, 24, pixel_normalisation::to_32_bits},
        {FIT_BITMAP, 32, pixel_normalisation::none},       {FIT_UINT16, 16, pixel_normalisation::to_32_bits},
        {FIT_UINT32, 32, pixel_normalisation::to_32_bits}, {FIT_FLOAT, 32, pixel_normalisation::to_32_bits},
        {FIT_DOUBLE, 64, pixel_normalisation::to_32_bits}, {FIT_RGB16, 48, pixel_normalisation::to_rgba16},
        {FIT_RGBF, 96, pixel_normalisation::to_rgba16},    {FIT_RGBAF, 128, pixel_normalisation::to_rgba16},
        {FIT_RGBA16, 64, pixel_normalisation::none},       {FIT_INT16, 16, pixel_normalisation::none},
        {FIT_COMPLEX, 128, pixel_normalisation::none},
    };
    for (const type_case& c : cases) {
        const bitmap_owner bitmap(FreeImage_AllocateT(c.type, 3, 2, c.bpp));
        ASSERT_TRUE(bitmap) << c.type << "/" << c.bpp;
        const pixel_normalisation got = lv::pixel_normalisation_of(bitmap.get());
        EXPECT_EQ(int(got), int(c.expected)) << c.type << "/" << c.bpp;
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
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const FIRGB16 words[] = {{1, 2, 3}, {65535, 0, 40000}};
    const FIRGBF floats[] = {{0.5f, 2.0f, -1.0f}, {nan, 0.25f, 1.0f}};
    const FIRGBAF floats_alpha[] = {{0.5f, 0.0f, 1.0f, 0.5f}, {1.0f, 1.0f, 1.0f, nan}, {0.0f, 0.0f, 0.0f, 3.0f}};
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

} // namespace
