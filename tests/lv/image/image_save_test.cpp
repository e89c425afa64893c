#include "lv/foundation/qstring_ostream.h"
#include "lv/foundation/write_file_whole.h"
#include "lv/image/exiftool.h"
#include "lv/image/image_simple.h"
#include "lv/image/monitor_profile_helper.h"
#include "lv/image/pending_exif_tags.h"
#include "lv/image/png_kit.h"

#include <FreeImage.h>
#include <lcms2.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "damaged_image_files.h"
#include "exiftool_stand_in.h"
#include "file_write_conditions.h"
#include "icc_test_support.h"
#include "libtiff_encode.h"
#include "shared_disks.h"
#include "test_support.h"
#include "watchdog.h"

#include <gtest/gtest.h>

namespace {

using image = lv::image_unified<lv::image_freeimage>;

const QString orientation_6 = "/usr/share/gocode/src/github.com/disintegration/imaging/testdata/orientation_6.jpg";

image make_pattern(int w, int h)
{
    image result(w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            result.image.get(x, y) = lv::pixel_argb(unsigned(0x40 + x * 9) << 24 | unsigned(x * 30) << 16 |
                                                    unsigned(y * 40) << 8 | unsigned((x + y) * 10));
    return result;
}

bool same_pixels(const image& a, const image& b)
{
    if (a.width() != b.width() || a.height() != b.height() || a.bytes_per_pixel() != b.bytes_per_pixel())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.image.get(x, y) != b.image.get(x, y))
                return false;
    return true;
}

bool save_plain(const image& source, const QString& path, int quality,
                lv::save_libraries library = lv::save_libraries::freeimage)
{
    return source.save(path, "", quality, library, false, false, true);
}

} // namespace

TEST(image_save, quality_maps_to_the_encoder_settings)
{
    QTemporaryDir dir;
    const image pattern = make_pattern(64, 48);
    // Pairs of qualities that must give the same encoder settings, hence the same bytes.
    struct same_case
    {
        const char* suffix;
        int quality;
        int same_as;
    };
    const same_case cases[] = {
        {"jpg", -1, 100}, {"jpg", 150, 100}, {"jpg", 0, 75},   {"jpg", -5, 75},  {"png", -1, 15},
        {"png", 5, 0},    {"png", 55, 50},   {"png", 100, 99}, {"png", 140, 99}, {"tif", -1, 80},
    };
    for (const same_case& c : cases) {
        const QString a = dir.filePath(QString("a%1.%2").arg(c.quality).arg(c.suffix));
        const QString b = dir.filePath(QString("b%1.%2").arg(c.same_as).arg(c.suffix));
        ASSERT_TRUE(save_plain(pattern, a, c.quality)) << a;
        ASSERT_TRUE(save_plain(pattern, b, c.same_as)) << b;
        EXPECT_EQ(read_file(a), read_file(b)) << c.suffix << " " << c.quality << " vs " << c.same_as;
    }
    // Different settings give different files: quality 95 is not 100, zlib level 1 is not level 9.
    ASSERT_TRUE(save_plain(pattern, dir.filePath("q95.jpg"), 95));
    EXPECT_NE(read_file(dir.filePath("q95.jpg")), read_file(dir.filePath("b100.jpg")));
    EXPECT_GT(read_file(dir.filePath("a5.png")).size(), read_file(dir.filePath("b99.png")).size());

    const lv::exif_tag_map jpeg = lv::exiftool::read_tags(dir.filePath("b100.jpg"), false, false);
    EXPECT_EQ(jpeg.at("YCbCrSubSampling"), "YCbCr4:2:2 (2 1)");
    const lv::exif_tag_map tiff = lv::exiftool::read_tags(dir.filePath("a-1.tif"), false, false);
    EXPECT_EQ(tiff.at("Compression"), "LZW");
}

namespace {

// The image as a FreeImage bitmap of the given depth, scan line 0 the bottom row, with its ICC record and
// resolution: what FreeImage's writers were handed before the rows were written straight from the image.
FIBITMAP* bottom_up_copy(const image& source, int bpp)
{
    const int w = source.width(), h = source.height();
    FIBITMAP* copy = FreeImage_Allocate(w, h, bpp, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    for (int y = 0; y < h; ++y) {
        BYTE* row = FreeImage_GetScanLine(copy, h - 1 - y);
        for (int x = 0; x < w; ++x, row += bpp / 8)
            std::memcpy(row, &source.image.get(x, y), std::size_t(bpp / 8));
    }
    if (const FIICCPROFILE* record = source.image.get_icc_profile(); record && record->data && record->size > 0)
        FreeImage_CreateICCProfile(copy, record->data, record->size);
    return copy;
}

} // namespace

TEST(image_save, files_are_the_bytes_the_freeimage_writers_give)
{
    QTemporaryDir dir;
    // A 300 dpi JPEG loaded back: its resolution and the sRGB record the loader gives it are written again.
    const QString dense_path = dir.filePath("dense.jpg");
    {
        FIBITMAP* dense = FreeImage_Allocate(19, 13, 24);
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 19 * 3; ++x)
                FreeImage_GetScanLine(dense, y)[x] = BYTE(x * 7 + y * 11);
        FreeImage_SetDotsPerMeterX(dense, 11811);
        FreeImage_SetDotsPerMeterY(dense, 5906);
        ASSERT_TRUE(FreeImage_Save(FIF_JPEG, dense, dense_path.toUtf8().constData(), 90));
        FreeImage_Unload(dense);
    }
    image dense;
    ASSERT_TRUE(dense.load(dense_path, true, false, false));
    cmsHPROFILE adobe = lv::load_adobe_rgb_profile();
    ASSERT_NE(adobe, nullptr);
    image tagged = make_pattern(23, 17);
    tagged.image.set_icc_profile(adobe);
    cmsCloseProfile(adobe);

    struct save_case
    {
        const char* name;
        const image* source;
        int quality;
        int flags;
    };
    const image plain = make_pattern(64, 48), one = make_pattern(1, 1), narrow = make_pattern(3, 31);
    const save_case cases[] = {
        {"plain100.jpg", &plain, -1, JPEG_SUBSAMPLING_422 | 100},
        {"plain95.jpg", &plain, 95, JPEG_SUBSAMPLING_422 | 95},
        {"plain0.jpg", &plain, 0, JPEG_SUBSAMPLING_422},
        {"one.jpg", &one, 50, JPEG_SUBSAMPLING_422 | 50},
        {"narrow.jpeg", &narrow, 7, JPEG_SUBSAMPLING_422 | 7},
        {"tagged.jpg", &tagged, 95, JPEG_SUBSAMPLING_422 | 95},
        {"dense.jpg", &dense, 80, JPEG_SUBSAMPLING_422 | 80},
        {"tagged.png", &tagged, -1, 1},
        {"tagged.tif", &tagged, -1, TIFF_LZW},
        {"plain.bmp", &plain, -1, 0},
    };
    for (const save_case& c : cases) {
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(save_plain(*c.source, path, c.quality)) << c.name;
        const FREE_IMAGE_FORMAT format = FreeImage_GetFIFFromFilename(c.name);
        FIBITMAP* reference = bottom_up_copy(*c.source, format == FIF_JPEG ? 24 : 32);
        if (c.source == &dense) {
            FreeImage_SetDotsPerMeterX(reference, 11811);
            FreeImage_SetDotsPerMeterY(reference, 5906);
        }
        const QString reference_path = dir.filePath(QString("reference_") + c.name);
        ASSERT_TRUE(FreeImage_Save(format, reference, reference_path.toUtf8().constData(), c.flags)) << c.name;
        FreeImage_Unload(reference);
        EXPECT_EQ(read_file(path), read_file(reference_path)) << c.name;
    }

    // The PNG kit: the rows its encoder gets one by one give the file the packed copy gave.
    for (const int quality : {-1, 80}) {
        const QString path = dir.filePath(QString("kit%1.png").arg(quality));
        ASSERT_TRUE(save_plain(tagged, path, quality, lv::save_libraries::png_kit));
        std::vector<unsigned char> packed;
        for (int y = 0; y < tagged.height(); ++y)
            for (int x = 0; x < tagged.width(); ++x) {
                const lv::pixel_argb p = tagged.image.get(x, y);
                packed.insert(packed.end(), {p.r, p.g, p.b, p.a});
            }
        const QString reference_path = dir.filePath(QString("reference_kit%1.png").arg(quality));
        ASSERT_TRUE(lv::png_kit_encode_image_to_file(reference_path, packed.data(), tagged.width(), tagged.height(), 4,
                                                     quality < 50 ? 1 : 0));
        EXPECT_EQ(read_file(path), read_file(reference_path)) << quality;
    }
}

TEST(image_save, pixels_round_trip_and_the_image_stays_the_same)
{
    QTemporaryDir dir;
    const image pattern = make_pattern(23, 17);
    const image before = pattern;
    for (const char* name : {"a.png", "a.tif", "a.tga", "a.bmp"}) {
        const QString path = dir.filePath(name);
        ASSERT_TRUE(save_plain(pattern, path, -1)) << name;
        EXPECT_TRUE(same_pixels(pattern, before)) << name;
        image loaded;
        ASSERT_TRUE(loaded.load(path, false, false, true)) << name;
        if (QString(name) != "a.bmp") {
            EXPECT_TRUE(same_pixels(loaded, pattern)) << name;
        }
    }

    // JPEG: a 24-bit copy that carries the image's profile; the image keeps its alpha.
    cmsHPROFILE adobe = lv::load_adobe_rgb_profile();
    ASSERT_NE(adobe, nullptr);
    image tagged = make_pattern(23, 17);
    tagged.image.set_icc_profile(adobe);
    const QString adobe_name = lv::monitor_profile_helper::get_profile_description(adobe);
    cmsCloseProfile(adobe);
    const image tagged_before = tagged;
    ASSERT_TRUE(save_plain(tagged, dir.filePath("a.jpg"), -1));
    EXPECT_TRUE(same_pixels(tagged, tagged_before));
    image jpeg;
    ASSERT_TRUE(jpeg.load(dir.filePath("a.jpg"), false, false, true));
    EXPECT_EQ(lv::monitor_profile_helper::get_profile_description(jpeg.image.get_icc_profile_handle()), adobe_name);
    EXPECT_EQ(jpeg.image.get(3, 3).value() >> 24, 0xFFu);

    // JPEG keeps the rows' order and the channels: a smooth gradient comes back within the encoder's error.
    image gradient(64, 48, false);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            gradient.image.get(x, y) =
                lv::pixel_argb(0x80u << 24 | unsigned(x * 4) << 16 | unsigned(y * 5) << 8 | 200u);
    ASSERT_TRUE(save_plain(gradient, dir.filePath("gradient.jpg"), -1));
    image gradient_jpeg;
    ASSERT_TRUE(gradient_jpeg.load(dir.filePath("gradient.jpg"), false, false, true));
    ASSERT_TRUE(gradient_jpeg.image.convert_to_32_bits());
    int worst = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const lv::pixel_argb a = gradient.image.get(x, y);
            const lv::pixel_argb b = gradient_jpeg.image.get(x, y);
            worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        }
    EXPECT_LE(worst, 6);

    // The PNG writer of library 2 writes PNG data whatever the name; a 24-bit image goes through FreeImage.
    ASSERT_TRUE(save_plain(pattern, dir.filePath("kit.jpg"), -1, lv::save_libraries::png_kit));
    EXPECT_TRUE(read_file(dir.filePath("kit.jpg")).startsWith("\x89PNG\r\n\x1a\n"));
    const QImage kit(dir.filePath("kit.jpg"), "PNG");
    ASSERT_EQ(kit.size(), QSize(23, 17));
    EXPECT_EQ(kit.convertToFormat(QImage::Format_ARGB32).pixel(5, 7), pattern.image.get(5, 7).value());
    image rgb = make_pattern(23, 17);
    ASSERT_TRUE(rgb.image.set_bytes_per_pixel(3));
    ASSERT_TRUE(save_plain(rgb, dir.filePath("rgb.jpg"), -1, lv::save_libraries::png_kit));
    EXPECT_TRUE(read_file(dir.filePath("rgb.jpg")).startsWith("\xFF\xD8"));

    EXPECT_FALSE(save_plain(image(), dir.filePath("empty.png"), -1));
    EXPECT_FALSE(QFile::exists(dir.filePath("empty.png")));
    EXPECT_FALSE(save_plain(pattern, dir.filePath("no_suffix"), -1));
    EXPECT_FALSE(save_plain(pattern, dir.filePath("missing/folder.png"), -1));
    // A write that fails leaves the image's own bitmap the right way up.
    EXPECT_TRUE(same_pixels(pattern, before));
}

