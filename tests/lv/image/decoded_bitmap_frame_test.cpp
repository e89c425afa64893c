#include "lv/image/decoded_bitmap_frame.h"

#include <FreeImage.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

const unsigned char* data_of(const std::string& bytes)
{
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

void set32(std::string& frame, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        frame[offset + i] = char(value >> (8 * i) & 0xFF);
}

// A palettised 4-bit bitmap with a transparency table, a profile and a resolution: every part of the frame.
lv::decoded_bitmap_frame_bitmap sample()
{
    lv::decoded_bitmap_frame_bitmap bitmap(FreeImage_Allocate(7, 3, 4));
    RGBQUAD* palette = FreeImage_GetPalette(bitmap.get());
    for (int i = 0; i < 16; ++i)
        palette[i] = RGBQUAD{BYTE(i * 3), BYTE(i * 5), BYTE(i * 7), 0};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            FreeImage_GetScanLine(bitmap.get(), y)[x] = BYTE(y * 16 + x * 37);
    BYTE transparency[3] = {0, 128, 255};
    FreeImage_SetTransparencyTable(bitmap.get(), transparency, 3);
    char profile[] = "not really a profile";
    FreeImage_CreateICCProfile(bitmap.get(), profile, long(sizeof profile));
    FreeImage_SetDotsPerMeterX(bitmap.get(), 2835);
    FreeImage_SetDotsPerMeterY(bitmap.get(), 3937);
    return bitmap;
}

} // namespace

TEST(decoded_bitmap_frame, a_bitmap_comes_back_as_it_was_sent)
{
    const lv::decoded_bitmap_frame_bitmap sent = sample();
    const std::string frame = lv::write_decoded_bitmap_frame(sent.get());
    std::string failure;
    const lv::decoded_bitmap_frame_bitmap got =
        lv::read_decoded_bitmap_frame(data_of(frame), frame.size(), 1 << 20, failure);
    ASSERT_TRUE(got) << failure;
    EXPECT_EQ(FreeImage_GetImageType(got.get()), FIT_BITMAP);
    EXPECT_EQ(FreeImage_GetBPP(got.get()), 4u);
    EXPECT_EQ(FreeImage_GetWidth(got.get()), 7u);
    EXPECT_EQ(FreeImage_GetHeight(got.get()), 3u);
    EXPECT_EQ(std::memcmp(FreeImage_GetPalette(got.get()), FreeImage_GetPalette(sent.get()), 16 * 4), 0);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(std::memcmp(FreeImage_GetScanLine(got.get(), y), FreeImage_GetScanLine(sent.get(), y), 4), 0) << y;
    ASSERT_EQ(FreeImage_GetTransparencyCount(got.get()), 3u);
    EXPECT_EQ(FreeImage_GetTransparencyTable(got.get())[1], 128);
    ASSERT_EQ(FreeImage_GetICCProfile(got.get())->size, long(sizeof "not really a profile"));
    EXPECT_STREQ(static_cast<const char*>(FreeImage_GetICCProfile(got.get())->data), "not really a profile");
    EXPECT_EQ(FreeImage_GetDotsPerMeterX(got.get()), 2835u);
    EXPECT_EQ(FreeImage_GetDotsPerMeterY(got.get()), 3937u);

    // Float pixels of four channels.
    const lv::decoded_bitmap_frame_bitmap floats(FreeImage_AllocateT(FIT_RGBAF, 2, 2));
    reinterpret_cast<FIRGBAF*>(FreeImage_GetScanLine(floats.get(), 1))[1] = FIRGBAF{0.25f, -1.0f, 2.0f, 0.5f};
    const std::string float_frame = lv::write_decoded_bitmap_frame(floats.get());
    const lv::decoded_bitmap_frame_bitmap float_got =
        lv::read_decoded_bitmap_frame(data_of(float_frame), float_frame.size(), 1 << 20, failure);
    ASSERT_TRUE(float_got) << failure;
    EXPECT_EQ(FreeImage_GetImageType(float_got.get()), FIT_RGBAF);
    EXPECT_EQ(reinterpret_cast<FIRGBAF*>(FreeImage_GetScanLine(float_got.get(), 1))[1].green, -1.0f);
}

TEST(decoded_bitmap_frame, a_damaged_frame_is_refused_before_anything_is_allocated)
{
    const lv::decoded_bitmap_frame_bitmap sent = sample();
    const std::string good = lv::write_decoded_bitmap_frame(sent.get());
    // Field offsets: the magic, then 32-bit numbers in the order version, type, width, height, bpp, three masks,
    // palette entries, transparency entries, profile bytes, profile flags, two resolutions, line bytes.
    const auto field = [](int index) { return std::size_t(8 + 4 * index); };
    struct damage
    {
        const char* name;
        std::size_t offset;
        std::uint32_t value;
    };
    const damage cases[] = {
        {"magic", 0, 0x58585858},
        {"version", field(0), 2},
        {"type", field(1), 99},
        {"type without its depth", field(1), FIT_RGBF},
        {"width 0", field(2), 0},
        {"width 2^31", field(2), 0x80000000u},
        {"height beyond the frame", field(3), 0x7FFFFFFFu},
        {"depth 5", field(4), 5},
        {"depth 8 without its palette", field(4), 8},
        {"palette of 15", field(8), 15},
        {"transparency beyond the palette", field(9), 17},
        {"profile beyond the frame", field(10), 0xFFFFFFF0u},
        {"profile longer by one", field(10), sizeof "not really a profile" + 1},
        {"line bytes", field(14), 5},
    };
    for (const damage& c : cases) {
        std::string frame = good;
        set32(frame, c.offset, c.value);
        std::string failure;
        EXPECT_FALSE(lv::read_decoded_bitmap_frame(data_of(frame), frame.size(), 1 << 20, failure)) << c.name;
        EXPECT_FALSE(failure.empty()) << c.name;
    }
    for (std::size_t size = 0; size < good.size(); ++size) {
        std::string failure;
        EXPECT_FALSE(lv::read_decoded_bitmap_frame(data_of(good), size, 1 << 20, failure)) << size;
    }
    std::string failure;
    EXPECT_FALSE(lv::read_decoded_bitmap_frame(data_of(good + "x"), good.size() + 1, 1 << 20, failure));
    EXPECT_FALSE(lv::read_decoded_bitmap_frame(data_of(good), good.size(), 11, failure));
    EXPECT_EQ(failure, "the answer's bitmap is larger than the memory allows");
    EXPECT_TRUE(lv::read_decoded_bitmap_frame(data_of(good), good.size(), 12, failure));
}
