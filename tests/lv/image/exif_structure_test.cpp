#include "lv/image/exif_structure.h"

#include "../../process_memory.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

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

std::string le16(unsigned v)
{
    return {char(v & 0xFF), char(v >> 8 & 0xFF)};
}

std::string le32(std::uint32_t v)
{
    return le16(v & 0xFFFF) + le16(v >> 16);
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

// ExifTool's names of directories (family 1 groups) and of metadata path steps (family 5): those of another image
// than the main one, and those of the main image or of whichever image points to them.
TEST(exif_structure, other_images_directories_are_told_by_name)
{
    struct name_case
    {
        const char* name;
        bool other;
    };
    const name_case cases[] = {
        // The main image's first directory; a JPEG's thumbnail; a TIFF's further pages, however many.
        {"IFD0", false},
        {"IFD1", true},
        {"IFD2", true},
        {"IFD9", true},
        {"IFD10", true},
        {"IFD11", true},
        {"IFD19", true},
        {"IFD20", true},
        {"IFD123", true},
        // Sub-images and previews of camera files.
        {"SubIFD", true},
        {"SubIFD1", true},
        {"SubIFD2", true},
        {"SubIFD12", true},
        {"PreviewIFD", true},
        // Directories that belong to the image that points to them.
        {"ExifIFD", false},
        {"GPS", false},
        {"InteropIFD", false},
        {"MakerNotes", false},
        {"Canon", false},
        {"XMP", false},
        {"XMP-tiff", false},
        {"XMP-dc", false},
        {"IPTC", false},
        {"ICC_Profile", false},
        {"Composite", false},
        {"File", false},
        {"System", false},
        {"TIFF", false},
        {"JPEG", false},
        {"APP1", false},
        // Near misses, none of them ExifTool's name of another image's directory.
        {"", false},
        {"IFD", false},
        {"IFDx", false},
        {"IFD01", false},
        {"IFD00", false},
        {"IFD1a", false},
        {"IFD-1", false},
        {"IFD 1", false},
        {"ifd1", false},
        {"XIFD1", false},
        {"SubIFDx", false},
        {"SubIFD1a", false},
        {"PreviewIFDs", false},
        {"Preview", false},
    };
    for (const name_case& c : cases)
        EXPECT_EQ(lv::is_other_images_directory(c.name), c.other) << '"' << c.name << '"';
}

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
    // IFD0 and the thumbnail's IFD1 each pointing to an Exif directory of their own, IFD1's with Adobe RGB's index.
    std::string thumbnail_exif = "MM" + be16(42) + be32(8);
    thumbnail_exif += be16(2) + entry(0x0112, 3, 1, 6u << 16) + entry(0x8769, 4, 1, 56) + be32(38);      // 8 .. 38
    thumbnail_exif += be16(1) + entry(0x8769, 4, 1, 74) + be32(0);                                       // .. 56
    thumbnail_exif += be16(1) + entry(0xA001, 3, 1, 1u << 16) + be32(0);                                 // .. 74
    thumbnail_exif += be16(2) + entry(0xA001, 3, 1, 0xFFFFu << 16) + entry(0xA005, 4, 1, 104) + be32(0); // .. 104
    thumbnail_exif += be16(1) + entry(0x0001, 2, 4, 0x52303300) + be32(0);
    // ExifTool drops IFD0 when its first entry has an unknown type.
    const std::string unknown_first =
        "MM" + be16(42) + be32(8) + be16(2) + entry(0x0100, 0, 1, 5u << 16) + entry(0x0112, 3, 1, 3u << 16) + be32(0);
    // ExifTool skips a value stored over its own directory (and gives up on the directory after ten): IFD0's Make over
    // its orientation entry.
    const std::string over_directory =
        "MM" + be16(42) + be32(8) + be16(2) + entry(0x010F, 2, 8, 22) + entry(0x0112, 3, 1, 6u << 16) + be32(0);
    // A main chain of 66 directories, the first with the orientation: more than a block may hold (64).
    std::string long_chain = "MM" + be16(42) + be32(8);
    for (std::uint32_t d = 0; d < 66; ++d)
        long_chain += be16(1) + (d == 0 ? entry(0x0112, 3, 1, 6u << 16) : entry(0x0100, 3, 1, 1u << 16)) +
                      be32(d + 1 < 66 ? 8 + 18 * (d + 1) : 0);
    const std::size_t scan_at = good.size() - 6;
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
         "Uncalibrated", "R03 - DCF option file (Adobe RGB)"},
        {"an orientation ExifTool names by number", jpeg_with(block_of(9, 2, "R98")), true, "Unknown (9)", "Adobe RGB",
         "R98 - DCF basic file (sRGB)"},
        {"a colour space ExifTool names by number", jpeg_with(block_of(1, 0x1F, "THM")), true, "Horizontal (normal)",
         "Unknown (0x1f)", "THM - DCF thumbnail file"},
        {"an XMP block", with_segment(good, 0xE1, std::string("http://ns.adobe.com/xap/1.0/\0<x/>", 33)), false, "", "",
         ""},
        {"Photoshop's block", with_segment(good, 0xED, "Photoshop 3.0"), false, "", "", ""},
        {"two Exif blocks", with_segment(good, 0xE1, "Exif" + std::string(2, '\0') + block{}.bytes()), false, "", "",
         ""},
        {"the orientation in IFD0 and again in the thumbnail's IFD1", jpeg_with(ifd1_too), true, "Rotate 90 CW", "",
         ""},
        {"a colour space and an interoperability index in the thumbnail's Exif directory", jpeg_with(thumbnail_exif),
         true, "Rotate 90 CW", "sRGB", ""},
        {"the first entry of IFD0 of a type ExifTool does not know", jpeg_with(unknown_first), false, "", "", ""},
        {"an unsound block", jpeg_with(block{8, 3, 70}.bytes()), false, "", "", ""},
        {"a value stored over its directory's entries", jpeg_with(over_directory), false, "", "", ""},
        {"a chain of 66 directories", jpeg_with(long_chain), false, "", "", ""},
        // ExifTool stops at EOI, and takes the 2 bytes after a marker libjpeg reads no length after for its length
        // (here the scan's marker): it cannot read that segment whole and drops the Exif block it holds.
        {"EOI before the Exif block", good.substr(0, 2) + "\xFF\xD9" + good.substr(2), false, "", "", ""},
        {"a stray marker right after the Exif block", good.substr(0, scan_at) + "\xFF\x02" + good.substr(scan_at),
         false, "", "", ""},
        {"a comment before and a quantisation table after the Exif block",
         with_segment(good.substr(0, scan_at) + segment(0xDB, std::string(65, '\x01')) + good.substr(scan_at), 0xFE,
                      "made by hand"),
         true, "Rotate 90 CW", "sRGB", ""},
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
    std::string third_page = plain;
    {
        // A second page without and a third with an orientation: ExifTool gives the third page's, the read IFD0's.
        const std::uint32_t page = std::uint32_t(third_page.size());
        third_page = tiff_with(entry(0x0100, 4, 1, 640) + entry(0x0111, 4, 1, 8), 2, "", 0, page);
        third_page += be16(1) + entry(0x0100, 4, 1, 640) + be32(page + 18);
        third_page += be16(1) + entry(0x0112, 3, 1, 1u << 16) + be32(0);
    }
    // A second page pointing to an Exif directory of its own with an orientation, a colour space and an
    // interoperability directory, as a first page's would (the page at offset at).
    const auto later_exif = [](std::uint32_t at) {
        std::string page = be16(1) + entry(0x8769, 4, 1, at + 18) + be32(0); // at .. at + 18
        page += be16(3) + entry(0x0112, 3, 1, 6u << 16) + entry(0xA001, 3, 1, 0xFFFFu << 16) +
                entry(0xA005, 4, 1, at + 60) + be32(0); // .. at + 60
        return page + be16(1) + entry(0x0001, 2, 4, 0x52303300) + be32(0);
    };
    std::string second_page_exif = plain;
    {
        const std::uint32_t page = std::uint32_t(second_page_exif.size());
        second_page_exif = tiff_with(entry(0x0100, 4, 1, 640) + entry(0x0111, 4, 1, 8), 2, "", 0, page);
        second_page_exif += later_exif(page);
    }
    const std::string second_page_exif_alone =
        "MM" + be16(42) + be32(8) + be16(1) + entry(0x0100, 4, 1, 640) + be32(26) + later_exif(26);
    // Three little-endian pages, only the third with an orientation.
    const std::string third_page_alone = "II" + le16(42) + le32(8) + le16(1) + le16(0x0100) + le16(4) + le32(1) +
                                         le32(640) + le32(26) + le16(1) + le16(0x0100) + le16(4) + le32(1) + le32(640) +
                                         le32(44) + le16(1) + le16(0x0112) + le16(3) + le32(1) + le32(6) + le32(0);
    // Twelve little-endian pages, only the eleventh (IFD10) with an orientation.
    std::string eleventh_page_alone = "II" + le16(42) + le32(8);
    for (std::uint32_t page = 0; page < 12; ++page) {
        const bool oriented = page == 10;
        const std::uint32_t next = std::uint32_t(eleventh_page_alone.size()) + (oriented ? 30 : 18);
        eleventh_page_alone += le16(oriented ? 2 : 1) + le16(0x0100) + le16(4) + le32(1) + le32(640);
        if (oriented)
            eleventh_page_alone += le16(0x0112) + le16(3) + le32(1) + le32(6);
        eleventh_page_alone += le32(page < 11 ? next : 0);
    }
    // A little-endian file whose InteropIndex of 5 characters lies where its offset points, 3.7 MB in: the offset's
    // own bytes spell another index.
    std::string long_interop = "II" + le16(42) + le32(8);
    long_interop += le16(2) + le16(0x0112) + le16(3) + le32(1) + le32(6) + le16(0x8769) + le16(4) + le32(1) + le32(38) +
                    le32(0);                                                                        // 8 .. 38
    long_interop += le16(1) + le16(0xA005) + le16(4) + le32(1) + le32(56) + le32(0);                // 38 .. 56
    long_interop += le16(1) + le16(0x0001) + le16(2) + le32(5) + std::string("R98\0", 4) + le32(0); // 56 .. 74
    long_interop.resize(0x00383952, '\0');
    long_interop += std::string("R03\0\0", 5);
    struct tiff_case
    {
        const char* what;
        std::string bytes;
        bool known;
        const char* orientation;
        const char* colour_space;
        const char* interop = "";
    };
    const tiff_case cases[] = {
        {"plain image tags, directories at the end", plain, true, "Rotate 180", "Uncalibrated"},
        {"little-endian, no Exif directory", little, true, "Rotate 270 CW", ""},
        {"an XMP packet", tiff_with(entry(0x02BC, 1, 4, 0x3C783E00), 1), false, "", ""},
        {"IPTC", tiff_with(entry(0x83BB, 4, 1, 0), 1), false, "", ""},
        {"Photoshop's resources", tiff_with(entry(0x8649, 1, 4, 0), 1), false, "", ""},
        {"sub-images", tiff_with(entry(0x014A, 4, 1, 8), 1), false, "", ""},
        {"a maker note", tiff_with("", 0, entry(0x927C, 7, 4, 0), 1), false, "", ""},
        // The read leaves every later page's tags out: the first page's stand.
        {"a second page with its own orientation", second_page, true, "Rotate 180", "Uncalibrated"},
        {"a third page with its own orientation", third_page, true, "Rotate 180", "Uncalibrated"},
        {"an orientation on the third page alone", third_page_alone, true, "", ""},
        {"an orientation on the eleventh page alone", eleventh_page_alone, true, "", ""},
        {"a second page with its own Exif and interoperability directories", second_page_exif, true, "Rotate 180",
         "Uncalibrated"},
        {"Exif and interoperability directories on the second page alone", second_page_exif_alone, true, "", ""},
        {"an InteropIndex of 5 characters", long_interop, false, "", ""},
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
        EXPECT_EQ(found.interop_index, c.interop) << c.what;
        EXPECT_LT(file.asked, 20000u) << c.what;
    }
    tiff_file unreadable{plain, true};
    EXPECT_FALSE(unreadable.essentials().known);
}

