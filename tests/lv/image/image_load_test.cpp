#include "lv/foundation/qstring_ostream.h"
#include "lv/image/exiftool.h"
#include "lv/image/image_simple.h"
#include "lv/image/monitor_profile_helper.h"
#include "lv/image/pending_exif_tags.h"
#include "lv/image/raw_plugin.h"

#include "damaged_image_files.h"
#include "exiftool_stand_in.h"
#include "forged_jpeg.h"
#include "icc_test_support.h"
#include "libjpeg_encode.h"
#include "libtiff_encode.h"
#include "process_memory.h"
#include "process_wait_support.h"
#include "watchdog.h"

#include <FreeImage.h>
#include <lcms2.h>

#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The toolkit's data resources (the Adobe RGB profile among them), registered by the linked resource object.
int qInitResources_toolkit_data();
int qCleanupResources_toolkit_data();

// Damaged headers can ask FreeImage for terabytes: the program then sees malloc fail, as it would without the
// sanitizer, instead of the sanitizer stopping the test.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

namespace {

using image = lv::image_unified<lv::image_freeimage>;

const QString imaging_testdata = "/usr/share/gocode/src/github.com/disintegration/imaging/testdata/";
const QString pixls_testdata = "/usr/share/libjxl-testdata/external/raw.pixls/";
const QString x_image_testdata = "/usr/share/gocode/src/golang.org/x/image/testdata/";
const QString canon_cr2 = "/usr/share/doc/rawtran/IMG_5952.CR2";

// Test files from Debian packages: a missing one fails the test with the package to install.
bool package_file(const QString& path, const char* package)
{
    if (QFile::exists(path))
        return true;
    ADD_FAILURE() << "missing test file " << path << ": install the Debian package " << package
                  << " (scripts/install-deps.sh --tests)";
    return false;
}

QString description(void* profile)
{
    return lv::monitor_profile_helper::get_profile_description(profile);
}

QString description_of_bytes(const QByteArray& icc)
{
    cmsHPROFILE profile = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    const QString text = description(profile);
    if (profile)
        cmsCloseProfile(profile);
    return text;
}

// A small image with distinct pixels, top row first; alpha opaque.
image make_pattern(int w, int h)
{
    image result(w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            result.image.get(x, y) =
                lv::pixel_argb(0xFF000000u | unsigned(x * 30) << 16 | unsigned(y * 40) << 8 | unsigned((x + y) * 10));
    return result;
}

bool save_bitmap(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, const QString& path, int flags = 0)
{
    return FreeImage_Save(format, bitmap, path.toUtf8().constData(), flags);
}

double mean_difference(const image& a, const image& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const std::uint32_t p = a.image.get(x, y).value(), q = b.image.get(x, y).value();
            for (int shift : {0, 8, 16})
                sum += std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF));
        }
    return sum / (3.0 * a.width() * a.height());
}

// The pixel of the upright picture (w by h) that an orientation code puts at (x, y) of the picture shown: 3 turns it
// half round, 6 a quarter clockwise, 8 a quarter anticlockwise.
std::pair<int, int> upright_position(int orientation, int x, int y, int w, int h)
{
    switch (orientation) {
    case 3:
        return {w - 1 - x, h - 1 - y};
    case 6:
        return {y, h - 1 - x};
    default:
        return {w - 1 - y, x};
    }
}

} // namespace

TEST(image_load, orientations_one_to_eight_come_out_upright)
{
    if (!package_file(imaging_testdata + "orientation_0.jpg", "golang-github-disintegration-imaging-dev"))
        return;
    image upright;
    ASSERT_TRUE(upright.load(imaging_testdata + "orientation_0.jpg", false, false, true));
    ASSERT_EQ(upright.image.bytes_per_pixel(), 4);
    for (int n = 1; n <= 8; ++n) {
        const QString path = imaging_testdata + QString("orientation_%1.jpg").arg(n);
        image loaded;
        ASSERT_TRUE(loaded.load(path, false, false, true)) << path;
        EXPECT_TRUE(loaded.is_jpeg);
        EXPECT_FALSE(loaded.exif["Orientation"].isEmpty()) << path;
        ASSERT_EQ(loaded.width(), upright.width()) << path;
        ASSERT_EQ(loaded.height(), upright.height()) << path;
        EXPECT_LT(mean_difference(loaded, upright), 8.0) << path;

        image unturned;
        ASSERT_TRUE(unturned.load(path, false, false, false));
        if (n >= 5) {
            EXPECT_EQ(unturned.width(), upright.height()) << path;
        }
    }
    image plain;
    ASSERT_TRUE(plain.load(imaging_testdata + "orientation_0.jpg", false, false, true));
    EXPECT_EQ(plain.exif.count("Orientation"), 1u);
    EXPECT_EQ(plain.exif["Orientation"], "");
}

// A JPEG whose Exif block says all the load needs loads without ExifTool: turned, with the orientation text
// ExifTool gives, and the pixels the load through ExifTool gives. ExifTool's tags follow when asked for.
TEST(image_load, a_jpeg_loads_upright_before_exiftool_is_asked)
{
    if (!package_file(imaging_testdata + "orientation_1.jpg", "golang-github-disintegration-imaging-dev"))
        return;
    QTemporaryDir dir;
    // Each file again with an XMP block: only ExifTool can tell its orientation, so the load waits for it.
    for (int n = 1; n <= 8; ++n) {
        const QString with_xmp = dir.filePath(QString("xmp_%1.jpg").arg(n));
        ASSERT_TRUE(QFile::copy(imaging_testdata + QString("orientation_%1.jpg").arg(n), with_xmp));
        ASSERT_TRUE(lv::exiftool::write_tags(with_xmp, {{"XMP-dc:Creator", "Ann"}}));
        // Under a TIFF name ExifTool reads it while it decodes, and it is turned after.
        ASSERT_TRUE(QFile::copy(with_xmp, dir.filePath(QString("xmp_%1.tif").arg(n))));
    }
    lv::exiftool::shutdown();
    for (int n = 1; n <= 8; ++n) {
        const QString path = imaging_testdata + QString("orientation_%1.jpg").arg(n);
        const QString with_xmp = dir.filePath(QString("xmp_%1.jpg").arg(n));
        image early;
        ASSERT_TRUE(early.load(path, false, false, true)) << path;
        ASSERT_NE(early.exif_pending, nullptr) << path;
        EXPECT_FALSE(early.exif_pending->asked()) << path;

        image waited;
        ASSERT_TRUE(waited.load(with_xmp, false, false, true)) << path;
        EXPECT_EQ(waited.exif_pending, nullptr) << path;
        EXPECT_EQ(waited.exif.at("Creator"), "Ann") << path;

        const lv::exif_tag_map tags = lv::exiftool::read_tags(path, false, false);
        EXPECT_EQ(early.exif.at("Orientation"), tags.at("Orientation")) << path;
        EXPECT_EQ(early.exif.at("Orientation"), waited.exif.at("Orientation")) << path;
        ASSERT_EQ(early.width(), waited.width()) << path;
        ASSERT_EQ(early.height(), waited.height()) << path;
        EXPECT_EQ(std::memcmp(early.image.data(), waited.image.data(), std::size_t(early.image.size())), 0) << path;
        image read_beside;
        ASSERT_TRUE(read_beside.load(dir.filePath(QString("xmp_%1.tif").arg(n)), false, false, true)) << path;
        EXPECT_EQ(read_beside.exif.at("Creator"), "Ann") << path;
        EXPECT_EQ(read_beside.exif.at("Orientation"), waited.exif.at("Orientation")) << path;
        ASSERT_EQ(read_beside.width(), waited.width()) << path;
        ASSERT_EQ(read_beside.height(), waited.height()) << path;
        EXPECT_EQ(std::memcmp(read_beside.image.data(), waited.image.data(), std::size_t(waited.image.size())), 0)
            << path;

        // Asked for, ExifTool's whole map arrives; the copy of the image shares the read.
        const image copy = early;
        const lv::exif_tag_map complete = copy.complete_exif();
        EXPECT_TRUE(early.exif_pending->asked());
        EXPECT_EQ(complete.at("FileType"), "JPEG") << path;
        EXPECT_EQ(complete.at("Orientation"), tags.at("Orientation")) << path;
        early.settle_exif();
        EXPECT_EQ(early.exif, complete) << path;
        EXPECT_EQ(early.exif_pending, nullptr);
    }

    // A file that changed since the load is not read for it: the map stays what the load found.
    const QString changing = dir.filePath("changing.jpg");
    ASSERT_TRUE(QFile::copy(imaging_testdata + "orientation_6.jpg", changing));
    image loaded;
    ASSERT_TRUE(loaded.load(changing, false, false, true));
    ASSERT_NE(loaded.exif_pending, nullptr);
    {
        QFile file(changing);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("trailing bytes");
    }
    testing::internal::CaptureStderr();
    const lv::exif_tag_map after_change = loaded.complete_exif();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(after_change, loaded.exif);
    EXPECT_NE(err.find("has changed since it was loaded"), std::string::npos) << err;
}

