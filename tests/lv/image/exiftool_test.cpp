#include "lv/foundation/qstring_ostream.h"
#include "lv/foundation/write_file_whole.h"
#include "lv/image/exiftool.h"
#include "lv/image/exiftool_worker.h"

#include "child_process_support.h"
#include "exiftool_stand_in.h"
#include "file_write_conditions.h"
#include "libtiff_encode.h"
#include "test_support.h"
#include "tiff_builder.h"
#include "watchdog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <tiffio.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

QString write_jpeg(const QString& path)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    EXPECT_TRUE(image.save(path, "JPEG")) << path.toStdString();
    return path;
}

// One line of /proc/PID/limits, e.g. "Max address space": its soft limit.
QByteArray process_limit(pid_t pid, const QByteArray& name)
{
    QFile limits(QString("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : limits.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(name.size()).simplified().split(' ').value(0);
    return {};
}

// Every test's waits on ExifTool are bounded: a queue that stalls fails the test within the bound, its ExifTool
// processes killed so that the waits end, instead of holding the program until ctest's time-out. The bound is far
// above what a test takes on a machine busy at four times its processors (about 15 s).
class bounded_waits : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo& test) override
    {
        dog = std::make_unique<watchdog>(
            std::string(test.name()) + "'s waits on ExifTool", [] { watchdog::kill_children(); },
            std::chrono::seconds(120));
    }
    void OnTestEnd(const testing::TestInfo&) override { dog.reset(); }

    std::unique_ptr<watchdog> dog;
};

const bool waits_bounded = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new bounded_waits);
    return true;
}();

} // namespace

TEST(exiftool, answer_lines_split_at_the_first_equals_sign)
{
    const lv::exif_tag_map tags = lv::exiftool::parse_answer("-Artist=Ann\n"
                                                             "-Comment=a=b\n"
                                                             "\n"
                                                             "no equals sign\n"
                                                             "-Twice=first\n"
                                                             "-Twice=second\n"
                                                             "-  Spaced  =  value with blanks  \n"
                                                             "-Empty=\n");
    const lv::exif_tag_map expected = {
        {"Artist", "Ann"}, {"Comment", "a=b"}, {"Twice", "second"}, {"Spaced", "value with blanks"}, {"Empty", ""}};
    EXPECT_EQ(tags, expected);
}

TEST(exiftool, markers_are_numbered)
{
    EXPECT_EQ(lv::exiftool_worker::gen_marker(0), QByteArray("{ready0}\n"));
    EXPECT_EQ(lv::exiftool_worker::gen_execute(0), QByteArray("\n-execute0\n"));
    EXPECT_EQ(lv::exiftool_worker::gen_marker(42), QByteArray("{ready42}\n"));
}

// An answer ends at its marker alone on a line, however the reads split the output: a value is printed at the end of
// its line, and one that ends with the marker's text ends no answer.
TEST(exiftool, an_answer_ends_at_its_marker_alone_on_a_line_however_the_reads_split_it)
{
    struct marker_case
    {
        QByteArray written;
        // The answer's length; -1: it has not ended.
        int end;
    };
    const marker_case cases[] = {
        {"{ready7}\n", 0},
        {"-Make=x\n{ready7}\n", 8},
        {"-Make=x{ready7}\n", -1},
        {"-Make={ready7}\n", -1},
        {"-Make=x{ready7}\n-Model={ready7}\n-Artist=Ann\n{ready7}\n", 44},
        {"-Make=x\\n{ready7}\n{ready7}\n", 18},
        {"{ready70}\n{ready17}\n{ready7}\n", 20},
        {"{ready}\n-Artist=Ann\n{ready7}\n", 20},
        // Its line break is still to come.
        {"-Artist=Ann\n{ready7}", -1},
        {"-Artist=Ann\n {ready7}\n", -1},
        {"-Artist=Ann\n\n{ready7}\n{ready7}\n", 13},
    };
    const QByteArray marker = lv::exiftool_worker::gen_marker(7);
    for (const marker_case& c : cases) {
        for (int first = 0; first <= c.written.size(); ++first) {
            for (int second = first; second <= c.written.size(); ++second) {
                SCOPED_TRACE(c.written.left(first).toStdString() + "|" +
                             c.written.mid(first, second - first).toStdString() + "|" +
                             c.written.mid(second).toStdString());
                QByteArray output;
                int searched = 0;
                int end = -1;
                for (const QByteArray& read :
                     {c.written.left(first), c.written.mid(first, second - first), c.written.mid(second)}) {
                    output += read;
                    if (end < 0)
                        end = lv::exiftool_worker::find_marker(output, marker, searched);
                }
                EXPECT_EQ(end, c.end);
                // One split that fails tells enough.
                if (HasFailure())
                    return;
            }
        }
    }
}

TEST(exiftool, only_plain_arguments_reach_the_option_stream)
{
    struct name_case
    {
        const char* name;
        bool plain;
    };
    const name_case names[] = {
        {"Artist", true},
        {"Orientation#", true},
        {"XMP-dc:Title", true},
        {"ExifImageWidth", true},
        {"", false},
        {"-if", false},
        {"Artist<", false},
        {"Artist<=x", false},
        {"Orien#tation", false},
        {"Artist\n-o", false},
        {"a b", false},
        {"Artist+", false},
        {"#", false},
        {"Make:Model:X", false},
        {"tagsFromFile", true},
    };
    for (const name_case& c : names)
        EXPECT_EQ(lv::exiftool::is_plain_tag_name(c.name), c.plain) << c.name;

    // A value is always one line, read back by ExifTool's "-ec" to itself.
    const std::pair<QString, QString> values[] = {
        {"a=b -o /tmp/x <= \"quoted\" ü", "a=b -o /tmp/x <= \"quoted\" ü"},
        {"line\n-o", "line\\n-o"},
        {"cr\rhere\ttab", "cr\\rhere\\ttab"},
        {QString("nul") + QChar(0) + "x", "nul\\x00x"},
        {QString("a") + lv::exiftool_data::list_separator + "b", "a\\x1fb"},
        {"back\\slash\\n", "back\\\\slash\\\\n"},
        {" leading blank ", "\\x20leading blank "},
    };
    for (const auto& [value, line] : values)
        EXPECT_EQ(lv::exiftool::escaped_value(value), line) << value;

    EXPECT_TRUE(lv::exiftool::is_safe_path("/tmp/-file name ü.jpg"));
    EXPECT_FALSE(lv::exiftool::is_safe_path("-relative.jpg"));
    EXPECT_FALSE(lv::exiftool::is_safe_path("/tmp/a\n-b.jpg"));
    EXPECT_FALSE(lv::exiftool::is_safe_path("/tmp/a\r.jpg"));
}

TEST(exiftool, forbidden_tags_come_sorted_from_the_installed_exiftool)
{
    const auto& tags = lv::exiftool_data::forbidden_tags;
    ASSERT_GT(tags.size(), 5000u);
    // Sorted as ExifTool compares names, in any case, and no name twice in any case.
    const auto before = [](std::string_view a, std::string_view b) {
        return lv::exiftool_data::compare_in_any_case(a, b) < 0;
    };
    const auto same = [](std::string_view a, std::string_view b) {
        return lv::exiftool_data::compare_in_any_case(a, b) == 0;
    };
    for (const auto* sorted : {&tags, &lv::exiftool_data::writable_composite_tags}) {
        EXPECT_TRUE(std::is_sorted(sorted->begin(), sorted->end(), before));
        EXPECT_EQ(std::adjacent_find(sorted->begin(), sorted->end(), same), sorted->end());
    }
    EXPECT_EQ(tags.front(), "A100DataOffset");
    for (const char* name : {"Aperture", "FileSize", "MIMEType", "ExifToolVersion", "ProfileDescription", "MPImage",
                             "aperture", "FILESIZE"}) {
        const QString text = name;
        EXPECT_TRUE(lv::exiftool_data::holds_name(tags, QStringRef(&text))) << name;
    }
    for (const char* name : {"Orientation", "Software", "ColorSpace", "FileModifyDate", "Artist", "XResolution"}) {
        const QString text = name;
        EXPECT_FALSE(lv::exiftool_data::holds_name(tags, QStringRef(&text))) << name;
    }
    EXPECT_EQ(lv::exiftool_data::writable_file_extensions.size(), 101u);
}

TEST(exiftool, remove_nonwriteable_tags_filters_a_copy)
{
    const QString binary = "(Binary data 5178 bytes, use -b option to extract)";
    const lv::exif_tag_map tags = {
        {"FileName", "a.jpg"},    {"Directory", "/tmp"},         {"Orientation", "Rotate 90 CW"},
        {"FileSize", "12 kB"},    {"ThumbnailOffset", "9"},      {"LookName", "x"},
        {"Artist", "Ann"},        {"Aperture", "2.8"},           {"ThumbnailImage", binary},
        {"PreviewImage", binary}, {"PreviewImageStart", "1024"}, {"JpgFromRaw", binary}};
    const lv::exif_tag_map copy = tags;
    const lv::exif_tag_map moved = lv::exiftool::remove_nonwriteable_tags(tags, false);
    const lv::exif_tag_map kept = lv::exiftool::remove_nonwriteable_tags(tags, true);
    EXPECT_EQ(tags, copy);
    EXPECT_EQ(moved, (lv::exif_tag_map{{"Orientation", "Rotate 90 CW"}, {"Artist", "Ann"}}));
    EXPECT_EQ(kept,
              (lv::exif_tag_map{
                  {"FileName", "a.jpg"}, {"Directory", "/tmp"}, {"Orientation", "Rotate 90 CW"}, {"Artist", "Ann"}}));
}