namespace {

// A TIFF file of the given length on disk, sparse past its head, read through the reader the loader gives; counts
// what it is asked for and what it asks after a read failed.
struct sparse_tiff
{
    QTemporaryDir dir;
    QString path;
    std::uint64_t asked = 0;
    int reads_after_failure = 0;
    // Reads from this offset on fail.
    std::uint64_t failing_from = UINT64_MAX;

    sparse_tiff(const std::string& head, std::uint64_t size) : path(dir.filePath("sparse.tif"))
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(head.data(), qint64(head.size()));
        EXPECT_TRUE(file.resize(qint64(size)));
    }

    lv::exif_essentials essentials()
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        bool failed = false;
        const lv::tiff_file_reader read = [&](std::uint64_t offset, std::size_t count, unsigned char* target) {
            asked += count;
            reads_after_failure += failed ? 1 : 0;
            if (offset + count > failing_from || !file.seek(qint64(offset))) {
                failed = true;
                return std::int64_t(-1);
            }
            return std::int64_t(file.read(reinterpret_cast<char*>(target), qint64(count)));
        };
        return lv::read_tiff_exif_essentials(read, std::uint64_t(file.size()));
    }
};

// IFD0 at 8 pointing to an Exif directory that points to an interoperability directory at the given offset (the
// value of the pointer), which holds InteropIndex with the given count and offset; the directories in 100 bytes.
std::string tiff_with_interop(std::uint32_t interop_at, std::uint32_t count, std::uint32_t value_at)
{
    std::string file = "MM" + be16(42) + be32(8);
    file += be16(2) + entry(0x0112, 3, 1, 6u << 16) + entry(0x8769, 4, 1, 38) + be32(0); // 8 .. 38
    file += be16(1) + entry(0xA005, 4, 1, interop_at) + be32(0);                         // 38 .. 56
    if (interop_at == 56)
        file += be16(1) + entry(0x0001, 2, count, value_at) + be32(0); // 56 .. 74
    file.resize(100, '\0');
    return file;
}

} // namespace