// Phones write the orientation in IFD0 and again in the thumbnail's IFD1: the load takes IFD0's from the Exif block
// without asking ExifTool, and turns the image as the load that waits for ExifTool does. The thumbnail's orientation
// is the thumbnail's: where IFD0 has none, the image stays as it is stored.
TEST(image_load, a_phone_jpeg_with_the_thumbnails_own_orientation_loads_before_exiftool_is_asked)
{
    if (!package_file(imaging_testdata + "orientation_1.jpg", "golang-github-disintegration-imaging-dev"))
        return;
    QTemporaryDir dir;
    const QString thumbnail = dir.filePath("thumbnail.jpg");
    QImage small(16, 12, QImage::Format_RGB32);
    small.fill(Qt::gray);
    ASSERT_TRUE(small.save(thumbnail, "JPEG"));
    struct phone_case
    {
        const char* what;
        int source;
        QStringList tags;
        const char* orientation;
    };
    const phone_case cases[] = {
        {"the same in IFD0 and IFD1", 6, {"-IFD1:Orientation#=6"}, "Rotate 90 CW"},
        {"IFD1 upright", 6, {"-IFD1:Orientation#=1"}, "Rotate 90 CW"},
        {"IFD0 upright, IFD1 turned", 1, {"-IFD1:Orientation#=8"}, "Horizontal (normal)"},
        {"only in IFD1", 5, {"-IFD1:Orientation#=3", "-IFD0:Orientation="}, ""},
    };
    const auto orientation = [](const lv::exif_tag_map& tags) {
        const auto found = tags.find("Orientation");
        return found != tags.end() ? found->second : QString();
    };
    const auto write = [&](const QString& path, const QStringList& tags) {
        QProcess exiftool;
        exiftool.start("/usr/bin/exiftool", QStringList{"-q", "-overwrite_original", "-ThumbnailImage<=" + thumbnail} +
                                                tags + QStringList{path});
        return exiftool.waitForFinished(60000) && exiftool.exitCode() == 0;
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const phone_case& c = cases[i];
        const QString source = imaging_testdata + QString("orientation_%1.jpg").arg(c.source);
        const QString phone = dir.filePath(QString("phone_%1.jpg").arg(i));
        const QString with_xmp = dir.filePath(QString("phone_xmp_%1.jpg").arg(i));
        ASSERT_TRUE(QFile::copy(source, phone) && QFile::copy(source, with_xmp)) << c.what;
        ASSERT_TRUE(write(phone, c.tags)) << c.what;
        ASSERT_TRUE(write(with_xmp, c.tags + QStringList{"-XMP-dc:Creator=Ann"})) << c.what;
    }
    lv::exiftool::shutdown();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const phone_case& c = cases[i];
        const QString phone = dir.filePath(QString("phone_%1.jpg").arg(i));
        image early;
        ASSERT_TRUE(early.load(phone, false, false, true)) << c.what;
        ASSERT_NE(early.exif_pending, nullptr) << c.what;
        EXPECT_FALSE(early.exif_pending->asked()) << c.what;

        image waited;
        ASSERT_TRUE(waited.load(dir.filePath(QString("phone_xmp_%1.jpg").arg(i)), false, false, true)) << c.what;
        EXPECT_EQ(waited.exif_pending, nullptr) << c.what;
        const lv::exif_tag_map tags = lv::exiftool::read_tags(phone, false, false);
        EXPECT_EQ(orientation(tags), c.orientation) << c.what;
        EXPECT_EQ(orientation(early.exif), c.orientation) << c.what;
        EXPECT_EQ(orientation(waited.exif), c.orientation) << c.what;
        ASSERT_EQ(early.width(), waited.width()) << c.what;
        ASSERT_EQ(early.height(), waited.height()) << c.what;
        EXPECT_EQ(std::memcmp(early.image.data(), waited.image.data(), std::size_t(early.image.size())), 0) << c.what;
    }
}

// A TIFF file whose directories say all the load needs loads as the load that waits for ExifTool does (the same
// file with an XMP packet, which only ExifTool reads): the orientation text, the turned pixels and the profile
// inferred from the Exif tags.
TEST(image_load, a_tiff_loads_upright_before_exiftool_is_asked)
{
    QTemporaryDir dir;
    const image pattern = make_pattern(7, 5);
    const std::unique_ptr<FIBITMAP, void (*)(FIBITMAP*)> rgb(FreeImage_ConvertTo24Bits(pattern.image.get_bitmap()),
                                                             FreeImage_Unload);
    struct tiff_case
    {
        QString name;
        lv::exif_tag_map tags;
    };
    std::vector<tiff_case> cases = {{"plain", {}},
                                    {"adobe", {{"ColorSpace#", "65535"}, {"InteropIndex", "R03"}}},
                                    {"srgb", {{"ColorSpace#", "1"}, {"Orientation#", "6"}}}};
    for (int n = 1; n <= 8; ++n)
        cases.push_back({QString("orientation%1").arg(n), {{"Orientation#", QString::number(n)}}});
    for (const tiff_case& c : cases) {
        const QString early_path = dir.filePath(c.name + ".tif"), waited_path = dir.filePath(c.name + "_xmp.tif");
        ASSERT_TRUE(save_bitmap(rgb.get(), FIF_TIFF, early_path));
        if (!c.tags.empty()) {
            ASSERT_TRUE(lv::exiftool::write_tags(early_path, c.tags)) << c.name;
        }
        ASSERT_TRUE(QFile::copy(early_path, waited_path));
        ASSERT_TRUE(lv::exiftool::write_tags(waited_path, {{"XMP-dc:Creator", "Ann"}}));
    }
    lv::exiftool::shutdown();
    for (const tiff_case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString early_path = dir.filePath(c.name + ".tif"), waited_path = dir.filePath(c.name + "_xmp.tif");
        image early, waited;
        testing::internal::CaptureStdout();
        const bool loaded = early.load(early_path, false, false, true) && waited.load(waited_path, false, false, true);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(loaded);
        ASSERT_NE(early.exif_pending, nullptr);
        EXPECT_FALSE(early.exif_pending->asked());
        EXPECT_EQ(waited.exif_pending, nullptr);

        const lv::exif_tag_map tags = lv::exiftool::read_tags(early_path, false, false);
        const auto orientation = tags.find("Orientation");
        EXPECT_EQ(early.exif.at("Orientation"), orientation == tags.end() ? QString() : orientation->second);
        EXPECT_EQ(early.exif.at("Orientation"), waited.exif.at("Orientation"));
        ASSERT_EQ(early.width(), waited.width());
        ASSERT_EQ(early.height(), waited.height());
        EXPECT_EQ(std::memcmp(early.image.data(), waited.image.data(), std::size_t(early.image.size())), 0);
        EXPECT_EQ(description(early.image.get_icc_profile_handle()),
                  description(waited.image.get_icc_profile_handle()));
        if (c.name == "adobe") {
            EXPECT_TRUE(description(early.image.get_icc_profile_handle()).contains("Adobe"));
        }
        EXPECT_EQ(early.complete_exif().at("FileType"), "TIFF");
    }
}

// Every other file the decoder process reads is turned after decoding by its Exif Orientation, whichever road its
// tags take: a TIFF whose directories give the orientation, one with an XMP packet (ExifTool reads its tags beside the
// decoder) and a PNG (ExifTool reads them first). Each loads as the pattern it was made of, turned here.
TEST(image_load, a_file_decoded_out_of_process_is_turned_by_its_orientation)
{
    QTemporaryDir dir;
    const image pattern = make_pattern(7, 5);
    const std::unique_ptr<FIBITMAP, void (*)(FIBITMAP*)> rgb(FreeImage_ConvertTo24Bits(pattern.image.get_bitmap()),
                                                             FreeImage_Unload);
    // FreeImage writes scan line 0 as the bottom row; the pattern's is its top row.
    ASSERT_TRUE(rgb && FreeImage_FlipVertical(rgb.get()));
    struct turned_case
    {
        const char* name;
        FREE_IMAGE_FORMAT format;
        int orientation;
        bool xmp;
    };
    std::vector<turned_case> cases;
    for (const int orientation : {3, 6, 8}) {
        cases.push_back({"directories.tif", FIF_TIFF, orientation, false});
        cases.push_back({"xmp.tif", FIF_TIFF, orientation, true});
        cases.push_back({"exif.png", FIF_PNG, orientation, false});
    }
    const auto path_of = [&](const turned_case& c) {
        return dir.filePath(QString("%1-%2").arg(c.orientation).arg(c.name));
    };
    for (const turned_case& c : cases) {
        const QString path = path_of(c);
        ASSERT_TRUE(save_bitmap(rgb.get(), c.format, path)) << path;
        lv::exif_tag_map tags = {{"Orientation#", QString::number(c.orientation)}};
        if (c.xmp)
            tags["XMP-dc:Creator"] = "Ann";
        ASSERT_TRUE(lv::exiftool::write_tags(path, tags)) << path;
    }
    lv::exiftool::shutdown();
    const int w = pattern.width(), h = pattern.height();
    for (const turned_case& c : cases) {
        SCOPED_TRACE(path_of(c).toStdString());
        image loaded;
        testing::internal::CaptureStdout();
        const bool ok = loaded.load(path_of(c), false, false, true);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ok) << loaded.image.load_error();
        const bool quarter_turn = c.orientation != 3;
        EXPECT_EQ(loaded.width(), quarter_turn ? h : w);
        EXPECT_EQ(loaded.height(), quarter_turn ? w : h);
        EXPECT_EQ(loaded.bytes_per_pixel(), 4);
        if (loaded.width() != (quarter_turn ? h : w) || loaded.height() != (quarter_turn ? w : h) ||
            loaded.bytes_per_pixel() != 4)
            continue;
        long differing = 0;
        for (int y = 0; y < loaded.height(); ++y)
            for (int x = 0; x < loaded.width(); ++x) {
                const auto [ux, uy] = upright_position(c.orientation, x, y, w, h);
                differing += loaded.image.get(x, y).value() != pattern.image.get(ux, uy).value();
            }
        EXPECT_EQ(differing, 0) << "pixels of " << w * h;
    }
}