// Tags that say how the source, or an image inside it, stores its pixels never reach a saved file: written over the
// saved file's own layout (YCbCr over RGB pixels, strips that are not there), they leave a file no reader opens.
TEST(exiftool, remove_nonwriteable_tags_leaves_out_the_sources_pixel_layout)
{
    const char* const layout[] = {"PhotometricInterpretation",
                                  "PlanarConfiguration",
                                  "YCbCrCoefficients",
                                  "YCbCrPositioning",
                                  "YCbCrSubSampling",
                                  "ReferenceBlackWhite",
                                  "StripOffsets",
                                  "StripByteCounts",
                                  "RowsPerStrip",
                                  "TileWidth",
                                  "TileLength",
                                  "TileOffsets",
                                  "TileByteCounts",
                                  "ExtraSamples",
                                  "SampleFormat",
                                  "Predictor",
                                  "FillOrder",
                                  "SubfileType",
                                  "OldSubfileType",
                                  "BitsPerSample",
                                  "SamplesPerPixel",
                                  "Compression",
                                  "MinSampleValue",
                                  "MaxSampleValue",
                                  "ComponentsConfiguration",
                                  "DNGVersion",
                                  "CFAPattern2",
                                  "BlackLevel",
                                  "WhiteLevel",
                                  "ActiveArea",
                                  "DefaultCropSize",
                                  "LinearizationTable"};
    // What the picture is, where and how it was taken, and its colours: the saved file carries them on.
    const char* const kept[] = {"Orientation", "XResolution", "YResolution",           "ResolutionUnit", "ColorSpace",
                                "WhitePoint",  "Make",        "PrimaryChromaticities", "CFAPattern",     "Gamma"};
    // By name, printed or as the file stored it under its group.
    lv::exif_tag_map tags, expected;
    for (const char* name : layout)
        tags[name] = tags[QString("IFD0:%1#").arg(name)] = "2";
    // ExifTool takes a name in any case: a property "tiff:imagewidth" is written as XMP-tiff:ImageWidth.
    tags["XMP-tiff:imagewidth#"] = tags["XMP-tiff:IMAGEHEIGHT#"] = tags["compression"] = "7";
    for (const char* name : kept)
        tags[name] = expected[name] = tags[QString("IFD0:%1#").arg(name)] = expected[QString("IFD0:%1#").arg(name)] =
            "1";
    EXPECT_EQ(lv::exiftool::remove_nonwriteable_tags(tags, false), expected);
}

namespace {

// What the exiftool program prints for these arguments.
QString run_exiftool(const QStringList& arguments)
{
    QProcess process;
    process.start("exiftool", arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

// A file's other images (a JPEG's thumbnail, a TIFF's further pages, a camera file's previews and raw data) have tags
// of the same names as the main image's: a read gives the main image's, and none that only the others have.
TEST(exiftool, a_read_gives_the_tags_of_the_main_image)
{
    QTemporaryDir dir;
    // A camera JPEG whose thumbnail's directory says how the thumbnail is stored, and more.
    const QString camera = write_jpeg(dir.filePath("camera.jpg"));
    run_exiftool({"-overwrite_original", "-Make=Phonemaker", "-IFD1:PhotometricInterpretation=YCbCr",
                  "-IFD1:Software=Thumbnailer", "-IFD1:Orientation#=6",
                  "-ThumbnailImage<=" + write_jpeg(dir.filePath("thumbnail.jpg")), camera});
    ASSERT_EQ(run_exiftool({"-s3", "-IFD1:PhotometricInterpretation", camera}), "YCbCr");
    const lv::exif_tag_map jpeg = lv::exiftool::read_tags(camera, false, false);
    EXPECT_EQ(jpeg.count("Make") ? jpeg.at("Make") : QString(), "Phonemaker");
    for (const char* thumbnails : {"PhotometricInterpretation", "Software", "Orientation", "Compression"})
        EXPECT_EQ(jpeg.count(thumbnails), 0u) << thumbnails;

    // Three pages: in a TIFF file ExifTool gives a later page's tag of a name the first page has too.
    const QString pages = dir.filePath("pages.tif");
    ASSERT_TRUE(libtiff_encode_pages(
        pages, {{{{TIFFTAG_ARTIST, "Ann"}, {TIFFTAG_MAKE, "Pagemaker"}}},
                {{{TIFFTAG_ARTIST, "Bob"}, {TIFFTAG_DOCUMENTNAME, "second page"}}},
                {{{TIFFTAG_MODEL, "third page"}, {TIFFTAG_MAKE, "Faxmaker"}, {TIFFTAG_ARTIST, "Cy"}}}}));
    const lv::exif_tag_map tiff = lv::exiftool::read_tags(pages, false, false);
    EXPECT_EQ(tiff.count("Artist") ? tiff.at("Artist") : QString(), "Ann");
    EXPECT_EQ(tiff.count("Make") ? tiff.at("Make") : QString(), "Pagemaker");
    EXPECT_EQ(tiff.count("DocumentName"), 0u);
    EXPECT_EQ(tiff.count("Model"), 0u);
    EXPECT_EQ(tiff.count("FileName") ? tiff.at("FileName") : QString(), "pages.tif");
    // Asked with their groups, the tags keep them.
    const lv::exif_tag_map grouped = lv::exiftool::read_tags(pages, true, false);
    EXPECT_EQ(grouped.count("IFD0:Artist") ? grouped.at("IFD0:Artist") : QString(), "Ann");
    EXPECT_EQ(grouped.count("Artist"), 0u);
    for (const auto& [name, value] : grouped)
        EXPECT_FALSE(name.startsWith("IFD1:") || name.startsWith("IFD2:")) << name;

    // Photographs joined into one file, each page with its own Exif, GPS and XMP (the third a phone's panorama in
    // Adobe RGB): ExifTool names those directories alike whichever page holds them. A read gives the first page's,
    // also where it has none, and nothing reckoned from a later page's.
    const libtiff_page panorama{
        {{TIFFTAG_ARTIST, "Cyrille"}}, "2003:03:03 03:03:03", 0xFFFF, "R03", 33.5, "Cyrille", true};
    const libtiff_page own{{{TIFFTAG_ARTIST, "Ann"}}, "2001:01:01 01:01:01", 1, nullptr, 11.5, "Ann"};
    const libtiff_page bare{{{TIFFTAG_ARTIST, "Ann"}}};
    struct photographs_case
    {
        const char* name;
        std::vector<libtiff_page> pages;
        // The first page's DateTimeOriginal, GPSLatitude, Creator and ColorSpace as read; null for none.
        const char* date;
        const char* latitude;
        const char* creator;
        const char* colour_space;
    };
    const photographs_case photographs[] = {
        {"own", {own, {}, panorama}, "2001:01:01 01:01:01", "11 deg 30' 0.00\"", "Ann", "sRGB"},
        {"none", {bare, {}, panorama}, nullptr, nullptr, nullptr, nullptr},
        {"second", {own, panorama}, "2001:01:01 01:01:01", "11 deg 30' 0.00\"", "Ann", "sRGB"},
    };
    const auto text = [](const lv::exif_tag_map& tags, const char* name) {
        return tags.count(name) ? tags.at(name) : QString();
    };
    for (const photographs_case& c : photographs) {
        const QString path = dir.filePath(QString(c.name) + "_photographs.tif");
        ASSERT_TRUE(libtiff_encode_pages(path, c.pages)) << c.name;
        ASSERT_EQ(run_exiftool({"-s3", "-XMP-GPano:ProjectionType", path}), "equirectangular") << c.name;
        for (const bool group_names : {false, true}) {
            const lv::exif_tag_map tags = lv::exiftool::read_tags(path, group_names, false);
            const auto named = [&](const char* group, const char* name) {
                return text(tags, (group_names ? QString(group) + ':' + name : QString(name)).toUtf8().constData());
            };
            EXPECT_EQ(named("IFD0", "Artist"), QString("Ann")) << c.name;
            EXPECT_EQ(named("ExifIFD", "DateTimeOriginal"), QString(c.date)) << c.name;
            EXPECT_TRUE(c.latitude ? named("GPS", "GPSLatitude").startsWith(c.latitude)
                                   : named("GPS", "GPSLatitude").isEmpty())
                << c.name << ": " << named("GPS", "GPSLatitude");
            EXPECT_EQ(named("XMP-dc", "Creator"), QString(c.creator)) << c.name;
            EXPECT_EQ(named("ExifIFD", "ColorSpace"), QString(c.colour_space)) << c.name;
            for (const auto& [name, value] : tags) {
                EXPECT_FALSE(name.contains("Panorama") || name.contains("ProjectionType") ||
                             name.contains("InteropIndex"))
                    << c.name << ": " << name;
                EXPECT_FALSE(value.contains("2003:03:03") || value.contains("33 deg") || value.contains("Cyrille") ||
                             value.contains("Adobe") || value.contains("Uncalibrated"))
                    << c.name << ": " << name << "=" << value;
            }
        }
    }

    // A camera's raw file: its main directory holds a preview; the raw data and a small RGB image follow.
    const QString cr2 = "/usr/share/doc/rawtran/IMG_5952.CR2";
    if (!QFile::exists(cr2)) {
        ADD_FAILURE() << "missing " << cr2 << ": install rawtran-doc (scripts/install-deps.sh)";
        return;
    }
    const lv::exif_tag_map raw = lv::exiftool::read_tags(cr2, false, false);
    EXPECT_EQ(raw.count("Make") ? raw.at("Make") : QString(), "Canon");
    EXPECT_EQ(raw.count("Orientation") ? raw.at("Orientation") : QString(), "Horizontal (normal)");
    for (const char* others : {"PhotometricInterpretation", "PlanarConfiguration", "StripOffsets", "CR2CFAPattern"})
        EXPECT_EQ(raw.count(others), 0u) << others;
}

namespace {

std::string le16(unsigned v)
{
    return {char(v & 0xFF), char(v >> 8 & 0xFF)};
}

std::string le32(std::uint32_t v)
{
    return le16(v & 0xFFFF) + le16(v >> 16);
}

// One entry of a little-endian directory whose value fits in it (a text of at most 4 bytes, its NUL included).
std::string le_entry(unsigned tag, unsigned type, std::uint32_t count, const std::string& value)
{
    return le16(tag) + le16(type) + le32(count) + value + std::string(4 - value.size(), '\0');
}

std::string le_entry(unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value)
{
    return le_entry(tag, type, count, le32(value));
}

QString write_bytes(const QString& path, const std::string& bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) &&
                file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()))
        << path.toStdString();
    return path;
}

QString tag_text(const lv::exif_tag_map& tags, const QString& name)
{
    return tags.count(name) ? tags.at(name) : QString();
}

// A Nikon camera's TIFF file: IFD0 with the camera's make and an Exif directory whose maker note (Nikon's, a TIFF
// structure of its own) points to the preview's directory, which says how the preview is stored.
std::string nikon_tiff()
{
    std::string file = "II" + le16(42) + le32(8);
    file += le16(2) + le_entry(0x010F, 2, 18, 38) + le_entry(0x8769, 4, 1, 56) + le32(0); // .. 38
    file += std::string("NIKON CORPORATION", 18);                                         // .. 56
    file += le16(1) + le_entry(0x927C, 7, 66, 74) + le32(0);                              // .. 74
    // The maker note, its offsets from its own header.
    file += std::string("Nikon\0\x02\x10\0\0", 10) + "II" + le16(42) + le32(8);
    file += le16(1) + le_entry(0x0011, 4, 1, 26) + le32(0);                                  // .. 26
    return file + le16(2) + le_entry(0x0103, 3, 1, 6) + le_entry(0x0128, 3, 1, 3) + le32(0); // .. 56
}

} // namespace

