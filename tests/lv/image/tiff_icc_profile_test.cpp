/*
 * Checks that the ICC profile read straight from a TIFF's bytes equals the one the file was
 * written with, and that unusable files are reported without any output. Each test encodes a small
 * file with libtiff, loads it into memory and hands the bytes to the reader, intact, patched at
 * chosen places or damaged at random. The result carries both the bytes and a failure text, which
 * together tell a file without a profile from a broken one.
 */
#include "lv/image/image_freeimage.h"
#include "lv/image/tiff_icc_profile.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "icc_test_support.h"
#include "libtiff_encode.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives an empty array, which the reader then reports as a failure.
QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The default limit of 1 << 26 bytes, 64 MiB, is far above the test profiles, so only a case that
// passes its own limit can run into it.
lv::tiff_icc_profile read_profile(const QByteArray& bytes, std::size_t max_bytes = std::size_t(1) << 26)
{
    return lv::read_tiff_icc_profile(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                     std::size_t(bytes.size()), max_bytes);
}

} // namespace

TEST(tiff_icc_profile, every_layout_gives_the_files_own_bytes)
{
    QTemporaryDir dir;
    const std::vector<unsigned char> profile = srgb_profile_bytes();
    for (libtiff_layout layout : libtiff_layouts()) {
        const QString path = dir.filePath("layout.tif");
        ASSERT_TRUE(libtiff_encode(path, 9, 7, layout, profile)) << layout.name();
        const lv::tiff_icc_profile read = read_profile(file_bytes(path));
        EXPECT_EQ(read.bytes, profile) << layout.name();
        EXPECT_EQ(read.failure, "") << layout.name();

        // The same path is written again without a profile. Having none is no error: the bytes are
        // empty and so is the failure text.
        ASSERT_TRUE(libtiff_encode(path, 9, 7, layout, {})) << layout.name();
        const lv::tiff_icc_profile none = read_profile(file_bytes(path));
        EXPECT_TRUE(none.bytes.empty()) << layout.name();
        EXPECT_EQ(none.failure, "") << layout.name();
    }
}

// Broken files give no profile and say why, quietly: libtiff's handlers, which the program routes to FreeImage's
// messages, hear nothing of them.
TEST(tiff_icc_profile, broken_files_give_no_profile_and_say_why)
{
    lv::image_freeimage::init();
    QTemporaryDir dir;
    const QString path = dir.filePath("good.tif");
    const std::vector<unsigned char> profile = srgb_profile_bytes();
    ASSERT_TRUE(libtiff_encode(path, 9, 7, {}, profile));
    const QByteArray good = file_bytes(path);
    // A classic TIFF entry has its count 4 bytes in and its value or offset 8 bytes in, which is
    // where the cases below patch it.
    const int entry = libtiff_profile_entry(good);
    ASSERT_GT(entry, 0);
    // The untouched file has to read correctly first, otherwise the cases could fail for a reason
    // other than their damage.
    ASSERT_EQ(read_profile(good).bytes, profile);

    struct broken_case
    {
        const char* what;
        QByteArray bytes;
        std::size_t max_bytes = std::size_t(1) << 26;
    };
    // The header is 8 bytes long and holds the first directory's offset at byte 4. Cutting 20
    // bytes into the directory leaves its 2-byte count, one whole 12-byte entry and half of the
    // next. The last case keeps the file intact and sets the limit one byte below the profile's
    // size.
    const broken_case cases[] = {
        {"empty", QByteArray()},
        {"no TIFF", QByteArray("PK\3\4 this is no image at all")},
        {"the header alone", good.left(8)},
        {"cut inside the directory", good.left(int(libtiff_read32(good, 4)) + 20)},
        {"the directory past the end", libtiff_patched32(good, 4, std::uint32_t(good.size()) + 100)},
        {"the profile past the end", libtiff_patched32(good, entry + 8, std::uint32_t(good.size()) - 10)},
        {"a profile longer than the file", libtiff_patched32(good, entry + 4, 0x7FFFFFF0u)},
        {"a profile longer than taken", good, profile.size() - 1},
    };
    for (const broken_case& c : cases) {
        // GoogleTest allows one stderr capture at a time, so each one is closed before the next
        // case starts.
        testing::internal::CaptureStderr();
        const lv::tiff_icc_profile read = read_profile(c.bytes, c.max_bytes);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(read.bytes.empty()) << c.what;
        EXPECT_NE(read.failure, "") << c.what;
        EXPECT_EQ(err, "") << c.what;
    }
}

// Bytes damaged anywhere in the header, the directories or the profile: the reader gives a profile of the file's
// bytes or none, never reads outside the data (the sanitizers watch), and prints nothing.
TEST(tiff_icc_profile, damaged_bytes_never_lead_the_reader_astray)
{
    lv::image_freeimage::init();
    QTemporaryDir dir;
    const QString path = dir.filePath("good.tif");
    ASSERT_TRUE(libtiff_encode(path, 9, 7, {8, COMPRESSION_NONE, false, true}, srgb_profile_bytes()));
    const QByteArray good = file_bytes(path);
    // A fixed seed makes the same 600 mutants on each run, so the number in a failure message is
    // enough to find one again.
    std::mt19937 random(0x71FF);
    for (int i = 0; i < 600; ++i) {
        QByteArray bytes = good;
        const int changes = 1 + int(random() % 4);
        for (int c = 0; c < changes; ++c)
            bytes[int(random() % unsigned(bytes.size()))] = char(random());
        // Every fifth mutant is also cut, to a length from 0 to one byte less than the full size.
        if (i % 5 == 0)
            bytes.truncate(int(random() % unsigned(bytes.size())));
        testing::internal::CaptureStderr();
        const lv::tiff_icc_profile read = read_profile(bytes);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "") << "mutant " << i;
        EXPECT_LE(read.bytes.size(), std::size_t(bytes.size())) << "mutant " << i;
        // A profile that is still found must be one unbroken run of the mutant's own bytes. It is
        // not compared with the original profile, because the damage may lie inside it.
        if (!read.bytes.empty()) {
            const QByteArray found(reinterpret_cast<const char*>(read.bytes.data()), int(read.bytes.size()));
            EXPECT_TRUE(bytes.contains(found)) << "mutant " << i;
        }
    }
}