namespace {

// Little CMS's sRGB profile padded by a private tag to exactly `size` bytes. Little CMS rounds every profile up to
// four bytes; the private tag is the last one, so the profile may end where its data ends.
QByteArray srgb_profile_of_size(int size)
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    const int bare = int(profile_bytes(profile).size());
    // The tag's directory entry takes 12 bytes; its data starts where the bare profile ended.
    QByteArray filler(size - bare - 12, '\0');
    for (int i = 0; i < filler.size(); ++i)
        filler[i] = char(i * 7 + i / 251);
    cmsWriteRawTag(profile, cmsTagSignature(0x74717064), filler.constData(), cmsUInt32Number(filler.size()));
    const std::vector<unsigned char> padded = profile_bytes(profile);
    cmsCloseProfile(profile);
    if (int(padded.size()) < size || int(padded.size()) > size + 3)
        return {};
    QByteArray bytes(reinterpret_cast<const char*>(padded.data()), size);
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(unsigned(size) >> (24 - 8 * i));
    return bytes;
}

// The ICC profile ExifTool assembles from a JPEG's APP2 markers: a reader that shares no code with the program's.
QByteArray exiftool_icc_profile(const QString& path)
{
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-icc_profile"), QStringLiteral("-b"), path});
    if (!exiftool.waitForFinished(60000))
        return {};
    return exiftool.readAllStandardOutput();
}

} // namespace

// A profile is split into APP2 markers of at most 65519 bytes, each naming its number and the count of markers: a
// profile that fills its last marker exactly must not count one marker more, or readers drop the whole profile.
TEST(image_save, jpeg_keeps_icc_profiles_that_fill_their_markers)
{
    QTemporaryDir dir;
    for (const int size : {3001, 65518, 65519, 65520, 131038}) {
        const QByteArray profile = srgb_profile_of_size(size);
        ASSERT_EQ(profile.size(), size);
        image tagged = make_pattern(16, 8);
        FIICCPROFILE record{0, DWORD(size), const_cast<char*>(profile.constData())};
        tagged.image.set_icc_profile(&record);
        ASSERT_NE(tagged.image.get_icc_profile_handle(), nullptr) << size << ": Little CMS refuses the profile";

        const QString path = dir.filePath(QString("icc%1.jpg").arg(size));
        ASSERT_TRUE(save_plain(tagged, path, 90)) << size;
        image back;
        ASSERT_TRUE(back.load(path, true, false, false)) << size;
        const FIICCPROFILE* read = back.image.get_icc_profile();
        ASSERT_NE(read, nullptr) << size;
        EXPECT_EQ(QByteArray(static_cast<const char*>(read->data), int(read->size)), profile) << size;
        EXPECT_EQ(exiftool_icc_profile(path), profile) << size;
    }
}

namespace {

QByteArray as_bytes(const std::vector<unsigned char>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

QByteArray icc_record_bytes(const image& source)
{
    const FIICCPROFILE* record = source.image.get_icc_profile();
    return record && record->data ? QByteArray(static_cast<const char*>(record->data), int(record->size))
                                  : QByteArray();
}

// What ExifTool's check of a file says is wrong with it: its warnings, one a line.
QString exiftool_warnings(const QString& path)
{
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"), {"-validate", "-warning", "-a", "-s", "-s", "-s", path});
    if (!exiftool.waitForFinished(60000))
        return QStringLiteral("ExifTool did not answer");
    return QString::fromUtf8(exiftool.readAllStandardOutput());
}

} // namespace

// A TIFF loaded with its tags, as the window loads it or at full depth, is saved as JPEG, PNG and TIFF with its own
// profile, byte for byte, and the tags copied with it touch the profile neither.
TEST(image_save, a_tiffs_own_profile_is_saved_in_every_type)
{
    QTemporaryDir dir;
    const std::vector<unsigned char> adobe = adobe_rgb_bytes();
    ASSERT_FALSE(adobe.empty());
    const libtiff_layout layouts[] = {{8, COMPRESSION_LZW, false, true},
                                      {16, COMPRESSION_ADOBE_DEFLATE, true, true},
                                      {16, COMPRESSION_NONE, false, false}};
    for (const libtiff_layout& layout : layouts) {
        const QString source = dir.filePath("source.tif");
        ASSERT_TRUE(libtiff_encode(source, 20, 14, layout, adobe)) << layout.name();
        for (const bool as_the_window : {true, false}) {
            const std::string what = layout.name() + (as_the_window ? ", as the window loads" : ", full depth");
            image loaded;
            loaded.keep_32_bits = as_the_window;
            ASSERT_TRUE(loaded.load(source, false, false, true)) << what;
            ASSERT_NE(loaded.image.get_icc_profile_handle(), nullptr) << what;
            for (const char* suffix : {"jpg", "png", "tif"}) {
                const QString saved = dir.filePath(QString("saved.%1").arg(suffix));
                QString failure, metadata_failure;
                ASSERT_TRUE(loaded.save(saved, "", -1, lv::save_libraries::freeimage, true, true, false, &failure,
                                        &metadata_failure))
                    << what << " ." << suffix << ": " << failure;
                EXPECT_EQ(exiftool_icc_profile(saved), as_bytes(adobe)) << what << " ." << suffix;
                const QString warnings = exiftool_warnings(saved);
                EXPECT_FALSE(warnings.contains("ICC", Qt::CaseInsensitive))
                    << what << " ." << suffix << ": " << warnings;
                // The profile's own tags stay inside it, never copied by name into the file's directories.
                for (const auto& [tag, value] : lv::exiftool::read_tags(saved, true, false))
                    EXPECT_FALSE((tag.endsWith(":ProfileCopyright") || tag.endsWith(":ProfileDescription")) &&
                                 !tag.startsWith("ICC"))
                        << what << " ." << suffix << ": " << tag.toStdString();
                image back;
                ASSERT_TRUE(back.load(saved, true, false, false)) << what << " ." << suffix;
                EXPECT_EQ(icc_record_bytes(back), as_bytes(adobe)) << what << " ." << suffix;
            }
        }
    }
}

namespace {

// Saves source with its tags as JPEG, PNG and TIFF: each save succeeds, logs that the profile was dropped and writes
// none, and source keeps the bytes of its ICC record.
void expect_saved_without_profile(const image& source, const QByteArray& record, const QTemporaryDir& dir,
                                  const std::string& what)
{
    ASSERT_EQ(icc_record_bytes(source), record) << what;
    for (const char* suffix : {"jpg", "png", "tif"}) {
        const QString saved = dir.filePath(QString("saved.%1").arg(suffix));
        testing::internal::CaptureStderr();
        QString failure;
        const bool ok = source.save(saved, "", -1, lv::save_libraries::freeimage, true, true, false, &failure, nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ok) << what << " ." << suffix << ": " << failure;
        EXPECT_NE(err.find("embedded ICC profile cannot be opened; it was dropped, and " + saved.toStdString() +
                           " is saved without a profile."),
                  std::string::npos)
            << what << " ." << suffix << ": " << err;
        EXPECT_EQ(exiftool_icc_profile(saved), QByteArray()) << what << " ." << suffix;
        const QString warnings = exiftool_warnings(saved);
        EXPECT_FALSE(warnings.contains("ICC", Qt::CaseInsensitive)) << what << " ." << suffix << ": " << warnings;
        EXPECT_EQ(icc_record_bytes(source), record) << what << " ." << suffix;
    }
}

} // namespace

// A profile Little CMS cannot open (here Adobe RGB with its first bytes overwritten, as FreeImage handed back the
// profile of a TIFF with Exif) is never carried into a saved file, whatever the road the image came by; the log says
// it was dropped, and the image keeps what it had.
TEST(image_save, a_profile_little_cms_cannot_open_is_left_out_with_a_warning)
{
    QTemporaryDir dir;
    std::vector<unsigned char> damaged = adobe_rgb_bytes();
    ASSERT_GT(damaged.size(), 16u);
    const unsigned char freed[16] = {0xdb, 0xc8, 0x2d, 0x5e, 0x05, 0x00, 0x00, 0x00,
                                     0x79, 0x19, 0x65, 0xc4, 0x86, 0x92, 0x25, 0x62};
    std::copy(freed, freed + 16, damaged.begin());
    ASSERT_EQ(lv::image_freeimage::profile_ptr(cmsOpenProfileFromMem(damaged.data(), cmsUInt32Number(damaged.size()))),
              nullptr)
        << "Little CMS opens the damaged profile";

    // A TIFF that carries it, loaded (the load keeps the bytes with the bitmap, without a profile), and images given
    // it as their record, at 32 and 64 bits.
    const QString source = dir.filePath("damaged.tif");
    ASSERT_TRUE(libtiff_encode(source, 20, 14, {8, COMPRESSION_LZW, false, false}, damaged));
    image loaded;
    ASSERT_TRUE(loaded.load(source, false, false, true));
    EXPECT_EQ(loaded.image.get_icc_profile_handle(), nullptr);
    image given = make_pattern(20, 14);
    FIICCPROFILE record{0, DWORD(damaged.size()), damaged.data()};
    given.image.set_icc_profile(&record);
    image given_wide = given;
    ASSERT_TRUE(given_wide.image.convert_to_64_bits());
    struct source_case
    {
        const char* what;
        const image& source;
    };
    const source_case sources[] = {
        {"a loaded TIFF", loaded}, {"a 32-bit image", given}, {"a 64-bit image", given_wide}};
    for (const source_case& c : sources)
        expect_saved_without_profile(c.source, as_bytes(damaged), dir, c.what);
}

// Nor is one Little CMS opens though its bytes are unsound (it reads lazily): the PNG writer, which refuses some of
// them, then succeeds too.
TEST(image_save, a_profile_whose_bytes_are_unsound_is_left_out_with_a_warning)
{
    QTemporaryDir dir;
    const std::vector<damaged_profile> damaged = damaged_adobe_rgb_profiles();
    ASSERT_FALSE(damaged.empty());
    for (const damaged_profile& d : damaged) {
        ASSERT_NE(
            lv::image_freeimage::profile_ptr(cmsOpenProfileFromMem(d.bytes.data(), cmsUInt32Number(d.bytes.size()))),
            nullptr)
            << d.what << ": Little CMS refuses it";
        const QString source = dir.filePath("damaged.tif");
        ASSERT_TRUE(libtiff_encode(source, 20, 14, {8, COMPRESSION_LZW, false, false}, d.bytes)) << d.what;
        image loaded;
        ASSERT_TRUE(loaded.load(source, false, false, true)) << d.what;
        expect_saved_without_profile(loaded, as_bytes(d.bytes), dir, d.what);
    }
}

// A save that fails says why, in the words of the writer that failed: the system's reason for the file, or why the
// type cannot be written.
TEST(image_save, a_failed_save_names_the_writers_reason)
{
    QTemporaryDir dir;
    const image pattern = make_pattern(23, 17);
    write_file(dir.filePath("file"), "not a folder");
    const auto system = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    struct failure_case
    {
        const char* path;
        lv::save_libraries library;
        QString reason;
    };
    const failure_case cases[] = {
        {"missing/a.png", lv::save_libraries::freeimage, system(ENOENT)},
        {"missing/a.jpg", lv::save_libraries::freeimage, system(ENOENT)},
        {"missing/a.png", lv::save_libraries::png_kit, system(ENOENT)},
        {"file/a.tif", lv::save_libraries::freeimage, system(ENOTDIR)},
        {"a.xyz", lv::save_libraries::freeimage, "\".xyz\" is no image type known for saving"},
        {"no_suffix", lv::save_libraries::freeimage, "the file name has no suffix to choose an image type by"},
        {"a.cr2", lv::save_libraries::freeimage, "RAW files (\".cr2\") can be read but not written"},
        // FreeImage's own words, from its message callback.
        {"a.gif", lv::save_libraries::freeimage, "the GIF writer failed: Only 1, 4, or 8 bpp images supported"},
    };
    for (const failure_case& c : cases) {
        QString reason;
        EXPECT_FALSE(pattern.save(dir.filePath(c.path), "", -1, c.library, false, false, true, &reason)) << c.path;
        EXPECT_EQ(reason, c.reason) << c.path;
    }

    // A disk that fills while the file is written (here a file size limit): each writer gives the system's reason. The
    // console is a file under the same limit, which fails the save's line: later lines still get through.
    struct full_case
    {
        const char* path;
        lv::save_libraries library;
    };
    for (const full_case& c :
         {full_case{"full.png", lv::save_libraries::freeimage}, full_case{"full.jpg", lv::save_libraries::freeimage},
          full_case{"full.tif", lv::save_libraries::freeimage}, full_case{"kit.png", lv::save_libraries::png_kit}}) {
        QString reason;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(write_under_file_size_limit(0, [&] {
            return pattern.save(dir.filePath(c.path), "", -1, c.library, false, false, true, &reason);
        })) << c.path;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(reason, system(EFBIG)) << c.path;
        EXPECT_FALSE(QFile::exists(dir.filePath(c.path))) << c.path;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(pattern.save(dir.filePath("missing/after.png"), "", -1, c.library, false, false, true));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("Could not write"), std::string::npos) << c.path;
    }
}

