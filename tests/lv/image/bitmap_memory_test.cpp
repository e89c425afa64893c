#include "lv/image/bitmap_memory.h"
#include "lv/image/image_freeimage.h"

#include <FreeImage.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

struct unload
{
    void operator()(FIBITMAP* bitmap) const { lv::unload_bitmap(bitmap); }
};
using bitmap_ptr = std::unique_ptr<FIBITMAP, unload>;

struct bitmap_kind
{
    FREE_IMAGE_TYPE type;
    int bpp;
    unsigned red, green, blue;
};

} // namespace

TEST(bitmap_memory, bitmaps_look_like_freeimages_own_and_keep_their_pixels_through_clones)
{
    lv::image_freeimage::init();
    const bitmap_kind kinds[] = {
        {FIT_BITMAP, 8, 0, 0, 0},
        {FIT_BITMAP, 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK},
        {FIT_BITMAP, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK},
        {FIT_UINT16, 16, 0, 0, 0},
        {FIT_RGB16, 48, 0, 0, 0},
        {FIT_RGBA16, 64, 0, 0, 0},
        {FIT_RGBAF, 128, 0, 0, 0},
    };
    // Odd widths (row padding) and a size past the huge-page threshold.
    const int sizes[][2] = {{1, 1}, {13, 7}, {1031, 700}};
    for (const bitmap_kind& k : kinds)
        for (const auto& size : sizes) {
            const int w = size[0], h = size[1];
            const bitmap_ptr ours(lv::allocate_bitmap_uninitialised(k.type, w, h, k.bpp, k.red, k.green, k.blue));
            const bitmap_ptr theirs(FreeImage_AllocateT(k.type, w, h, k.bpp, k.red, k.green, k.blue));
            ASSERT_TRUE(ours && theirs) << k.bpp << " bits, " << w << " x " << h;
            EXPECT_EQ(FreeImage_GetImageType(ours.get()), k.type);
            EXPECT_EQ(FreeImage_GetBPP(ours.get()), FreeImage_GetBPP(theirs.get()));
            EXPECT_EQ(FreeImage_GetWidth(ours.get()), unsigned(w));
            EXPECT_EQ(FreeImage_GetHeight(ours.get()), unsigned(h));
            EXPECT_EQ(FreeImage_GetPitch(ours.get()), FreeImage_GetPitch(theirs.get()));
            EXPECT_EQ(FreeImage_GetColorType(ours.get()), FreeImage_GetColorType(theirs.get()));
            EXPECT_EQ(FreeImage_GetRedMask(ours.get()), FreeImage_GetRedMask(theirs.get()));
            EXPECT_EQ(FreeImage_GetBlueMask(ours.get()), FreeImage_GetBlueMask(theirs.get()));
            EXPECT_EQ(FreeImage_GetColorsUsed(ours.get()), FreeImage_GetColorsUsed(theirs.get()));
            if (FreeImage_GetColorsUsed(theirs.get()) > 0) {
                EXPECT_EQ(std::memcmp(FreeImage_GetPalette(ours.get()), FreeImage_GetPalette(theirs.get()),
                                      FreeImage_GetColorsUsed(theirs.get()) * sizeof(RGBQUAD)),
                          0);
            }
            EXPECT_TRUE(FreeImage_HasPixels(ours.get()));

            // Every byte of every row written, the copy equal to it and independent of it.
            const unsigned line = FreeImage_GetLine(ours.get());
            for (int y = 0; y < h; ++y) {
                BYTE* row = FreeImage_GetScanLine(ours.get(), y);
                for (unsigned i = 0; i < line; ++i)
                    row[i] = BYTE(i * 7 + unsigned(y) * 3);
            }
            const bitmap_ptr copy(FreeImage_Clone(ours.get()));
            ASSERT_TRUE(copy);
            EXPECT_EQ(FreeImage_GetPitch(copy.get()), FreeImage_GetPitch(ours.get()));
            std::memset(FreeImage_GetScanLine(ours.get(), 0), 0xEE, line);
            for (int y = 0; y < h; ++y) {
                const BYTE* row = FreeImage_GetScanLine(copy.get(), y);
                for (unsigned i = 0; i < line; ++i)
                    ASSERT_EQ(row[i], BYTE(i * 7 + unsigned(y) * 3)) << k.bpp << " bits, row " << y << ", byte " << i;
            }
        }
}

TEST(bitmap_memory, impossible_sizes_give_no_bitmap_and_unload_takes_any_bitmap)
{
    lv::image_freeimage::init();
    EXPECT_EQ(lv::allocate_bitmap_uninitialised(FIT_BITMAP, 0, 5, 32), nullptr);
    EXPECT_EQ(lv::allocate_bitmap_uninitialised(FIT_BITMAP, 5, -1, 32), nullptr);
    // A row of more than 4 GiB: FreeImage's pitch could not hold it.
    EXPECT_EQ(lv::allocate_bitmap_uninitialised(FIT_RGBAF, 1 << 28, 2, 128), nullptr);
    lv::unload_bitmap(nullptr);
    lv::unload_bitmap(FreeImage_Allocate(3, 3, 32));
}