TEST(image_load, profiles_embedded_inferred_or_srgb)
{
    QTemporaryDir dir;
    cmsHPROFILE adobe = lv::load_adobe_rgb_profile();
    ASSERT_NE(adobe, nullptr);
    const QString adobe_name = description(adobe);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    const QString srgb_name = description(srgb);
    cmsCloseProfile(srgb);

    // Fixtures: the same pattern as JPEG, TIFF and PNG with an embedded Adobe RGB profile, and JPEGs whose EXIF
    // says which colour space they are in.
    image tagged = make_pattern(16, 12);
    tagged.image.set_icc_profile(adobe);
    cmsCloseProfile(adobe);
    for (const char* name : {"embedded.jpg", "embedded.tif", "embedded.png"})
        ASSERT_TRUE(tagged.save(dir.filePath(name), "", -1, lv::save_libraries::freeimage, false, false, true));
    image untagged = make_pattern(16, 12);
    for (const char* name : {"r03.jpg", "uncalibrated.jpg", "srgb.jpg", "none.jpg"})
        ASSERT_TRUE(untagged.save(dir.filePath(name), "", -1, lv::save_libraries::freeimage, false, false, true));
    ASSERT_TRUE(lv::exiftool::write_tags(dir.filePath("r03.jpg"), {{"ColorSpace#", "65535"}, {"InteropIndex", "R03"}}));
    ASSERT_TRUE(lv::exiftool::write_tags(dir.filePath("uncalibrated.jpg"), {{"ColorSpace#", "65535"}}));
    ASSERT_TRUE(lv::exiftool::write_tags(dir.filePath("srgb.jpg"), {{"ColorSpace#", "1"}}));

    struct profile_case
    {
        const char* file;
        QString profile;
        const char* message;
    };
    const profile_case cases[] = {
        {"embedded.jpg", adobe_name, "has embedded ICC profile. Description: "},
        {"embedded.tif", adobe_name, "has embedded ICC profile. Description: "},
        {"embedded.png", adobe_name, "has embedded ICC profile. Description: "},
        {"r03.jpg", adobe_name, "has no embedded ICC profile. Trying EXIF... AdobeRGB profile detected\n"},
        {"uncalibrated.jpg", srgb_name, "Trying EXIF... Can't figure out color profile via EXIF! Assuming sRGB\n"},
        {"srgb.jpg", srgb_name, "Trying EXIF... sRGB profile detected\n"},
        {"none.jpg", srgb_name, "Trying EXIF... EXIF profile detection failed or not available. Assuming sRGB\n"},
    };
    for (const profile_case& c : cases) {
        image loaded;
        testing::internal::CaptureStdout();
        const bool ok = loaded.load(dir.filePath(c.file), false, false, true);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ok) << c.file;
        EXPECT_EQ(description(loaded.image.get_icc_profile_handle()), c.profile) << c.file;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.file << ": " << out;
        // The profile travels with the bitmap, and the transforms lead to sRGB.
        const FIICCPROFILE* record = loaded.image.get_icc_profile();
        ASSERT_TRUE(record && record->size > 0) << c.file;
        EXPECT_EQ(description_of_bytes(QByteArray(static_cast<const char*>(record->data), int(record->size))),
                  c.profile);
        EXPECT_NE(loaded.image.get_icc_profile_transform(), nullptr) << c.file;
        EXPECT_NE(loaded.image.get_icc_profile_transform_reverse(), nullptr) << c.file;
    }
}

TEST(image_load, sixteen_bit_pngs_keep_their_embedded_profile)
{
    for (const char* name : {"DJI-FC6310-16bit_709_v4_krita.png", "Google-Pixel2XL-16bit_acescg_g1_v4_krita.png",
                             "Nikon-D300-12bit_2020_g1_dt.png"}) {
        const QString path = pixls_testdata + name;
        if (!package_file(path, "libjxl-testdata"))
            return;
        const QString expected = description_of_bytes(QImage(path).colorSpace().iccProfile());
        ASSERT_FALSE(expected.isEmpty()) << name;
        image loaded;
        ASSERT_TRUE(loaded.load(path, false, false, true)) << name;
        EXPECT_EQ(loaded.image.bytes_per_pixel(), 8) << name;
        EXPECT_EQ(description(loaded.image.get_icc_profile_handle()), expected) << name;
    }
}

TEST(image_load, a_grey_or_cmyk_profile_is_not_kept_for_rgb_pixels)
{
    QTemporaryDir dir;
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE grey = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    image grey_image = make_pattern(9, 7);
    ASSERT_TRUE(grey_image.image.convert_to_8_bits());
    grey_image.image.set_icc_profile(grey);
    cmsCloseProfile(grey);
    const QString path = dir.filePath("grey.jpg");
    ASSERT_TRUE(grey_image.save(path, "", -1, lv::save_libraries::freeimage, false, false, true));

    image loaded;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(loaded.load(path, false, false, true));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("not an RGB profile. Assuming sRGB"), std::string::npos) << out;
    EXPECT_EQ(cmsGetColorSpace(loaded.image.get_icc_profile_handle()), cmsSigRgbData);
    EXPECT_NE(loaded.image.get_icc_profile_transform(), nullptr);
}

namespace {

} // namespace

// A TIFF's colours come from its own profile, byte for byte, whatever its layout: FreeImage's copy of the profile of
// a TIFF with an Exif directory begins with bytes of freed memory, which Little CMS refuses. Its pixels are the
// file's, though it names a camera as a raw developer's export does (LibRaw takes such a file for sensor data once it
// is large enough). Loaded as the window loads (pixels kept at 32 bits as they are read) and at full depth.
TEST(image_load, a_tiff_keeps_its_own_profile_in_every_layout)
{
    QTemporaryDir dir;
    const std::vector<unsigned char> adobe = adobe_rgb_bytes();
    ASSERT_FALSE(adobe.empty());
    const lv::image_freeimage::profile_ptr file_profile(
        cmsOpenProfileFromMem(adobe.data(), cmsUInt32Number(adobe.size())));
    const lv::image_freeimage::profile_ptr srgb = lv::create_srgb_profile();
    const auto expected_transform = [&](cmsUInt32Number format) {
        return std::unique_ptr<void, void (*)(void*)>(
            cmsCreateTransform(file_profile.get(), format, srgb.get(), format, INTENT_PERCEPTUAL, 0),
            cmsDeleteTransform);
    };
    const auto to_srgb_8 = expected_transform(TYPE_BGRA_8);
    const auto to_srgb_16 = expected_transform(TYPE_RGBA_16);
    ASSERT_TRUE(to_srgb_8 && to_srgb_16);
    constexpr int width = 24, height = 24;
    for (const libtiff_layout& layout : libtiff_layouts()) {
        const QString path = dir.filePath("photo.tif");
        ASSERT_TRUE(libtiff_encode(path, width, height, layout, adobe)) << layout.name();
        for (const bool as_the_window : {true, false}) {
            const std::string what = layout.name() + (as_the_window ? ", as the window loads" : ", full depth");
            image loaded;
            loaded.keep_32_bits = as_the_window;
            ASSERT_TRUE(loaded.load(path, false, false, true)) << what;
            const FIICCPROFILE* record = loaded.image.get_icc_profile();
            ASSERT_TRUE(record && record->data) << what;
            const auto* data = static_cast<const unsigned char*>(record->data);
            EXPECT_EQ(std::vector<unsigned char>(data, data + record->size), adobe) << what;
            ASSERT_NE(loaded.image.get_icc_profile_handle(), nullptr) << what;
            void* const transform = loaded.image.get_icc_profile_transform();
            ASSERT_NE(transform, nullptr) << what;
            ASSERT_NE(loaded.image.get_icc_profile_transform_reverse(), nullptr) << what;

            // The file's pixels, converted to sRGB as its profile says, far from their sRGB reading.
            const bool wide = loaded.image.bytes_per_pixel() == 8;
            ASSERT_EQ(wide, layout.bits == 16 && !as_the_window) << what;
            for (const auto& [x, y] : {std::pair{0, 0}, std::pair{width - 1, height - 1}, std::pair{5, 3}}) {
                if (wide) {
                    const auto* pixel = reinterpret_cast<const std::uint16_t*>(loaded.image.data_row(y)) + 4 * x;
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(pixel[c], libtiff_sample(x, y, c)) << what;
                    std::uint16_t shown[4], expected[4];
                    cmsDoTransform(transform, pixel, shown, 1);
                    cmsDoTransform(to_srgb_16.get(), pixel, expected, 1);
                    EXPECT_TRUE(std::equal(shown, shown + 3, expected)) << what;
                    EXPECT_GT(std::abs(int(shown[0]) - int(pixel[0])) + std::abs(int(shown[1]) - int(pixel[1])), 0x1000)
                        << what;
                } else {
                    const unsigned char* pixel = loaded.image.data_row(y) + 4 * x;
                    const int order[3] = {FI_RGBA_RED, FI_RGBA_GREEN, FI_RGBA_BLUE};
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(pixel[order[c]], libtiff_sample(x, y, c) >> 8) << what;
                    unsigned char shown[4], expected[4];
                    cmsDoTransform(transform, pixel, shown, 1);
                    cmsDoTransform(to_srgb_8.get(), pixel, expected, 1);
                    EXPECT_TRUE(std::equal(shown, shown + 3, expected)) << what;
                    EXPECT_GT(std::abs(shown[FI_RGBA_RED] - pixel[FI_RGBA_RED]) +
                                  std::abs(shown[FI_RGBA_GREEN] - pixel[FI_RGBA_GREEN]),
                              0x10)
                        << what;
                }
            }
        }
    }
}