// However many pages a TIFF file has, and whatever sub-images and previews its main image points to, the tags those
// carry are not the main image's: ExifTool gives them over the main image's (IFD10's, IFD11's, SubIFD1's), or as the
// only ones of their names.
TEST(exiftool, a_read_leaves_out_later_pages_sub_images_and_previews)
{
    QTemporaryDir dir;
    // Twelve pages; the eleventh and the twelfth (IFD10, IFD11) with tags of their own.
    std::vector<libtiff_page> twelve(12);
    twelve[0].tags = {{TIFFTAG_ARTIST, "Ann"}, {TIFFTAG_MAKE, "Pagemaker"}};
    twelve[10].tags = {{TIFFTAG_ARTIST, "Tenth"}, {TIFFTAG_DOCUMENTNAME, "eleventh page"}};
    twelve[11].tags = {{TIFFTAG_MAKE, "Faxmaker"}, {TIFFTAG_MODEL, "twelfth page"}};
    const QString pages = dir.filePath("twelve_pages.tif");
    ASSERT_TRUE(libtiff_encode_pages(pages, twelve));
    // A camera file's main directory holding two sub-images (SubIFD and SubIFD1) with tags of their own.
    const std::string sub_images = le16(2) + le_entry(0x0100, 3, 1, 1) + le_entry(0x0110, 2, 4, "Raw") + le32(0) +
                                   le16(2) + le_entry(0x013B, 2, 4, "Sub") + le_entry(0x0131, 2, 4, "Jpg") + le32(0);
    const QString camera =
        write_bytes(dir.filePath("sub_images.tif"), tiff_file({{0x0100, tiff_entry::short_, {3}},
                                                               {0x0101, tiff_entry::short_, {2}},
                                                               {0x013B, tiff_entry::ascii, {}, std::string("Ann", 4)},
                                                               {0x014A, tiff_entry::long_, {0xDA7A, 0xDA7A + 30}}},
                                                              sub_images));
    const QString nikon = write_bytes(dir.filePath("nikon.tif"), nikon_tiff());
    struct others_case
    {
        const char* what;
        QString path;
        // What ExifTool gives of a tag only another image has, or over the main image's: the fixture is what it
        // means to be.
        QStringList asked;
        QString given;
        // The main image's Artist and Make, empty for none.
        QString artist;
        QString make;
        // Tags and values only the other images have.
        QStringList others;
    };
    const others_case cases[] = {
        {"twelve pages",
         pages,
         {"-Artist", "-DocumentName"},
         "Tenth\neleventh page",
         "Ann",
         "Pagemaker",
         {"DocumentName", "Model", "Tenth", "eleventh page", "Faxmaker", "twelfth page"}},
        {"sub-images",
         camera,
         {"-Artist", "-Model"},
         "Sub\nRaw",
         "Ann",
         "",
         {"Model", "Software", "Sub", "Raw", "Jpg"}},
        {"a preview",
         nikon,
         {"-Compression"},
         "JPEG (old-style)",
         "",
         "NIKON CORPORATION",
         {"Compression", "ResolutionUnit", "JPEG (old-style)", "cm"}},
    };
    for (const others_case& c : cases) {
        ASSERT_EQ(run_exiftool(QStringList{"-s3"} + c.asked + QStringList{c.path}), c.given) << c.what;
        for (const bool group_names : {false, true}) {
            const lv::exif_tag_map tags = lv::exiftool::read_tags(c.path, group_names, false);
            const QString prefix = group_names ? "IFD0:" : "";
            EXPECT_EQ(tag_text(tags, prefix + "Artist"), c.artist) << c.what;
            EXPECT_EQ(tag_text(tags, prefix + "Make"), c.make) << c.what;
            for (const auto& [name, value] : tags)
                for (const QString& other : c.others)
                    EXPECT_FALSE(name.section(':', -1) == other || value == other)
                        << c.what << ": " << name << "=" << value;
        }
    }
}

namespace {

// A Canon camera's TIFF file: IFD0 with the camera's make and an Exif directory whose maker note (Canon's: a plain
// directory) says Adobe RGB, before the Exif directory's own ColorSpace, sRGB. With a second page, that page's own
// Exif directory says Uncalibrated.
std::string canon_tiff(bool second_page)
{
    std::string file = "II" + le16(42) + le32(8);
    file += le16(2) + le_entry(0x010F, 2, 6, 38) + le_entry(0x8769, 4, 1, 44) + le32(second_page ? 92 : 0); // .. 38
    file += std::string("Canon", 6);                                                                        // .. 44
    file += le16(2) + le_entry(0x927C, 7, 18, 74) + le_entry(0xA001, 3, 1, 1) + le32(0);                    // .. 74
    file += le16(1) + le_entry(0x00B4, 3, 1, 2) + le32(0);                                                  // .. 92
    if (second_page) {
        file += le16(1) + le_entry(0x8769, 4, 1, 110) + le32(0);    // .. 110
        file += le16(1) + le_entry(0xA001, 3, 1, 0xFFFF) + le32(0); // .. 128
    }
    return file;
}

} // namespace

