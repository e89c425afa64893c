#include "lv/image/image_declared_size.h"
#include "lv/image/image_freeimage.h"

#include "forged_jpeg.h"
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
    // Too short for their pixels, whatever the memory: said before the memory they would take.
    const std::uint64_t memory = lv::physical_memory_bytes();
    ASSERT_GT(memory, 0u);
    struct forged_case
    {
        const char* what;
        FREE_IMAGE_FORMAT format;
        std::string file;
        const char* declared;
    };
    const forged_case cases[] = {
        {"54-byte BMP", FIF_BMP, bmp_header(16, 16777204, 24, 0), "16 x 16777204"},
        {"top-down BMP", FIF_BMP, bmp_header(4000, -4000, 32, 0), "4000 x 4000"},
        {"RLE8 BMP", FIF_BMP, bmp_header(60000, 60000, 8, 1) + std::string(100, '\0'), "60000 x 60000"},
        {"huge BMP", FIF_BMP, bmp_header(0x7FFFFFFF, 0x7FFFFFFF, 32, 0), "2147483647 x 2147483647"},
        {"icon", FIF_ICO, ico_header(16, 16777204), "16 x 16777204"},
        {"TGA", FIF_TARGA, tga_header(65535, 65535, 2), "65535 x 65535"},
        {"RLE TGA", FIF_TARGA, tga_header(65535, 65535, 10) + std::string(1000, '\x7F'), "65535 x 65535"},
        {"PPM", FIF_PPMRAW, "P6\n# c\n60000 60000\n255\n" + std::string(64, '\0'), "60000 x 60000"},
        {"PFM", FIF_PFM, "PF\n30000 30000\n-1.0\n" + std::string(64, '\0'), "30000 x 30000"},
        {"PNG", FIF_PNG, png_header(1000000, 1000000), "1000000 x 1000000"},
        {"PNG in memory", FIF_PNG, png_header(30000, 30000), "30000 x 30000"},
        {"JPEG", FIF_JPEG, jpeg_header(60000, 60000, 0xC0), "60000 x 60000"},
        {"progressive JPEG", FIF_JPEG, jpeg_header(60000, 60000, 0xC2), "60000 x 60000"},
        {"GIF", FIF_GIF, gif_header(65535, 65535), "65535 x 65535"},
    };
    for (const forged_case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        const bool accepted =
            lv::image_declared_size_acceptable(c.format, data_of(c.file), c.file.size(), "forged", memory);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(accepted);
        EXPECT_EQ(err.rfind("Can't load forged. It declares " + std::string(c.declared) + " pixels", 0), 0u) << err;
    }

    // Arithmetic coding writes a bit at least every 0x8000 decisions, one decision a block at least: 60000 x 60000
    // pixels (56 million blocks) need 215 bytes. Memory limits it too.
    const std::string arithmetic = jpeg_header(60000, 60000, 0xC9) + std::string(200, '\0');
    const std::uint64_t ample = std::uint64_t(1) << 40;
    EXPECT_TRUE(lv::image_declared_size_acceptable(FIF_JPEG, data_of(arithmetic), arithmetic.size(), "a", ample));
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
        EXPECT_NE(testing::internal::GetCapturedStderr().find("The image is 1200 x 900 pixels; it needs"),
                  std::string::npos);
    }

    // Headers that say nothing of a size leave the decision to the decoder.
    const std::string text = "not an image";
    EXPECT_FALSE(lv::read_image_declared_size(FIF_UNKNOWN, data_of(text), text.size()));
    EXPECT_FALSE(lv::read_image_declared_size(FIF_BMP, data_of(text), 2));
}