// A TIFF that names a camera, as a raw developer's or a scanner's does, is the image it holds: LibRaw, which would take
// these 16-bit layouts for sensor data, never reads it.
TEST(image_load, a_tiff_that_names_a_camera_holds_its_own_pixels)
{
    QTemporaryDir dir;
    constexpr int width = 64, height = 48;
    const libtiff_layout layouts[] = {
        {16, COMPRESSION_PACKBITS, false, true},   {16, COMPRESSION_PACKBITS, true, false},
        {16, COMPRESSION_NONE, false, true, true}, {16, COMPRESSION_PACKBITS, false, false, true},
        {8, COMPRESSION_NONE, true, true, true},
    };
    for (const libtiff_layout& layout : layouts) {
        const QString path = dir.filePath("export.tif");
        ASSERT_TRUE(libtiff_encode(path, width, height, layout, {})) << layout.name();
        image loaded;
        ASSERT_TRUE(loaded.load(path, false, false, true)) << layout.name();
        ASSERT_EQ(loaded.width(), width) << layout.name();
        ASSERT_EQ(loaded.height(), height) << layout.name();
        // 16-bit grey keeps its own tones in 16 bits, as 16-bit RGB does.
        ASSERT_EQ(loaded.image.bytes_per_pixel(), layout.bits == 16 ? 8 : 4) << layout.name();
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{width - 1, height - 1}, std::pair{37, 21}}) {
            for (int c = 0; c < 3; ++c) {
                const std::uint16_t expected = libtiff_sample(x, y, layout.grey ? 0 : c);
                if (loaded.image.bytes_per_pixel() == 8) {
                    const auto* pixel = reinterpret_cast<const std::uint16_t*>(loaded.image.data_row(y)) + 4 * x;
                    EXPECT_EQ(pixel[c], expected) << layout.name() << " at " << x << ", " << y;
                } else {
                    const int order[3] = {FI_RGBA_RED, FI_RGBA_GREEN, FI_RGBA_BLUE};
                    const unsigned char* pixel = loaded.image.data_row(y) + 4 * x;
                    EXPECT_NEAR(pixel[order[c]], expected >> 8, 1) << layout.name() << " at " << x << ", " << y;
                }
            }
        }
    }
}

// A profile that the file's directory points past its end is no profile: the image is taken as sRGB, and the log
// says why the profile it names was not read.
TEST(image_load, a_tiff_profile_that_cannot_be_read_is_none_and_the_log_says_why)
{
    QTemporaryDir dir;
    const std::vector<unsigned char> adobe = adobe_rgb_bytes();
    const QString path = dir.filePath("cut.tif");
    ASSERT_TRUE(libtiff_encode(path, 12, 8, {}, adobe));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray good = file.readAll();
    const int entry = libtiff_profile_entry(good);
    ASSERT_GT(entry, 0);
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(libtiff_patched32(good, entry + 8, std::uint32_t(good.size()) - 100)), good.size());
    file.close();

    image loaded;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool ok = loaded.load(path, false, false, true);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok);
    EXPECT_NE(err.find("The embedded ICC profile cannot be read (TIFFFetchNormalTag: IO error during reading of \"ICC "
                       "Profile\"; tag ignored); the image is taken as having none."),
              std::string::npos)
        << err;
    EXPECT_NE(out.find("has no embedded ICC profile. Trying EXIF... "), std::string::npos) << out;
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    EXPECT_EQ(description(loaded.image.get_icc_profile_handle()), description(srgb));
    cmsCloseProfile(srgb);
}

// A profile Little CMS opens though its bytes are unsound (it reads lazily) is no profile either: the image is shown
// as it is, without transforms, and keeps the bytes with its bitmap (a save leaves them out). A copy of it and an
// image given them as its record agree.
TEST(image_load, an_embedded_profile_with_unsound_bytes_is_none)
{
    QTemporaryDir dir;
    const std::vector<damaged_profile> damaged = damaged_adobe_rgb_profiles();
    ASSERT_FALSE(damaged.empty());
    const QString path = dir.filePath("damaged.tif");
    for (const damaged_profile& d : damaged) {
        ASSERT_TRUE(libtiff_encode(path, 12, 8, {}, d.bytes)) << d.what;
        image loaded;
        ASSERT_TRUE(loaded.load(path, false, false, true)) << d.what;
        const image copied = loaded;
        image given = make_pattern(12, 8);
        std::vector<unsigned char> bytes = d.bytes;
        FIICCPROFILE record{0, DWORD(bytes.size()), bytes.data()};
        given.image.set_icc_profile(&record);
        struct road_case
        {
            const char* road;
            const image& result;
        };
        for (const road_case& c :
             {road_case{"loaded", loaded}, road_case{"copied", copied}, road_case{"given", given}}) {
            const std::string what = d.what + ", " + c.road;
            EXPECT_EQ(c.result.image.get_icc_profile_handle(), nullptr) << what;
            EXPECT_EQ(c.result.image.get_icc_profile_transform(), nullptr) << what;
            const FIICCPROFILE* kept = c.result.image.get_icc_profile();
            ASSERT_TRUE(kept && kept->data) << what;
            const auto* data = static_cast<const unsigned char*>(kept->data);
            EXPECT_EQ(std::vector<unsigned char>(data, data + kept->size), d.bytes) << what;
        }
    }
}

TEST(image_load, pixel_types_are_normalised)
{
    QTemporaryDir dir;
    // Float pixels out of range: above 1, negative and NaN.
    FIBITMAP* floats = FreeImage_AllocateT(FIT_RGBF, 4, 1);
    ASSERT_NE(floats, nullptr);
    auto* row = reinterpret_cast<FIRGBF*>(FreeImage_GetScanLine(floats, 0));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    row[0] = {0.5f, 1.0f, 0.0f};
    row[1] = {2.0f, -1.0f, nan};
    row[2] = {std::numeric_limits<float>::infinity(), 0.25f, 1e-9f};
    row[3] = {-nan, 0.999999f, 65535.0f};
    ASSERT_TRUE(save_bitmap(floats, FIF_PFM, dir.filePath("floats.pfm")));
    FreeImage_Unload(floats);

    image loaded;
    ASSERT_TRUE(loaded.load(dir.filePath("floats.pfm"), false, false, true));
    ASSERT_EQ(loaded.image.bytes_per_pixel(), 8);
    const auto* words = reinterpret_cast<const std::uint16_t*>(loaded.image.data_row(0));
    const std::uint16_t expected[] = {32767, 65535, 0, 65535, 65535, 0,     0,     65535,
                                      65535, 16383, 0, 65535, 0,     65534, 65535, 65535};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(words[i], expected[i]) << "word " << i;

    struct depth_case
    {
        QString path;
        const char* package;
        int bytes_per_pixel;
    };
    const depth_case cases[] = {
        {x_image_testdata + "video-001-16bit.tiff", "golang-golang-x-image-dev", 8},
        {x_image_testdata + "video-001-gray-16bit.tiff", "golang-golang-x-image-dev", 8},
        {pixls_testdata + "HUAWEI-EVA-L09-16bit_709_g1_dt.png", "libjxl-testdata", 8},
        {pixls_testdata + "HUAWEI-EVA-L09-16bit_srgb8_dt.png", "libjxl-testdata", 4},
    };
    for (const depth_case& c : cases) {
        if (!package_file(c.path, c.package))
            continue;
        image decoded;
        ASSERT_TRUE(decoded.load(c.path, false, false, true)) << c.path;
        EXPECT_EQ(decoded.image.bytes_per_pixel(), c.bytes_per_pixel) << c.path;
        EXPECT_TRUE(decoded.is_tiff == c.path.endsWith(".tiff")) << c.path;
    }
}