// Of a name's several occurrences in the main image's directories, a read gives the one ExifTool gives, and where
// ExifTool gives another image's, the main image's latest copy: never merely the one whose group sorts first.
TEST(exiftool, a_read_gives_exiftools_choice_among_the_main_images_copies)
{
    QTemporaryDir dir;
    // An XMP packet repeating IFD0's Make: ExifTool gives IFD0's.
    const QString xmp = dir.filePath("xmp.tif");
    ASSERT_TRUE(libtiff_encode_pages(xmp, {{{{TIFFTAG_MAKE, "Pagemaker"}}}}));
    run_exiftool({"-overwrite_original", "-XMP-tiff:Make=Xmpmaker", xmp});
    ASSERT_EQ(run_exiftool({"-s3", "-XMP-tiff:Make", xmp}), "Xmpmaker");
    struct copies_case
    {
        const char* what;
        QString path;
        // ExifTool's groups and copy numbers of the occurrences, as it gives them, and the one a read gives.
        QString name;
        QStringList occurrences;
        QString group;
        QString value;
    };
    const copies_case cases[] = {
        {"a maker note's colour space before the Exif directory's",
         write_bytes(dir.filePath("canon.tif"), canon_tiff(false)),
         "ColorSpace",
         {"Canon:Copy1:TIFF-IFD0-ExifIFD-MakerNotes", "ExifIFD::TIFF-IFD0-ExifIFD"},
         "ExifIFD",
         "sRGB"},
        {"the same and a second page's",
         write_bytes(dir.filePath("canon_pages.tif"), canon_tiff(true)),
         "ColorSpace",
         {"Canon:Copy1:TIFF-IFD0-ExifIFD-MakerNotes", "ExifIFD:Copy2:TIFF-IFD0-ExifIFD", "ExifIFD::TIFF-IFD1-ExifIFD"},
         "ExifIFD",
         "sRGB"},
        {"an XMP packet's make after IFD0's",
         xmp,
         "Make",
         {"IFD0::TIFF-IFD0", "XMP-tiff:Copy1:TIFF-IFD0-XMP"},
         "IFD0",
         "Pagemaker"},
    };
    for (const copies_case& c : cases) {
        // The fixture is what it means to be: ExifTool's own answer, with every occurrence.
        QStringList occurrences;
        for (const QString& line :
             run_exiftool({"-a", "-G:1:4:5", "-args", "--sort", "-" + c.name, c.path}).split('\n'))
            occurrences << line.mid(1).section(':', 0, 2);
        ASSERT_EQ(occurrences, c.occurrences) << c.what;
        for (const bool group_names : {false, true}) {
            const lv::exif_tag_map tags = lv::exiftool::read_tags(c.path, group_names, false);
            EXPECT_EQ(tag_text(tags, group_names ? c.group + ':' + c.name : c.name), c.value)
                << c.what << (group_names ? ", with groups" : "");
        }
    }
    // A camera's raw file: its maker note's exposure settings (the camera's own reckoning) and ExifTool's ISO reckoned
    // from them are copies beside the Exif directory's, which ExifTool gives.
    const QString cr2 = "/usr/share/doc/rawtran/IMG_5952.CR2";
    if (!QFile::exists(cr2)) {
        ADD_FAILURE() << "missing " << cr2 << ": install rawtran-doc (scripts/install-deps.sh)";
        return;
    }
    const lv::exif_tag_map raw = lv::exiftool::read_tags(cr2, false, false);
    EXPECT_EQ(tag_text(raw, "ExposureTime"), "1/400");
    EXPECT_EQ(tag_text(raw, "FNumber"), "22.0");
    EXPECT_EQ(tag_text(raw, "ISO"), "640");
}

// ExifTool says "unchanged" when it could set none of the tags in a file of this type (in a PPM file it sets a comment
// alone): the caller learns that the file lacks them, and why. Values a file holds already are written again.
TEST(exiftool, a_type_that_cannot_carry_the_tags_is_told)
{
    QTemporaryDir dir;
    const QString ppm = dir.filePath("a.ppm");
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(ppm, "PPM"));
    const QByteArray before = read_file(ppm);
    QString failure;
    EXPECT_FALSE(lv::exiftool::write_tags(ppm, {{"Artist", "Ann"}, {"Make", "Phonemaker"}}, &failure));
    EXPECT_EQ(failure, "this type of file cannot carry it");
    EXPECT_EQ(read_file(ppm), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.ppm"});

    // What the type carries is written; a tag to delete that is not there leaves nothing to do.
    failure.clear();
    EXPECT_TRUE(lv::exiftool::write_tags(ppm, {{"Comment", "hello"}}, &failure)) << failure;
    EXPECT_EQ(lv::exiftool::read_specific_tags(ppm, {"Comment"}), (lv::exif_tag_map{{"Comment", "hello"}}));
    EXPECT_TRUE(lv::exiftool::write_tags(ppm, {{"Artist", ""}}, &failure)) << failure;

    const QString jpeg = write_jpeg(dir.filePath("a.jpg"));
    for (int time = 0; time < 2; ++time)
        EXPECT_TRUE(lv::exiftool::write_tags(jpeg, {{"Artist", "Ann"}}, &failure)) << time << failure;
    EXPECT_EQ(lv::exiftool::read_specific_tags(jpeg, {"Artist"}), (lv::exif_tag_map{{"Artist", "Ann"}}));
}

TEST(exiftool, writes_and_reads_tags_in_place)
{
    QCoreApplication::setOrganizationName("Lumenvale");
    QCoreApplication::setApplicationName("Tonequill");
    QTemporaryDir dir;
    const QString path = write_jpeg(dir.filePath("Bild ü-é.jpg"));
    lv::exif_tag_map tags = {{"Artist", "Ann"}, {"ImageDescription", "a=b=c"}, {"Orientation#", "6"}};
    lv::exiftool::set_application_info(tags);
    ASSERT_TRUE(lv::exiftool::write_tags(path, tags));
    EXPECT_FALSE(QFile::exists(path + "_original"));

    const lv::exif_tag_map read = lv::exiftool::read_tags(path, false, false);
    EXPECT_EQ(read.at("Artist"), "Ann");
    EXPECT_EQ(read.at("ImageDescription"), "a=b=c");
    EXPECT_EQ(read.at("Orientation"), "Rotate 90 CW");
    EXPECT_EQ(read.at("Software"), "Lumenvale - Tonequill");
    EXPECT_EQ(read.at("FileName"), "Bild ü-é.jpg");

    const lv::exif_tag_map specific = lv::exiftool::read_specific_tags(path, {"Artist", "Orientation"});
    EXPECT_EQ(specific, (lv::exif_tag_map{{"Artist", "Ann"}, {"Orientation", "Rotate 90 CW"}}));

    EXPECT_TRUE(lv::exiftool::write_tags(path, {}));
    EXPECT_FALSE(lv::exiftool::write_tags(dir.filePath("missing.jpg"), {{"Artist", "x"}}));

    // ExifTool writes a new file, which replaces the old one: a file that keeps its permissions, and none when
    // ExifTool fails, with nothing left beside the file.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const QFile::Permissions mode = QFile::permissions(path);
    ASSERT_TRUE(lv::exiftool::write_tags(path, {{"Artist", "Bob"}}));
    EXPECT_EQ(lv::exiftool::read_specific_tags(path, {"Artist"}), (lv::exif_tag_map{{"Artist", "Bob"}}));
    EXPECT_EQ(QFile::permissions(path), mode);
    const QString text = dir.filePath("text.jpg");
    write_file(text, "no image at all");
    QString failure;
    EXPECT_FALSE(lv::exiftool::write_tags(text, {{"Artist", "x"}}, &failure));
    EXPECT_EQ(failure, "ExifTool could not write it into this file");
    EXPECT_EQ(read_file(text), "no image at all");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"Bild ü-é.jpg", "text.jpg"}));

    // Tags are read as text: ExifTool's note of a binary value's size is never written back as the value. A file that
    // ExifTool leaves beside the file is someone else's when it was there before: ExifTool refuses, and it stays.
    EXPECT_TRUE(lv::exiftool::is_binary_placeholder("(Binary data 51 bytes, use -b option to extract)"));
    EXPECT_FALSE(lv::exiftool::is_binary_placeholder("Binary data 51 bytes"));
    ASSERT_TRUE(lv::exiftool::write_tags(
        path, {{"Artist", "Cy"}, {"ImageDescription", "(Binary data 51 bytes, use -b option to extract)"}}));
    EXPECT_EQ(lv::exiftool::read_specific_tags(path, {"Artist", "ImageDescription"}),
              (lv::exif_tag_map{{"Artist", "Cy"}, {"ImageDescription", "a=b=c"}}));
    write_file(path + "_exiftool_tmp", "someone else's");
    EXPECT_FALSE(lv::exiftool::write_tags(path, {{"Artist", "Di"}}));
    EXPECT_EQ(read_file(path + "_exiftool_tmp"), "someone else's");
}

// A link that someone who may write in the folder put at the name of ExifTool's temporary file, leading to a file yet
// to be made elsewhere: ExifTool would write the file through it and rename the link over the file. The write is
// refused and nothing is written anywhere; the link stays, being someone else's.
TEST(exiftool, a_link_at_the_name_of_exiftools_temporary_file_is_never_written_through)
{
    QTemporaryDir dir;
    const QString path = write_jpeg(dir.filePath("shared.jpg"));
    const QByteArray before = read_file(path);
    ASSERT_TRUE(QDir().mkpath(dir.filePath("elsewhere")));
    const QString stolen = dir.filePath("elsewhere/stolen.jpg");
    ASSERT_TRUE(QFile::link(stolen, path + "_exiftool_tmp"));
    QString failure;
    EXPECT_FALSE(lv::exiftool::write_tags(path, {{"Artist", "Ann"}}, &failure));
    EXPECT_EQ(failure, "something is in the way at the name of ExifTool's temporary file beside it");
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(read_file(path), before);
    EXPECT_EQ(QFileInfo(path + "_exiftool_tmp").symLinkTarget(), stolen);
    EXPECT_FALSE(QFileInfo::exists(stolen));
    EXPECT_EQ(QDir(dir.filePath("elsewhere")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{});
}

// ExifTool's file swapped for a link to another file as it was written (played by a stand-in for perl that puts a link
// to "<file>.other" at the file's name and says it updated the file): the file's old mode is never set through the
// link, and the write says the file is no longer one.
TEST(exiftool, the_mode_is_never_set_through_a_link_at_the_files_name)
{
    QTemporaryDir dir;
    const scripted_perl stand_in(dir.path(), R"(file=
next_is_echo=
while IFS= read -r line; do
    if [ -n "$next_is_echo" ]; then
        echo "$line" >&2
        next_is_echo=
        continue
    fi
    case "$line" in
    -stay_open) exit 0 ;;
    -echo2) next_is_echo=1 ;;
    -execute*)
        ln -sf "$file.other" "$file"
        echo "    1 image files updated"
        echo "{ready${line#-execute}}"
        file= ;;
    -*) ;;
    "") ;;
    *) file=$line ;;
    esac
