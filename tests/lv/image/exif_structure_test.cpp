#include "lv/image/exif_structure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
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

// What a load takes from the Exif block instead of waiting for ExifTool, in ExifTool's words; whatever ExifTool might
// read otherwise leaves it unknown.
TEST(exif_structure, essentials_are_read_only_where_the_exif_block_alone_decides)
{
    const std::string good = jpeg_with(block{}.bytes());
    const auto segment = [](unsigned marker, const std::string& payload) {
        return std::string("\xFF", 1) + char(marker) + be16(unsigned(payload.size() + 2)) + payload;
    };
    const auto with_segment = [&](const std::string& jpeg, unsigned marker, const std::string& payload) {
        return jpeg.substr(0, 2) + segment(marker, payload) + jpeg.substr(2);
    };
    // IFD0 holding the orientation, the colour space and the interoperability index itself, with value v.
    const auto block_of = [](std::uint32_t orientation, std::uint32_t colour_space, const std::string& interop) {
        std::string tiff = "MM" + be16(42) + be32(8) + be16(3) + entry(0x0112, 3, 1, orientation << 16) +
                           entry(0xA001, 3, 1, colour_space << 16);
        std::string index = interop;
        index.resize(4, '\0');
        return tiff + be16(0x0001) + be16(2) + be32(4) + index + be32(0);
    };
    const std::string ifd1_too = "MM" + be16(42) + be32(8) + be16(1) + entry(0x0112, 3, 1, 6u << 16) + be32(26) +
                                 be16(1) + entry(0x0112, 3, 1, 3u << 16) + be32(0);
    struct essentials_case
    {
        const char* what;
        std::string stream;
        bool known;
        const char* orientation;
        const char* colour_space;
        const char* interop;
    };
    const essentials_case cases[] = {
        {"orientation in IFD0, colour space in the Exif directory", good, true, "Rotate 90 CW", "sRGB", ""},
        {"no Exif block", std::string("\xFF\xD8\xFF\xDA\x00\x02\xFF\xD9", 8), true, "", "", ""},
        {"Adobe RGB by the interoperability index", jpeg_with(block_of(1, 0xFFFF, "R03")), true, "Horizontal (normal)",
         "Uncalibrated", "R03"},
        {"an orientation ExifTool names by number", jpeg_with(block_of(9, 2, "R98")), true, "Unknown (9)", "Adobe RGB",
         "R98"},
        {"an XMP block", with_segment(good, 0xE1, std::string("http://ns.adobe.com/xap/1.0/\0<x/>", 33)), false, "", "",
         ""},
        {"Photoshop's block", with_segment(good, 0xED, "Photoshop 3.0"), false, "", "", ""},
        {"two Exif blocks", with_segment(good, 0xE1, "Exif" + std::string(2, '\0') + block{}.bytes()), false, "", "",
         ""},
        {"the orientation in two directories", jpeg_with(ifd1_too), false, "", "", ""},
        {"an unsound block", jpeg_with(block{8, 3, 70}.bytes()), false, "", "", ""},
        {"a head that ends before the scan", good.substr(0, good.size() - 6), false, "", "", ""},
        {"no JPEG", "not a JPEG", false, "", "", ""},
    };
    for (const essentials_case& c : cases) {
        const lv::exif_essentials found =
            lv::read_jpeg_exif_essentials(reinterpret_cast<const unsigned char*>(c.stream.data()), c.stream.size());
        EXPECT_EQ(found.known, c.known) << c.what;
        if (!c.known || !found.known)
            continue;
        EXPECT_EQ(found.orientation, c.orientation) << c.what;
        EXPECT_EQ(found.colour_space, c.colour_space) << c.what;
        EXPECT_EQ(found.interop_index, c.interop) << c.what;
    }
}

namespace {

// A TIFF file read through the reader the loader gives, counting the bytes asked for.
struct tiff_file
{
    std::string bytes;
    bool failing = false;
    std::uint64_t asked = 0;