TEST(image_load, every_format_opens_and_broken_files_fail_cleanly)
{
    QTemporaryDir dir;
    const int w = 40, h = 32;
    image pattern = make_pattern(w, h);
    struct unload
    {
        void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
    };
    using owned = std::unique_ptr<FIBITMAP, unload>;
    FIBITMAP* rgba = pattern.image.get_bitmap();
    const owned rgb_owner(FreeImage_ConvertTo24Bits(rgba));
    const owned grey_owner(FreeImage_ConvertToGreyscale(rgba));
    const owned palette_owner(FreeImage_ColorQuantize(rgb_owner.get(), FIQ_WUQUANT));
    const owned floats_owner(FreeImage_ConvertToRGBF(rgb_owner.get()));
    const owned one_bit_owner(FreeImage_Threshold(grey_owner.get(), 128));
    FIBITMAP* rgb = rgb_owner.get();
    FIBITMAP* grey = grey_owner.get();
    FIBITMAP* palette = palette_owner.get();
    FIBITMAP* floats = floats_owner.get();
    FIBITMAP* one_bit = one_bit_owner.get();
    ASSERT_TRUE(rgb && grey && palette && floats && one_bit);

    struct format_case
    {
        const char* file;
        FREE_IMAGE_FORMAT format;
        FIBITMAP* bitmap;
        bool loads;
    };
    const format_case cases[] = {
        {"a.bmp", FIF_BMP, rgb, true},     {"a.png", FIF_PNG, rgba, true},        {"a.jpg", FIF_JPEG, rgb, true},
        {"a.tif", FIF_TIFF, rgba, true},   {"a.tga", FIF_TARGA, rgba, true},      {"a.ppm", FIF_PPMRAW, rgb, true},
        {"a.pgm", FIF_PGMRAW, grey, true}, {"a.gif", FIF_GIF, palette, true},     {"a.ico", FIF_ICO, nullptr, true},
        {"a.xpm", FIF_XPM, rgb, true},     {"a.webp", FIF_WEBP, rgb, true},       {"a.jp2", FIF_JP2, rgb, true},
        {"a.j2k", FIF_J2K, rgb, true},     {"a.exr", FIF_EXR, floats, true},      {"a.hdr", FIF_HDR, floats, true},
        {"a.pfm", FIF_PFM, floats, true},  {"a.pbm", FIF_PBMRAW, one_bit, false},
    };
    for (const format_case& c : cases) {
        const QString path = dir.filePath(c.file);
        // FreeImage writes no icons; Qt's writer does.
        if (c.bitmap)
            ASSERT_TRUE(save_bitmap(c.bitmap, c.format, path)) << c.file;
        else
            ASSERT_TRUE(QImage(w, h, QImage::Format_ARGB32).save(path)) << c.file;
        image loaded;
        testing::internal::CaptureStderr();
        const bool ok = loaded.load(path, false, false, true);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, c.loads) << c.file << ": " << err;
        if (c.loads) {
            EXPECT_EQ(loaded.width(), w) << c.file;
            EXPECT_EQ(loaded.height(), h) << c.file;
            EXPECT_NE(loaded.image.get_icc_profile_handle(), nullptr) << c.file;
        } else {
            EXPECT_NE(err.find(". Unsupported bits per pixel 1"), std::string::npos) << err;
        }

        // Broken copies: truncated and overwritten; never a crash, and a header alone is no image.
        const QByteArray bytes = read_file(path);
        QByteArray scrambled = bytes;
        for (int i = int(bytes.size()) / 3; i < bytes.size(); i += 7)
            scrambled[i] = char(scrambled[i] ^ 0x5A);
        const QByteArray broken[] = {bytes.left(8), bytes.left(bytes.size() / 2), scrambled};
        for (int b = 0; b < 3; ++b) {
            const QString broken_path = dir.filePath(QString("broken%1_").arg(b) + c.file);
            write_file(broken_path, broken[b]);
            image damaged;
            testing::internal::CaptureStderr();
            testing::internal::CaptureStdout();
            const bool damaged_ok = damaged.load(broken_path, false, false, true);
            testing::internal::GetCapturedStdout();
            testing::internal::GetCapturedStderr();
            if (b == 0) {
                EXPECT_FALSE(damaged_ok) << broken_path.toStdString();
            }
        }
    }

    image missing;
    EXPECT_FALSE(missing.load(dir.filePath("missing.png"), false, false, true));
    write_file(dir.filePath("empty.png"), {});
    EXPECT_FALSE(missing.load(dir.filePath("empty.png"), false, false, true));
    write_file(dir.filePath("text.png"), "not an image at all");
    write_file(dir.filePath("text.unknown"), "not an image at all");
    EXPECT_FALSE(missing.load(dir.filePath("text.png"), false, false, true));
}

TEST(image_load, content_decides_the_format)
{
    QTemporaryDir dir;
    image pattern = make_pattern(6, 4);
    ASSERT_TRUE(pattern.save(dir.filePath("png.png"), "", -1, lv::save_libraries::freeimage, false, false, true));
    ASSERT_TRUE(QFile::copy(dir.filePath("png.png"), dir.filePath("wrong.jpg")));
    image loaded;
    ASSERT_TRUE(loaded.load(dir.filePath("wrong.jpg"), false, false, true));
    EXPECT_TRUE(loaded.is_jpeg);
    EXPECT_EQ(mean_difference(loaded, pattern), 0.0);

    // A plain TIFF stays TIFF; FreeImage would have offered it to the RAW plugin.
    ASSERT_TRUE(pattern.save(dir.filePath("plain.tif"), "", -1, lv::save_libraries::freeimage, false, false, true));
    ASSERT_TRUE(loaded.load(dir.filePath("plain.tif"), false, false, true));
    EXPECT_EQ(loaded.image.bytes_per_pixel(), 4);
    EXPECT_EQ(mean_difference(loaded, pattern), 0.0);
}

TEST(image_load, camera_raw_through_the_raw_plugin)
{
    if (!package_file(canon_cr2, "rawtran-doc"))
        return;
    image raw;
    ASSERT_TRUE(raw.load(canon_cr2, false, false, true));
    EXPECT_TRUE(raw.is_raw);
    EXPECT_FALSE(raw.is_jpeg || raw.is_tiff);
    EXPECT_EQ(raw.image.bytes_per_pixel(), 8);
    EXPECT_EQ(raw.exif["Make"], "Canon");
    const QStringList size = raw.exif["ImageSize"].split('x');
    ASSERT_EQ(size.size(), 2);
    // LibRaw's output keeps a few border pixels that the camera's own size leaves out.
    EXPECT_NEAR(raw.width(), size[0].toInt(), 40);
    EXPECT_NEAR(raw.height(), size[1].toInt(), 40);

    // A TIFF-based RAW file under a TIFF name is still decoded by the RAW plugin, and is a camera file; is_tiff goes
    // by the name.
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(canon_cr2, dir.filePath("renamed.tif")));
    image renamed;
    ASSERT_TRUE(renamed.load(dir.filePath("renamed.tif"), false, false, true));
    EXPECT_TRUE(renamed.is_raw);
    EXPECT_TRUE(renamed.is_tiff);
    EXPECT_EQ(renamed.width(), raw.width());
    EXPECT_EQ(renamed.image.bytes_per_pixel(), 8);

    // A JPEG loaded after the RAW file into the same image clears is_raw.
    if (package_file(imaging_testdata + "orientation_1.jpg", "golang-github-disintegration-imaging-dev")) {
        ASSERT_TRUE(raw.load(imaging_testdata + "orientation_1.jpg", false, false, true));
        EXPECT_FALSE(raw.is_raw);
        EXPECT_TRUE(raw.is_jpeg);
    }
}

// A camera file is turned upright once: LibRaw turns it by the orientation it finds where the camera's maker keeps
// it, and the load does not turn it again by the Exif Orientation. Copies of a CR2 and of a DNG, each with an
// orientation written by ExifTool, load as the upright copy turned, to the pixel; the DNG under a TIFF name too,
// which the decoder still takes for a camera file. Each CR2 copy is cut to a strip of its sensor rows once ExifTool
// has written it (ExifTool rewrites no cut file): the whole picture takes its decoder minutes on a busy machine.
TEST(image_load, a_camera_file_is_turned_once)
{
    if (!package_file(canon_cr2, "rawtran-doc"))
        return;
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(canon_cr2, dir.filePath("canon.cr2")));
    write_file(dir.filePath("bayer.dng"), damaged_image::bayer_dng(48, 32, 256, 4095));
    struct turned_case
    {
        const char* source;
        int orientation;
        const char* suffix;
    };
    // Each upright copy comes first: the copies after it, of the same source and name, are compared with it.
    const turned_case cases[] = {
        {"canon.cr2", 1, "cr2"}, {"canon.cr2", 3, "cr2"}, {"canon.cr2", 6, "cr2"},
        {"canon.cr2", 8, "cr2"}, {"bayer.dng", 1, "dng"}, {"bayer.dng", 6, "dng"},
        {"bayer.dng", 8, "dng"}, {"bayer.dng", 1, "tif"}, {"bayer.dng", 6, "tif"},
    };
    const auto copy_name = [&](const turned_case& c) {
        return dir.filePath(QString("%1-%2.%3").arg(c.source).arg(c.orientation).arg(c.suffix));
    };
    for (const turned_case& c : cases) {
        const QString path = copy_name(c);
        ASSERT_TRUE(QFile::copy(dir.filePath(c.source), path));
        QProcess exiftool;
        exiftool.start("/usr/bin/exiftool",
                       {"-q", "-overwrite_original", "-n", QString("-Orientation=%1").arg(c.orientation), path});
        ASSERT_TRUE(exiftool.waitForFinished(60000) && exiftool.exitCode() == 0) << path;
        if (c.suffix == std::string("cr2")) {
            const QByteArray strip = damaged_image::cr2_strip(read_file(path));
            ASSERT_FALSE(strip.isEmpty()) << path;
            write_file(path, strip);
        }
    }
    image upright;
    for (const turned_case& c : cases) {
        SCOPED_TRACE(copy_name(c).toStdString());
        image loaded;
        testing::internal::CaptureStdout();
        const bool ok = loaded.load(copy_name(c), false, false, true);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ok) << loaded.image.load_error();
        if (c.orientation == 1) {
            upright = loaded;
            continue;
        }
        const int w = upright.width(), h = upright.height();
        const bool quarter_turn = c.orientation != 3;
        const int bytes = loaded.image.bytes_per_pixel();
        EXPECT_EQ(loaded.width(), quarter_turn ? h : w);
        EXPECT_EQ(loaded.height(), quarter_turn ? w : h);
        EXPECT_EQ(bytes, upright.image.bytes_per_pixel());
        if (loaded.width() != (quarter_turn ? h : w) || loaded.height() != (quarter_turn ? w : h) ||
            bytes != upright.image.bytes_per_pixel())
            continue;
        long differing = 0;
        for (int y = 0; y < loaded.height(); ++y)
            for (int x = 0; x < loaded.width(); ++x) {
                const auto [ux, uy] = upright_position(c.orientation, x, y, w, h);
                differing += std::memcmp(loaded.image.data_row(y) + std::size_t(x) * bytes,
                                         upright.image.data_row(uy) + std::size_t(ux) * bytes, std::size_t(bytes)) != 0;
            }
        EXPECT_EQ(differing, 0) << "pixels of " << loaded.width() * loaded.height();
    }
}