done
)");

    const QString path = write_jpeg(dir.filePath("photo.jpg"));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    write_file(path + ".other", "another file");
    ASSERT_EQ(::chmod(QFile::encodeName(path + ".other").constData(), 0600), 0);
    QString failure;
    EXPECT_FALSE(lv::exiftool::write_tags(path, {{"Artist", "Ann"}}, &failure));
    EXPECT_EQ(failure, "the file ExifTool wrote was replaced by something that is no regular file");
    EXPECT_EQ(QFile::permissions(path + ".other"),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(read_file(path + ".other"), "another file");
}

// A save whose writers get its folder by name (a process that may not be dumped): someone who may write beside the
// target moves the folder away while the pixels and then the tags are written, puts a link to a folder of theirs at its
// name and puts it back afterwards. The target gets the tagged picture (never the file the save made and left empty)
// and keeps its mode, and nothing of the picture reaches their folder: the writers wrote in a folder of the user's
// alone.
TEST(exiftool, a_tagged_save_whose_folder_is_swapped_has_the_tagged_picture)
{
    const not_dumpable scope;
    QTemporaryDir dir;
    const QByteArray picture = read_file(write_jpeg(dir.filePath("picture.jpg")));
    for (const mode_t mode : {mode_t(0600), mode_t(0660)}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const QString shared = dir.filePath(QString("shared-%1").arg(mode));
        const QString elsewhere = dir.filePath(QString("elsewhere-%1").arg(mode));
        ASSERT_TRUE(QDir().mkpath(shared));
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        const QString path = shared + "/photo.jpg";
        write_file(path, "the photograph before");
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        QString made;
        lv::set_made_beside_target_hook([&](const QString& entry) {
            made = entry;
            ::rename(QFile::encodeName(made).constData(), QFile::encodeName(made + "-moved").constData());
            QFile::link(elsewhere, made);
        });
        // As a save writes: the pixels, then the tags through ExifTool.
        const lv::file_write_result result = lv::write_file_whole(path, [&](const QString& temporary) {
            QFile file(temporary);
            QString problem;
            if (!file.open(QIODevice::WriteOnly) || file.write(picture) != picture.size())
                problem = file.errorString();
            file.close();
            if (problem.isEmpty() && !lv::exiftool::write_tags(temporary, {{"Artist", "Ann"}}, &problem) &&
                problem.isEmpty())
                problem = "ExifTool could not write it";
            QFile::remove(made);
            ::rename(QFile::encodeName(made + "-moved").constData(), QFile::encodeName(made).constData());
            return problem;
        });
        lv::set_made_beside_target_hook({});
        EXPECT_TRUE(result) << result.message().toStdString();
        EXPECT_TRUE(read_file(path).startsWith("\xff\xd8")) << read_file(path).left(40).toStdString();
        EXPECT_EQ(lv::exiftool::read_specific_tags(path, {"Artist"}), (lv::exif_tag_map{{"Artist", "Ann"}}));
        struct stat saved
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &saved), 0);
        EXPECT_EQ(saved.st_mode & 07777, mode);
        EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{});
        EXPECT_EQ(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{"photo.jpg"});
    }
}

TEST(exiftool, hostile_names_and_values_act_on_nothing_else)
{
    QTemporaryDir dir;
    const QString target = write_jpeg(dir.filePath("target.jpg"));
    const QString other = write_jpeg(dir.filePath("other.jpg"));
    const QByteArray before_other = [&] {
        QFile f(other);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    // A value or tag name that tries to add options, rename the file or write elsewhere.
    const lv::exif_tag_map tags = {
        {"Artist", "Ann"},
        {"Copyright", "x\n-FileName=" + dir.filePath("renamed.jpg")},
        {"ImageDescription", "y\n" + other + "\n-Artist=Mallory"},
        {"FileName<", dir.filePath("renamed2.jpg")},
        {"-if", "1"},
    };
    EXPECT_TRUE(lv::exiftool::write_tags(target, tags));
    const lv::exif_tag_map read = lv::exiftool::read_tags(target, false, false);
    EXPECT_EQ(read.at("Artist"), "Ann");
    // A value with line breaks is that text and no more.
    EXPECT_EQ(read.at("IFD0:Copyright#"), tags.at("Copyright"));
    EXPECT_EQ(read.at("IFD0:ImageDescription#"), tags.at("ImageDescription"));
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_FALSE(QFile::exists(dir.filePath("renamed.jpg")));
    EXPECT_FALSE(QFile::exists(dir.filePath("renamed2.jpg")));
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before_other);

    // A file name with a line break: no metadata is read or written, the file stays as it was.
    const QString broken = write_jpeg(dir.filePath("a\n-b.jpg"));
    EXPECT_TRUE(lv::exiftool::read_tags(broken, false, false).empty());
    EXPECT_FALSE(lv::exiftool::write_tags(broken, {{"Artist", "x"}}));
    EXPECT_FALSE(QFile::exists(dir.filePath("a")));

    // A relative name that looks like an option is sent as an absolute path.
    const QString dashed = write_jpeg(dir.filePath("-ver"));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const lv::exif_tag_map dashed_tags = lv::exiftool::read_tags("-ver", false, false);
    QDir::setCurrent(previous);
    EXPECT_EQ(dashed_tags.at("FileName"), "-ver");
}

// A file whose values end with the answer markers of the commands that follow (a hostile file, or a joke): each read
// ends at its own marker, so the file keeps the tags after those values, and the next file's tags are its own.
TEST(exiftool, values_that_end_with_answer_markers_end_no_answer)
{
    QTemporaryDir dir;
    const QString hostile = write_jpeg(dir.filePath("hostile.jpg"));
    const QString clean = write_jpeg(dir.filePath("clean.jpg"));
    // The commands that follow get the ids after this one's.
    lv::exif_response* probe = lv::exiftool::start_read_tags(clean, false);
    ASSERT_NE(probe, nullptr);
    const int next = probe->id + 1;
    ASSERT_FALSE(lv::exiftool::finish_read_tags(probe).empty());

    // Text tags of Exif, GPS, IPTC and XMP, each its own line of the answer, in the order ExifTool prints them.
    const char* const marked_tags[] = {"IFD0:ImageDescription",
                                       "IFD0:Make",
                                       "IFD0:Model",
                                       "IFD0:Software",
                                       "IFD0:DocumentName",
                                       "IFD0:PageName",
                                       "IFD0:HostComputer",
                                       "ExifIFD:UserComment",
                                       "ExifIFD:ImageUniqueID",
                                       "ExifIFD:OwnerName",
                                       "ExifIFD:SerialNumber",
                                       "ExifIFD:LensMake",
                                       "ExifIFD:LensModel",
                                       "ExifIFD:LensSerialNumber",
                                       "GPS:GPSMapDatum",
                                       "GPS:GPSSatellites",
                                       "GPS:GPSProcessingMethod",
                                       "GPS:GPSAreaInformation",
                                       "IPTC:ObjectName",
                                       "IPTC:Headline",
                                       "IPTC:Caption-Abstract",
                                       "IPTC:City",
                                       "IPTC:Sub-location",
                                       "IPTC:Province-State",
                                       "IPTC:Country-PrimaryLocationName",
                                       "IPTC:Credit",
                                       "IPTC:Source",
                                       "IPTC:SpecialInstructions",
                                       "XMP-dc:Title",
                                       "XMP-dc:Description",
                                       "XMP-iptcCore:Location",
                                       "XMP-iptcCore:IntellectualGenre",
                                       "XMP-xmpMM:DocumentID",
                                       "XMP-photoshop:Instructions",
                                       "XMP-photoshop:TransmissionReference",
                                       "XMP-photoshop:AuthorsPosition",
                                       "XMP-photoshop:CaptionWriter",
                                       "XMP-xmp:Label",
                                       "XMP-xmp:Nickname",
                                       "XMP-xmpRights:WebStatement",
                                       "XMP-xmpRights:UsageTerms"};
    QStringList arguments = {"-q", "-m", "-overwrite_original"};
    lv::exif_tag_map marked;
    int id = next;
    for (const char* tag : marked_tags) {
        const QString name = QString(tag).section(':', 1);
        marked[name] = QString("%1 {ready%2}").arg(name).arg(id++);
        arguments << QString("-%1=%2").arg(tag, marked[name]);
    }
    // Tags after them: the file's orientation, place and rights.
    const lv::exif_tag_map later = {{"Artist", "Ann"},
                                    {"Copyright", "Ann's"},
                                    {"Rights", "Ann's"},
                                    {"Orientation", "Rotate 180"},
                                    {"GPSLatitude", "48 deg 30' 0.00\" N"}};
    arguments << "-IFD0:Artist=Ann"
              << "-IFD0:Copyright=Ann's"
              << "-XMP-dc:Rights=Ann's"
              << "-IFD0:Orientation#=3"
              << "-GPS:GPSLatitude=48.5"
              << "-GPS:GPSLatitudeRef=N" << hostile;
    ASSERT_EQ(QProcess::execute("/usr/bin/exiftool", arguments), 0);
    const auto value = [](const lv::exif_tag_map& tags, const QString& name) {
        return tags.count(name) ? tags.at(name) : QString("(none)");
    };

    const lv::exif_tag_map first = lv::exiftool::read_tags(hostile, false, false);
    for (const auto& [name, text] : marked)
        EXPECT_EQ(value(first, name), text) << name.toStdString();
    for (const auto& [name, text] : later)
        EXPECT_EQ(value(first, name), text) << name.toStdString();
    EXPECT_EQ(lv::exiftool::read_specific_tags(hostile, {"ImageDescription", "LensModel", "Artist"}),
              (lv::exif_tag_map{{"ImageDescription", marked["ImageDescription"]},
                                {"LensModel", marked["LensModel"]},
                                {"Artist", "Ann"}}));

    lv::exif_tag_map second = lv::exiftool::read_tags(clean, false, false);
    EXPECT_EQ(value(second, "FileName"), "clean.jpg");
    for (const auto& [name, text] : later)
        EXPECT_EQ(second.count(name), 0u) << name.toStdString();
    // The same as a process that never saw the hostile file reads (the reads change the time of the last access).
    lv::exiftool::shutdown();
    lv::exif_tag_map alone = lv::exiftool::read_tags(clean, false, false);
    lv::exiftool::erase_tag(second, "FileAccessDate");
    lv::exiftool::erase_tag(alone, "FileAccessDate");
    EXPECT_EQ(second, alone);
}