// A directory walk costs what the directories need, whatever a count or offset in them claims and however large the
// file is: a huge InteropIndex, a pointer back to IFD0, reads that fail.
TEST(exif_structure, tiff_walks_cost_a_few_pages_whatever_the_file_claims)
{
    constexpr std::uint64_t mb = 1 << 20;
    struct walk_case
    {
        const char* what;
        std::string head;
        std::uint64_t size;
        std::uint64_t failing_from = UINT64_MAX;
    };
    const walk_case cases[] = {
        {"InteropIndex of 400 MB in a sparse file", tiff_with_interop(56, 400 * mb - 200, 100), 400 * mb},
        {"InteropIndex of 1 GB in a sparse file", tiff_with_interop(56, 1024 * mb - 200, 100), 1024 * mb},
        {"InteropIndex that holds all of the file", tiff_with_interop(56, 400 * mb - 8, 8), 400 * mb},
        {"interoperability pointer back to IFD0", tiff_with_interop(8, 0, 0), 400 * mb},
        {"InteropIndex on a page that cannot be read", tiff_with_interop(56, 200 * mb, 100 * mb), 400 * mb, 8192},
    };
    for (const walk_case& c : cases) {
        sparse_tiff file(c.head, c.size);
        file.failing_from = c.failing_from;
        const bool peak_reset = process_memory::reset_peak();
        const std::int64_t before = process_memory::held_bytes();
        const lv::exif_essentials found = file.essentials();
        EXPECT_FALSE(found.known) << c.what;
        EXPECT_LE(file.asked, 2 * mb) << c.what;
        EXPECT_EQ(file.reads_after_failure, 0) << c.what;
        if (peak_reset) {
            EXPECT_LT(process_memory::peak_bytes() - before, std::int64_t(16 * mb))
                << c.what << ": bytes more at the peak";
        }
    }
}

