#include "main_window/image_file_steps.h"

#include "lv/foundation/write_file_whole.h"
#include "lv/image/image_freeimage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

#include <sys/resource.h>
#include <tiffio.h>
#include <vector>

namespace {

void touch(const QString& path, const QByteArray& content = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

lv::image_unified<lv::image_freeimage> small_image()
{
    lv::image_unified<lv::image_freeimage> image(8, 6, true);
    image.image.to_image_access_argb32().at(2, 3) = lv::pixel_argb(0xFF336699u);
    return image;
}

// ExifTool's reading of one tag, as text, and the warnings it has about the file.
QString exiftool_says(const QStringList& arguments)
{
    QProcess process;
    process.start("exiftool", arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError()).trimmed();
}

// The entries of a folder, hidden ones too.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

void every_name_saves_with_its_tags_and_leaves_only_the_file()
{
    QTemporaryDir dir;
    lv::image_unified<lv::image_freeimage> image = small_image();
    // A tag beyond the size and orientation: every type goes through ExifTool.
    image.exif["Artist"] = "Ann";
    const QString long_name = QString(228, 'a') + ".jpg";
    const QString longer = QString(233, 'c') + ".tif";
    const QString longest = QString(251, 'b') + ".png";
    const QString longest_two_byte = QString(125, QChar(0xE9)) + "x.tif";
    const QString names[] = {"holiday%20dog.jpg",
                             "50%done.png",
                             "%d%f.%e.tif",
                             "shots%e%c/x.jpg",
                             "-dash.png",
                             "it's \"quoted\".jpg",
                             QString::fromUtf8("Gr\xc3\xb6\xc3\x9f"
                                               "e \xe5\x86\x99\xe7\x9c\x9f.tif"),
                             long_name,
                             longer,
                             longest,
                             longest_two_byte};
    ASSERT_EQ(QFile::encodeName(long_name).size(), 232);
    ASSERT_EQ(QFile::encodeName(longer).size(), 237);
    ASSERT_EQ(QFile::encodeName(longest).size(), 255);
    ASSERT_EQ(QFile::encodeName(longest_two_byte).size(), 255);
    int number = 0;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString top = dir.filePath(QString("case%1").arg(++number));
        const QString path = top + "/" + name;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QString error, metadata_failure;
        ASSERT_TRUE(save_image_replacing(image, path, 90, &error, &metadata_failure)) << error.toStdString();
        EXPECT_EQ(metadata_failure, QString());
        EXPECT_EQ(exiftool_says({"-s3", "-Artist", path}), "Ann");
        EXPECT_EQ(entries(QFileInfo(path).absolutePath()), QStringList{QFileInfo(path).fileName()});
        EXPECT_EQ(entries(top), QStringList{name.section('/', 0, 0)});
    }
}

} // namespace

TEST(image_file_steps, folder_order_and_wrap_around)
{
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    for (const char* name : {"a.png", "b.jpg", "Z.tif", "x.txt", "C.JPG"})
        touch(d + name);
    QDir().mkpath(d + "sub.png"); // a folder is no file
    // Sorted case-sensitively: C.JPG, Z.tif, a.png, b.jpg; x.txt is no image.
    struct step_case
    {
        const char* from;
        int step;
        const char* expected;
    };
    const step_case cases[] = {
        {"b.jpg", -1, "a.png"}, {"b.jpg", 1, "C.JPG"}, {"C.JPG", -1, "b.jpg"}, {"a.png", 1, "b.jpg"},
        {"a.png", 5, "b.jpg"},  {"x.txt", 1, "C.JPG"}, {"x.txt", -1, "a.png"}, {"gone.png", 1, "C.JPG"},
    };
    for (const step_case& c : cases)
        EXPECT_EQ(neighbour_image_file(d + c.from, c.step).fileName(), c.expected) << c.from << " " << c.step;

    QTemporaryDir single;
    touch(single.path() + "/only.png");
    EXPECT_EQ(neighbour_image_file(single.path() + "/only.png", 1).fileName(), "only.png");
    EXPECT_EQ(neighbour_image_file(single.path() + "/only.png", -1).fileName(), "only.png");

    // Nothing to step to: no path (never the working folder), no folder, no image in the folder.
    QTemporaryDir empty;
    touch(empty.path() + "/notes.txt");
    const QString working = QDir::currentPath();
    QDir::setCurrent(dir.path());
    EXPECT_TRUE(neighbour_image_file(QString(), 1).filePath().isEmpty());
    QDir::setCurrent(working);
    EXPECT_TRUE(neighbour_image_file(dir.path() + "/missing/a.png", 1).filePath().isEmpty());
    EXPECT_TRUE(neighbour_image_file(empty.path() + "/notes.txt", 1).filePath().isEmpty());
}