TEST(exiftool, a_late_answer_is_consumed_before_the_next_command)
{
    QTemporaryDir dir;
    const QString first = write_jpeg(dir.filePath("first.jpg"));
    const QString second = write_jpeg(dir.filePath("second.jpg"));
    lv::exiftool_worker_init();
    lv::exif_response* late = lv::exiftool::start_task(first.toUtf8() + "\n");
    // Given up at once; on a busy machine the answer may still have arrived first. Either way it must not be
    // taken for the next command's answer.
    late->await(0);
    const lv::exif_tag_map tags = lv::exiftool::read_tags(second, false, false);
    EXPECT_EQ(tags.at("FileName"), "second.jpg");
}

TEST(exiftool, a_dead_or_missing_process_fails_at_once_and_restarts)
{
    QTemporaryDir dir;
    const QString path = write_jpeg(dir.filePath("x.jpg"));
    ASSERT_FALSE(lv::exiftool::read_tags(path, false, false).empty());

    // Killed between commands: the next command starts a new process.
    std::vector<pid_t> children = exiftool_children();
    ASSERT_EQ(children.size(), 1u);
    kill(children[0], SIGKILL);
    // Waits for the event (the child reaped), however long a busy machine takes to deliver it.
    while (exiftool_children() == children)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(lv::exiftool::read_tags(path, false, false).at("FileName"), "x.jpg");

    // perl cannot be found: every command fails at once, and works again once it can be found.
    lv::exiftool::shutdown();
    const QByteArray path_variable = qgetenv("PATH");
    qputenv("PATH", dir.path().toUtf8());
    // At once: the command has failed by the time it is handed over, without waiting for an answer.
    lv::exiftool_worker_init();
    lv::exif_response* refused = lv::exiftool::start_task(path.toUtf8() + "\n");
    EXPECT_TRUE(refused->is_failed());
    EXPECT_TRUE(lv::exiftool::read_tags(path, false, false).empty());
    EXPECT_FALSE(lv::exiftool::write_tags(path, {{"Artist", "x"}}));
    qputenv("PATH", path_variable);
    EXPECT_EQ(lv::exiftool::read_tags(path, false, false).at("FileName"), "x.jpg");
    lv::exiftool::shutdown();
    EXPECT_TRUE(exiftool_children().empty());
}

TEST(exiftool, answers_are_freed_once_their_callers_have_them)
{
    QTemporaryDir dir;
    const QString path = write_jpeg(dir.filePath("x.jpg"));
    ASSERT_FALSE(lv::exiftool::read_tags(path, false, false).empty());
    const int before = lv::exif_response::instances();
    for (int i = 0; i < 40; ++i) {
        ASSERT_FALSE(lv::exiftool::read_tags(path, false, false).empty());
        ASSERT_FALSE(lv::exiftool::read_specific_tags(path, {"FileName"}).empty());
        ASSERT_TRUE(lv::exiftool::write_tags(path, {{"Artist", QString::number(i)}}));
    }
    EXPECT_EQ(lv::exif_response::instances(), before);

    // Given up while in flight: the late answer is dropped and the next command gets its own.
    lv::exif_response* late = lv::exiftool::start_task(path.toUtf8() + "\n");
    late->await(0);
    lv::exiftool::finish_task(late);
    EXPECT_EQ(lv::exiftool::read_specific_tags(path, {"Artist"}).at("Artist"), "39");
    EXPECT_EQ(lv::exif_response::instances(), before);
}

// The program that dies in ends_with_a_program_that_is_killed: starts the bridge, names its ExifTool process and
// waits to be killed.
TEST(exiftool_holder, DISABLED_holds_the_bridge_until_killed)
{
    QTemporaryDir dir;
    const QString path = write_jpeg(dir.filePath("x.jpg"));
    ASSERT_FALSE(lv::exiftool::read_tags(path, false, false).empty());
    const std::vector<pid_t> children = exiftool_children();
    ASSERT_EQ(children.size(), 1u);
    std::printf("exiftool %d\n", int(children[0]));
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(60));
}

TEST(exiftool, ends_with_a_program_that_is_killed)
{
    // The holder's own temporary home goes in here, since it never gets to remove it.
    QTemporaryDir temp;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", temp.path());
    QProcess holder;
    holder.setProcessEnvironment(environment);
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder.start(QCoreApplication::applicationFilePath(),
                 {"--gtest_also_run_disabled_tests", "--gtest_filter=exiftool_holder.*"});
    QByteArray said;
    const auto named = [&] {
        const int at = said.indexOf("\nexiftool ");
        return at >= 0 && said.indexOf('\n', at + 1) > at;
    };
    const QDeadlineTimer started(60000);
    while (!named() && !started.hasExpired() && holder.state() != QProcess::NotRunning)
        if (holder.waitForReadyRead(100))
            said += holder.readAll();
    const QByteArray line = said.mid(said.indexOf("\nexiftool ") + 1).split('\n').first();
    ASSERT_TRUE(line.startsWith("exiftool ")) << said.toStdString();
    const pid_t exiftool_pid = pid_t(line.mid(9).toInt());
    ASSERT_GT(exiftool_pid, 0);
    ASSERT_TRUE(process_runs(exiftool_pid));

    EXPECT_TRUE(child_ends_with_its_holder(holder, exiftool_pid));
}

// A command that does not end (ExifTool going round the looping TIFF) fails alone when its time runs out or its
// process is killed (as by the kernel when memory runs out); the command queued behind it goes to a new process.
TEST(exiftool, a_command_that_does_not_end_fails_alone_and_the_next_gets_a_new_process)
{
    QTemporaryDir dir;
    const QString looping = write_looping_tiff(dir.filePath("looping.tif"));
    const QString sound = write_jpeg(dir.filePath("sound.jpg"));
    const int limit = lv::exiftool::command_time_limit();
    // Whether the process has the looping file open: it has taken the command and is going round the loop.
    const auto in_the_loop = [looping = QFileInfo(looping).canonicalFilePath()](pid_t pid) {
        const QString folder = QString("/proc/%1/fd").arg(pid);
        for (const QString& fd : QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            if (QFile::symLinkTarget(folder + "/" + fd) == looping)
                return true;
        return false;
    };
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "time limit");
        ASSERT_FALSE(lv::exiftool::read_tags(sound, false, false).empty());
        const std::vector<pid_t> first = exiftool_children();
        ASSERT_EQ(first.size(), 1u);

        // The looping command's limit alone: the next, an ordinary read, has the ordinary one, since a new process
        // may take seconds to start on a busy machine.
        lv::exiftool::set_command_time_limit(killed ? 600000 : 2000);
        lv::exif_response* stuck = lv::exiftool::start_read_tags(looping, false);
        lv::exiftool::set_command_time_limit(limit);
        // Queued behind it: answered by the process that takes over, within the caller's wait.
        lv::exif_response* next = lv::exiftool::start_read_tags(sound, false);
        ASSERT_TRUE(stuck && next);
        if (killed) {
            // Killed in the loop: a process killed before it took the command would have the command sent again.
            const QDeadlineTimer taken(60000);
            while (!in_the_loop(first[0]) && !taken.hasExpired())
                QThread::msleep(10);
            ASSERT_TRUE(in_the_loop(first[0]));
            ::kill(first[0], SIGKILL);
        }
        EXPECT_FALSE(stuck->await(60000));
        // Failed by the bridge, not given up by the wait.
        EXPECT_TRUE(stuck->is_failed());
        lv::exiftool::finish_task(stuck);
        const lv::exif_tag_map tags = lv::exiftool::finish_read_tags(next);
        EXPECT_EQ(tags.count("FileName") ? tags.at("FileName") : QString(), "sound.jpg");
        // The first process ended and was reaped.
        const std::vector<pid_t> second = exiftool_children();
        ASSERT_EQ(second.size(), 1u);
        EXPECT_NE(second[0], first[0]);
    }
}