// The window loads for 32 bits, but a camera file's gamma and black and white points are set on its 16 bits: loaded
// so, it gives the 32-bit pixels of a 16-bit load converted afterwards. Narrowed to 8 bits before the gamma, its
// shadows would keep a handful of the many levels they have.
TEST(image_load, a_camera_file_loaded_for_32_bits_keeps_its_16_bit_shadows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shadows.dng");
    // Its mosaic's levels spread evenly over the whole range, the shades of the shadows among them.
    write_file(path, damaged_image::bayer_dng(48, 32, 256, 4095));
    const auto load = [&](bool keep_32_bits) {
        image loaded;
        loaded.keep_32_bits = keep_32_bits;
        EXPECT_TRUE(loaded.load(path, false, false, true)) << loaded.image.load_error();
        EXPECT_TRUE(loaded.is_raw);
        EXPECT_TRUE(loaded.image.convert_to_32_bits());
        return loaded;
    };
    // The distinct channel values of the darkest quarter.
    const auto shadow_levels = [](const image& loaded) {
        std::set<int> levels;
        for (int y = 0; y < loaded.height(); ++y)
            for (int i = 0; i < loaded.width() * 4; ++i)
                if (i % 4 != 3 && loaded.image.data_row(y)[i] < 64)
                    levels.insert(loaded.image.data_row(y)[i]);
        return levels.size();
    };
    const image converted = load(false);
    const image as_the_window = load(true);
    ASSERT_EQ(converted.image.bytes_per_pixel(), 4);
    ASSERT_EQ(as_the_window.image.bytes_per_pixel(), 4);
    ASSERT_EQ(as_the_window.width(), converted.width());
    ASSERT_EQ(as_the_window.height(), converted.height());
    // Most of the 64 levels: 8 bits before the gamma would leave about a dozen.
    EXPECT_GE(shadow_levels(converted), 48u);
    EXPECT_EQ(shadow_levels(as_the_window), shadow_levels(converted));
    for (int y = 0; y < converted.height(); ++y)
        ASSERT_EQ(std::memcmp(as_the_window.image.data_row(y), converted.image.data_row(y),
                              std::size_t(converted.width()) * 4),
                  0)
            << "row " << y;
}

// The load tells a camera file by its content, as the decoder does: a CR2 and a DNG under a TIFF name or under a
// camera's suffix the list of raw suffixes lacks (Samsung's .srw, Leica's .rwl) get the camera file's gamma and black
// and white points, on their 16 bits when the caller keeps 32 bits, as under their own names. A plain 16-bit TIFF and
// a Radiance picture under names on that list (.nef, .dng, .hdr) get none.
TEST(image_load, a_camera_file_is_told_by_its_content_not_its_name)
{
    if (!package_file(canon_cr2, "rawtran-doc"))
        return;
    QTemporaryDir dir;
    // A strip of the sample's sensor rows: the whole picture, loaded six times, takes minutes on a busy machine.
    const QByteArray canon = damaged_image::cr2_strip(read_file(canon_cr2));
    ASSERT_FALSE(canon.isEmpty());
    write_file(dir.filePath("canon.cr2"), canon);
    write_file(dir.filePath("bayer.dng"), damaged_image::bayer_dng(48, 32, 256, 4095));
    libtiff_layout wide;
    wide.bits = 16;
    ASSERT_TRUE(libtiff_encode(dir.filePath("plain.tif"), 12, 8, wide, {}));
    const image pattern = make_pattern(6, 4);
    const std::unique_ptr<FIBITMAP, void (*)(FIBITMAP*)> floats(FreeImage_ConvertToRGBF(pattern.image.get_bitmap()),
                                                                FreeImage_Unload);
    ASSERT_TRUE(floats && save_bitmap(floats.get(), FIF_HDR, dir.filePath("radiance.pic")));
    struct named_case
    {
        const char* source;
        std::vector<const char*> suffixes;
        bool camera;
    };
    const named_case cases[] = {
        {"canon.cr2", {"tif", "srw"}, true},
        {"bayer.dng", {"tif", "srw", "rwl"}, true},
        {"plain.tif", {"nef", "dng"}, false},
        {"radiance.pic", {"hdr"}, false},
    };
    const auto load = [](const QString& path, bool keep_32_bits) {
        image loaded;
        loaded.keep_32_bits = keep_32_bits;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(loaded.load(path, false, false, true)) << loaded.image.load_error();
        testing::internal::GetCapturedStdout();
        return loaded;
    };
    const auto renamed = [&](const named_case& c, const char* suffix) {
        return dir.filePath(QString("%1-renamed.%2").arg(c.source, suffix));
    };
    for (const named_case& c : cases)
        for (const char* suffix : c.suffixes)
            ASSERT_TRUE(QFile::copy(dir.filePath(c.source), renamed(c, suffix)));
    for (const named_case& c : cases)
        for (const bool keep_32_bits : {false, true}) {
            const image own = load(dir.filePath(c.source), keep_32_bits);
            EXPECT_EQ(own.is_raw, c.camera) << c.source;
            for (const char* suffix : c.suffixes) {
                SCOPED_TRACE(renamed(c, suffix).toStdString() + (keep_32_bits ? ", keeping 32 bits" : ""));
                const image loaded = load(renamed(c, suffix), keep_32_bits);
                EXPECT_EQ(loaded.is_raw, c.camera);
                EXPECT_EQ(loaded.width(), own.width());
                EXPECT_EQ(loaded.height(), own.height());
                EXPECT_EQ(loaded.bytes_per_pixel(), own.bytes_per_pixel());
                if (loaded.width() != own.width() || loaded.height() != own.height() ||
                    loaded.bytes_per_pixel() != own.bytes_per_pixel())
                    continue;
                long differing = 0;
                for (int y = 0; y < own.height(); ++y)
                    differing += std::memcmp(loaded.image.data_row(y), own.image.data_row(y),
                                             std::size_t(own.width()) * std::size_t(own.bytes_per_pixel())) != 0;
                EXPECT_EQ(differing, 0) << "rows of " << own.height();
                EXPECT_EQ(description(loaded.image.get_icc_profile_handle()),
                          description(own.image.get_icc_profile_handle()));
            }
        }
}

TEST(image_load, resources_and_data_in_memory)
{
    image resource;
    resource.is_jpeg = true;
    resource.exif["Artist"] = "kept";
    QTemporaryDir dir;
    image pattern = make_pattern(5, 3);
    ASSERT_TRUE(pattern.save(dir.filePath("p.png"), "", -1, lv::save_libraries::freeimage, false, false, true));
    const QByteArray png = read_file(dir.filePath("p.png"));

    lv::image_freeimage from_data;
    testing::internal::CaptureStdout();
    from_data.loadFromData(png, {});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(from_data.width(), 5);
    EXPECT_NE(out.find("Image has no embedded ICC profile. Trying EXIF... EXIF profile detection failed"),
              std::string::npos)
        << out;
    EXPECT_NE(from_data.get_icc_profile_transform(), nullptr);

    from_data.loadFromData(QByteArray(), {});
    EXPECT_FALSE(bool(from_data));
    from_data.loadFromData("garbage bytes", {});
    EXPECT_FALSE(bool(from_data));

    // The plain path keeps the tag map and the flags.
    ASSERT_TRUE(resource.load(dir.filePath("p.png"), true, false, true));
    EXPECT_TRUE(resource.is_jpeg);
    EXPECT_EQ(resource.exif["Artist"], "kept");
    EXPECT_EQ(resource.width(), 5);
}

TEST(image_load, failures_say_why_and_leave_no_image)
{
    QTemporaryDir dir;
    image pattern = make_pattern(6, 4);
    ASSERT_TRUE(pattern.save(dir.filePath("p.png"), "", -1, lv::save_libraries::freeimage, false, false, true));
    write_file(dir.filePath("truncated.png"), read_file(dir.filePath("p.png")).left(40));
    write_file(dir.filePath("empty.png"), {});
    write_file(dir.filePath("text.png"), "not an image at all");
    write_file(dir.filePath("text.unknown"), "not an image at all");
    struct unload
    {
        void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
    };
    const std::unique_ptr<FIBITMAP, unload> one_bit(FreeImage_Allocate(9, 5, 1));
    ASSERT_TRUE(save_bitmap(one_bit.get(), FIF_PBMRAW, dir.filePath("one_bit.pbm")));

    struct failure_case
    {
        const char* file;
        const char* reason;
    };
    const failure_case cases[] = {
        {"missing.png", "The file cannot be opened."},
        {"empty.png", "The file is empty."},
        {"text.unknown", "Unknown image format."},
        {"text.png", "The PNG data cannot be decoded."},
        {"truncated.png", "The PNG data cannot be decoded."},
        {"one_bit.pbm", "Unsupported bits per pixel 1."},
    };
    for (const failure_case& c : cases) {
        image loaded = make_pattern(3, 3);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(loaded.load(dir.filePath(c.file), false, false, true)) << c.file;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded.image.load_error(), c.reason) << c.file;
        EXPECT_EQ(loaded.image.get_icc_profile_handle(), nullptr) << c.file;
        EXPECT_EQ(loaded.image.get_icc_profile_transform(), nullptr) << c.file;
        // The next good load forgets the failure.
        ASSERT_TRUE(loaded.load(dir.filePath("p.png"), false, false, true));
        EXPECT_TRUE(loaded.image.load_error().isEmpty()) << c.file;
    }

    lv::image_freeimage from_data;
    from_data.loadFromData("garbage bytes", {});
    EXPECT_EQ(from_data.load_error(), "Unknown image format.");
}