TEST(image_save, tags_are_written_back)
{
    if (!QFile::exists(orientation_6)) {
        ADD_FAILURE() << "missing " << orientation_6
                      << ": install golang-github-disintegration-imaging-dev (scripts/install-deps.sh --tests)";
        return;
    }
    QTemporaryDir dir;
    const QString source = dir.filePath("source.jpg");
    ASSERT_TRUE(QFile::copy(orientation_6, source));
    ASSERT_TRUE(lv::exiftool::write_tags(source, {{"Artist", "Ann"}, {"ImageDescription", "a=b"}}));
    image loaded;
    ASSERT_TRUE(loaded.load(source, false, false, true));

    const QString saved = dir.filePath("saved.jpg");
    ASSERT_TRUE(loaded.save(saved, "", -1, lv::save_libraries::freeimage, true, true, false));
    const lv::exif_tag_map tags = lv::exiftool::read_tags(saved, false, false);
    EXPECT_EQ(tags.at("Orientation"), "Horizontal (normal)");
    EXPECT_EQ(tags.at("Artist"), "Ann");
    EXPECT_EQ(tags.at("ImageDescription"), "a=b");
    EXPECT_EQ(tags.at("ExifImageWidth"), QString::number(loaded.width()));
    EXPECT_EQ(tags.at("ExifImageHeight"), QString::number(loaded.height()));
    EXPECT_FALSE(QFile::exists(saved + "_original"));

    // Without copying and without resetting, only the size is offered.
    const QString bare = dir.filePath("bare.jpg");
    ASSERT_TRUE(loaded.save(bare, "", -1, lv::save_libraries::freeimage, false, false, false));
    const lv::exif_tag_map bare_tags = lv::exiftool::read_tags(bare, false, false);
    EXPECT_EQ(bare_tags.count("Artist"), 0u);
    EXPECT_EQ(bare_tags.count("Orientation"), 0u);
    EXPECT_EQ(bare_tags.at("ExifImageWidth"), QString::number(loaded.width()));
}