TEST(image_file_steps, save_replaces_in_one_step)
{
    QTemporaryDir dir;
    const QString png = dir.path() + "/copy.png";
    touch(png, "the user's older file");
    ASSERT_TRUE(save_image_replacing(small_image(), png, -1, nullptr));
    lv::image_unified<lv::image_freeimage> back;
    ASSERT_TRUE(back.load(png, false, false, true));
    EXPECT_EQ(back.width(), 8);
    EXPECT_EQ(back.image.get(2, 3).value(), 0xFF336699u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"copy.png"});

    // Failures write nothing under the name, leave no temporary behind and name their reason.
    touch(dir.path() + "/kept.xyz", "keep me");
    QDir().mkpath(dir.path() + "/folder.png");
    const auto system = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    struct failure_case
    {
        const char* name;
        QString path;
        lv::image_unified<lv::image_freeimage> image;
        QString reason;
    };
    const failure_case failures[] = {
        {"unknown type", dir.path() + "/kept.xyz", small_image(), "\".xyz\" is no image type known for saving"},
        {"folder of that name", dir.path() + "/folder.png", small_image(), system(EISDIR)},
        {"missing folder", dir.path() + "/none/x.png", small_image(), system(ENOENT)},
        {"folder that is a file", dir.path() + "/kept.xyz/x.jpg", small_image(), system(ENOTDIR)},
        {"empty image", dir.path() + "/empty.png", {}, "the image is empty"},
    };
    for (const failure_case& f : failures) {
        QString error;
        EXPECT_FALSE(save_image_replacing(f.image, f.path, -1, &error)) << f.name;
        EXPECT_EQ(error, f.reason) << f.name;
    }
    EXPECT_EQ(read_file(dir.path() + "/kept.xyz"), "keep me");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"copy.png", "kept.xyz"}));
}

TEST(image_file_steps, a_write_that_fails_on_the_way_leaves_no_temporary_file)
{
    // No file may grow beyond 0 bytes while the copy is written (a full disk, a quota): the temporary file is
    // created but stays empty. Nothing of it may stay behind, hidden, beside the target, and the system's reason
    // reaches the caller.
    for (const char* name : {"image_before_data.png", "image_before_data.jpg"}) {
        QTemporaryDir dir;
        const QString path = dir.path() + "/" + name;
        touch(path, "the copy of an earlier run");
        struct rlimit old_limit
        {
        };
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit no_growth = old_limit;
        no_growth.rlim_cur = 0;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &no_growth), 0);
        QString error;
        const bool saved = save_image_replacing(small_image(), path, -1, &error);
        setrlimit(RLIMIT_FSIZE, &old_limit);
        std::signal(SIGXFSZ, old_handler);
        EXPECT_FALSE(saved) << name;
        EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(EFBIG))) << name;
        EXPECT_EQ(read_file(path), "the copy of an earlier run") << name;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    }
}

// Every name the file system takes saves with its tags, and the save leaves only the file: names that ExifTool would
// read as its name codes, in the file or its folder, an option's dash, quotes, other scripts and the longest names;
// also on a memory card or USB stick (vfat, exFAT), whose file system reports a NAME_MAX of 1530 and takes 255
// characters, played here by a folder that reports that.
TEST(image_file_steps, every_name_saves_with_its_tags_and_leaves_only_the_file)
{
    for (const long reported_name_max : {0L, 1530L}) {
        SCOPED_TRACE(reported_name_max ? "NAME_MAX reported as on vfat" : "NAME_MAX as the folder reports it");
        struct reported_scope
        {
            explicit reported_scope(long bytes) { lv::set_reported_name_max(bytes); }
            ~reported_scope() { lv::set_reported_name_max(0); }
        } reported(reported_name_max);
        every_name_saves_with_its_tags_and_leaves_only_the_file();
    }
}
namespace {

// A camera's JPEG of 160 x 120 pixels of one colour (40, 90, 160), made by "Phonemaker", with a thumbnail (IFD1) and
// the further tags given (ExifTool's assignments), in the folder.
QString write_camera_jpeg(const QString& folder, const QStringList& tags)
{
    const QString camera = folder + "/phone.jpg";
    const QString thumbnail = folder + "/thumbnail.jpg";
    QImage picture(160, 120, QImage::Format_RGB32);
    picture.fill(QColor(40, 90, 160));
    EXPECT_TRUE(picture.save(camera, "JPEG"));
    EXPECT_TRUE(picture.scaled(40, 30).save(thumbnail, "JPEG"));
    exiftool_says(QStringList{"-overwrite_original", "-Make=Phonemaker", "-ThumbnailImage<=" + thumbnail} + tags +
                  QStringList{camera});
    return camera;
}

} // namespace

