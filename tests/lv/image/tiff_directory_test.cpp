#include "lv/image/image_freeimage.h"
#include "lv/image/tiff_directory.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "damaged_image_files.h"
#include "icc_test_support.h"
#include "libtiff_encode.h"
#include "test_support.h"
#include "tiff_builder.h"

#include <gtest/gtest.h>

namespace {

QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

lv::tiff_icc_profile read_profile(const QByteArray& bytes, std::size_t max_bytes = std::size_t(1) << 26)
{
    return lv::read_tiff_icc_profile(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                     std::size_t(bytes.size()), max_bytes);
}

bool plain_image(const QByteArray& bytes)
{
    return lv::tiff_is_plain_image(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                   std::size_t(bytes.size()));
}

// A directory of a 64 x 48 image, its strip wherever it lies, as a camera's or a developer's; more entries added.
std::vector<tiff_entry> image_directory(std::uint16_t photometric, std::uint16_t compression,
                                        std::vector<tiff_entry> more = {})
{
    const int samples = photometric == 2 ? 3 : 1;
    std::vector<tiff_entry> entries = {
        {256, tiff_entry::short_, {64}},
        {257, tiff_entry::short_, {48}},
        {258, tiff_entry::short_, std::vector<std::int64_t>(std::size_t(samples), 16)},
        {259, tiff_entry::short_, {compression}},
        {262, tiff_entry::short_, {photometric}},
        {271, tiff_entry::ascii, {}, std::string("NIKON CORPORATION", 18)},
        {273, tiff_entry::long_, {8}},
        {277, tiff_entry::short_, {samples}},
        {278, tiff_entry::short_, {48}},
        {279, tiff_entry::long_, {64 * 48 * 2 * samples}},
    };
    entries.insert(entries.end(), more.begin(), more.end());
    return entries;
}

// A file whose first directory is an RGB image and whose one sub-directory (SubIFDs, as NEF and ARW keep their sensor
// data) is the directory given, of one sample per pixel: it is a file of its own, taken whole after the first
// directory, whose entries then all fit in place and need no moving.
QByteArray with_sub_directory(const std::vector<tiff_entry>& sub)
{
    return QByteArray::fromStdString(
        tiff_file(image_directory(2, 1, {{330, tiff_entry::long_, {0xDA7A + 8}}}), tiff_file(sub, "")));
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
    const int entry = libtiff_profile_entry(good);
    ASSERT_GT(entry, 0);
    ASSERT_EQ(read_profile(good).bytes, profile);

    struct broken_case
    {
        const char* what;
        QByteArray bytes;
        std::size_t max_bytes = std::size_t(1) << 26;
    };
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
        testing::internal::CaptureStderr();
        const lv::tiff_icc_profile read = read_profile(c.bytes, c.max_bytes);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(read.bytes.empty()) << c.what;
        EXPECT_NE(read.failure, "") << c.what;
        EXPECT_EQ(err, "") << c.what;
    }
}

// A TIFF names its camera as any raw developer's export does: only one that holds the camera's sensor data (a
// colour-filter array, linear raw samples, a maker's own compression, in its first directory or a sub-directory), a
// DNG or a CR2 is a camera file. What libtiff cannot read is left to the camera reader too.
TEST(tiff_directory, a_camera_file_is_told_from_an_image_that_names_its_camera)
{
    QTemporaryDir dir;
    for (const libtiff_layout& layout : libtiff_layouts()) {
        const QString path = dir.filePath("export.tif");
        ASSERT_TRUE(libtiff_encode(path, 32, 24, layout, srgb_profile_bytes())) << layout.name();
        EXPECT_TRUE(plain_image(file_bytes(path))) << layout.name();
    }
    const auto file = [](const std::vector<tiff_entry>& entries) {
        return QByteArray::fromStdString(tiff_file(entries, ""));
    };
    struct camera_case
    {
        const char* what;
        QByteArray bytes;
        bool plain;
    };
    const camera_case cases[] = {
        {"RGB", file(image_directory(2, 1)), true},
        {"grey, Deflate", file(image_directory(1, 8)), true},
        {"RGB with a grey sub-image", with_sub_directory(image_directory(1, 1)), true},
        {"a colour-filter array", file(image_directory(32803, 1)), false},
        {"linear raw samples", file(image_directory(34892, 1)), false},
        {"Nikon's compression", file(image_directory(2, 34713)), false},
        {"a colour-filter array in a sub-directory", with_sub_directory(image_directory(32803, 1)), false},
        {"Sony's compression in a sub-directory", with_sub_directory(image_directory(1, 32767)), false},
        {"a sub-directory libtiff cannot read", with_sub_directory({{256, tiff_entry::short_, {64}}}), false},
        {"a DNG", file(image_directory(2, 1, {{50706, tiff_entry::byte, {1, 4, 0, 0}}})), false},
        {"no TIFF", QByteArray("PK\3\4 this is no image at all"), false},
        {"the header alone", file(image_directory(2, 1)).left(8), false},
    };
    for (const camera_case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(plain_image(c.bytes), c.plain) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
    }
    if (QFile::exists(damaged_image::canon_cr2))
        EXPECT_FALSE(plain_image(file_bytes(damaged_image::canon_cr2))) << damaged_image::canon_cr2.toStdString();
    else
        ADD_FAILURE() << "missing test file " << damaged_image::canon_cr2.toStdString()
                      << ": install rawtran-doc (scripts/install-deps.sh --tests)";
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
    std::mt19937 random(0x71FF);
    for (int i = 0; i < 600; ++i) {
        QByteArray bytes = good;
        const int changes = 1 + int(random() % 4);
        for (int c = 0; c < changes; ++c)
            bytes[int(random() % unsigned(bytes.size()))] = char(random());
        if (i % 5 == 0)
            bytes.truncate(int(random() % unsigned(bytes.size())));
        testing::internal::CaptureStderr();
        const lv::tiff_icc_profile read = read_profile(bytes);
        plain_image(bytes);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "") << "mutant " << i;
        EXPECT_LE(read.bytes.size(), std::size_t(bytes.size())) << "mutant " << i;
        if (!read.bytes.empty()) {
            const QByteArray found(reinterpret_cast<const char*>(read.bytes.data()), int(read.bytes.size()));
            EXPECT_TRUE(bytes.contains(found)) << "mutant " << i;
        }
    }
}