// A process that dies before it takes a command (the kernel ends an idle ExifTool first when memory runs short) had
// nothing to do with it: the command goes to a new process. The process here is stopped while the command is sent, so
// that it dies with the command unread.
TEST(exiftool, a_command_sent_to_a_process_that_died_idle_goes_to_a_new_one)
{
    QTemporaryDir dir;
    const QString path = write_jpeg(dir.filePath("x.jpg"));
    ASSERT_FALSE(lv::exiftool::read_tags(path, false, false).empty());
    const std::vector<pid_t> first = exiftool_children();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(::kill(first[0], SIGSTOP), 0);
    testing::internal::CaptureStderr();
    lv::exif_response* response = lv::exiftool::start_read_tags(path, false);
    ASSERT_EQ(::kill(first[0], SIGKILL), 0);
    const lv::exif_tag_map tags = lv::exiftool::finish_read_tags(response);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(tags.count("FileName") ? tags.at("FileName") : QString(), "x.jpg") << said;
    const std::vector<pid_t> second = exiftool_children();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second[0], first[0]);
}

TEST(exiftool, the_process_runs_with_bounded_memory)
{
    QTemporaryDir dir;
    ASSERT_FALSE(lv::exiftool::read_tags(write_jpeg(dir.filePath("x.jpg")), false, false).empty());
    const std::vector<pid_t> children = exiftool_children();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(process_limit(children[0], "Max address space"),
              QByteArray::number(qulonglong(lv::exiftool_worker::address_space_bytes)));
    QFile score(QString("/proc/%1/oom_score_adj").arg(children[0]));
    ASSERT_TRUE(score.open(QIODevice::ReadOnly));
    EXPECT_EQ(score.readAll().trimmed(), "1000");
}

namespace {

// Gone and reaped: a child that was killed but not waited for keeps its /proc entry as a zombie.
bool all_gone(const std::vector<pid_t>& pids)
{
    return std::none_of(pids.begin(), pids.end(),
                        [](pid_t pid) { return QFileInfo::exists(QString("/proc/%1").arg(pid)); });
}

} // namespace

// A command that never answers ends at its time limit: the process is killed and reaped, the command fails with that
// reason, and the next command goes to a new process.
TEST(exiftool_stand_in, a_command_without_answer_ends_at_its_time_limit)
{
    QTemporaryDir dir;
    const QString hang = write_jpeg(dir.filePath("hang.jpg"));
    const QString sound = write_jpeg(dir.filePath("sound.jpg"));
    const exiftool_stand_in stand_in(dir.path());
    const watchdog dog(
        "the wait", [] { watchdog::kill_children(); }, std::chrono::seconds(60));
    // Ample for the stand-in to start.
    const command_time_limit_scope limit(5000);

    testing::internal::CaptureStderr();
    lv::exif_response* stuck = lv::exiftool::start_read_tags(hang, false);
    const bool answered = stuck && stuck->await(600000);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_NE(stuck, nullptr);
    EXPECT_FALSE(answered);
    EXPECT_TRUE(stuck->is_failed());
    EXPECT_NE(said.find("ExifTool did not answer within 5 seconds"), std::string::npos) << said;
    lv::exiftool::finish_task(stuck);
    const std::vector<pid_t> first = stand_in.pids();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(all_gone(first));

    const lv::exif_tag_map tags = lv::exiftool::read_tags(sound, false, false);
    EXPECT_EQ(tags.count("FileName") ? tags.at("FileName") : QString(), "sound.jpg");
    EXPECT_EQ(stand_in.pids().size(), 2u);
}

// A tag write copies the whole file, so its time limit grows with the file's size: a write into a large file that
// takes longer than the command limit (as on a slow disk) still succeeds, the same write into a small file does not.
TEST(exiftool_stand_in, a_write_into_a_large_file_gets_more_time)
{
    QTemporaryDir dir;
    // Four seconds per write, against a command limit of one: the large file's limit is 1 s + 10 s.
    const exiftool_stand_in stand_in(dir.path(), 4);
    const watchdog dog(
        "the wait", [] { watchdog::kill_children(); }, std::chrono::seconds(120));
    const command_time_limit_scope limit(1000);
    struct size_case
    {
        const char* name;
        qint64 bytes;
        bool written;
    };
    for (const size_case& c :
         {size_case{"slow-large.jpg", qint64(100) << 20, true}, size_case{"slow-small.jpg", 1000, false}}) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        {
            // Sparse: no disk is needed for its length.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("stand-in image");
            ASSERT_TRUE(file.resize(c.bytes));
        }
        QString failure;
        testing::internal::CaptureStderr();
        const bool written = lv::exiftool::write_tags(path, {{"Artist", "Ann"}}, &failure);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(written, c.written) << failure;
        EXPECT_EQ(QFileInfo(path).size(), c.bytes);
        EXPECT_TRUE(read_file(path).startsWith("stand-in image"));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"files.log", "perl.log", "slow-large.jpg", "slow-small.jpg"}));
}

// A command whose caller gives up waiting (the user cancelled) ends at once: in flight, with its process, and the
// command queued behind it goes to a new process; queued, it is dropped and the process goes on.
TEST(exiftool_stand_in, a_cancelled_command_ends_at_once)
{
    QTemporaryDir dir;
    const QString hang = write_jpeg(dir.filePath("hang.jpg"));
    const QString slow = write_jpeg(dir.filePath("slow.jpg"));
    const QString sound = write_jpeg(dir.filePath("sound.jpg"));
    const exiftool_stand_in stand_in(dir.path(), 1);
    const watchdog dog(
        "the wait", [] { watchdog::kill_children(); }, std::chrono::seconds(60));
    // Far beyond the test: only the cancel can end the command.
    const command_time_limit_scope limit(600000);

    lv::exif_response* in_flight = lv::exiftool::start_read_tags(hang, false);
    lv::exif_response* behind = lv::exiftool::start_read_tags(sound, false);
    ASSERT_TRUE(in_flight && behind);
    ASSERT_TRUE(stand_in.started(1));
    lv::exiftool::cancel_task(in_flight);
    // The process that takes over may have started already.
    const std::vector<pid_t> first = stand_in.pids();
    EXPECT_TRUE(all_gone({first[0]}));
    lv::exif_tag_map tags = lv::exiftool::finish_read_tags(behind);
    EXPECT_EQ(tags.count("FileName") ? tags.at("FileName") : QString(), "sound.jpg");
    std::vector<pid_t> second = stand_in.pids();
    ASSERT_EQ(second.size(), 2u);

    lv::exif_response* answering = lv::exiftool::start_read_tags(slow, false);
    lv::exif_response* queued = lv::exiftool::start_read_tags(hang, false);
    ASSERT_TRUE(answering && queued);
    lv::exiftool::cancel_task(queued);
    tags = lv::exiftool::finish_read_tags(answering);
    EXPECT_EQ(tags.count("FileName") ? tags.at("FileName") : QString(), "slow.jpg");
    EXPECT_EQ(stand_in.pids(), second);
    EXPECT_FALSE(all_gone({second[1]}));
}

namespace {

// The processor time this program has used, on all its threads.
double processor_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

} // namespace

// An answer of many megabytes (a file with megabytes of XMP text gives several times its text) is read in processor
// time that grows with its length alone, however the pipe hands it over.
TEST(exiftool_stand_in, a_large_answer_is_read_in_time_linear_in_its_length)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("answer.jpg");
    QByteArray answer;
    for (int line = 0; answer.size() < (8 << 20); ++line)
        answer += "-XMP-dc:Description" + QByteArray::number(line) + "=" + QByteArray(1000, 'w') + "\n";
    write_file(path, answer);
    const exiftool_stand_in stand_in(dir.path());
    // The process has started and answered once before the clock starts.
    ASSERT_FALSE(lv::exiftool::read_tags(write_jpeg(dir.filePath("first.jpg")), false, false).empty());

    const double before = processor_seconds();
    lv::exif_response* response = lv::exiftool::start_task(path.toUtf8() + "\n");
    const bool answered = response->await(600000);
    const double used = processor_seconds() - before;
    EXPECT_TRUE(answered) << response->failure().toStdString();
    EXPECT_TRUE(response->get_data() == answer);
    lv::exiftool::finish_task(response);
    // Some forty times what the linear read takes under the sanitizers; a search of the whole answer after each two
    // kilobytes took three times this and more, also in a release build.
    EXPECT_LT(used, 2.0);
}

// A read without an answer says why: its time ran out, or its process was killed.
TEST(exiftool_stand_in, a_failed_read_says_why)
{
    QTemporaryDir dir;
    const exiftool_stand_in stand_in(dir.path());
    const command_time_limit_scope limit(2000);
    const std::pair<const char*, const char*> cases[] = {
        {"hang.jpg", "ExifTool did not answer within 2 seconds and was ended"},
        {"dies.jpg", "ExifTool was ended by signal 9 before it answered"},
        {"sound.jpg", ""},
    };
    for (const auto& [name, reason] : cases) {
        QString failure = "not set";
        testing::internal::CaptureStderr();
        const lv::exif_tag_map tags = lv::exiftool::finish_read_tags(
            lv::exiftool::start_read_tags(write_jpeg(dir.filePath(name)), false), nullptr, &failure);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(failure, reason) << name;
        EXPECT_EQ(tags.empty(), *reason != 0) << name;
    }
}

// ---- A process that dies with a command, and what the process writes to its standard error ----