namespace {

// An Exif block or TIFF file built directory by directory, for the cases compared with ExifTool.
struct test_entry
{
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::uint32_t value = 0;
    // The directory the entry points to, or -1.
    int directory = -1;
    // A value stored outside the entry (or, when it fits, in it).
    std::string data = {};
};

struct test_directory
{
    std::vector<test_entry> entries;
    // The next directory of the chain, or -1.
    int next = -1;
};

// The bytes and where the entries and directories lie in them, for the mutations.
struct test_structure
{
    std::string bytes;
    std::vector<std::size_t> entries;
    std::vector<std::size_t> directories;
};

test_structure build(const std::vector<test_directory>& directories, bool little_endian)
{
    const auto put = [little_endian](std::string& out, std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out[at + std::size_t(i)] = char(value >> (8 * (little_endian ? i : bytes - 1 - i)) & 0xFF);
    };
    // Each directory followed by the values that do not fit in its entries.
    test_structure s;
    std::vector<std::vector<std::size_t>> data_at(directories.size());
    std::size_t at = 8;
    for (std::size_t d = 0; d < directories.size(); ++d) {
        s.directories.push_back(at);
        at += 2 + 12 * directories[d].entries.size() + 4;
        for (const test_entry& e : directories[d].entries) {
            data_at[d].push_back(at);
            if (e.data.size() > 4)
                at += (e.data.size() + 1) & ~std::size_t(1);
        }
    }
    s.bytes.assign(at, '\0');
    s.bytes.replace(0, 4, little_endian ? std::string("II*\0", 4) : std::string("MM\0*", 4));
    put(s.bytes, 4, 8, 4);
    for (std::size_t d = 0; d < directories.size(); ++d) {
        const std::vector<test_entry>& entries = directories[d].entries;
        const std::size_t base = s.directories[d];
        put(s.bytes, base, std::uint32_t(entries.size()), 2);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const test_entry& e = entries[i];
            const std::size_t field = base + 2 + 12 * i;
            s.entries.push_back(field);
            put(s.bytes, field, e.tag, 2);
            put(s.bytes, field + 2, e.type, 2);
            put(s.bytes, field + 4, e.count, 4);
            if (e.directory >= 0) {
                put(s.bytes, field + 8, std::uint32_t(s.directories[std::size_t(e.directory)]), 4);
            } else if (e.data.size() > 4) {
                put(s.bytes, field + 8, std::uint32_t(data_at[d][i]), 4);
                s.bytes.replace(data_at[d][i], e.data.size(), e.data);
            } else if (!e.data.empty()) {
                s.bytes.replace(field + 8, e.data.size(), e.data);
            } else {
                put(s.bytes, field + 8, e.value, e.type == 3 ? 2 : e.type == 1 ? 1 : 4);
            }
        }
        const int next = directories[d].next;
        put(s.bytes, base + 2 + 12 * entries.size(), next >= 0 ? std::uint32_t(s.directories[std::size_t(next)]) : 0,
            4);
    }
    return s;
}