namespace {

// Runs ExifTool itself; its standard output, nothing when it failed. A fixture must hold what it was given: ExifTool
// writes the tags it knows and says of the others only a warning, so a warning, an error or a write that updated no
// file fails the test too ("-q" hides the count of files updated, "-q -q" the warnings too).
std::optional<QByteArray> run_exiftool(const QStringList& arguments)
{
    QProcess exiftool;
    exiftool.start(QStringLiteral("/usr/bin/exiftool"), arguments);
    const bool ran = exiftool.waitForFinished(120000) && exiftool.exitStatus() == QProcess::NormalExit;
    const QByteArray output = exiftool.readAllStandardOutput();
    const QByteArray messages = exiftool.readAllStandardError();
    static const QRegularExpression nothing_written(
        "^\\s*(0 image files updated|\\d+ image files unchanged|\\d+ files weren't updated|Nothing to do)",
        QRegularExpression::MultilineOption);
    const QString said = QString::fromUtf8(output.left(1000) + messages);
    if (!ran || exiftool.exitCode() != 0 || messages.contains("Warning") || messages.contains("Error") ||
        nothing_written.match(said).hasMatch()) {
        ADD_FAILURE() << "exiftool " << arguments.join(' ').left(1000).toStdString() << ": " << said.toStdString();
        return std::nullopt;
    }
    return output;
}

// ExifTool's own reading of the file's tags by family-1 group: numbers as stored, lists as lists, structures whole.
QJsonObject stored_tags(const QString& path)
{
    const QByteArray json = run_exiftool({"-j", "-n", "-struct", "-G1", path}).value_or(QByteArray());
    return QJsonDocument::fromJson(json).array().at(0).toObject();
}

std::string json_text(const QJsonValue& value)
{
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace

// A save writes each tag as the file held it, as ExifTool itself reads it in the source: a list as its items (one that
// holds ", " stays one), a number with its own digits, a structure whole, a text with its line breaks.
TEST(image_save, tags_are_saved_as_the_file_holds_them)
{
    struct tag_case
    {
        const char* what;
        QStringList assignments;
        QStringList keys;
    };
    const tag_case cases[] = {
        {"IPTC keywords, one holding a comma",
         {"-IPTC:Keywords=alpha", "-IPTC:Keywords=beta", "-IPTC:Keywords=Paris, France"},
         {"IPTC:Keywords"}},
        {"XMP lists",
         {"-XMP-dc:Subject=Paris, France", "-XMP-dc:Subject=night", "-XMP-lr:HierarchicalSubject=Places|France|Paris",
          "-XMP-lr:HierarchicalSubject=Events", "-XMP-dc:Creator=Studio North", "-XMP-dc:Creator=Studio South"},
         {"XMP-dc:Subject", "XMP-lr:HierarchicalSubject", "XMP-dc:Creator"}},
        {"structured XMP, an item lacking a field",
         {"-XMP-iptcExt:LocationShown=[{City=Paris,CountryName=France},{CountryName=Japan},{City=Rome|, Italy}]",
          "-XMP-iptcCore:CreatorContactInfo={CiAdrCity=Oslo,CiEmailWork=studio@example.com}"},
         {"XMP-iptcExt:LocationShown", "XMP-iptcCore:CreatorContactInfo"}},
        {"numbers ExifTool prints rounded",
         {"-FNumber=1.414", "-FocalLength=4.15", "-ExposureTime=0.0166666"},
         {"ExifIFD:FNumber", "ExifIFD:FocalLength", "ExifIFD:ExposureTime"}},
        {"GPS",
         {"-GPSAltitude=1134.113", "-GPSAltitudeRef=0", "-GPSLatitude=33.865", "-GPSLatitudeRef=S",
          "-GPSLongitude=151.2094", "-GPSLongitudeRef=E"},
         {"GPS:GPSAltitude", "GPS:GPSAltitudeRef", "GPS:GPSLatitude", "GPS:GPSLatitudeRef", "GPS:GPSLongitude",
          "GPS:GPSLongitudeRef"}},
        {"dates",
         {"-DateTimeOriginal=2024:05:06 07:08:09", "-SubSecTimeOriginal=123", "-OffsetTimeOriginal=+02:00",
          "-XMP-xmp:CreateDate=2024:05:06 07:08:09.123+02:00"},
         {"ExifIFD:DateTimeOriginal", "ExifIFD:SubSecTimeOriginal", "ExifIFD:OffsetTimeOriginal",
          "XMP-xmp:CreateDate"}},
        {"texts with line breaks, tabs, backslashes and blanks",
         {"-ImageDescription=line one\nline two", "-XMP-dc:Title=a\\b\tc", "-Artist= Ann"},
         {"IFD0:ImageDescription", "XMP-dc:Title", "IFD0:Artist"}},
    };
    QTemporaryDir dir;
    const image pattern = make_pattern(16, 12);
    for (const char* type : {"jpg", "tif", "png"}) {
        SCOPED_TRACE(type);
        const QString source = dir.filePath(QString("source.") + type);
        ASSERT_TRUE(save_plain(pattern, source, 95));
        QStringList arguments = {"-m", "-overwrite_original"};
        for (const tag_case& c : cases)
            arguments += c.assignments;
        ASSERT_TRUE(run_exiftool(arguments << source));
        image loaded;
        ASSERT_TRUE(loaded.load(source, false, false, true));
        const QJsonObject held = stored_tags(source);
        // Into a file of the same type and of the others.
        for (const char* saved_type : {"jpg", "tif", "png"}) {
            SCOPED_TRACE(saved_type);
            const QString saved = dir.filePath(QString("saved_from_%1.%2").arg(type, saved_type));
            ASSERT_TRUE(loaded.save(saved, "", 95, lv::save_libraries::freeimage, true, true, false));
            const QJsonObject kept = stored_tags(saved);
            for (const tag_case& c : cases)
                for (const QString& key : c.keys) {
                    SCOPED_TRACE(c.what);
                    ASSERT_TRUE(held.contains(key)) << key;
                    EXPECT_EQ(json_text(kept.value(key)), json_text(held.value(key))) << key;
                }
            // The rules of a save hold beside them: the orientation is normal, the size is the saved one.
            EXPECT_EQ(kept.value("IFD0:Orientation").toInt(), 1);
            EXPECT_EQ(kept.value("ExifIFD:ExifImageWidth").toInt(), 16);
        }
    }
}

namespace {

// Every tag of a file by family-1 group as ExifTool reads it: numbers as stored, lists as lists, structures whole, a
// binary value or a text that is no UTF-8 as its bytes ("base64:..."). Without what ExifTool reckons or reads off the
// file system; of the File group, a JPEG's comment alone.
QJsonObject tags_by_group(const QString& path)
{
    const QByteArray json = run_exiftool({"-j", "-a", "-b", "-n", "-struct", "-G1", path}).value_or(QByteArray());
    QJsonObject tags = QJsonDocument::fromJson(json).array().at(0).toObject();
    for (const QString& key : tags.keys())
        if (key == "SourceFile" || key.startsWith("System:") || key.startsWith("ExifTool:") ||
            key.startsWith("Composite:") || (key.startsWith("File:") && key != "File:Comment"))
            tags.remove(key);
    return tags;
}

// tags_by_group of a saved file, less what each save makes anew: the date of the sRGB profile it embeds (the second it
// was made) and where the pixel writer put the pixels.
QJsonObject saved_tags(const QString& path)
{
    QJsonObject tags = tags_by_group(path);
    for (const QString& key : tags.keys())
        if (key == "ICC-header:ProfileDateTime" || key == "IFD0:StripOffsets" || key == "IFD0:TileOffsets")
            tags.remove(key);
    return tags;
}

// Whether two values of tags_by_group are the same, a number to 1 in 10^6 where it is written as ExifTool's decimal
// (a rational is written back as ExifTool's nearest fraction of that decimal, not as the file's own fraction).
bool same_value(const QJsonValue& a, const QJsonValue& b)
{
    if (a == b)
        return true;
    bool a_number = a.isDouble(), b_number = b.isDouble();
    const double x = a_number ? a.toDouble() : a.toString().toDouble(&a_number);
    const double y = b_number ? b.toDouble() : b.toString().toDouble(&b_number);
    return a_number && b_number && std::abs(x - y) <= 1e-6 * std::max(std::abs(x), std::abs(y));
}

// A PNG file with these text chunks (tEXt, Latin-1) before its end.
QByteArray png_with_texts(QByteArray png, const std::vector<std::pair<QByteArray, QByteArray>>& texts)
{
    const auto crc32 = [](const QByteArray& bytes) {
        quint32 crc = 0xffffffffu;
        for (const char byte : bytes) {
            crc ^= quint8(byte);
            for (int bit = 0; bit < 8; ++bit)
                crc = crc & 1 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
        }
        return ~crc;
    };
    const auto big_endian = [](quint32 n) {
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = char(n >> (24 - 8 * i) & 0xff);
        return bytes;
    };
    QByteArray chunks;
    for (const auto& [keyword, text] : texts) {
        const QByteArray body = "tEXt" + keyword + '\0' + text;
        chunks += big_endian(quint32(body.size() - 4)) + body + big_endian(crc32(body));
    }
    return png.insert(png.lastIndexOf("IEND") - 4, chunks);
}

// A JPEG file with an APP12 "[picture info]" segment of these "name=value" lines (as digital cameras wrote them).
QByteArray jpeg_with_picture_info(QByteArray jpeg, const std::vector<std::pair<QByteArray, QByteArray>>& lines)
{
    QByteArray body = "[picture info]\r\n";
    for (const auto& [name, value] : lines)
        body += name + '=' + value + "\r\n";
    body += "[end]\r\n";
    const int length = body.size() + 2;
    return jpeg.insert(2, QByteArray("\xff\xec") + char(length >> 8) + char(length & 0xff) + body);
}

// Notes whether anyone opens a FIFO for reading while it lives (the reader then reads an empty file at once).
class fifo_watch
{
public:
    explicit fifo_watch(const QString& path) : path_(QFile::encodeName(path))
    {
        made_ = ::mkfifo(path_.constData(), 0600) == 0;
        watcher_ = std::thread([this] {
            while (!done_) {
                const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    opened_ = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~fifo_watch()
    {
        done_ = true;
        watcher_.join();
    }
    bool made() const { return made_; }
    bool opened() const { return opened_; }

private:
    QByteArray path_;
    bool made_ = false;
    std::atomic<bool> done_{false};
    std::atomic<bool> opened_{false};
    std::thread watcher_;
};

} // namespace

// A file's tag names are only names, whatever they say: a save writes its tags into its own file and does nothing
// else. Text chunks of a PNG and the lines of a JPEG's picture info named as ExifTool's actions (links, owners, a GPS
// track to read, a new name or folder, every tag) link, move, chown or open nothing, and names in capitals undo none of
// the save's own tags.
TEST(image_save, a_files_tag_names_act_on_nothing)
{
    QTemporaryDir dir;
    const QString hard = dir.filePath("hard"), symbolic = dir.filePath("symbolic");
    const QString moved = dir.filePath("moved.png"), folder = dir.filePath("folder"), track = dir.filePath("track.gpx");
    fifo_watch track_watch(track);
    ASSERT_TRUE(track_watch.made());
    const std::vector<std::pair<QByteArray, QByteArray>> names = {
        {"HardLink", QFile::encodeName(hard)},
        {"SymLink", QFile::encodeName(symbolic)},
        {"FileUserID", "65534"},
        {"FileGroupID", "65534"},
        {"Geotag", QFile::encodeName(track)},
        {"filename", QFile::encodeName(moved)},
        {"DIRECTORY", QFile::encodeName(folder)},
        {"All", "every"},
        {"ORIENTATION", "6"},
        {"EXIFIMAGEWIDTH", "7"},
        {"EXIFIMAGEHEIGHT", "9"},
    };
    const image pattern = make_pattern(16, 12);
    const QString plain_png = dir.filePath("plain.png"), plain_jpeg = dir.filePath("plain.jpg");
    ASSERT_TRUE(save_plain(pattern, plain_png, 95));
    ASSERT_TRUE(save_plain(pattern, plain_jpeg, 95));
    const QString text_chunks = dir.filePath("text_chunks.png"), picture_info = dir.filePath("picture_info.jpg");
    write_file(text_chunks, png_with_texts(read_file(plain_png), names));
    write_file(picture_info, jpeg_with_picture_info(read_file(plain_jpeg), names));
    for (const QString& source : {text_chunks, picture_info}) {
        SCOPED_TRACE(source.toStdString());
        // The names are there to be read as the file's tags.
        const QJsonObject held = tags_by_group(source);
        const QString group = source == text_chunks ? "PNG" : "PictureInfo";
        ASSERT_TRUE(held.contains(group + ":HardLink") && held.contains(group + ":ORIENTATION"));
        image loaded;
        ASSERT_TRUE(loaded.load(source, false, false, true));
        for (const char* type : {"png", "jpg", "tif"}) {
            SCOPED_TRACE(type);
            const QString saved = dir.filePath(QString("saved.") + type);
            QString failure;
            ASSERT_TRUE(loaded.save(saved, "", 95, lv::save_libraries::freeimage, true, true, false, &failure))
                << failure.toStdString();
            struct stat state
            {
            };
            ASSERT_EQ(::lstat(QFile::encodeName(saved).constData(), &state), 0);
            EXPECT_TRUE(S_ISREG(state.st_mode));
            EXPECT_EQ(state.st_nlink, 1u);
            EXPECT_EQ(state.st_uid, ::geteuid());
            EXPECT_EQ(state.st_gid, ::getegid());
            for (const QString& named : {hard, symbolic, moved, folder})
                EXPECT_FALSE(QFileInfo(named).exists() || QFileInfo(named).isSymLink()) << named.toStdString();
            const QJsonObject kept = tags_by_group(saved);
            EXPECT_EQ(kept.value("IFD0:Orientation").toInt(), 1);
            EXPECT_EQ(kept.value("ExifIFD:ExifImageWidth").toInt(), 16);
            EXPECT_EQ(kept.value("ExifIFD:ExifImageHeight").toInt(), 12);
            QFile::remove(saved);
        }
    }
    EXPECT_FALSE(track_watch.opened()) << "the file Geotag names was opened as a GPS track";
}

namespace {

// An XMP packet of these properties, each "prefix:name" with its value, in these namespaces ("prefix" to URI).
QByteArray xmp_packet(const std::vector<std::pair<QByteArray, QByteArray>>& namespaces,
                      const std::vector<std::pair<QByteArray, QByteArray>>& properties)
{
    QByteArray packet = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
                        "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
                        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
                        "<rdf:Description rdf:about=''";
    for (const auto& [prefix, uri] : namespaces)
        packet += "\n xmlns:" + prefix + "='" + uri + "'";
    packet += ">\n";
    for (const auto& [property, value] : properties)
        packet += "<" + property + ">" + value + "</" + property + ">\n";
    return packet + "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>\n";
}

} // namespace

// ExifTool expands a name that it finds as no tag into the tags of its shortcut of that name (CommonIFD0, Unsafe, ...),
// in any case: a file's tag of such a name, in a PNG's text or as an XMP property of any namespace, is written as
// itself or not at all. The saved file has the tags that the same save of the file without them has, with the same
// values: the source's artist kept, no make, date, XP tag, gamma, interoperability index or camera setting made up,
// none deleted by an empty value, and a property "tiff:imagewidth" does not state another size.
TEST(image_save, a_tag_named_after_an_exiftool_shortcut_stands_only_for_itself)
{
    QTemporaryDir dir;
    const image pattern = make_pattern(16, 12);
    const QStringList artist = {"-q", "-overwrite_original", "-IFD0:Artist=Studio One",
                                "-IFD0:Copyright=(c) Studio One"};
    const QByteArrayList shortcuts = {"CommonIFD0", "ColorSpaceTags", "Unsafe", "Canon", "commonifd0"};
    struct source
    {
        QString control, named;
    };
    std::vector<source> sources;
    for (const QByteArray& value : {QByteArray("R03"), QByteArray()}) {
        const QString suffix = value.isEmpty() ? "empty" : "value";
        // A PNG's text chunks.
        source png = {dir.filePath("control.png"), dir.filePath(QString("texts_%1.png").arg(suffix))};
        ASSERT_TRUE(save_plain(pattern, png.control, 95));
        ASSERT_TRUE(run_exiftool(QStringList(artist) << png.control));
        std::vector<std::pair<QByteArray, QByteArray>> texts;
        for (const QByteArray& name : shortcuts)
            texts.emplace_back(name, value);
        write_file(png.named, png_with_texts(read_file(png.control), texts));
        sources.push_back(png);
        // XMP properties in Exif's namespace, in the file's own one, in Dublin Core's and in TIFF's.
        source jpeg = {dir.filePath("control.jpg"), dir.filePath(QString("properties_%1.jpg").arg(suffix))};
        const std::vector<std::pair<QByteArray, QByteArray>> namespaces = {{"exif", "http://ns.adobe.com/exif/1.0/"},
                                                                           {"studio", "http://example.com/studio/1.0/"},
                                                                           {"dc", "http://purl.org/dc/elements/1.1/"},
                                                                           {"tiff", "http://ns.adobe.com/tiff/1.0/"}};
        std::vector<std::pair<QByteArray, QByteArray>> properties = {
            {"dc:source", "Studio One"},
            {"dc:subject", "<rdf:Bag><rdf:li>m</rdf:li><rdf:li>n</rdf:li></rdf:Bag>"},
            {"studio:Desk", "North"}};
        const QString packet = dir.filePath("packet.xmp");
        write_file(packet, xmp_packet(namespaces, properties));
        ASSERT_TRUE(save_plain(pattern, jpeg.control, 95));
        ASSERT_TRUE(run_exiftool(QStringList(artist) << "-XMP<=" + packet << jpeg.control));
        // A property in another case is the tag of that name to ExifTool, and the file's own one of it stands.
        properties.insert(properties.end(), {{"dc:Canon", value}, {"tiff:imagewidth", "7"}, {"dc:subJect", value}});
        for (const QByteArray& name : shortcuts)
            properties.insert(properties.end(), {{"exif:" + name, value}, {"studio:" + name, value}});
        write_file(packet, xmp_packet(namespaces, properties));
        ASSERT_TRUE(save_plain(pattern, jpeg.named, 95));
        ASSERT_TRUE(run_exiftool(QStringList(artist) << "-XMP<=" + packet << jpeg.named));
        sources.push_back(jpeg);
    }
    for (const source& from : sources) {
        SCOPED_TRACE(from.named.toStdString());
        // The names are there to be read as the file's tags.
        const QJsonObject held = tags_by_group(from.named);
        ASSERT_TRUE(held.contains("PNG:CommonIFD0") || held.contains("XMP-exif:CommonIFD0")) << json_text(held);
        image control, named;
        ASSERT_TRUE(control.load(from.control, false, false, true));
        ASSERT_TRUE(named.load(from.named, false, false, true));
        for (const char* type : {"jpg", "png", "tif"}) {
            SCOPED_TRACE(type);
            const QString control_saved = dir.filePath(QString("control_saved.") + type);
            const QString named_saved = dir.filePath(QString("named_saved.") + type);
            ASSERT_TRUE(control.save(control_saved, "", 95, lv::save_libraries::freeimage, true, true, false));
            ASSERT_TRUE(named.save(named_saved, "", 95, lv::save_libraries::freeimage, true, true, false));
            const QJsonObject expected = saved_tags(control_saved), kept = saved_tags(named_saved);
            EXPECT_EQ(kept.value("IFD0:Artist").toString(), "Studio One");
            for (const QString& key : kept.keys())
                EXPECT_TRUE(expected.contains(key) && same_value(kept.value(key), expected.value(key)))
                    << key.toStdString() << " = " << json_text(kept.value(key));
            for (const QString& key : expected.keys())
                EXPECT_TRUE(kept.contains(key)) << key.toStdString() << " was deleted";
        }
    }
}

// One IPTC item whose text reads like a list in ExifTool's notation ("[a,b]") stays one item, as the source holds it,
// beside lists of several items, in every type of file.
TEST(image_save, each_list_keeps_the_items_the_file_holds)
{
    struct list_case
    {
        const char* what;
        QStringList assignments;
    };
    const list_case cases[] = {
        {"one item each that reads as several",
         {"-IPTC:Keywords=[a,b]", "-IPTC:By-line=[Desk, North]", "-IPTC:SupplementalCategories=[s1,s2,s3]",
          "-IPTC:Contact=[a]", "-IPTC:Writer-Editor=[|[x|,y|]]", "-XMP-dc:Subject=[m,n]"}},
        {"several items, one reading as several",
         {"-IPTC:Keywords=[a,b]", "-IPTC:Keywords=x", "-IPTC:By-line=Desk", "-IPTC:By-line= North",
          "-IPTC:SupplementalCategories=[s1", "-IPTC:SupplementalCategories=s2]", "-XMP-dc:Subject=[m,n]",
          "-XMP-dc:Subject=o"}},
        {"texts without brackets", {"-IPTC:Keywords=a,b", "-IPTC:By-line=Desk, North"}},
    };
    const QStringList keys = {"IPTC:Keywords", "IPTC:By-line",       "IPTC:SupplementalCategories",
                              "IPTC:Contact",  "IPTC:Writer-Editor", "XMP-dc:Subject"};
    QTemporaryDir dir;
    const image pattern = make_pattern(16, 12);
    for (const list_case& c : cases)
        for (const char* type : {"jpg", "tif", "png"}) {
            SCOPED_TRACE(std::string(c.what) + ", from " + type);
            const QString source = dir.filePath(QString("source.") + type);
            ASSERT_TRUE(save_plain(pattern, source, 95));
            ASSERT_TRUE(run_exiftool(QStringList{"-q", "-m", "-overwrite_original"} + c.assignments << source));
            const QJsonObject held = stored_tags(source);
            image loaded;
            ASSERT_TRUE(loaded.load(source, false, false, true));
            for (const char* saved_type : {"jpg", "tif", "png"}) {
                SCOPED_TRACE(saved_type);
                const QString saved = dir.filePath(QString("saved.") + saved_type);
                ASSERT_TRUE(loaded.save(saved, "", 95, lv::save_libraries::freeimage, true, true, false));
                const QJsonObject kept = stored_tags(saved);
                for (const QString& key : keys)
                    EXPECT_EQ(json_text(kept.value(key)), json_text(held.value(key))) << key.toStdString();
            }
        }
}

// A tag the new file keeps where the source's type does not goes by its meaning, as ExifTool's own copy
// (-tagsFromFile) writes it, or stays out: every tag of a saved file is the value the source held in that group, or the
// one ExifTool's copy of the source's tags gives it, or what the file saved without the source's tags says (the
// pixel writer's own, and the save's normal orientation and size), where ExifTool's copy leaves that as it is. JFIF's
// density becomes Exif's resolution in its own unit, a camera's maker notes do not reach Exif or Camera Raw's
// settings, an XMP thumbnail is not its size's note, and texts keep their line breaks and their bytes.
TEST(image_save, tags_of_another_type_of_file_are_saved_by_their_meaning_or_left_out)
{
    QTemporaryDir dir;
    const image pattern = make_pattern(16, 12);
    const QString plain_jpeg = dir.filePath("plain.jpg"), plain_png = dir.filePath("plain.png");
    ASSERT_TRUE(save_plain(pattern, plain_jpeg, 95));
    ASSERT_TRUE(save_plain(pattern, plain_png, 95));
    const auto magick = [&](const QString& name, const QStringList& options) {
        const QString path = dir.filePath(name);
        QProcess convert;
        convert.start("convert", QStringList{plain_jpeg} + options + QStringList{path});
        return convert.waitForFinished(120000) && convert.exitCode() == 0 ? path : QString();
    };
    // ExifTool's writes, from an argument file: values with line breaks and bytes that are no UTF-8.
    const auto tagged = [&](const QString& name, const QString& from, const QByteArray& arguments) {
        const QString path = dir.filePath(name), argument_file = path + ".args";
        write_file(argument_file, "-m\n-overwrite_original\n-ec\n" + arguments);
        if (!QFile::copy(from, path))
            return QString();
        return run_exiftool({"-@", argument_file, path}) ? path : QString();
    };
    const QString thumbnail = QString::fromLatin1(read_file(plain_jpeg).toBase64());
    QFile camera_file(damaged_image::canon_cr2);
    ASSERT_TRUE(camera_file.open(QIODevice::ReadOnly))
        << "missing " << damaged_image::canon_cr2 << ": install rawtran-doc (scripts/install-deps.sh --tests)";
    const QString camera = dir.filePath("camera.cr2");
    write_file(camera, damaged_image::cr2_strip(camera_file.readAll()));
    const std::pair<const char*, QString> sources[] = {
        {"JFIF at 300 dots per inch", magick("jfif_inch.jpg", {"-units", "PixelsPerInch", "-density", "300"})},
        {"JFIF at 40 dots per centimetre", magick("jfif_cm.jpg", {"-units", "PixelsPerCentimeter", "-density", "40"})},
        {"JFIF without a unit", magick("jfif_none.jpg", {"-units", "Undefined", "-density", "2x1"})},
        {"a camera's maker notes", camera},
        {"an XMP thumbnail",
         tagged("thumbnail.jpg", plain_jpeg,
                "-XMP-xmp:Thumbnails=[{Format=JPEG,Width=16,Height=12,Image=" + thumbnail.toLatin1() + "}]\n")},
        {"a JPEG comment of two lines", tagged("comment.jpg", plain_jpeg, "-File:Comment=first\\nsecond\n")},
        {"Exif texts in Latin-1",
         tagged("latin1.jpg", plain_jpeg, "-IFD0:Artist=M\xfcller\n-IFD0:Copyright=\xa9 2010\n")},
        {"a PNG's texts", tagged("texts.png", plain_png,
                                 "-PNG:Title=Harbour\n-PNG:Description=At dusk\n-PNG:Author=Ann\n-PNG:Copyright=Ann "
                                 "2024\n-PNG:Comment=one\\ntwo\n-PNG:CreationTime=2024:05:06 07:08:09\n")},
    };
    for (const auto& [what, source] : sources) {
        SCOPED_TRACE(what);
        ASSERT_FALSE(source.isEmpty());
        const QJsonObject held = tags_by_group(source);
        image loaded;
        ASSERT_TRUE(loaded.load(source, false, false, true));
        for (const char* type : {"jpg", "tif", "png"}) {
            SCOPED_TRACE(type);
            const QString stem = dir.filePath(QString("%1_%2").arg(QFileInfo(source).completeBaseName(), type));
            const QString saved = stem + "_saved." + type, bare = stem + "_bare." + type,
                          copied = stem + "_copy." + type;
            ASSERT_TRUE(loaded.save(saved, "", 95, lv::save_libraries::freeimage, true, true, false));
            ASSERT_TRUE(loaded.save(bare, "", 95, lv::save_libraries::freeimage, false, true, false));
            ASSERT_TRUE(QFile::copy(bare, copied));
            ASSERT_TRUE(run_exiftool({"-m", "-q", "-q", "-overwrite_original", "-tagsFromFile", source, copied}));
            const QJsonObject kept = tags_by_group(saved), as_copied = tags_by_group(copied), own = tags_by_group(bare);
            // The save's own: the normal orientation and the saved size.
            for (const char* key : {"IFD0:Orientation", "ExifIFD:ExifImageWidth", "ExifIFD:ExifImageHeight"})
                EXPECT_EQ(json_text(kept.value(key)), json_text(own.value(key))) << key;
            for (const QString& key : kept.keys()) {
                if (own.contains(key) && key.contains(QRegularExpression("Orientation|ExifImage(Width|Height)$")))
                    continue;
                // Where the writer put the pixels of its own file.
                if (key.contains(QRegularExpression("^IFD0:(Strip|Tile)(Offsets|ByteCounts)$")))
                    continue;
                const QJsonValue value = kept.value(key);
                const bool as_held = same_value(held.value(key), value);
                const bool as_copy = same_value(as_copied.value(key), value);
                const bool writers = own.value(key) == value && as_copied.value(key) == value;
                EXPECT_TRUE(as_held || as_copy || writers)
                    << key.toStdString() << " = " << json_text(value) << "; the source held "
                    << json_text(held.value(key)) << ", ExifTool's copy gives " << json_text(as_copied.value(key))
                    << ", the file without tags " << json_text(own.value(key));
            }
        }
    }
}

// What the save resets stands over every form the file stored it in: an XMP orientation and the XMP copy of a size
// that is not the saved one go, and a writable Composite (a GPS position) never stands over the GPS latitude itself.
TEST(image_save, the_saves_orientation_and_size_stand_over_every_form_of_them)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("source.jpg");
    ASSERT_TRUE(save_plain(make_pattern(16, 12), source, 95));
    // ExifTool names XMP's PixelXDimension and PixelYDimension ExifImageWidth and ExifImageHeight.
    ASSERT_TRUE(run_exiftool(
        {"-overwrite_original", "-IFD0:Orientation#=6", "-XMP-tiff:Orientation#=6", "-ExifIFD:ExifImageWidth=999",
         "-ExifIFD:ExifImageHeight=888", "-XMP-exif:ExifImageWidth=999", "-XMP-exif:ExifImageHeight=888",
         "-GPSLatitude=33.86512345", "-GPSLatitudeRef=S", "-GPSLongitude=151.20943217", "-GPSLongitudeRef=E", source}));
    const QJsonObject held = tags_by_group(source);
    for (const char* key : {"IFD0:Orientation", "XMP-tiff:Orientation"})
        ASSERT_EQ(held.value(key).toInt(), 6) << key;
    for (const char* key : {"ExifIFD:ExifImageWidth", "XMP-exif:ExifImageWidth"})
        ASSERT_EQ(held.value(key).toInt(), 999) << key;
    for (const char* key : {"ExifIFD:ExifImageHeight", "XMP-exif:ExifImageHeight"})
        ASSERT_EQ(held.value(key).toInt(), 888) << key;
    image loaded;
    ASSERT_TRUE(loaded.load(source, false, false, true));
    ASSERT_EQ(loaded.width(), 12);
    for (const char* type : {"jpg", "tif", "png"}) {
        SCOPED_TRACE(type);
        const QString saved = dir.filePath(QString("saved.") + type);
        ASSERT_TRUE(loaded.save(saved, "", 95, lv::save_libraries::freeimage, true, true, false));
        const QJsonObject kept = tags_by_group(saved);
        EXPECT_EQ(kept.value("IFD0:Orientation").toInt(), 1);
        EXPECT_FALSE(kept.contains("XMP-tiff:Orientation"));
        EXPECT_EQ(kept.value("ExifIFD:ExifImageWidth").toInt(), 12);
        EXPECT_EQ(kept.value("ExifIFD:ExifImageHeight").toInt(), 16);
        EXPECT_FALSE(kept.contains("XMP-exif:ExifImageWidth") || kept.contains("XMP-exif:ExifImageHeight"));
        for (const char* key : {"GPS:GPSLatitude", "GPS:GPSLongitude", "GPS:GPSLatitudeRef"})
            EXPECT_EQ(json_text(kept.value(key)), json_text(held.value(key))) << key;
    }
}

// A list of more than 1,000 items (keywords, Lightroom's hierarchy, Photoshop's document ancestors), which ExifTool
// reads whole only when it ignores minor errors, is saved with every item, as ExifTool reads it so.
TEST(image_save, long_lists_keep_every_item)
{
    QTemporaryDir dir;
    const image pattern = make_pattern(16, 12);
    for (const int items : {1001, 1500}) {
        SCOPED_TRACE(items);
        const QString source = dir.filePath(QString("source_%1.jpg").arg(items));
        const QString arguments = source + ".args";
        ASSERT_TRUE(save_plain(pattern, source, 95));
        QByteArray lines = "-overwrite_original\n";
        for (int i = 0; i < items; ++i)
            lines +=
                QString("-XMP-dc:Subject=subject %1\n-XMP-lr:HierarchicalSubject=Places|City %1\n").arg(i).toUtf8();
        write_file(arguments, lines);
        ASSERT_TRUE(run_exiftool({"-@", arguments, source}));
        image loaded;
        ASSERT_TRUE(loaded.load(source, false, false, true));
        const QString saved = dir.filePath(QString("saved_%1.jpg").arg(items));
        ASSERT_TRUE(loaded.save(saved, "", 95, lv::save_libraries::freeimage, true, true, false));
        const auto lists = [](const QString& path) {
            const QByteArray json =
                run_exiftool({"-j", "-m", "-G1", "-XMP-dc:Subject", "-XMP-lr:HierarchicalSubject", path})
                    .value_or(QByteArray());
            return QJsonDocument::fromJson(json).array().at(0).toObject();
        };
        const QJsonObject held = lists(source), kept = lists(saved);
        for (const char* key : {"XMP-dc:Subject", "XMP-lr:HierarchicalSubject"}) {
            EXPECT_EQ(held.value(key).toArray().size(), items) << key;
            EXPECT_EQ(kept.value(key).toArray().size(), items) << key;
            EXPECT_TRUE(kept.value(key) == held.value(key)) << key;
        }
    }
}

// On disks a team shares, which show folders owners and modes of their own, saves keep their tags too.
TEST(image_save, tags_are_written_back_on_disks_a_team_shares)
{
    if (!QFile::exists(orientation_6)) {
        ADD_FAILURE() << "missing " << orientation_6
                      << ": install golang-github-disintegration-imaging-dev (scripts/install-deps.sh --tests)";
        return;
    }
    QTemporaryDir sources;
    const QString source = sources.filePath("source.jpg");
    ASSERT_TRUE(QFile::copy(orientation_6, source));
    ASSERT_TRUE(lv::exiftool::write_tags(source, {{"Artist", "Ann"}}));
    image loaded;
    ASSERT_TRUE(loaded.load(source, false, false, true));
    constexpr gid_t team_group = 23456;
    on_each_shared_disk(team_group, [&](const QString& at, const QTemporaryDir&) {
        for (const char* type : {"jpg", "tif", "png"}) {
            SCOPED_TRACE(type);
            const QString saved = at + "/saved." + type;
            ASSERT_TRUE(loaded.save(saved, "", -1, lv::save_libraries::freeimage, true, true, false));
            const lv::exif_tag_map tags = lv::exiftool::read_tags(saved, false, false);
            EXPECT_EQ(tags.count("Artist") ? tags.at("Artist") : QString(), "Ann");
            EXPECT_EQ(tags.count("Orientation") ? tags.at("Orientation") : QString(), "Horizontal (normal)");
        }
        EXPECT_EQ(QDir(at).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                  (QStringList{"saved.jpg", "saved.png", "saved.tif"}));
    });
}

// The orientation and size alone go into the JPEG as it is written, as the very bytes ExifTool would add; any other
// tag still goes through ExifTool.
TEST(image_save, the_size_and_orientation_alone_are_written_with_the_pixels)
{
    QTemporaryDir dir;
    cmsHPROFILE adobe = lv::load_adobe_rgb_profile();
    ASSERT_NE(adobe, nullptr);
    image tagged = make_pattern(23, 17);
    tagged.image.set_icc_profile(adobe);
    cmsCloseProfile(adobe);
    const image plain = make_pattern(300, 2);
    struct tags_case
    {
        const char* name;
        const image* source;
        bool reset_orientation;
        lv::exif_tag_map exif;
        // Empty: no orientation in the file.
        const char* orientation;
    };
    const tags_case cases[] = {
        {"reset.jpg", &tagged, true, {}, "Horizontal (normal)"},
        {"size_only.jpg", &plain, false, {}, ""},
        {"kept_orientation.jpg", &tagged, false, {{"Orientation", "Rotate 90 CW"}}, "Rotate 90 CW"},
        {"artist.jpg", &plain, true, {{"Artist", "Ann"}}, "Horizontal (normal)"},
    };
    for (const tags_case& c : cases) {
        image source = *c.source;
        source.exif = c.exif;
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(source.save(path, "", 95, lv::save_libraries::freeimage, true, c.reset_orientation, false))
            << c.name;
        // Today's two steps: the pixels, then ExifTool.
        const QString reference = dir.filePath(QString("reference_") + c.name);
        ASSERT_TRUE(source.save(reference, "", 95, lv::save_libraries::freeimage, false, false, true)) << c.name;
        lv::exif_tag_map tags = c.exif;
        if (c.reset_orientation) {
            tags.erase("Orientation");
            tags["Orientation#"] = "1";
        }
        tags["ExifImageWidth"] = QString::number(source.width());
        tags["ExifImageHeight"] = QString::number(source.height());
        ASSERT_TRUE(lv::exiftool::write_tags(reference, tags)) << c.name;
        EXPECT_EQ(read_file(path), read_file(reference)) << c.name;
        EXPECT_FALSE(QFile::exists(path + "_original")) << c.name;

        const lv::exif_tag_map read = lv::exiftool::read_tags(path, false, false);
        EXPECT_EQ(read.at("ExifImageWidth"), QString::number(source.width())) << c.name;
        EXPECT_EQ(read.at("ExifImageHeight"), QString::number(source.height())) << c.name;
        EXPECT_EQ(read.count("Orientation") ? read.at("Orientation") : QString(), c.orientation) << c.name;
    }
}

TEST(image_save, a_users_file_named_like_the_backup_is_kept)
{
    QTemporaryDir dir;
    const image pattern = make_pattern(8, 8);
    for (bool skip_exif : {false, true}) {
        const QString path = dir.filePath(skip_exif ? "skip.jpg" : "tags.jpg");
        QFile user_file(path + "_original");
        ASSERT_TRUE(user_file.open(QIODevice::WriteOnly));
        user_file.write("the user's own file");
        user_file.close();
        ASSERT_TRUE(pattern.save(path, "", -1, lv::save_libraries::freeimage, true, true, skip_exif));
        EXPECT_EQ(read_file(path + "_original"), QByteArray("the user's own file")) << skip_exif;
    }
}

TEST(image_save, a_failed_metadata_write_warns_but_keeps_the_image)
{
    QTemporaryDir dir;
    // A tag beyond the size and orientation: the metadata goes through ExifTool, which cannot be given this path.
    image pattern = make_pattern(8, 8);
    pattern.exif["Artist"] = "Ann";
    const QString path = dir.filePath("line\nbreak.jpg");
    testing::internal::CaptureStderr();
    QString failure;
    const bool saved = pattern.save(path, "", -1, lv::save_libraries::freeimage, true, true, false, nullptr, &failure);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(saved);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_NE(err.find("Warning: the metadata could not be written"), std::string::npos) << err;
    EXPECT_TRUE(failure.startsWith("its metadata could not be written: ")) << failure;
}

// The caller learns which saves lack tags they were to carry; a file type that cannot carry tags loses nothing when
// the tags say only what its pixels do.
TEST(image_save, a_save_says_when_the_file_lacks_tags_it_was_to_carry)
{
    QTemporaryDir dir;
    struct metadata_case
    {
        const char* name;
        lv::exif_tag_map exif;
        const char* failure;
        const char* artist;
    };
    const metadata_case cases[] = {
        {"artist.png", {{"Artist", "Ann"}}, "", "Ann"},
        {"artist.tif", {{"Artist", "Ann"}}, "", "Ann"},
        {"plain.bmp", {}, "", nullptr},
        {"plain.tga", {}, "", nullptr},
        {"artist.bmp",
         {{"Artist", "Ann"}},
         "its metadata could not be written: this type of file cannot carry it",
         nullptr},
        // ExifTool writes these types, but sets no tag of an image's in them.
        {"plain.ppm", {}, "", nullptr},
        {"artist.ppm",
         {{"Artist", "Ann"}},
         "its metadata could not be written: this type of file cannot carry it",
         nullptr},
        {"artist.pgm",
         {{"Artist", "Ann"}},
         "its metadata could not be written: this type of file cannot carry it",
         nullptr},
        {"artist.pbm",
         {{"Artist", "Ann"}},
         "its metadata could not be written: this type of file cannot carry it",
         nullptr},
    };
    for (const metadata_case& c : cases) {
        image pattern = make_pattern(8, 8);
        pattern.exif = c.exif;
        const QString path = dir.filePath(c.name);
        QString failure = "not set";
        testing::internal::CaptureStderr();
        EXPECT_TRUE(pattern.save(path, "", -1, lv::save_libraries::freeimage, true, true, false, nullptr, &failure))
            << c.name;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(failure, c.failure) << c.name;
        if (c.artist) {
            EXPECT_EQ(lv::exiftool::read_specific_tags(path, {"Artist"}).at("Artist"), c.artist) << c.name;
        }
    }
}

// The tags of a loaded file are those ExifTool read before the file changed: a save copies them, also after the file
// changed. Tags that could not be read because the file changed first are not copied, and the save says so.
TEST(image_save, tags_read_before_the_source_changed_are_copied)
{
    if (!QFile::exists(orientation_6)) {
        ADD_FAILURE() << "missing " << orientation_6
                      << ": install golang-github-disintegration-imaging-dev (scripts/install-deps.sh --tests)";
        return;
    }
    QTemporaryDir dir;
    const QString other = dir.filePath("other.jpg");
    ASSERT_TRUE(QFile::copy(orientation_6, other));
    for (const bool answered_before_the_change : {true, false}) {
        SCOPED_TRACE(answered_before_the_change);
        const QString source = dir.filePath(answered_before_the_change ? "answered.jpg" : "changed.jpg");
        ASSERT_TRUE(QFile::copy(orientation_6, source));
        // Two keywords: which items a list outside XMP holds, a copy asks the file again.
        lv::exif_tag_map written = {{"Artist", "Ann"}};
        if (answered_before_the_change)
            written["IPTC:Keywords"] = QString("a\x1f"
                                               "b");
        ASSERT_TRUE(lv::exiftool::write_tags(source, written));
        QFile::remove(source + "_original");
        image loaded;
        ASSERT_TRUE(loaded.load(source, false, false, true));
        ASSERT_NE(loaded.exif_pending, nullptr);
        if (answered_before_the_change) {
            loaded.exif_pending->start();
            // Commands are answered in turn: once this one is, the first one's answer has come.
            ASSERT_FALSE(lv::exiftool::read_tags(other, false, false).empty());
        }
        {
            QFile file(source);
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write("changed");
        }
        const QString saved = dir.filePath(answered_before_the_change ? "answered_saved.png" : "changed_saved.png");
        QString failure;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(loaded.save(saved, "", -1, lv::save_libraries::freeimage, true, true, false, nullptr, &failure));
        const std::string err = testing::internal::GetCapturedStderr();
        const lv::exif_tag_map tags = lv::exiftool::read_tags(saved, false, false);
        EXPECT_EQ(tags.at("Orientation"), "Horizontal (normal)");
        if (answered_before_the_change) {
            // The file no longer tells which items its lists held: they alone stay out, and the save says so.
            EXPECT_EQ(tags.count("Artist") ? tags.at("Artist") : QString(), "Ann");
            EXPECT_EQ(tags.count("Keywords"), 0u);
            EXPECT_EQ(failure, "the IPTC lists of \"answered.jpg\" could not be copied: the file has changed since it "
                               "was loaded")
                << err;
        } else {
            EXPECT_EQ(tags.count("Artist"), 0u);
            EXPECT_EQ(failure, "the metadata of \"changed.jpg\" could not be copied: the file has changed since it "
                               "was loaded");
        }
    }
}

// A scanner's or a fax's TIFF of several pages, each with its own tags, or photographs joined into one file, each
// page with its own Exif, GPS and XMP (one a phone's panorama, one in Adobe RGB): a save carries the first page's,
// whatever the later pages carry, the image is turned by the first page's orientation alone, and its colours are read
// in the first page's colour space.
TEST(image_save, a_multi_page_tiff_saves_its_first_pages_tags)
{
    QTemporaryDir dir;
    // A later page's metadata, which ExifTool names as it names the first page's.
    const libtiff_page photograph{{{TIFFTAG_MAKE, "Third"}, {TIFFTAG_ARTIST, "Cyrille"}, {TIFFTAG_MODEL, "third page"}},
                                  "2003:03:03 03:03:03",
                                  0xFFFF,
                                  "R03",
                                  33.5,
                                  "Cyrille",
                                  true};
    libtiff_page adobe = photograph;
    adobe.date_time_original = nullptr;
    adobe.latitude = 0;
    adobe.creator = nullptr;
    struct pages_case
    {
        const char* name;
        std::vector<libtiff_page> pages;
        const char* artist;
        // The loaded image's width: 3 as stored, 2 turned.
        int width;
        // The first page's DateTimeOriginal, GPS latitude and XMP Creator: null for none.
        const char* date = nullptr;
        const char* latitude = nullptr;
        const char* creator = nullptr;
    };
    const pages_case cases[] = {
        {"three",
         {{{{TIFFTAG_MAKE, "Scanmaker"}, {TIFFTAG_ARTIST, "Ann"}}},
          {{{TIFFTAG_MAKE, "Second"}, {TIFFTAG_ARTIST, "Bob"}}},
          {{{TIFFTAG_MAKE, "Third"}, {TIFFTAG_ARTIST, "Cy"}, {TIFFTAG_MODEL, "third page"}}}},
         "Ann",
         3},
        {"four",
         {{{{TIFFTAG_MAKE, "Scanmaker"}, {TIFFTAG_ARTIST, "Ann"}, {TIFFTAG_ORIENTATION, "6"}}},
          {{{TIFFTAG_ORIENTATION, "1"}}},
          {{{TIFFTAG_MAKE, "Third"}, {TIFFTAG_MODEL, "third page"}}},
          {{{TIFFTAG_MAKE, "Fourth"}, {TIFFTAG_ARTIST, "Dee"}, {TIFFTAG_ORIENTATION, "8"}}}},
         "Ann",
         2},
        {"third_orientation",
         {{{{TIFFTAG_MAKE, "Scanmaker"}}},
          {},
          {{{TIFFTAG_ARTIST, "Cy"}, {TIFFTAG_ORIENTATION, "6"}, {TIFFTAG_MODEL, "third page"}}}},
         nullptr,
         3},
        {"photographs",
         {{{{TIFFTAG_MAKE, "Scanmaker"}, {TIFFTAG_ARTIST, "Ann"}}, "2001:01:01 01:01:01", 1, nullptr, 11.5, "Ann"},
          {},
          photograph},
         "Ann",
         3,
         "2001:01:01 01:01:01",
         "11 deg 30' 0.00\"",
         "Ann"},
        {"photographs_only_later", {{{{TIFFTAG_MAKE, "Scanmaker"}}}, photograph}, nullptr, 3},
        // Without XMP the load reads the colour space from the directories before ExifTool answers.
        {"colour_space_by_page",
         {{{{TIFFTAG_MAKE, "Scanmaker"}, {TIFFTAG_ARTIST, "Ann"}}, nullptr, 1}, {}, adobe},
         "Ann",
         3},
        {"colour_space_only_later", {{{{TIFFTAG_MAKE, "Scanmaker"}}}, {}, adobe}, nullptr, 3},
    };
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    const QString srgb_name = lv::monitor_profile_helper::get_profile_description(srgb);
    cmsCloseProfile(srgb);
    const auto text = [](const lv::exif_tag_map& tags, const char* name) {
        return tags.count(name) ? tags.at(name) : QString();
    };
    for (const pages_case& c : cases) {
        const QString source = dir.filePath(QString(c.name) + ".tif");
        ASSERT_TRUE(libtiff_encode_pages(source, c.pages)) << c.name;
        image loaded;
        testing::internal::CaptureStdout();
        const bool read = loaded.load(source, false, false, true);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(read) << c.name;
        EXPECT_EQ(loaded.width(), c.width) << c.name;
        EXPECT_EQ(lv::monitor_profile_helper::get_profile_description(loaded.image.get_icc_profile_handle()), srgb_name)
            << c.name;
        for (const char* type : {"jpg", "tif", "png"}) {
            const QString saved = dir.filePath(QString("%1_saved.%2").arg(c.name, type));
            QString failure, metadata_failure;
            ASSERT_TRUE(loaded.save(saved, "", -1, lv::save_libraries::freeimage, true, true, false, &failure,
                                    &metadata_failure))
                << saved << failure;
            EXPECT_EQ(metadata_failure, "") << saved;
            const lv::exif_tag_map tags = lv::exiftool::read_tags(saved, false, false);
            EXPECT_EQ(text(tags, "Make"), QString("Scanmaker")) << saved;
            EXPECT_EQ(text(tags, "Artist"), QString(c.artist)) << saved;
            EXPECT_EQ(tags.count("Model"), 0u) << saved;
            EXPECT_EQ(text(tags, "DateTimeOriginal"), QString(c.date)) << saved;
            EXPECT_TRUE(c.latitude ? text(tags, "GPSLatitude").startsWith(c.latitude)
                                   : text(tags, "GPSLatitude").isEmpty())
                << saved << ": " << text(tags, "GPSLatitude");
            EXPECT_EQ(text(tags, "Creator"), QString(c.creator)) << saved;
            for (const char* later : {"UsePanoramaViewer", "ProjectionType", "InteropIndex"})
                EXPECT_EQ(tags.count(later), 0u) << saved << ": " << later;
            EXPECT_FALSE(text(lv::exiftool::read_specific_tags(saved, {"ProfileDescription"}), "ProfileDescription")
                             .contains("Adobe"))
                << saved;
            for (const auto& [name, value] : tags)
                EXPECT_FALSE(value.contains("2003:03:03") || value.contains("33 deg") || value.contains("Cyrille") ||
                             value.contains("Adobe"))
                    << saved << ": " << name << "=" << value;
        }
    }
}

TEST(image_save, simple_kinds_write_through_qt)
{
    QTemporaryDir dir;
    lv::image_unified<lv::image_simple<3, unsigned char>> rgb(3, 2, false);
    for (int i = 0; i < 6 * 3; ++i)
        rgb.image.data[i] = static_cast<unsigned char>(i * 13);
    ASSERT_TRUE(rgb.save(dir.filePath("rgb.png"), "", -1, lv::save_libraries::freeimage, false, false, true));
    const QImage read(dir.filePath("rgb.png"));
    EXPECT_EQ(read.format(), QImage::Format_RGB32);
    EXPECT_EQ(read.pixel(1, 0), qRgb(3 * 13, 4 * 13, 5 * 13));

    lv::image_unified<lv::image_simple<1, unsigned char>> grey(4, 1, false);
    for (int i = 0; i < 4; ++i)
        grey.image.data[i] = static_cast<unsigned char>(i * 60);
    ASSERT_TRUE(grey.save(dir.filePath("grey.png"), "", -1, lv::save_libraries::freeimage, false, false, true));
    const QImage grey_read(dir.filePath("grey.png"));
    EXPECT_EQ(qGray(grey_read.pixel(3, 0)), 180);
}

// A save over a file keeps who may read it, also when ExifTool writes the file's tags.
TEST(image_save, a_replaced_file_keeps_its_permissions)
{
    QTemporaryDir dir;
    image pattern = make_pattern(8, 8);
    pattern.exif["Artist"] = "Ann";
    for (const char* name : {"pixels.png", "tags.png", "tags.jpg"}) {
        const bool skip_exif = QString(name).startsWith("pixels");
        const QString path = dir.filePath(name);
        write_file(path, "the file before");
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        const QFile::Permissions mode = QFile::permissions(path);
        QString failure;
        ASSERT_TRUE(pattern.save(path, "", -1, lv::save_libraries::freeimage, true, true, skip_exif, nullptr, &failure))
            << name;
        EXPECT_EQ(failure, "") << name;
        EXPECT_EQ(QFile::permissions(path), mode) << name;
        const lv::exif_tag_map tags = lv::exiftool::read_specific_tags(path, {"Artist"});
        EXPECT_EQ(tags.count("Artist") ? tags.at("Artist") : QString(), skip_exif ? "" : "Ann") << name;
    }
}

// Someone else who may write in the folder of the file saved puts links where the save would write once they see what
// it made there: at ExifTool's temporary name beside it, or at its name once they renamed it. The save writes nothing
// through them, the file saved is the image with its tags, and nothing of the save's stays beside it.
TEST(image_save, links_put_beside_a_save_lead_it_nowhere)
{
    QTemporaryDir dir;
    const QString shared = dir.filePath("shared");
    const QString elsewhere = dir.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const auto listed = [](const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    struct attack
    {
        const char* what;
        // Plants links for what the save made in the shared folder; gives back the names of what it put there.
        std::function<QStringList(const QString& made, const QString& stolen)> plant;
    };
    const attack attacks[] = {
        {"a link at ExifTool's temporary name",
         [](const QString& made, const QString& stolen) {
             EXPECT_TRUE(QFile::link(stolen, made + "_exiftool_tmp"));
             return QStringList{QFileInfo(made).fileName() + "_exiftool_tmp"};
         }},
        {"what the save made renamed and a link at its name",
         [](const QString& made, const QString& stolen) {
             EXPECT_EQ(::rename(QFile::encodeName(made).constData(), QFile::encodeName(made + "-moved").constData()),
                       0);
             EXPECT_TRUE(QFile::link(stolen, made));
             return QStringList{QFileInfo(made).fileName()};
         }},
    };
    image pattern = make_pattern(23, 17);
    pattern.exif["Artist"] = "Ann";
    for (const attack& a : attacks) {
        for (const char* name : {"photo.jpg", "photo.png", "photo.tif"}) {
            SCOPED_TRACE(std::string(a.what) + ", " + name);
            const QString path = shared + "/" + name;
            write_file(path, "the file before");
            QStringList planted;
            lv::set_made_beside_target_hook(
                [&](const QString& made) { planted = a.plant(made, elsewhere + "/stolen" + name); });
            QString failure;
            const bool saved =
                pattern.save(path, "", -1, lv::save_libraries::freeimage, true, true, false, nullptr, &failure);
            lv::set_made_beside_target_hook({});
            EXPECT_TRUE(saved);
            EXPECT_EQ(failure, "");
            EXPECT_EQ(listed(elsewhere), QStringList{});
            EXPECT_FALSE(QFileInfo(path).isSymLink());
            // The pixels of the same save where no one interferes (a JPEG's are not the image's own).
            const QString reference = dir.filePath(name);
            ASSERT_TRUE(pattern.save(reference, "", -1, lv::save_libraries::freeimage, true, true, false));
            image back, expected_back;
            ASSERT_TRUE(back.load(path, false, false, true));
            ASSERT_TRUE(expected_back.load(reference, false, false, true));
            EXPECT_TRUE(same_pixels(back, expected_back));
            EXPECT_EQ(lv::exiftool::read_specific_tags(path, {"Artist"}), (lv::exif_tag_map{{"Artist", "Ann"}}));
            QStringList expected = planted << name;
            expected.sort();
            QStringList found = listed(shared);
            found.sort();
            EXPECT_EQ(found, expected);
            for (const QString& link : planted)
                QFile::remove(shared + "/" + link);
        }
    }
}

// ExifTool killed half-way through its write (here at the write's time limit; a slow disk is enough) leaves the saved
// image as the pixel writer wrote it, with nothing of ExifTool's beside it; the save says the metadata is missing.
TEST(image_save, a_tag_write_killed_half_way_leaves_the_image_whole)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("images");
    ASSERT_TRUE(QDir().mkpath(folder));
    const exiftool_stand_in stand_in(dir.path());
    const watchdog dog(
        "the wait", [] { watchdog::kill_children(); }, std::chrono::seconds(120));
    const command_time_limit_scope limit(2000);
    // A tag beyond the size and orientation: every type goes through ExifTool.
    image pattern = make_pattern(23, 17);
    pattern.exif["Artist"] = "Ann";
    for (const char* name : {"partial.png", "partial.jpg", "partial.tif"}) {
        SCOPED_TRACE(name);
        const QString path = folder + "/" + name;
        write_file(path, "the file before");
        QString failure;
        testing::internal::CaptureStderr();
        const bool saved =
            pattern.save(path, "", -1, lv::save_libraries::freeimage, true, true, false, nullptr, &failure);
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(saved);
        EXPECT_EQ(failure, "its metadata could not be written: ExifTool failed or did not answer in time");
        // The pixel writer's bytes: the same image saved without metadata.
        const QString reference = dir.filePath(QString("reference_") + name);
        ASSERT_TRUE(pattern.save(reference, "", -1, lv::save_libraries::freeimage, true, true, true));
        EXPECT_EQ(read_file(path), read_file(reference));
    }
    // The kinds Qt writes likewise.
    lv::image_unified<lv::image_simple<3, unsigned char>> rgb(5, 4, false);
    for (int i = 0; i < 5 * 4 * 3; ++i)
        rgb.image.data[i] = static_cast<unsigned char>(i * 7);
    rgb.exif["Artist"] = "Ann";
    QString failure;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(rgb.save(folder + "/partial-qt.png", "", -1, lv::save_libraries::freeimage, true, true, false, nullptr,
                         &failure));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(failure, "its metadata could not be written: ExifTool failed or did not answer in time");
    ASSERT_TRUE(rgb.save(dir.filePath("reference-qt.png"), "", -1, lv::save_libraries::freeimage, true, true, true));
    EXPECT_EQ(read_file(folder + "/partial-qt.png"), read_file(dir.filePath("reference-qt.png")));

    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"partial-qt.png", "partial.jpg", "partial.png", "partial.tif"}));
    const std::vector<pid_t> pids = stand_in.pids();
    EXPECT_FALSE(pids.empty());
    for (const pid_t pid : pids)
        EXPECT_FALSE(QFileInfo::exists(QString("/proc/%1").arg(pid))) << pid;
}

// ExifTool's answer that it set none of the tags in a file of that type is told from a failed write: the save says the
// type cannot carry them (unless they say only what the pixels do), or that ExifTool could not write them.
TEST(image_save, a_type_that_takes_no_tags_is_told_from_a_failed_write)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("images");
    ASSERT_TRUE(QDir().mkpath(folder));
    const exiftool_stand_in stand_in(dir.path());
    const watchdog dog(
        "the wait", [] { watchdog::kill_children(); }, std::chrono::seconds(120));
    struct answer_case
    {
        const char* name;
        lv::exif_tag_map exif;
        const char* failure;
    };
    const answer_case cases[] = {
        {"untagged.png", {{"Artist", "Ann"}}, "its metadata could not be written: this type of file cannot carry it"},
        {"untagged-plain.png", {}, ""},
        {"refused.png",
         {{"Artist", "Ann"}},
         "its metadata could not be written: ExifTool could not write it into this file"},
        {"refused-plain.png", {}, "its metadata could not be written: ExifTool could not write it into this file"},
        {"sound.png", {{"Artist", "Ann"}}, ""},
    };
    for (const answer_case& c : cases) {
        SCOPED_TRACE(c.name);
        image pattern = make_pattern(23, 17);
        pattern.exif = c.exif;
        const QString path = folder + "/" + c.name;
        QString failure = "not set";
        testing::internal::CaptureStderr();
        const bool saved =
            pattern.save(path, "", -1, lv::save_libraries::freeimage, true, true, false, nullptr, &failure);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(saved);
        EXPECT_EQ(failure.toStdString(), c.failure) << said;
        // The pixel writer's bytes: the same image saved without metadata.
        const QString reference = dir.filePath(QString("reference_") + c.name);
        ASSERT_TRUE(pattern.save(reference, "", -1, lv::save_libraries::freeimage, true, true, true));
        EXPECT_EQ(read_file(path), read_file(reference));
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"refused-plain.png", "refused.png", "sound.png", "untagged-plain.png", "untagged.png"}));
}

