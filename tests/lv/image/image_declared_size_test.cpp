#include "lv/image/image_declared_size.h"
#include "lv/image/image_freeimage.h"

#include "freeimage_encode.h"
#include "test_support.h"

#include <FreeImage.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::string le16(unsigned v)
{
    return bytes({int(v & 0xFF), int(v >> 8 & 0xFF)});
}

std::string le32(unsigned v)
{
    return le16(v & 0xFFFF) + le16(v >> 16);
}

std::string be16(unsigned v)
{
    return bytes({int(v >> 8 & 0xFF), int(v & 0xFF)});
}

std::string be32(unsigned v)
{
    return be16(v >> 16) + be16(v & 0xFFFF);
}

// A BMP file header and BITMAPINFOHEADER with the given size, depth and compression, pixels not included.
std::string bmp_header(int width, int height, int bits, int compression)
{
    return "BM" + le32(54) + le32(0) + le32(54) + le32(40) + le32(unsigned(width)) + le32(unsigned(height)) + le16(1) +
           le16(unsigned(bits)) + le32(unsigned(compression)) + std::string(20, '\0');
}

std::string tga_header(unsigned width, unsigned height, int type)
{
    return bytes({0, 0, type, 0, 0, 0, 0, 0}) + le32(0) + le16(width) + le16(height) + bytes({32, 8});
}

std::string png_header(unsigned width, unsigned height)
{
    return "\x89PNG\r\n\x1a\n" + be32(13) + "IHDR" + be32(width) + be32(height) + bytes({8, 6, 0, 0, 0}) + be32(0);
}

std::string jpeg_header(unsigned width, unsigned height, int frame_marker)
{
    return bytes({0xFF, 0xD8, 0xFF, 0xE0}) + be16(4) + "JF" + bytes({0xFF, frame_marker}) + be16(11) + bytes({8}) +
           be16(height) + be16(width) + bytes({1, 1, 0x11, 0});
}

std::string gif_header(unsigned width, unsigned height)
{
    return "GIF89a" + le16(width) + le16(height) + bytes({0, 0, 0}) + bytes({0x21, 0xF9, 4, 0, 0, 0, 0, 0}) +
           bytes({0x2C}) + le16(0) + le16(0) + le16(width) + le16(height) + bytes({0, 2, 2, 0x4C, 1, 0, 0x3B});
}

std::string ico_header(int width, int height)
{
    return le16(0) + le16(1) + le16(1) + bytes({0, 0, 0, 0}) + le16(1) + le16(32) + le32(0) + le32(22) + le32(40) +
           le32(unsigned(width)) + le32(unsigned(height * 2)) + le16(1) + le16(32) + le32(0) + std::string(20, '\0');
}