enum : std::uint16_t
{
    byte_type = 1,
    ascii = 2,
    short_type = 3,
    long_type = 4,
    rational = 5,
    undefined = 7
};

const std::string resolution("\0\0\0\x48\0\0\0\x01", 8);

// Exif blocks as cameras and phones write them: the phone's with the orientation in IFD0 and again in the
// thumbnail's IFD1 and a maker note before the colour space.
std::vector<std::vector<test_directory>> exif_layouts()
{
    return {
        {
            // 0: IFD0, 1: IFD1, 2: Exif, 3: interoperability, 4: GPS.
            {{{0x010F, ascii, 6, 0, -1, std::string("Phone\0", 6)},
              {0x0112, short_type, 1, 6},
              {0x011A, rational, 1, 0, -1, resolution},
              {0x011B, rational, 1, 0, -1, resolution},
              {0x0128, short_type, 1, 2},
              {0x8769, long_type, 1, 0, 2},
              {0x8825, long_type, 1, 0, 4}},
             1},
            {{{0x0103, short_type, 1, 6},
              {0x0112, short_type, 1, 1},
              {0x0201, long_type, 1, 0},
              {0x0202, long_type, 1, 0}}},
            {{{0x9000, undefined, 4, 0, -1, "0232"},
              {0x927C, undefined, 24, 0, -1, std::string("Apple iOS\0\0\x01MM\0\0\0\0\0\0\0\0\0\0\0", 24)},
              {0xA001, short_type, 1, 0xFFFF},
              {0xA005, long_type, 1, 0, 3}}},
            {{{0x0001, ascii, 4, 0, -1, std::string("R03\0", 4)}, {0x0002, undefined, 4, 0, -1, "0100"}}},
            {{{0x0000, byte_type, 4, 0, -1, std::string("\2\3\0\0", 4)},
              {0x0001, ascii, 2, 0, -1, std::string("N\0", 2)}}},
        },
        {
            // Only the thumbnail's IFD1 carries an orientation and a colour space.
            {{{0x011A, rational, 1, 0, -1, resolution}, {0x8769, long_type, 1, 0, 2}}, 1},
            {{{0x0112, short_type, 1, 8}, {0xA001, short_type, 1, 2}}},
            {{{0xA001, short_type, 1, 1}, {0xA005, long_type, 1, 0, 3}}},
            {{{0x0001, ascii, 4, 0, -1, std::string("R98\0", 4)}}},
        },
        {
            // The three tags in IFD0 and again in the Exif directory.
            {{{0x0112, short_type, 1, 2},
              {0xA001, short_type, 1, 2},
              {0x8769, long_type, 1, 0, 1},
              {0x0001, ascii, 4, 0, -1, "THM"}}},
            {{{0x0112, short_type, 1, 5}, {0xA001, short_type, 1, 0xFFFF}, {0x0001, ascii, 3, 0, -1, "R03"}}},
        },
        {
            // The least: an orientation.
            {{{0x0112, short_type, 1, 3}}},
        },
    };
}

// A grey TIFF file of 2 x 2 pixels with an orientation, a colour space and an interoperability index.
std::vector<test_directory> tiff_layout()
{
    return {
        {{{0x0100, short_type, 1, 2},
          {0x0101, short_type, 1, 2},
          {0x0102, short_type, 1, 8},
          {0x0103, short_type, 1, 1},
          {0x0106, short_type, 1, 1},
          {0x0111, long_type, 1, 0, 3},
          {0x0112, short_type, 1, 6},
          {0x0115, short_type, 1, 1},
          {0x0116, short_type, 1, 2},
          {0x0117, long_type, 1, 4},
          {0x8769, long_type, 1, 0, 1}}},
        {{{0xA001, short_type, 1, 0xFFFF}, {0xA005, long_type, 1, 0, 2}}},
        {{{0x0001, ascii, 4, 0, -1, std::string("R03\0", 4)}}},
        // The pixels, where the strip offset points.
        {{{0x1010, short_type, 1, 0x2020}}},
    };
}