// A file with megabytes of XMP text, an Artist, a keyword and orientation 6, of each type: its load turns the picture
// and keeps every tag, and its save carries them all.
TEST(image_save, megabytes_of_tags_are_loaded_and_saved)
{
    QTemporaryDir dir;
    const watchdog dog(
        "the loads and saves", [] { watchdog::kill_children(); }, std::chrono::seconds(300));
    for (const int megabytes : {1, 4}) {
        QByteArray text;
        for (int word = 0; text.size() < (megabytes << 20); ++word)
            text += "word" + QByteArray::number(word) + ' ';
        text = text.left(megabytes << 20).trimmed();
        const QString text_file = dir.filePath(QString("description%1.txt").arg(megabytes));
        write_file(text_file, text);
        for (const char* type : {"jpg", "png", "tif"}) {
            const QString name = QString("tagged%1.%2").arg(megabytes).arg(type);
            SCOPED_TRACE(name.toStdString());
            const QString path = dir.filePath(name);
            ASSERT_TRUE(save_plain(make_pattern(12, 8), path, -1));
            ASSERT_TRUE(run_exiftool({"-m", "-overwrite_original", "-XMP-dc:Description<=" + text_file,
                                      "-XMP-dc:Subject=keyword", "-IFD0:Artist=Ann", "-IFD0:Orientation#=6", path})
                            .has_value());
            image loaded;
            testing::internal::CaptureStderr();
            ASSERT_TRUE(loaded.load(path, false, false, true));
            EXPECT_EQ(loaded.width(), 8);
            EXPECT_EQ(loaded.height(), 12);
            const QString saved = dir.filePath(QString("saved%1.%2").arg(megabytes).arg(type));
            QString metadata_failure = "not set";
            ASSERT_TRUE(loaded.save(saved, "", -1, lv::save_libraries::freeimage, true, true, false, nullptr,
                                    &metadata_failure));
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(metadata_failure, "") << said;
            const lv::exif_tag_map tags = lv::exiftool::read_tags(saved, false, false);
            const auto value = [&tags](const QString& tag) { return tags.count(tag) ? tags.at(tag) : QString(); };
            EXPECT_TRUE(value("Description") == QString::fromLatin1(text)) << value("Description").size();
            EXPECT_EQ(value("Subject"), "keyword");
            EXPECT_EQ(value("Artist"), "Ann");
            EXPECT_EQ(value("Orientation"), "Horizontal (normal)");
            image reloaded;
            ASSERT_TRUE(reloaded.load(saved, false, false, true));
            EXPECT_EQ(reloaded.width(), 8);
            EXPECT_EQ(reloaded.height(), 12);
        }
    }
}