// A camera file's thumbnail shows the picture before it was matched, and ExifTool reads a binary tag's value as a
// note of its size: neither reaches the saved file, whose other tags do.
TEST(image_file_steps, a_saved_camera_file_carries_no_thumbnail_of_the_source)
{
    QTemporaryDir dir;
    const QString camera = write_camera_jpeg(dir.path(), {"-Model=P1"});
    ASSERT_NE(exiftool_says({"-s3", "-ThumbnailLength", camera}), QString());

    lv::image_unified<lv::image_freeimage> image;
    ASSERT_TRUE(image.load(camera, false, false, true));
    const QString saved = dir.filePath("saved.jpg");
    QString error, metadata_failure;
    ASSERT_TRUE(save_image_replacing(image, saved, 90, &error, &metadata_failure)) << error.toStdString();
    EXPECT_EQ(metadata_failure, QString());
    EXPECT_EQ(exiftool_says({"-s3", "-Make", saved}), "Phonemaker");
    EXPECT_EQ(exiftool_says({"-s3", "-ThumbnailImage", "-PreviewImage", saved}), QString());
    const QString warnings = exiftool_says({"-s3", "-validate", "-warning", "-a", saved});
    EXPECT_EQ(warnings, "OK") << warnings.toStdString();
}

namespace {

// A scanner's grey TIFF: LZW without a predictor, as its directory says.
void write_grey_scan(const QString& path)
{
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 160);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 120);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_NONE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 120);
    TIFFSetField(tiff, TIFFTAG_MAKE, "Scanmaker");
    std::vector<unsigned char> row(160, 90);
    for (unsigned y = 0; y < 120; ++y)
        ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
    TIFFClose(tiff);
}

} // namespace

// Saved as any type, an image opens again, in the program and (a TIFF) in libtiff, with the source's tags (a type
// that cannot carry them says so), also when the source stores its pixels otherwise: a camera JPEG whose thumbnail is
// stored as YCbCr, as its directory says, and a scanner's grey TIFF.
TEST(image_file_steps, a_saved_file_opens_again)
{
    QTemporaryDir dir;
    const QString camera = write_camera_jpeg(dir.path(), {"-IFD1:PhotometricInterpretation=YCbCr"});
    ASSERT_EQ(exiftool_says({"-s3", "-IFD1:PhotometricInterpretation", camera}), "YCbCr");
    const QString scan = dir.filePath("scan.tif");
    write_grey_scan(scan);

    struct source_case
    {
        QString path;
        const char* make;
        QColor colour;
    };
    struct type_case
    {
        const char* suffix;
        const char* metadata_failure;
    };
    const type_case types[] = {
        {"tif", ""},
        {"png", ""},
        {"jpg", ""},
        {"ppm", "its metadata could not be written: this type of file cannot carry it"},
    };
    for (const source_case& source :
         {source_case{camera, "Phonemaker", QColor(40, 90, 160)}, source_case{scan, "Scanmaker", QColor(90, 90, 90)}}) {
        lv::image_unified<lv::image_freeimage> image;
        ASSERT_TRUE(image.load(source.path, false, false, true));
        for (const type_case& type : types) {
            const QString saved = QFileInfo(source.path).completeBaseName() + "_saved." + type.suffix;
            SCOPED_TRACE(saved.toStdString());
            const QString path = dir.filePath(saved);
            QString error, metadata_failure;
            ASSERT_TRUE(save_image_replacing(image, path, 90, &error, &metadata_failure)) << error.toStdString();
            EXPECT_EQ(metadata_failure.toStdString(), type.metadata_failure);
            if (*type.metadata_failure == '\0') {
                EXPECT_EQ(exiftool_says({"-s3", "-Make", path}), source.make);
            }
            lv::image_unified<lv::image_freeimage> back;
            ASSERT_TRUE(back.load(path, false, false, true));
            ASSERT_EQ(back.width(), 160);
            ASSERT_EQ(back.height(), 120);
            const lv::pixel_argb middle = back.image.get(80, 60);
            EXPECT_NEAR(middle.r, source.colour.red(), 4);
            EXPECT_NEAR(middle.g, source.colour.green(), 4);
            EXPECT_NEAR(middle.b, source.colour.blue(), 4);
            if (QString(type.suffix) != "tif")
                continue;

            // libtiff's own reader, as other programs read TIFF files, takes the pixels for what they are.
            EXPECT_EQ(exiftool_says({"-s3", "-PhotometricInterpretation", path}), "RGB");
            TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
            ASSERT_NE(tiff, nullptr);
            char why[1024] = "";
            EXPECT_EQ(TIFFRGBAImageOK(tiff, why), 1) << why;
            std::vector<std::uint32_t> pixels(160 * 120);
            EXPECT_EQ(TIFFReadRGBAImageOriented(tiff, 160, 120, pixels.data(), ORIENTATION_TOPLEFT, 1), 1);
            TIFFClose(tiff);
            const std::uint32_t pixel = pixels[60 * 160 + 80];
            EXPECT_NEAR(int(TIFFGetR(pixel)), source.colour.red(), 4);
            EXPECT_NEAR(int(TIFFGetG(pixel)), source.colour.green(), 4);
            EXPECT_NEAR(int(TIFFGetB(pixel)), source.colour.blue(), 4);
        }
    }
}