const unsigned char* data_of(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

// What FreeImage writes for a uniform image: the most a coding can compress, so the least bytes per pixel a
// real file of the format has.
std::string uniform_file(FREE_IMAGE_FORMAT format, int width, int height, int bits, int flags)
{
    const auto unload = [](FIBITMAP* b) { FreeImage_Unload(b); };
    std::unique_ptr<FIBITMAP, decltype(unload)> bitmap(FreeImage_Allocate(width, height, bits), unload);
    if (!bitmap)
        return {};
    if (bits == 8)
        for (unsigned i = 0; i < 256; ++i)
            FreeImage_GetPalette(bitmap.get())[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    return freeimage_encode(bitmap.get(), format, flags);
}

} // namespace

TEST(image_declared_size, forged_headers_are_refused_naming_the_size)
{
    const std::uint64_t memory = lv::physical_memory_bytes();
    ASSERT_GT(memory, 0u);
    struct forged_case
    {
        const char* what;
        FREE_IMAGE_FORMAT format;
        std::string file;
        const char* declared;
        bool too_large_for_memory;
    };
    const forged_case cases[] = {
        {"54-byte BMP", FIF_BMP, bmp_header(16, 16777204, 24, 0), "16 x 16777204", false},
        {"top-down BMP", FIF_BMP, bmp_header(4000, -4000, 32, 0), "4000 x 4000", false},
        {"RLE8 BMP", FIF_BMP, bmp_header(60000, 60000, 8, 1) + std::string(100, '\0'), "60000 x 60000", false},
        {"huge BMP", FIF_BMP, bmp_header(0x7FFFFFFF, 0x7FFFFFFF, 32, 0), "2147483647 x 2147483647", true},
        {"icon", FIF_ICO, ico_header(16, 16777204), "16 x 16777204", false},
        {"TGA", FIF_TARGA, tga_header(65535, 65535, 2), "65535 x 65535", false},
        {"RLE TGA", FIF_TARGA, tga_header(65535, 65535, 10) + std::string(1000, '\x7F'), "65535 x 65535", false},
        {"PPM", FIF_PPMRAW, "P6\n# c\n60000 60000\n255\n" + std::string(64, '\0'), "60000 x 60000", false},
        {"PFM", FIF_PFM, "PF\n30000 30000\n-1.0\n" + std::string(64, '\0'), "30000 x 30000", false},
        {"PNG", FIF_PNG, png_header(1000000, 1000000), "1000000 x 1000000", true},
        {"PNG in memory", FIF_PNG, png_header(30000, 30000), "30000 x 30000", false},
        {"JPEG", FIF_JPEG, jpeg_header(60000, 60000, 0xC0), "60000 x 60000", false},
        {"progressive JPEG", FIF_JPEG, jpeg_header(60000, 60000, 0xC2), "60000 x 60000", false},
        {"GIF", FIF_GIF, gif_header(65535, 65535), "65535 x 65535", false},
    };
    for (const forged_case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        const bool accepted =
            lv::image_declared_size_acceptable(c.format, data_of(c.file), c.file.size(), "forged", memory);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(accepted);
        EXPECT_EQ(err.rfind("Can't load forged. It declares " + std::string(c.declared) + " pixels", 0), 0u) << err;
        const bool memory_message = err.find("more than the memory of this machine") != std::string::npos;
        EXPECT_EQ(memory_message, c.too_large_for_memory) << err;
    }

    // Arithmetic coding writes a bit at least every 0x8000 decisions, one decision a block at least: 60000 x 60000
    // pixels (56 million blocks) need 215 bytes. Memory limits it too.
    const std::string arithmetic = jpeg_header(60000, 60000, 0xC9) + std::string(200, '\0');
    EXPECT_TRUE(lv::image_declared_size_acceptable(FIF_JPEG, data_of(arithmetic), arithmetic.size(), "a", memory));
    EXPECT_FALSE(lv::image_declared_size_acceptable(FIF_JPEG, data_of(arithmetic), arithmetic.size(), "a", 1 << 20));
}

// The frame header is found wherever libjpeg finds it, and every coding has a bound.
TEST(image_declared_size, jpeg_frame_headers_are_found_as_libjpeg_finds_them)
{
    const std::uint64_t memory = std::uint64_t(1) << 40;
    const std::string soi = bytes({0xFF, 0xD8});
    const std::string app0 = bytes({0xFF, 0xE0}) + be16(4) + "JF";
    const auto frame = [](int marker, unsigned width, unsigned height) {
        return bytes({0xFF, marker}) + be16(11) + bytes({8}) + be16(height) + be16(width) + bytes({1, 1, 0x11, 0});
    };
    struct jpeg_case
    {
        const char* what;
        std::string file;
    };
    const jpeg_case cases[] = {
        {"one junk byte before the frame header", soi + app0 + "x" + frame(0xC0, 20000, 20000)},
        {"junk right after SOI", soi + "junk" + app0 + frame(0xC0, 20000, 20000)},
        {"a stuffed zero and fill bytes", soi + bytes({0xFF, 0, 0xFF, 0xFF}) + frame(0xC2, 20000, 20000)},
        {"after an unknown marker", soi + bytes({0xFF, 0x02, 0, 9}) + frame(0xC0, 20000, 20000)},
        // 65500 x 65500 pixels are 67 million blocks: at least 256 bytes of arithmetic code.
        {"arithmetic coding", soi + frame(0xC9, 65500, 65500) + std::string(180, '\x55')},
        {"progressive arithmetic coding", soi + frame(0xCA, 65500, 65500) + std::string(180, '\x55')},
    };
    for (const jpeg_case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(lv::image_declared_size_acceptable(FIF_JPEG, data_of(c.file), c.file.size(), "j", memory));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("It declares"), std::string::npos) << err;
    }
    // A DHT segment (0xC4) is no frame header: the size comes from the SOF after it.
    const std::string dht = bytes({0xFF, 0xC4}) + be16(7) + bytes({0, 0, 1, 0, 1});
    const auto declared =
        lv::read_image_declared_size(FIF_JPEG, data_of(soi + dht + frame(0xC1, 300, 200)), soi.size() + 9 + 13);
    ASSERT_TRUE(declared);
    EXPECT_EQ(declared->width, 300u);
    EXPECT_EQ(declared->height, 200u);
}