// A read of the loaded file's tags that fails or is ended, on each of the load's roads to them, leaves the saved image
// without them, and the save says why: a PNG's are read before its decode, a JPEG's (whose Exif block the loader read
// itself) when the save asks for them, a file named as a camera file's beside its decode.
TEST(image_save, a_read_of_the_tags_that_fails_is_told_by_the_save)
{
    QTemporaryDir dir;
    const watchdog dog(
        "the wait", [] { watchdog::kill_children(); }, std::chrono::seconds(120));
    const image pattern = make_pattern(12, 8);
    const std::pair<const char*, const char*> failures[] = {
        {"dies", "ExifTool was ended by signal 9 before it answered"},
        {"hang", "ExifTool did not answer within 2 seconds and was ended"},
    };
    for (const auto& [how, reason] : failures) {
        const QString tiff = dir.filePath(QString("%1.tif").arg(how));
        ASSERT_TRUE(save_plain(pattern, tiff, -1));
        const QStringList names = {QString("%1.png").arg(how), QString("%1.jpg").arg(how), QString("%1.nef").arg(how)};
        ASSERT_TRUE(save_plain(pattern, dir.filePath(names[0]), -1));
        ASSERT_TRUE(save_plain(pattern, dir.filePath(names[1]), -1));
        ASSERT_TRUE(QFile::rename(tiff, dir.filePath(names[2])));
        const exiftool_stand_in stand_in(dir.path());
        const command_time_limit_scope limit(2000);
        int saves = 0;
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString());
            image loaded;
            testing::internal::CaptureStderr();
            testing::internal::CaptureStdout();
            const bool read = loaded.load(dir.filePath(name), false, false, true);
            testing::internal::GetCapturedStdout();
            ASSERT_TRUE(read) << loaded.image.load_error();
            QString metadata_failure;
            const QString saved = dir.filePath(QString("copy%1.png").arg(++saves));
            ASSERT_TRUE(loaded.save(saved, "", -1, lv::save_libraries::freeimage, true, true, false, nullptr,
                                    &metadata_failure));
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(metadata_failure, QString("the metadata of \"%1\" could not be copied: %2").arg(name, reason))
                << said;
        }
    }
}