TEST(image_load, a_missing_adobe_rgb_resource_fails_the_load_instead_of_throwing)
{
    QTemporaryDir dir;
    image untagged = make_pattern(8, 6);
    ASSERT_TRUE(untagged.save(dir.filePath("r03.jpg"), "", -1, lv::save_libraries::freeimage, false, false, true));
    ASSERT_TRUE(lv::exiftool::write_tags(dir.filePath("r03.jpg"), {{"ColorSpace#", "65535"}, {"InteropIndex", "R03"}}));

    qCleanupResources_toolkit_data();
    ASSERT_FALSE(QFile::exists(":/data/icc/AdobeRGB1998.icc"));
    image loaded = make_pattern(3, 3);
    bool ok = true;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(ok = loaded.load(dir.filePath("r03.jpg"), false, false, true));
    const std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    qInitResources_toolkit_data();

    EXPECT_FALSE(ok);
    EXPECT_NE(out.find("Couldn't load embedded AdobeRGB profile!"), std::string::npos) << out;
    EXPECT_EQ(loaded.image.load_error(), "The program's Adobe RGB (1998) profile cannot be read.");
    EXPECT_FALSE(bool(loaded.image));
    ASSERT_TRUE(loaded.load(dir.filePath("r03.jpg"), false, false, true));
}

TEST(image_load, rows_come_out_top_down_for_every_row_layout)
{
    // Odd and even heights, rows with and without padding, 8- to 64-bit files: the first row of the file is row 0.
    QTemporaryDir dir;
    struct layout_case
    {
        const char* file;
        FREE_IMAGE_TYPE type;
        int bpp;
        int width;
        int height;
    };
    const layout_case cases[] = {
        {"grey.pgm", FIT_BITMAP, 8, 5, 3},  {"rgb.ppm", FIT_BITMAP, 24, 3, 4},    {"rgba.png", FIT_BITMAP, 32, 2, 5},
        {"rgb16.png", FIT_RGB16, 48, 3, 3}, {"rgba16.png", FIT_RGBA16, 64, 1, 2}, {"one_row.png", FIT_BITMAP, 24, 7, 1},
    };
    struct unload
    {
        void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
    };
    for (const layout_case& c : cases) {
        std::unique_ptr<FIBITMAP, unload> bitmap(FreeImage_AllocateT(c.type, c.width, c.height, c.bpp));
        ASSERT_TRUE(bitmap) << c.file;
        if (c.bpp == 8) {
            RGBQUAD* palette = FreeImage_GetPalette(bitmap.get());
            for (int i = 0; i < 256; ++i)
                palette[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
        }
        // FreeImage's scan line 0 is the bottom row: the file's top row gets the mark.
        for (int y = 0; y < c.height; ++y) {
            BYTE* line = FreeImage_GetScanLine(bitmap.get(), y);
            std::memset(line, y == c.height - 1 ? 0xC8 : 0x10 + y, FreeImage_GetLine(bitmap.get()));
        }
        const FREE_IMAGE_FORMAT format = FreeImage_GetFIFFromFilename(c.file);
        ASSERT_TRUE(save_bitmap(bitmap.get(), format, dir.filePath(c.file))) << c.file;
        image loaded;
        ASSERT_TRUE(loaded.load(dir.filePath(c.file), false, false, true)) << c.file;
        ASSERT_EQ(loaded.height(), c.height) << c.file;
        const int bytes = loaded.image.bytes_per_pixel();
        for (int y = 0; y < c.height; ++y) {
            const unsigned char* row = loaded.image.data_row(y);
            const unsigned char mark = y == 0 ? 0xC8 : (0x10 + c.height - 1 - y);
            // The red byte: 16-bit words keep the byte in both halves, 8-bit pixels carry it in every colour.
            EXPECT_EQ(row[bytes == 8 ? 1 : 2], mark) << c.file << " row " << y;
        }
    }
}

// A FIFO would block the open for ever (until a writer comes), a folder is no image: both are refused before
// anything opens them, on the container's road (ExifTool is not asked) and the decoder's.
TEST(image_load, paths_that_are_no_regular_file_are_refused_unopened)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.jpg");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct special_case
    {
        QString path;
        const char* reason;
    };
    const special_case cases[] = {
        {fifo, "It is a named pipe (FIFO), not a regular file."},
        {dir.path(), "It is a folder, not a regular file."},
    };
    // An open of the pipe (here, in the decoder or in ExifTool) would wait for a writer for ever.
    const watchdog dog(
        "a load of no regular file", [&] { watchdog::open_pipes({fifo}); }, std::chrono::seconds(60));
    for (const special_case& c : cases) {
        image loaded = make_pattern(3, 3);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(loaded.load(c.path, false, false, true));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded.image.load_error(), c.reason);
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        lv::image_freeimage plain(c.path, false, {});
        EXPECT_FALSE(bool(plain));
        EXPECT_EQ(plain.load_error(), c.reason);
    }
}

// Files of gigabytes (sparse: no disk is used) are judged by their head: no format, or more than the loader reads,
// is said without reading them.
TEST(image_load, large_files_are_judged_by_their_head)
{
    QTemporaryDir dir;
    const auto sparse = [&dir](const char* name, const QByteArray& head, qint64 size) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(head);
        EXPECT_TRUE(file.resize(size));
        return path;
    };
    // A BMP header of 40000 x 20000 pixels at 24 bits (2.4 GB of rows, 3.2 GB at 32 bits).
    QByteArray bmp("BM", 2);
    for (const std::uint32_t v : {0u, 0u, 54u, 40u, 40000u, 20000u})
        bmp.append(reinterpret_cast<const char*>(&v), 4);
    bmp.append("\x01\x00\x18\x00", 4);
    bmp.append(QByteArray(24, '\0'));
    struct large_case
    {
        const char* name;
        QByteArray head;
        qint64 size;
        const char* reason;
    };
    // A whole 16 x 16 JPEG, and a 1 x 1 BMP at 24 bits: both small images in a file made long by what follows.
    const std::string jpeg = libjpeg_encode(16, 16, 3);
    QByteArray one_pixel("BM", 2);
    for (const std::uint32_t v : {0u, 0u, 54u, 40u, 1u, 1u})
        one_pixel.append(reinterpret_cast<const char*>(&v), 4);
    one_pixel.append("\x01\x00\x18\x00", 4);
    one_pixel.append(QByteArray(24 + 4, '\0'));
    const char* over_the_limit =
        "The file is 2000000001 bytes long, more than the 2000000000 bytes the image loader can read.";
    const large_case cases[] = {
        {"large.bin", "not an image at all", qint64(3) << 30, "Unknown image format."},
        {"large.bmp", bmp, (qint64(5) << 30) / 2,
         "The file is 2684354560 bytes long, more than the 2000000000 bytes the image loader can read."},
        {"limit.jpg", QByteArray(jpeg.data(), int(jpeg.size())), 2000000001, over_the_limit},
        {"limit.bmp", one_pixel, 2000000001, over_the_limit},
        // The limit itself is read.
        {"at-the-limit.bmp", one_pixel, 2000000000, ""},
    };
    for (const large_case& c : cases) {
        image loaded;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool ok = loaded.load(sparse(c.name, c.head, c.size), true, false, false);
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, *c.reason == 0) << c.name;
        EXPECT_EQ(loaded.image.load_error(), c.reason) << c.name;
    }
}

// A file longer than the loader reads is refused before anything reads it: ExifTool, which would read all of it first
// (for 30 seconds and more), is never asked.
TEST(image_load, a_file_over_the_limit_is_refused_before_exiftool_reads_it)
{
    QTemporaryDir dir;
    const exiftool_stand_in exiftool(dir.path());
    QByteArray one_pixel("BM", 2);
    for (const std::uint32_t v : {0u, 0u, 54u, 40u, 1u, 1u})
        one_pixel.append(reinterpret_cast<const char*>(&v), 4);
    one_pixel.append("\x01\x00\x18\x00", 4);
    one_pixel.append(QByteArray(24 + 4, '\0'));
    // ExifTool is asked at once for a BMP's tags, and for a TIFF's while it decodes (its first directory lies past
    // the end: the file's own directories do not settle them).
    const std::pair<const char*, QByteArray> heads[] = {{"limit.bmp", one_pixel},
                                                        {"limit.tif", QByteArray("II*\0\xF0\xFF\xFF\xFF", 8)}};
    for (const auto& [name, head] : heads) {
        const QString path = dir.filePath(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(head);
        ASSERT_TRUE(file.resize(2000000001));
        file.close();
        image loaded;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(loaded.load(path, false, false, true)) << name;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded.image.load_error(),
                  "The file is 2000000001 bytes long, more than the 2000000000 bytes the image loader can read.")
            << name;
    }
    EXPECT_TRUE(exiftool.files().isEmpty()) << exiftool.files().join(", ");
}