// Two pages of tiff_layout's, the second with Exif and interoperability directories of its own, which ExifTool
// names as it names the first page's.
std::vector<test_directory> tiff_pages_layout()
{
    std::vector<test_directory> pages = tiff_layout();
    // The first page's directory without its orientation, pointing to Exif of its own.
    test_directory second = pages[0];
    second.entries.erase(std::remove_if(second.entries.begin(), second.entries.end(),
                                        [](const test_entry& entry) { return entry.tag == 0x0112; }),
                         second.entries.end());
    second.entries.back().directory = 5; // the Exif pointer, its last entry
    pages[0].next = 4;
    pages.push_back(second);
    pages.push_back({{{0x0112, short_type, 1, 3}, {0xA001, short_type, 1, 1}, {0xA005, long_type, 1, 0, 6}}});
    pages.push_back({{{0x0001, ascii, 4, 0, -1, std::string("R98\0", 4)}}});
    return pages;
}

// Breaks a structure the way damaged and hand-made files are broken: bytes flipped, an entry's tag, type, count or
// value changed, directories chained in loops or to each other, the end cut off.
std::string mutated(const test_structure& s, std::mt19937& random, bool little_endian)
{
    std::string bytes = s.bytes;
    const auto next = [&random] { return std::uint32_t(random()); };
    const auto put = [&](std::size_t at, std::uint32_t value, int n) {
        for (int i = 0; i < n && at + std::size_t(i) < bytes.size(); ++i)
            bytes[at + std::size_t(i)] = char(value >> (8 * (little_endian ? i : n - 1 - i)) & 0xFF);
    };
    const auto pick = [&](std::initializer_list<std::uint32_t> values) {
        return *(values.begin() + next() % values.size());
    };
    const auto entry_at = [&] { return s.entries[next() % s.entries.size()]; };
    const auto directory_at = [&] { return std::uint32_t(s.directories[next() % s.directories.size()]); };
    const std::uint32_t size = std::uint32_t(bytes.size());
    for (int changes = 1 + int(next() % 4 == 0); changes > 0 && !bytes.empty(); --changes) {
        switch (next() % 8) {
        case 0:
            for (int n = 1 + int(next() % 3); n > 0; --n)
                bytes[next() % bytes.size()] = char(next());
            break;
        case 1:
            put(entry_at() + 2, pick({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, 16, 0x100, 0xFFFF, next() % 20}),
                2);
            break;
        case 2:
            put(entry_at() + 4, pick({0, 1, 2, 3, 4, 5, 8, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF, next()}), 4);
            break;
        case 3:
            put(entry_at() + 8,
                pick({0, 1, 7, 8, directory_at(), std::uint32_t(entry_at()), size - 4, size, size + 1, next() % size,
                      next()}),
                4);
            break;
        case 4:
            put(entry_at(),
                pick({0x0112, 0xA001, 0x0001, 0x8769, 0xA005, 0x8825, 0x927C, 0x00FE, 0x014A, 0x02BC, 0xF100, 0x0000,
                      next() % 0x10000}),
                2);
            break;
        case 5: {
            // Another directory's entry copied over this one: a tag twice.
            const std::size_t from = entry_at(), to = entry_at();
            if (to + 12 <= bytes.size())
                bytes.replace(to, 12, s.bytes.substr(from, 12));
            break;
        }
        case 6: {
            // A chain or pointer that leads to another directory or back to one already read.
            const std::size_t d = directory_at();
            const unsigned count = std::uint8_t(s.bytes[d + (little_endian ? 0 : 1)]);
            if (next() % 2)
                put(d + 2 + 12 * std::size_t(count), directory_at(), 4);
            else
                put(d, pick({0, count + 1u, count - 1u, 0xFFFF, next() % 0x10000}), 2);
            break;
        }
        default:
            bytes.resize(next() % bytes.size());
        }
    }
    return bytes;
}

std::string jpeg_of(const std::string& tiff)
{
    const std::string app1 = "Exif" + std::string(2, '\0') + tiff;
    return std::string("\xFF\xD8\xFF\xE1", 4) + be16(unsigned(app1.size() + 2)) + app1 + "\xFF\xDA" + be16(2) +
           "\xFF\xD9";
}

lv::exif_essentials essentials_of_tiff(const std::string& bytes)
{
    const lv::tiff_file_reader read = [&bytes](std::uint64_t offset, std::size_t count, unsigned char* target) {
        if (offset > bytes.size())
            return std::int64_t(-1);
        const std::size_t n = std::min(count, bytes.size() - std::size_t(offset));
        std::memcpy(target, bytes.data() + offset, n);
        return std::int64_t(n);
    };
    return lv::read_tiff_exif_essentials(read, bytes.size());
}