namespace {

// One tag of a file as ExifTool reads it, its value's bytes (a number as stored).
QByteArray tag_bytes(const QString& path, const QString& tag)
{
    return run_exiftool({"-b", "-n", "-" + tag, path}).value_or(QByteArray());
}

} // namespace

// A save writes a text back as the bytes the source held: a character past U+FFFF, whose second half lies among the
// codes that stand for bytes that are no UTF-8, stays that character, and a Latin-1 text whose bytes look like a form
// of UTF-8 that decoders refuse (overlong, a surrogate, past U+10FFFF) stays those bytes. Exif's own resolution stands
// over the one JFIF's moves to it.
TEST(image_save, values_are_saved_as_the_bytes_the_source_held)
{
    using tag_values = std::vector<std::pair<QString, QByteArray>>;
    struct value_case
    {
        const char* what;
        // What the source holds beside the values, not asked of the saves.
        tag_values beside;
        // Held by the source and by every save.
        tag_values values;
    };
    const value_case cases[] = {
        {"characters past U+FFFF",
         {},
         {{"IFD0:Artist", "\xf0\x9f\x93\xb7 Ann"},
          {"XMP-dc:Title", "\xf0\x9f\x92\x80 at the harbour \xf0\x9f\x93\xb7"}}},
        {"a Latin-1 byte beside a character past U+FFFF", {}, {{"IFD0:Copyright", "\xa9 2024 \xf0\x9f\x92\x80"}}},
        {"Latin-1 that looks like overlong UTF-8",
         {},
         {{"IFD0:Artist", "\xc0\xb0 Studio"}, {"IFD0:Copyright", "\xc1\xa9 2020"}}},
        {"Latin-1 that looks like a UTF-8 surrogate", {}, {{"IFD0:Artist", "V\xed\xa1\xa9s"}}},
        {"Latin-1 that looks like UTF-8 past U+10FFFF", {}, {{"IFD0:Copyright", "\xf4\xb0\xb1\xb2 2021"}}},
        {"Windows-1252 that looks like overlong UTF-8 of three and four bytes",
         {},
         {{"IFD0:Artist", "\xe0\x80\x80 \xf0\x8f\xbf\xbf"}}},
        {"JFIF at 72 dots per inch, Exif at 300",
         {{"JFIF:ResolutionUnit", "1"}, {"JFIF:XResolution", "72"}, {"JFIF:YResolution", "72"}},
         {{"IFD0:ResolutionUnit", "2"}, {"IFD0:XResolution", "300"}, {"IFD0:YResolution", "300"}}},
    };
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.jpg");
    ASSERT_TRUE(save_plain(make_pattern(16, 12), plain, 95));
    int sources = 0;
    for (const value_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The values as their bytes, from an argument file.
        const QString source = dir.filePath(QString("source%1.jpg").arg(++sources));
        ASSERT_TRUE(QFile::copy(plain, source));
        QByteArray arguments = "-overwrite_original\n";
        for (const tag_values* values : {&c.beside, &c.values})
            for (const auto& [tag, bytes] : *values)
                arguments += '-' + tag.toUtf8() + "#=" + bytes + '\n';
        write_file(source + ".args", arguments);
        ASSERT_TRUE(run_exiftool({"-@", source + ".args", source}));
        for (const tag_values* values : {&c.beside, &c.values})
            for (const auto& [tag, bytes] : *values)
                ASSERT_EQ(tag_bytes(source, tag), bytes) << tag;
        image loaded;
        ASSERT_TRUE(loaded.load(source, false, false, true));
        for (const char* type : {"jpg", "tif", "png"}) {
            SCOPED_TRACE(type);
            const QString saved = dir.filePath(QString("saved%1.%2").arg(sources).arg(type));
            QString metadata_failure = "not set";
            ASSERT_TRUE(loaded.save(saved, "", 95, lv::save_libraries::freeimage, true, true, false, nullptr,
                                    &metadata_failure));
            EXPECT_EQ(metadata_failure, "");
            for (const auto& [tag, bytes] : c.values)
                EXPECT_EQ(tag_bytes(saved, tag), bytes) << tag;
        }
    }
}