    lv::exif_essentials essentials()
    {
        const lv::tiff_file_reader read = [this](std::uint64_t offset, std::size_t count, unsigned char* target) {
            asked += count;
            if (failing || offset > bytes.size())
                return std::int64_t(-1);
            const std::size_t n = std::min(count, bytes.size() - std::size_t(offset));
            std::memcpy(target, bytes.data() + offset, n);
            return std::int64_t(n);
        };
        return lv::read_tiff_exif_essentials(read, bytes.size());
    }
};

// A big-endian TIFF file whose directories lie behind its pixel data: IFD0 with the given entries besides the
// orientation (code 3) and a pointer to an Exif directory with the given entries.
std::string tiff_with(const std::string& more_ifd0, unsigned more_count, const std::string& more_exif = "",
                      unsigned more_exif_count = 0, std::uint32_t next = 0)
{
    const std::uint32_t ifd0 = 200000;
    const std::uint32_t exif_at = ifd0 + 2 + 12 * (2 + more_count) + 4;
    std::string file = "MM" + be16(42) + be32(ifd0) + std::string(ifd0 - 8, '\x55');
    file +=
        be16(2 + more_count) + entry(0x0112, 3, 1, 3u << 16) + more_ifd0 + entry(0x8769, 4, 1, exif_at) + be32(next);
    file += be16(1 + more_exif_count) + entry(0xA001, 3, 1, 0xFFFFu << 16) + more_exif + be32(0);
    return file;
}

} // namespace

// A TIFF file's directories decide only when they hold nothing else ExifTool reads these tags from; they are read
// where they lie, not the whole file.
TEST(exif_structure, tiff_essentials_are_read_only_where_the_directories_alone_decide)
{
    const std::string plain = tiff_with(entry(0x0100, 4, 1, 640) + entry(0x0111, 4, 1, 8), 2);
    std::string little = "II" + std::string("\x2A\x00\x08\x00\x00\x00", 6) + std::string("\x01\x00", 2) +
                         std::string("\x12\x01\x03\x00\x01\x00\x00\x00\x08\x00\x00\x00", 12) + std::string(4, '\0');
    std::string second_page = plain;
    {
        // IFD0 chained to a second page that carries an orientation of its own.
        const std::uint32_t page = std::uint32_t(second_page.size());
        second_page = tiff_with(entry(0x0100, 4, 1, 640) + entry(0x0111, 4, 1, 8), 2, "", 0, page);
        second_page += be16(1) + entry(0x0112, 3, 1, 1u << 16) + be32(0);
    }
    struct tiff_case
    {
        const char* what;
        std::string bytes;
        bool known;
        const char* orientation;
        const char* colour_space;
    };
    const tiff_case cases[] = {
        {"plain image tags, directories at the end", plain, true, "Rotate 180", "Uncalibrated"},
        {"little-endian, no Exif directory", little, true, "Rotate 270 CW", ""},
        {"an XMP packet", tiff_with(entry(0x02BC, 1, 4, 0x3C783E00), 1), false, "", ""},
        {"IPTC", tiff_with(entry(0x83BB, 4, 1, 0), 1), false, "", ""},
        {"Photoshop's resources", tiff_with(entry(0x8649, 1, 4, 0), 1), false, "", ""},
        {"sub-images", tiff_with(entry(0x014A, 4, 1, 8), 1), false, "", ""},
        {"a maker note", tiff_with("", 0, entry(0x927C, 7, 4, 0), 1), false, "", ""},
        {"a second page with its own orientation", second_page, false, "", ""},
        {"BigTIFF", "MM" + be16(43) + be16(8) + be16(0) + std::string(16, '\0'), false, "", ""},
        {"cut short before its directories", plain.substr(0, 200010), false, "", ""},
        {"no TIFF", "not a TIFF file", false, "", ""},
    };
    for (const tiff_case& c : cases) {
        tiff_file file{c.bytes};
        const lv::exif_essentials found = file.essentials();
        EXPECT_EQ(found.known, c.known) << c.what;
        EXPECT_EQ(found.orientation, c.orientation) << c.what;
        EXPECT_EQ(found.colour_space, c.colour_space) << c.what;
        EXPECT_LT(file.asked, 20000u) << c.what;
    }
    tiff_file unreadable{plain, true};
    EXPECT_FALSE(unreadable.essentials().known);
}