// A load takes the declared image in every full-size copy it makes at once, libjpeg's coefficients of the whole
// image where it keeps them and, in the program, the file: all of it must fit in the memory given.
TEST(image_declared_size, a_load_must_fit_in_memory_with_all_it_holds)
{
    using forged_jpeg::layout;
    const std::string tiny_65500 = forged_jpeg::arithmetic(layout::sequential, 65500, 65500, 1, 313);
    const std::string coded_65500 = forged_jpeg::arithmetic(layout::sequential, 65500, 65500, 1, 4096);
    const std::string progressive_16000 = forged_jpeg::arithmetic(layout::progressive, 16000, 16000, 3, 403);
    const std::string sequential_16000 = forged_jpeg::arithmetic(layout::sequential, 16000, 16000, 3, 403);
    const std::string per_component_16000 =
        forged_jpeg::arithmetic(layout::sequential_per_component, 16000, 16000, 3, 403);
    ASSERT_EQ(tiny_65500.size(), 313u);
    ASSERT_EQ(progressive_16000.size(), 403u);
    // 16000 x 16000 at 32 bits, and libjpeg's coefficients: 2000 x 2000 blocks of luma and twice 1000 x 1000 of
    // chroma (sampled 2 x 2 : 1 x 1), 128 bytes each.
    const std::uint64_t bitmap_16000 = 16000ull * 16000 * 4, coefficients_16000 = 6000000ull * 128;
    const std::uint64_t gigabyte = 1000000000;
    const auto in_program = lv::image_decoding::in_program, out_of_process = lv::image_decoding::decoder_process;
    struct memory_case
    {
        const char* what;
        std::string file;
        lv::image_decoding decoding;
        std::uint64_t needed;
        std::uint64_t memory;
        // Empty: accepted.
        std::string refusal;
    };
    const memory_case cases[] = {
        {"4 KB arithmetic JPEG declaring 65500 x 65500", coded_65500, in_program, 65500ull * 65500 * 4 + 4096,
         16 * gigabyte,
         "The image is 65500 x 65500 pixels; it needs 17.2 GB of memory and only 16.0 GB are available."},
        {"progressive: the coefficients count", progressive_16000, in_program, bitmap_16000 + coefficients_16000 + 403,
         3 * gigabyte / 2,
         "The image is 16000 x 16000 pixels; it needs 1.8 GB of memory and only 1.5 GB are available."},
        {"progressive with the memory it needs", progressive_16000, in_program, bitmap_16000 + coefficients_16000 + 403,
         bitmap_16000 + coefficients_16000 + 403, ""},
        {"one scan per component: the coefficients count", per_component_16000, in_program,
         bitmap_16000 + coefficients_16000 + 403, 3 * gigabyte / 2,
         "The image is 16000 x 16000 pixels; it needs 1.8 GB"},
        {"one scan of all components: a few rows of coefficients", sequential_16000, in_program, bitmap_16000 + 403,
         3 * gigabyte / 2, ""},
        {"through the decoder process: its frame and the program's bitmap",
         png_header(20000, 20000) + std::string(2 << 20, '\0'), out_of_process, 20000ull * 20000 * 8, 2 * gigabyte,
         "The image is 20000 x 20000 pixels; it needs 3.2 GB of memory and only 2.0 GB are available."},
        {"a small image", png_header(640, 480) + std::string(4096, '\0'), out_of_process, 640 * 480 * 8,
         2 * 1024 * 1024, "The image is 640 x 480 pixels; it needs 3 MB of memory and only 2 MB are available."},
    };
    for (const memory_case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto declared = lv::read_image_declared_size(FIF_PNG, data_of(c.file), c.file.size());
        ASSERT_TRUE(declared);
        EXPECT_EQ(lv::image_load_memory_bytes(*declared, c.decoding, c.file.size()), c.needed);
        const QString refusal =
            lv::image_declared_size_refusal(FIF_PNG, data_of(c.file), c.file.size(), c.decoding, c.memory);
        if (c.refusal.empty()) {
            EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
        } else {
            EXPECT_EQ(refusal.toStdString().rfind(c.refusal, 0), 0u) << refusal.toStdString();
        }
    }

    // Whatever the memory, 313 bytes cannot hold 65500 x 65500 pixels: their 67 million blocks take at least 255
    // bytes of arithmetic code, and 229 of the 313 are its scan. That is said first.
    EXPECT_EQ(
        lv::image_declared_size_refusal(FIF_JPEG, data_of(tiny_65500), tiny_65500.size(), in_program, 16 * gigabyte),
        "It declares 65500 x 65500 pixels, but its 229 bytes of coded pixels cannot hold them: the file is "
        "truncated or damaged.");
    const auto available = lv::available_memory_bytes();
    EXPECT_GT(available, 0u);
    EXPECT_LE(available, lv::physical_memory_bytes());
}

// Only the coded pixels, from the first scan to the end marker, count against the least size: not the metadata
// before them nor padding after them.
TEST(image_declared_size, padding_is_no_image_data)
{
    // 20000 x 20000 Huffman-coded pixels are 6.25 million blocks, at least 390625 bytes of code.
    const std::string head = bytes({0xFF, 0xD8}) + forged_jpeg::frame(0xC0, 20000, 20000, 1);
    const std::string scan = forged_jpeg::scan_header({1}, 0, 63, 0);
    const std::string end = bytes({0xFF, 0xD9});
    const std::string megabyte(1 << 20, '\0');
    std::string comments;
    for (int i = 0; i < 17; ++i)
        comments += forged_jpeg::marker_segment(0xFE, std::string(65000, 'c'));
    struct padding_case
    {
        const char* what;
        std::string file;
        // The file's length when file holds only its head; 0: file is the whole file.
        std::uint64_t file_bytes;
        bool accepted;
    };
    const padding_case cases[] = {
        {"zeros after the end marker", head + scan + "code" + end + megabyte, 0, false},
        {"comments before the scan", head + comments + scan + "code" + end, 0, false},
        {"a megabyte of coded pixels", head + scan + megabyte + end, 0, true},
        {"a megabyte of coded pixels without an end marker", head + scan + megabyte, 0, true},
        {"the head of a longer file, its end marker not yet read", head + scan + "code", 1 << 20, true},
        {"the head of a longer file whose end marker came early", head + scan + "code" + end, 1 << 20, false},
    };
    for (const padding_case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString refusal =
            lv::image_declared_size_refusal(FIF_JPEG, data_of(c.file), c.file.size(), lv::image_decoding::in_program,
                                            std::uint64_t(1) << 40, c.file_bytes);
        EXPECT_EQ(refusal.isEmpty(), c.accepted) << refusal.toStdString();
        if (!c.accepted) {
            EXPECT_TRUE(refusal.startsWith("It declares 20000 x 20000 pixels, but its ")) << refusal.toStdString();
        }
    }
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