lv::exif_essentials essentials_of_jpeg(const std::string& bytes)
{
    return lv::read_jpeg_exif_essentials(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// What ExifTool, called with the loader's options, reports of the three tags of each file (empty where it reports
// none): the files in four batches read side by side.
std::map<QString, lv::exif_essentials> exiftool_essentials(const QStringList& files)
{
    QTemporaryDir dir;
    constexpr int batches = 4;
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int b = 0; b < batches; ++b) {
        QFile list(dir.filePath(QString("batch%1.args").arg(b)));
        EXPECT_TRUE(list.open(QIODevice::WriteOnly));
        for (int i = b; i < files.size(); i += batches)
            list.write(files[i].toUtf8() + '\n');
        list.close();
        processes.push_back(std::make_unique<QProcess>());
        processes.back()->setStandardErrorFile(QProcess::nullDevice());
        processes.back()->start("/usr/bin/exiftool",
                                {"-json", "-a", "-fast", "-charset", "filename=utf8", "-G:1:4:5", "-Orientation",
                                 "-ColorSpace", "-InteropIndex", "-@", list.fileName()});
    }
    QJsonArray answers;
    for (const auto& process : processes) {
        // A bound for a machine busy with other work: the batches take seconds.
        EXPECT_TRUE(process->waitForFinished(300000)) << "ExifTool did not answer";
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(process->readAllStandardOutput(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        for (const QJsonValue& answer : document.array())
            answers.append(answer);
    }
    // As the program reads: the tags of other images' directories (IFD1, IFD2, ..., by the program's own rule) and of
    // the directories reached from them ("TIFF-IFD2-ExifIFD") left out, of a name's other occurrences ExifTool's choice
    // ("IFD0::TIFF-IFD0:Orientation"), else its latest copy ("ExifIFD:Copy2:TIFF-IFD0-ExifIFD:Orientation").
    static const QRegularExpression occurrence("^([^:]*):(?:Copy([0-9]+))?:(.*):([^:]+)$");
    const auto other_image = [](const QString& group, const QString& path) {
        const QStringList steps = path.split('-');
        return lv::is_other_images_directory(group.toStdString()) ||
               std::any_of(steps.begin(), steps.end(),
                           [](const QString& step) { return lv::is_other_images_directory(step.toStdString()); });
    };
    std::map<QString, lv::exif_essentials> found;
    for (const QJsonValue& answer : answers) {
        const QJsonObject tags = answer.toObject();
        lv::exif_essentials& e = found[tags["SourceFile"].toString()];
        e.known = true;
        std::map<QString, std::pair<int, std::string>> chosen;
        for (auto tag = tags.begin(); tag != tags.end(); ++tag) {
            const QRegularExpressionMatch parts = occurrence.match(tag.key());
            if (!parts.hasMatch() || other_image(parts.captured(1), parts.captured(3)))
                continue;
            const int copy = parts.captured(2).toInt();
            auto& [best, value] = chosen.try_emplace(parts.captured(4), copy, std::string()).first->second;
            if (value.empty() || (best != 0 && (copy == 0 || copy > best))) {
                best = copy;
                value = tag.value().toVariant().toString().toStdString();
            }
        }
        e.orientation = chosen["Orientation"].second;
        e.colour_space = chosen["ColorSpace"].second;
        e.interop_index = chosen["InteropIndex"].second;
    }
    return found;
}

// A file written for the comparison with ExifTool, and what the early reader says of it.
struct compared_case
{
    QString path;
    lv::exif_essentials early;
    std::string what;
};

// The files of a comparison, in a temporary folder of their own.
struct compared_files
{
    QTemporaryDir dir;
    std::vector<compared_case> cases;

    void add(const std::string& bytes, bool jpeg, const std::string& what)
    {
        const QString path =
            dir.filePath(QString("case%1.%2").arg(cases.size(), 5, 10, QChar('0')).arg(jpeg ? "jpg" : "tif"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), qint64(bytes.size()));
        cases.push_back({path, jpeg ? essentials_of_jpeg(bytes) : essentials_of_tiff(bytes), what});
    }

    // Compares what the early reader answers with ExifTool, failing on each difference (the first 20 in full); only
    // those are read by ExifTool, which never ends on some of the others (a pointer back to IFD0 in a TIFF file).
    std::size_t known_and_compared()
    {
        QStringList paths;
        for (const compared_case& c : cases)
            if (c.early.known)
                paths << c.path;
        const std::map<QString, lv::exif_essentials> exiftool = exiftool_essentials(paths);
        std::size_t differing = 0;
        for (const compared_case& c : cases) {
            if (!c.early.known)
                continue;
            const auto answer = exiftool.find(c.path);
            const lv::exif_essentials told = answer != exiftool.end() ? answer->second : lv::exif_essentials();
            if (told.orientation == c.early.orientation && told.colour_space == c.early.colour_space &&
                told.interop_index == c.early.interop_index)
                continue;
            if (++differing <= 20)
                ADD_FAILURE() << c.what << " (" << c.path.toStdString() << "): early \"" << c.early.orientation
                              << "\", \"" << c.early.colour_space << "\", \"" << c.early.interop_index
                              << "\"; ExifTool \"" << told.orientation << "\", \"" << told.colour_space << "\", \""
                              << told.interop_index << "\"";
        }
        EXPECT_EQ(differing, 0u) << "of " << paths.size() << " known early among " << cases.size();
        std::cout << paths.size() << " of " << cases.size() << " cases known early" << std::endl;
        return std::size_t(paths.size());
    }
};

} // namespace

// The early reader's answer is exactly ExifTool's, or it leaves the answer to ExifTool: thousands of damaged Exif
// blocks in JPEGs and damaged TIFF files, the same on every run, each read by both.
TEST(exif_structure, early_essentials_are_exiftools_or_not_known)
{
    if (!QFileInfo::exists("/usr/bin/exiftool"))
        GTEST_SKIP() << "ExifTool is not installed";
    compared_files files;
    std::mt19937 random(20261215);
    const std::vector<std::vector<test_directory>> layouts = exif_layouts();
    constexpr int mutations_per_layout = 500;
    for (std::size_t l = 0; l < layouts.size(); ++l)
        for (bool little_endian : {false, true}) {
            const test_structure s = build(layouts[l], little_endian);
            const std::string what = "Exif layout " + std::to_string(l) + (little_endian ? " II" : " MM");
            files.add(jpeg_of(s.bytes), true, what);
            EXPECT_TRUE(files.cases.back().early.known) << what;
            for (int m = 0; m < mutations_per_layout / 2; ++m)
                files.add(jpeg_of(mutated(s, random, little_endian)), true, what + ", mutation " + std::to_string(m));
        }
    for (const bool pages : {false, true})
        for (bool little_endian : {false, true}) {
            const test_structure s = build(pages ? tiff_pages_layout() : tiff_layout(), little_endian);
            const std::string what =
                std::string(pages ? "TIFF file of two pages" : "TIFF file") + (little_endian ? " II" : " MM");
            files.add(s.bytes, false, what);
            EXPECT_TRUE(files.cases.back().early.known) << what;
            for (int m = 0; m < mutations_per_layout; ++m)
                files.add(mutated(s, random, little_endian), false, what + ", mutation " + std::to_string(m));
        }
    // The comparison means something only where the reader answers.
    EXPECT_GT(files.known_and_compared(), files.cases.size() / 5);
}

// ExifTool walks a JPEG's markers otherwise than libjpeg: it reads a 2-byte length after most codes libjpeg reads none
// after, a 4-byte one after a few, stops at others, and drops the segment it holds when the one after it cannot be
// read. Every marker code right before and right after the Exif block, bare or with a length of either size (a sound
// one, one below 2, one past the end), leaves the early reader agreeing with ExifTool or not knowing.
TEST(exif_structure, early_essentials_around_stray_markers_are_exiftools_or_not_known)
{
    if (!QFileInfo::exists("/usr/bin/exiftool"))
        GTEST_SKIP() << "ExifTool is not installed";
    // SOI, the Exif block, SOS and EOI.
    const std::string jpeg = jpeg_of(build(exif_layouts()[0], false).bytes);
    const std::size_t after_soi = 2, after_exif = jpeg.size() - 6;
    const std::string payload("\x01\x02\x03\x04", 4);
    const std::pair<const char*, std::string> forms[] = {
        {"bare", ""},
        {"2-byte length", be16(6) + payload},
        {"4-byte length", be32(8) + payload},
        {"2-byte length of 1", be16(1) + payload},
        {"2-byte length past the end", be16(0x4000) + payload},
    };
    compared_files files;
    files.add(jpeg, true, "no stray marker");
    EXPECT_TRUE(files.cases.back().early.known);
    char code_text[8];
    for (unsigned code = 0; code < 0xFF; ++code) {
        std::snprintf(code_text, sizeof code_text, "0x%02X", code);
        for (const auto& [form, bytes] : forms)
            for (std::size_t at : {after_soi, after_exif}) {
                const std::string marker = std::string("\xFF", 1) + char(code) + bytes;
                files.add(jpeg.substr(0, at) + marker + jpeg.substr(at), true,
                          std::string(code_text) + ", " + form + (at == after_soi ? ", before" : ", after") +
                              " the Exif block");
            }
    }
    // Segments ExifTool and libjpeg both read before the scan (tables, frame headers, comments) leave it known.
    EXPECT_GT(files.known_and_compared(), 30u);
}