// The first frame lies behind the global colour table, whose size the flags give (0xF7: 2 ^ 8 entries).
TEST(image_declared_size, gif_frame_behind_a_global_colour_table)
{
    const std::string gif = "GIF89a" + le16(1) + le16(1) + bytes({0xF7, 0, 0}) + std::string(768, '\x10') +
                            bytes({0x2C}) + le16(0) + le16(0) + le16(65535) + le16(65535) +
                            bytes({0, 8, 2, 0x4C, 1, 0, 0x3B});
    const auto declared = lv::read_image_declared_size(FIF_GIF, data_of(gif), gif.size());
    ASSERT_TRUE(declared);
    EXPECT_EQ(declared->width, 65535u);
    EXPECT_EQ(declared->height, 65535u);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(lv::image_declared_size_acceptable(FIF_GIF, data_of(gif), gif.size(), "g", std::uint64_t(1) << 40));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("It declares 65535 x 65535 pixels"), std::string::npos);
}

TEST(image_declared_size, real_files_pass_even_when_they_compress_best)
{
    struct real_case
    {
        FREE_IMAGE_FORMAT format;
        int bits;
        int flags;
        const char* what;
    };
    const real_case cases[] = {
        {FIF_BMP, 24, 0, "BMP"},
        {FIF_BMP, 8, BMP_SAVE_RLE, "RLE8 BMP"},
        {FIF_TARGA, 32, 0, "TGA"},
        {FIF_TARGA, 32, TARGA_SAVE_RLE, "RLE TGA"},
        {FIF_PNG, 32, PNG_Z_BEST_COMPRESSION, "PNG"},
        {FIF_JPEG, 24, 0, "JPEG"},
        {FIF_JPEG, 24, JPEG_PROGRESSIVE, "progressive JPEG"},
        {FIF_GIF, 8, 0, "GIF"},
        {FIF_PPMRAW, 24, 0, "PPM"},
        {FIF_PPM, 24, 0, "plain PPM"},
        {FIF_TIFF, 24, TIFF_DEFLATE, "TIFF"},
    };
    for (const real_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = uniform_file(c.format, 1200, 900, c.bits, c.flags);
        ASSERT_FALSE(file.empty());
        const auto declared = lv::read_image_declared_size(c.format, data_of(file), file.size());
        ASSERT_TRUE(declared);
        EXPECT_EQ(declared->width, 1200u);
        EXPECT_EQ(declared->height, 900u);
        EXPECT_LE(declared->least_file_bytes, file.size());
        EXPECT_TRUE(lv::image_declared_size_acceptable(c.format, data_of(file), file.size(), "real"));

        // A file cut a little short is still offered to the decoder; memory too small for it is not.
        const std::string cut = file.substr(0, file.size() * 3 / 4);
        EXPECT_TRUE(lv::image_declared_size_acceptable(c.format, data_of(cut), cut.size(), "cut"));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(lv::image_declared_size_acceptable(c.format, data_of(file), file.size(), "real", 1200 * 900));
        EXPECT_NE(testing::internal::GetCapturedStderr().find("1200 x 900 pixels, more than"), std::string::npos);
    }

    // Headers that say nothing of a size leave the decision to the decoder.
    const std::string text = "not an image";
    EXPECT_FALSE(lv::read_image_declared_size(FIF_UNKNOWN, data_of(text), text.size()));
    EXPECT_FALSE(lv::read_image_declared_size(FIF_BMP, data_of(text), 2));
}

TEST(image_declared_size, loader_refuses_before_allocating)
{
    // The 54-byte BMP that made FreeImage take a gigabyte and seconds before failing.
    QTemporaryDir dir;
    const QString path = dir.filePath("forged.bmp");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const std::string forged = bmp_header(16, 16777204, 24, 0);
    file.write(forged.data(), qint64(forged.size()));
    file.close();

    testing::internal::CaptureStderr();
    lv::image_freeimage loaded(path, false, {});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(bool(loaded));
    EXPECT_NE(err.find("Can't load " + path.toStdString() + ". It declares 16 x 16777204 pixels, but its 54 bytes"),
              std::string::npos)
        << err;
}