namespace {

// Plays ExifTool: notes each start in "starts" and each command it takes, by the name of its file, in "commands". It
// writes the echo that "-echo2" asks for in two writes, as a busy pipe may hand it over. A command on a file whose name
// contains "dies" ends the process once it has taken it; one on a file whose name contains "warns" writes a warning,
// also in two writes, before its answer (-FileName).
const char* const playing_exiftool = R"(echo $$ >> "$folder/starts"
file=
next_is_echo=
while IFS= read -r line; do
    if [ -n "$next_is_echo" ]; then
        printf '%s' "$line" >&2
        sleep 0.2
        printf '\n' >&2
        next_is_echo=
        continue
    fi
    case "$line" in
    -stay_open) exit 0 ;;
    -echo2) next_is_echo=1 ;;
    -execute) echo "{ready}"; file= ;;
    -execute*)
        echo "${file##*/}" >> "$folder/commands"
        case "${file##*/}" in
        *dies*) exit 1 ;;
        *warns*)
            printf 'Warning: ' >&2
            sleep 0.2
            printf 'odd file\n' >&2 ;;
        esac
        echo "-FileName=${file##*/}"
        echo "{ready${line#-execute}}"
        file= ;;
    -*) ;;
    "") ;;
    *) file=$line ;;
    esac
done
)";

// The messages of the program's log, from every thread, while it lives.
class logged_messages
{
public:
    logged_messages() { previous = qInstallMessageHandler(&collect); }
    ~logged_messages() { qInstallMessageHandler(previous); }
    logged_messages(const logged_messages&) = delete;
    logged_messages& operator=(const logged_messages&) = delete;

    // Those that start with prefix.
    static std::vector<std::string> starting_with(const std::string& prefix)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> result;
        for (const std::string& message : messages)
            if (message.compare(0, prefix.size(), prefix) == 0)
                result.push_back(message);
        return result;
    }

private:
    static void collect(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        messages.push_back(message.toStdString());
    }

    QtMessageHandler previous = nullptr;
    static inline std::mutex mutex;
    static inline std::vector<std::string> messages;
};

} // namespace

// A process that dies after it took a command (a damaged file, or the kernel ending it mid-command) fails that command
// alone: the command is not sent again, to this or any process, and the command queued behind goes to a new process.
TEST(exiftool_scripted, a_command_the_process_took_is_not_sent_again_when_it_dies)
{
    QTemporaryDir dir;
    const QString dies = write_jpeg(dir.filePath("dies.jpg"));
    const QString sound = write_jpeg(dir.filePath("sound.jpg"));
    const scripted_perl perl(dir.path(), playing_exiftool);
    testing::internal::CaptureStderr();
    lv::exif_response* taken = lv::exiftool::start_read_tags(dies, false);
    lv::exif_response* behind = lv::exiftool::start_read_tags(sound, false);
    ASSERT_TRUE(taken && behind);
    const bool answered = taken->await(20000);
    const lv::exif_tag_map tags = lv::exiftool::finish_read_tags(behind);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(answered);
    EXPECT_TRUE(taken->is_failed());
    lv::exiftool::finish_task(taken);
    EXPECT_EQ(tags.count("FileName") ? tags.at("FileName") : QString(), "sound.jpg");
    EXPECT_EQ(perl.lines("commands").join(' ').toStdString(), "dies.jpg sound.jpg") << said;
    EXPECT_EQ(said.find("before it took the command"), std::string::npos) << said;
}

// A process that ends before it takes any command (a perl that cannot run ExifTool) gets each command once more, in a
// new process, and no more: the command fails then, and the processes started stay few.
TEST(exiftool_scripted, a_command_goes_to_a_new_process_once_at_most)
{
    QTemporaryDir dir;
    const QString path = write_jpeg(dir.filePath("x.jpg"));
    const scripted_perl perl(dir.path(), "echo $$ >> \"$folder/starts\"\n");
    testing::internal::CaptureStderr();
    lv::exif_response* first = lv::exiftool::start_read_tags(path, false);
    lv::exif_response* second = lv::exiftool::start_read_tags(path, false);
    ASSERT_TRUE(first && second);
    // Far past what the two commands take; a bridge that starts processes without end fails here.
    const QDeadlineTimer deadline(20000);
    const bool answered = first->await(int(deadline.remainingTime())) || second->await(int(deadline.remainingTime()));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(answered);
    EXPECT_TRUE(first->is_failed());
    EXPECT_TRUE(second->is_failed());
    lv::exiftool::finish_task(first);
    lv::exiftool::finish_task(second);
    // The bridge's own start, then for each command the process it was sent to and the one it was sent again to.
    const int starts = perl.lines("starts").size();
    EXPECT_GE(starts, 2) << said;
    EXPECT_LE(starts, 1 + 2 * 2) << said;
}

// The echo that says a command was taken is the bridge's own: it never reaches the log, however the reads split it,
// and ExifTool's own messages reach it line by line, whole.
TEST(exiftool_scripted, the_log_has_exiftools_messages_whole_and_without_the_echoes)
{
    QTemporaryDir dir;
    const QString path = write_jpeg(dir.filePath("warns.jpg"));
    const logged_messages log;
    {
        const scripted_perl perl(dir.path(), playing_exiftool);
        const lv::exif_tag_map tags = lv::exiftool::read_tags(path, false, false);
        EXPECT_EQ(tags.count("FileName") ? tags.at("FileName") : QString(), "warns.jpg");
    }
    // The process has ended, and what it wrote has been read.
    EXPECT_EQ(logged_messages::starting_with("exiftool cerr"),
              std::vector<std::string>{"exiftool cerr: 'Warning: odd file\n'"});
}

// The same, for every way the reads may split what the process wrote.
TEST(exiftool_scripted, messages_are_taken_whole_lines_without_the_echoes_however_the_reads_split_them)
{
    struct split_case
    {
        QByteArray written;
        // What the log gets in all, once the process has ended.
        QByteArray messages;
    };
    const split_case cases[] = {
        {"{taken5}\n", ""},
        {"Warning: one\n{taken12}\nError: two\n", "Warning: one\nError: two\n"},
        {"{taken7}\n{taken8}\n", ""},
        // Its line break never came: the process ended first.
        {"{taken5}", ""},
        {"Warning: no line break", "Warning: no line break"},
        // Not the echo alone on its line.
        {"{taken5}x\n", "{taken5}x\n"},
        {"x{taken5}\n", "x{taken5}\n"},
        {"{taken}\n", "{taken}\n"},
    };
    for (const split_case& c : cases) {
        for (int first = 0; first <= c.written.size(); ++first) {
            for (int second = first; second <= c.written.size(); ++second) {
                SCOPED_TRACE(c.written.left(first).toStdString() + "|" +
                             c.written.mid(first, second - first).toStdString() + "|" +
                             c.written.mid(second).toStdString());
                QByteArray pending;
                QByteArray messages;
                for (const QByteArray& read :
                     {c.written.left(first), c.written.mid(first, second - first), c.written.mid(second)}) {
                    const QByteArray taken = lv::exiftool_worker::take_messages(pending, read);
                    // Whole lines only while the process runs.
                    EXPECT_TRUE(taken.isEmpty() || taken.endsWith('\n')) << taken.toStdString();
                    messages += taken;
                }
                messages += lv::exiftool_worker::take_messages(pending, {}, true);
                EXPECT_EQ(messages.toStdString(), c.messages.toStdString());
                EXPECT_TRUE(pending.isEmpty());
                // One split that fails tells enough.
                if (HasFailure())
                    return;
            }
        }
    }

    // A line too long to be an echo is not held back without end.
    QByteArray pending;
    const QByteArray endless(lv::exiftool_worker::max_pending_bytes + 1, 'x');
    EXPECT_EQ(lv::exiftool_worker::take_messages(pending, endless), endless);
    EXPECT_TRUE(pending.isEmpty());
}

// A command that ends after it printed the start of its answer, at its time limit or killed, leaves nothing of it
// behind: the next command's answer is found as soon as it is whole, and is that answer alone.
TEST(exiftool_stand_in, an_answer_cut_short_leaves_the_next_answer_whole)
{
    QTemporaryDir dir;
    const QString sound = write_jpeg(dir.filePath("sound.jpg"));
    const exiftool_stand_in stand_in(dir.path());
    const std::pair<const char*, const char*> cases[] = {
        {"unfinished.jpg", "ExifTool did not answer within 5 seconds and was ended"},
        {"unfinished-dies.jpg", "ExifTool was ended by signal 9 before it answered"},
    };
    for (const auto& [name, reason] : cases) {
        SCOPED_TRACE(name);
        lv::exif_response* cut_short = nullptr;
        {
            // Ample for the stand-in to print; the next command has the ordinary limit.
            const command_time_limit_scope limit(5000);
            cut_short = lv::exiftool::start_read_tags(write_jpeg(dir.filePath(name)), false);
        }
        ASSERT_NE(cut_short, nullptr);
        QString failure;
        testing::internal::CaptureStderr();
        const lv::exif_tag_map tags = lv::exiftool::finish_read_tags(cut_short, nullptr, &failure);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(failure, reason);
        EXPECT_TRUE(tags.empty());

        lv::exif_response* next = lv::exiftool::start_task(sound.toUtf8() + "\n");
        EXPECT_TRUE(next->await(600000)) << next->failure().toStdString();
        EXPECT_EQ(next->get_data(), "-FileName=sound.jpg\n");
        lv::exiftool::finish_task(next);
    }
}
