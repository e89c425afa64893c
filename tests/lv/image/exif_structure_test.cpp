#include "lv/image/exif_structure.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

std::string be16(unsigned v)
{
    return {char(v >> 8 & 0xFF), char(v & 0xFF)};
}

std::string be32(std::uint32_t v)
{
    return be16(v >> 16) + be16(v & 0xFFFF);
}

std::string entry(unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value)
{
    return be16(tag) + be16(type) + be32(count) + be32(value);
}

// A big-endian TIFF block: IFD0 at 8 with orientation, a rational stored at 62 and a pointer to the Exif
// directory at 70, which holds one short and ends the chain.
struct block
{
    std::uint32_t ifd0 = 8;
    unsigned ifd0_count = 3;
    std::uint32_t rational_at = 50;
    std::uint32_t exif_at = 58;
    std::uint32_t next_ifd = 0;

    std::string bytes() const
    {
        std::string tiff = "MM" + be16(42) + be32(ifd0);
        tiff += be16(ifd0_count) + entry(0x0112, 3, 1, 6u << 16) + entry(0x011A, 5, 1, rational_at) +
                entry(0x8769, 4, 1, exif_at) + be32(next_ifd);     // 8 .. 50
        tiff += be32(72) + be32(1);                                // 50 .. 58
        tiff += be16(1) + entry(0xA001, 3, 1, 1u << 16) + be32(0); // 58 .. 76
        return tiff;
    }
};

std::string jpeg_with(const std::string& tiff)
{
    const std::string app1 = "Exif" + std::string(2, '\0') + tiff;
    return std::string("\xFF\xD8\xFF\xE1", 4) + be16(unsigned(app1.size() + 2)) + app1 + "\xFF\xDA" + be16(2) +
           "\xFF\xD9";
}

bool sound(const std::string& jpeg)
{
    return lv::jpeg_exif_blocks_sound(reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
}

} // namespace

TEST(exif_structure, offsets_outside_the_block_are_found)
{
    EXPECT_TRUE(sound(jpeg_with(block{}.bytes())));
    EXPECT_TRUE(sound(std::string("\xFF\xD8\xFF\xDA\x00\x02\xFF\xD9", 8))) << "no Exif block";
    EXPECT_TRUE(sound("not a JPEG"));

    struct broken_case
    {
        const char* what;
        block b;
    };
    const broken_case cases[] = {
        {"first directory at offset 1, inside the header", {1}},
        {"first directory past the end", {400}},
        {"more entries than the block holds", {8, 19712}},
        {"value stored past the end", {8, 3, 70}},
        {"Exif directory past the end", {8, 3, 50, 75}},
        {"chain back to the first directory", {8, 3, 50, 58, 8}},
        {"next directory past the end", {8, 3, 50, 58, 1000}},
    };
    for (const broken_case& c : cases)
        EXPECT_FALSE(sound(jpeg_with(c.b.bytes()))) << c.what;

    // The malformed block of the JPEG that crashed FreeImage: its first directory at offset 1.
    const std::string crash = "MM" + be16(42) + be32(1) + be16(5) + std::string(80, '\0');
    EXPECT_FALSE(sound(jpeg_with(crash)));
    EXPECT_FALSE(sound(jpeg_with("II*")));
}

// libjpeg skips fill bytes and junk before a marker and still hands the APP1 block to FreeImage's parser: the
// check sees the block behind fill bytes and fails closed on what it cannot follow.
TEST(exif_structure, blocks_behind_fill_bytes_and_junk_are_not_missed)
{
    const std::string crash = "MM" + be16(42) + be32(1) + be16(5) + std::string(80, '\0');
    const std::string good = jpeg_with(block{}.bytes());
    const std::string bad = jpeg_with(crash);
    struct stream_case
    {
        const char* what;
        std::string stream;
        bool sound;
    };
    const stream_case cases[] = {
        {"fill bytes before a sound block", good.substr(0, 2) + "\xFF\xFF" + good.substr(2), true},
        {"one fill byte before a malformed block", bad.substr(0, 2) + "\xFF" + bad.substr(2), false},
        {"one stray byte before a malformed block", bad.substr(0, 2) + "x" + bad.substr(2), false},
        {"one stray byte before a sound block", good.substr(0, 2) + "x" + good.substr(2), false},
        {"a block cut short", bad.substr(0, 20), false},
        {"a malformed block after an unknown marker", bad.substr(0, 2) + "\xFF\x02" + bad.substr(2), false},
    };
    for (const stream_case& c : cases)
        EXPECT_EQ(sound(c.stream), c.sound) << c.what;
}