// A JPEG cut in half loads as far as it goes and says so: libjpeg's grey is not from the file. Junk between
// segments is libjpeg's corrupt-data warning.
TEST(image_load, truncated_files_load_with_a_warning)
{
    QTemporaryDir dir;
    image pattern = make_pattern(400, 300);
    ASSERT_TRUE(pattern.save(dir.filePath("whole.jpg"), "", 90, lv::save_libraries::freeimage, false, false, true));
    const QByteArray whole = read_file(dir.filePath("whole.jpg"));
    write_file(dir.filePath("half.jpg"), whole.left(whole.size() / 2));
    QByteArray junk = whole;
    junk.insert(whole.indexOf("\xFF\xDA"), "junk");
    write_file(dir.filePath("junk.jpg"), junk);
    struct warning_case
    {
        const char* file;
        const char* warning;
    };
    const warning_case cases[] = {
        {"whole.jpg", ""},
        {"half.jpg", "The file is truncated or damaged: Premature end of JPEG file. It was read as far as it goes; "
                     "the flat grey part of the image does not come from the file."},
        {"junk.jpg", "The file is truncated or damaged: Corrupt JPEG data: 4 extraneous bytes before marker 0xda."},
    };
    for (const warning_case& c : cases) {
        image loaded;
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_TRUE(loaded.load(dir.filePath(c.file), false, false, true)) << c.file;
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded.width(), 400) << c.file;
        const std::string warning = loaded.image.load_warning().toStdString();
        EXPECT_EQ(warning.rfind(c.warning, 0), 0u) << c.file << ": " << warning;
        EXPECT_EQ(loaded.image.load_warning().isEmpty(), std::string(c.warning).empty()) << c.file;
    }
    // A reader in the decoder process says so too: a TIFF whose strips end early.
    write_file(dir.filePath("half.tif"), damaged_image::tiff_cut_in_its_strips());
    image tiff;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(tiff.load(dir.filePath("half.tif"), false, false, true));
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(tiff.width(), 64);
    EXPECT_EQ(tiff.image.load_warning().toStdString(),
              "The file is truncated or damaged: TIFFReadEncodedStrip: Read error; got 0 bytes, expected 1536. It was "
              "read as far as it goes; what could not be read does not come from the file.");

    // The next load forgets the warning.
    image loaded;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(loaded.load(dir.filePath("half.jpg"), true, false, false));
    ASSERT_TRUE(loaded.load(dir.filePath("whole.jpg"), true, false, false));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(loaded.image.load_warning().isEmpty());
}

// A load that waits for ExifTool's read of the tags (a JPEG with XMP and a PNG before decoding, a TIFF with XMP
// beside it) still gives the picture when that read is ended, unturned and with no profile from the tags, and says
// why; the next load, whose read answers, forgets it and turns the picture.
TEST(image_load, a_tag_read_that_fails_leaves_the_picture_unturned_and_says_why)
{
    QTemporaryDir dir;
    const watchdog dog(
        "the reads", [] { watchdog::kill_children(); }, std::chrono::seconds(120));
    const image pattern = make_pattern(7, 5);
    const std::unique_ptr<FIBITMAP, void (*)(FIBITMAP*)> rgb(FreeImage_ConvertTo24Bits(pattern.image.get_bitmap()),
                                                             FreeImage_Unload);
    struct road
    {
        const char* suffix;
        FREE_IMAGE_FORMAT format;
    };
    const road roads[] = {{"jpg", FIF_JPEG}, {"png", FIF_PNG}, {"tif", FIF_TIFF}};
    struct failure_case
    {
        const char* how;
        int time_limit_ms;
        const char* reason;
    };
    // The killed read has all the time it could want: only the kill ends it.
    const failure_case failures[] = {
        {"dies", 600000, "ExifTool was ended by signal 9 before it answered"},
        {"hang", 2000, "ExifTool did not answer within 2 seconds and was ended"},
    };
    const auto path_of = [&dir](const char* how, const char* suffix) {
        return dir.filePath(QString("%1.%2").arg(how, suffix));
    };
    for (const failure_case& f : failures)
        for (const road& r : roads) {
            const QString path = path_of(f.how, r.suffix);
            ASSERT_TRUE(save_bitmap(rgb.get(), r.format, path)) << path;
            ASSERT_TRUE(lv::exiftool::write_tags(
                path,
                {{"Orientation#", "6"}, {"ColorSpace#", "65535"}, {"InteropIndex", "R03"}, {"XMP-dc:Creator", "Ann"}}))
                << path;
        }
    lv::exiftool::shutdown();

    std::vector<image> loaded(std::size(failures) * std::size(roads));
    auto next = loaded.begin();
    for (const failure_case& f : failures) {
        const exiftool_stand_in stand_in(dir.path());
        const command_time_limit_scope limit(f.time_limit_ms);
        for (const road& r : roads) {
            SCOPED_TRACE(path_of(f.how, r.suffix).toStdString());
            image& read = *next++;
            testing::internal::CaptureStderr();
            testing::internal::CaptureStdout();
            const bool ok = read.load(path_of(f.how, r.suffix), false, false, true);
            testing::internal::GetCapturedStdout();
            const std::string said = testing::internal::GetCapturedStderr();
            ASSERT_TRUE(ok) << read.image.load_error();
            EXPECT_EQ(read.tags_failure, f.reason) << said;
            EXPECT_TRUE(read.image.load_warning().isEmpty()) << read.image.load_warning();
            EXPECT_EQ(read.width(), 7);
            EXPECT_EQ(read.height(), 5);
            EXPECT_FALSE(description(read.image.get_icc_profile_handle()).contains("Adobe"));
        }
    }

    next = loaded.begin();
    for (const failure_case& f : failures)
        for (const road& r : roads) {
            SCOPED_TRACE(path_of(f.how, r.suffix).toStdString());
            image& read = *next++;
            testing::internal::CaptureStdout();
            const bool ok = read.load(path_of(f.how, r.suffix), false, false, true);
            testing::internal::GetCapturedStdout();
            ASSERT_TRUE(ok) << read.image.load_error();
            EXPECT_TRUE(read.tags_failure.isEmpty()) << read.tags_failure;
            EXPECT_EQ(read.width(), 5);
            EXPECT_EQ(read.height(), 7);
            EXPECT_TRUE(description(read.image.get_icc_profile_handle()).contains("Adobe"));
        }
}

namespace {

// Throws from its waits, as an event that a wait runs may.
struct throwing_wait_handler : lv::process_wait_handler
{
    void wait_begins(const QString&, lv::wait_activity) override {}
    bool wait_for(int) override { throw std::runtime_error("thrown while waiting"); }
    void wait_progress(double) override {}
    void wait_progress_ends() override {}
    void wait_ends() override {}
};

// Notes the progress reports and where they end; each wait is a millisecond's sleep.
struct progress_recording_handler : lv::process_wait_handler
{
    std::vector<double> reports;
    std::vector<std::string> calls;

    void wait_begins(const QString&, lv::wait_activity) override { calls.push_back("begins"); }
    bool wait_for(int) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }
    void wait_progress(double fraction) override
    {
        if (reports.empty())
            calls.push_back("progress");
        reports.push_back(fraction);
    }
    void wait_progress_ends() override { calls.push_back("progress ends"); }
    void wait_ends() override { calls.push_back("ends"); }
};

// The processor time of every thread of the program so far.
double processor_seconds()
{
    timespec used{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

} // namespace

// An exception from the wait for the program's own JPEG decoder (the window's, which runs events) reaches the caller:
// the decode thread is ended and joined on the way out, not left to end the program, and its memory is given back.
TEST(image_load, an_exception_from_the_wait_for_a_jpeg_decode_ends_the_decode_and_reaches_the_caller)
{
    QTemporaryDir dir;
    // A decode of most of a minute (see main_window_load_progress): only ending it makes the exception come at once.
    const std::string forged =
        forged_jpeg::arithmetic(forged_jpeg::layout::progressive_refined, 16000, 16000, 3, 8192, 480);
    const QString path = dir.filePath("large.jpg");
    write_file(path, QByteArray(forged.data(), int(forged.size())));
    throwing_wait_handler handler;
    const installed_wait_handler scope(&handler);
    const std::int64_t held_before = process_memory::held_bytes();
    const watchdog dog(
        "the decode", [] {}, std::chrono::seconds(120));
    const double processor_before = processor_seconds();
    image loaded;
    testing::internal::CaptureStdout();
    EXPECT_THROW(loaded.load(path, false, false, true), std::runtime_error);
    testing::internal::GetCapturedStdout();
    // The processor time the load took, not the clock's, which a busy machine stretches: about a second with the
    // memory given back, where the rest of the decode would take half a minute.
    EXPECT_LT(processor_seconds() - processor_before, 10.0);
    EXPECT_FALSE(loaded.image);
    EXPECT_LT(process_memory::held_bytes() - held_before, std::int64_t(128) << 20);
}

// The wait for the program's own JPEG decoder hears how far the decode has come: rising, within 0 to 1, and no more
// once the decode has ended (the load's later waits have told nothing). The file's 480 scans take the decode a good
// part of a second, so that the wait sees it at work.
TEST(image_load, the_wait_for_a_jpeg_decode_hears_its_progress_until_it_ends)
{
    QTemporaryDir dir;
    // One coded byte a scan: libjpeg reads them all (bytes left over in a scan would be a warning).
    const std::string forged =
        forged_jpeg::arithmetic(forged_jpeg::layout::progressive_refined, 2000, 2000, 3, 5376, 480);
    const QString path = dir.filePath("scans.jpg");
    write_file(path, QByteArray(forged.data(), int(forged.size())));
    progress_recording_handler handler;
    const installed_wait_handler scope(&handler);
    image loaded;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(loaded.load(path, false, false, true));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(loaded.image.load_warning().isEmpty()) << loaded.image.load_warning();
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"begins", "progress", "progress ends", "ends"}));
    ASSERT_FALSE(handler.reports.empty());
    EXPECT_TRUE(std::is_sorted(handler.reports.begin(), handler.reports.end()));
    EXPECT_GE(handler.reports.front(), 0.0);
    EXPECT_LE(handler.reports.back(), 1.0);
}