// A tag named "All" (a PNG text chunk's keyword, an XMP property), which ExifTool reads as it reads any other, is that
// tag alone: its empty value, written as ExifTool's name of every tag of its group, would delete those of them the save
// wrote before it (the tags are written in order of their names: "XMP-xmp:Advisory" before "XMP-xmp:All"). The save of
// a source with it holds what the save of the same source without it holds.
TEST(image_save, a_tag_named_all_deletes_nothing)
{
    QTemporaryDir dir;
    const image pattern = make_pattern(16, 12);
    const QString plain_png = dir.filePath("plain.png"), plain_jpeg = dir.filePath("plain.jpg");
    ASSERT_TRUE(save_plain(pattern, plain_png, 95));
    ASSERT_TRUE(save_plain(pattern, plain_jpeg, 95));
    // A copy of the file with a packet of XMP, with or without the properties named "all"; ExifTool writes the packet
    // as it is.
    const auto with_xmp = [&](const QString& from, const QString& name, bool with_all) {
        const QByteArray all =
            with_all ? "<dc:all></dc:all><xmp:all></xmp:all><Iptc4xmpExt:all></Iptc4xmpExt:all>" : "";
        const QString path = dir.filePath(name), packet = path + ".xmp";
        write_file(packet, "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                           "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
                           "xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:xmp='http://ns.adobe.com/xap/1.0/' "
                           "xmlns:Iptc4xmpExt='http://iptc.org/std/Iptc4xmpExt/2008-02-29/'>" +
                               all +
                               "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Harbour</rdf:li></rdf:Alt></dc:title>"
                               "<xmp:Advisory><rdf:Bag><rdf:li>dc:title</rdf:li></rdf:Bag></xmp:Advisory>"
                               "<Iptc4xmpExt:AddlModelInfo>studio</Iptc4xmpExt:AddlModelInfo>"
                               "</rdf:Description></rdf:RDF></x:xmpmeta>");
        EXPECT_TRUE(QFile::copy(from, path));
        // "-m": the text chunks lie after the pixels, which ExifTool notes.
        EXPECT_TRUE(run_exiftool({"-m", "-overwrite_original", "-xmp<=" + packet, path}));
        return path;
    };
    const std::vector<std::pair<QByteArray, QByteArray>> texts = {{"Title", "Harbour"}, {"Author", "Ann"}};
    std::vector<std::pair<QByteArray, QByteArray>> texts_with_all = texts;
    texts_with_all.insert(texts_with_all.begin() + 1, {"All", ""});
    write_file(dir.filePath("texts.png"), png_with_texts(read_file(plain_png), texts));
    write_file(dir.filePath("texts_all.png"), png_with_texts(read_file(plain_png), texts_with_all));
    struct source_case
    {
        const char* what;
        QString with_all, without;
        std::vector<const char*> named_all;
    };
    const source_case cases[] = {
        {"a PNG's text chunk and XMP properties",
         with_xmp(dir.filePath("texts_all.png"), "png_all.png", true),
         with_xmp(dir.filePath("texts.png"), "png.png", false),
         {"PNG:All", "XMP-dc:All", "XMP-xmp:All", "XMP-iptcExt:All"}},
        {"a JPEG's XMP properties",
         with_xmp(plain_jpeg, "jpeg_all.jpg", true),
         with_xmp(plain_jpeg, "jpeg.jpg", false),
         {"XMP-dc:All", "XMP-xmp:All", "XMP-iptcExt:All"}},
    };
    for (const source_case& c : cases) {
        SCOPED_TRACE(c.what);
        // ExifTool reads the names, with their empty values.
        const QJsonObject held = tags_by_group(c.with_all);
        for (const char* key : c.named_all)
            ASSERT_EQ(json_text(held.value(key)), "[\"\"]") << key;
        image with_all, without;
        ASSERT_TRUE(with_all.load(c.with_all, false, false, true));
        ASSERT_TRUE(without.load(c.without, false, false, true));
        for (const char* type : {"jpg", "tif", "png"}) {
            SCOPED_TRACE(type);
            const QString saved = dir.filePath(QString("saved.") + type);
            const QString reference = dir.filePath(QString("reference.") + type);
            QString metadata_failure = "not set";
            ASSERT_TRUE(with_all.save(saved, "", 95, lv::save_libraries::freeimage, true, true, false, nullptr,
                                      &metadata_failure));
            EXPECT_EQ(metadata_failure, "");
            ASSERT_TRUE(without.save(reference, "", 95, lv::save_libraries::freeimage, true, true, false));
            const QJsonObject expected = saved_tags(reference);
            ASSERT_TRUE(expected.contains("XMP-xmp:Advisory") && expected.contains("XMP-dc:Title"));
            EXPECT_EQ(QJsonDocument(saved_tags(saved)).toJson().toStdString(),
                      QJsonDocument(expected).toJson().toStdString());
        }
    }
}
