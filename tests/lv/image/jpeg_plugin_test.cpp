/*
 * Decodes JPEGs through the toolkit's FreeImage plugin and through the whole loader, and compares
 * the results with FreeImage's own JPEG plugin or with sizes and messages known beforehand. The
 * fixtures are made in memory: FreeImage encodes the common kinds from one seeded image, libjpeg
 * writes the files of many scans, and shared test helpers write the unusual layouts. Row order
 * matters in the pixel comparisons: FreeImage's bitmaps start with the bottom row, the plugin's
 * 32-bit layout with the top one. Output on stdout and stderr is captured around noisy calls, and
 * some tests check what was captured.
 */
#include "lv/image/bitmap_memory.h"
#include "lv/image/exiftool.h"
#include "lv/image/freeimage_memory_stream.h"
#include "lv/image/image_simple.h"
#include "lv/image/jpeg_plugin.h"

#include "forged_jpeg.h"
#include "icc_test_support.h"
#include "libjpeg_encode.h"

#include <FreeImage.h>
#include <lcms2.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// FreeImage allocates its bitmaps itself, so they must go back through FreeImage_Unload and not
// through delete. The unique_ptr does not call this for null, which is what a failed load gives.
struct unload
{
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using bitmap_ptr = std::unique_ptr<FIBITMAP, unload>;

// Closing a memory stream opened over the caller's bytes leaves those bytes alone; one that
// FreeImage filled itself loses its buffer.
struct close_memory
{
    void operator()(FIMEMORY* memory) const { FreeImage_CloseMemory(memory); }
};

// A photograph-like fixture: smooth gradients with noise, so that every DCT coefficient and the chroma upsampling
// matter. Odd sizes leave partial blocks at the right and bottom edges.
bitmap_ptr make_rgb(int w, int h)
{
    bitmap_ptr bitmap(FreeImage_Allocate(w, h, 24));
    // The fixed seed gives the same pixels on each run, since the standard lays down the sequence
    // of mt19937. A failure can therefore be repeated.
    std::mt19937 random(7);
    for (int y = 0; y < h; ++y) {
        // The row is fetched anew for each y because FreeImage pads rows to 4 bytes: 67 pixels
        // take 201 bytes, the next row starts at 204.
        BYTE* row = FreeImage_GetScanLine(bitmap.get(), y);
        for (int x = 0; x < w; ++x, row += 3) {
            // One draw serves the three channels. The remainder is used because the standard
            // distributions may give other numbers with another library.
            const int noise = int(random() % 40);
            // The sum may pass 255 and wraps on purpose of the mask: at x = 66 of 67 the gradient
            // is 251, and with noise 39 the sum 290 becomes 34. Such jumps put hard edges into the
            // smooth picture.
            row[FI_RGBA_RED] = BYTE((x * 255 / w + noise) & 0xFF);
            row[FI_RGBA_GREEN] = BYTE((y * 255 / h + noise / 2) & 0xFF);
            row[FI_RGBA_BLUE] = BYTE(((x + y) * 3 + noise) & 0xFF);
        }
    }
    return bitmap;
}

// A profile large enough to need three APP2 markers (each holds at most 65519 bytes).
std::vector<unsigned char> large_profile()
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    // lcms2 stores this text as UTF-16, so 70000 letters take 140000 bytes: more than two markers
    // hold (131038) and less than three (196557).
    const std::string long_text(70000, 'p');
    cmsMLUsetASCII(text, "en", "US", long_text.c_str());
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    // cmsWriteTag keeps a copy of its own, so the text can be freed before the profile is written
    // out.
    cmsMLUfree(text);
    // The profile has to be still open here, as it is turned into bytes only now.
    std::vector<unsigned char> bytes = profile_bytes(profile);
    cmsCloseProfile(profile);
    return bytes;
}

QByteArray encode(FIBITMAP* bitmap, int flags)
{
    std::unique_ptr<FIMEMORY, close_memory> memory(FreeImage_OpenMemory());
    // A failed save gives an empty array, which the tests check for before they decode.
    if (!FreeImage_SaveToMemory(FIF_JPEG, bitmap, memory.get(), flags))
        return {};
    BYTE* data = nullptr;
    DWORD size = 0;
    // The pointer leads into the stream's own buffer, which goes when the stream is closed at the
    // return. The QByteArray below copies the bytes before that.
    FreeImage_AcquireMemory(memory.get(), &data, &size);
    return QByteArray(reinterpret_cast<const char*>(data), int(size));
}

bitmap_ptr decode(const QByteArray& bytes, int format, int flags)
{
    // The stream wraps the bytes without copying them, so they must outlive the load. The
    // const_cast only satisfies the signature; loading does not write to them.
    std::unique_ptr<FIMEMORY, close_memory> memory(
        FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.constData())), DWORD(bytes.size())));
    return bitmap_ptr(FreeImage_LoadFromMemory(FREE_IMAGE_FORMAT(format), memory.get(), flags));
}

// Decodes from the toolkit's memory stream, whose bytes the plugin reads where they lie.
bitmap_ptr decode_in_place(const QByteArray& bytes, int flags)
{
    // Stream and callbacks live on the stack, which is enough because the load is over before the
    // function returns. The memory_source flag goes with this kind of handle; the decode through
    // FreeImage's own memory stream above leaves it out.
    lv::freeimage_memory_stream stream{reinterpret_cast<const unsigned char*>(bytes.constData()), long(bytes.size())};
    FreeImageIO io = lv::freeimage_memory_stream::io();
    return bitmap_ptr(FreeImage_LoadFromHandle(FREE_IMAGE_FORMAT(lv::jpeg_plugin::format()), &io, &stream,
                                               flags | lv::jpeg_plugin::memory_source));
}

bool same_pixels(FIBITMAP* a, FIBITMAP* b)
{
    // Size and depth are compared first, since the memcmp below takes its row count and row length
    // from the first bitmap and would read past a smaller second one.
    if (FreeImage_GetWidth(a) != FreeImage_GetWidth(b) || FreeImage_GetHeight(a) != FreeImage_GetHeight(b) ||
        FreeImage_GetBPP(a) != FreeImage_GetBPP(b))
        return false;
    // FreeImage_GetLine is the row length without padding, so the padding bytes, whose values mean
    // nothing, are not compared.
    for (unsigned y = 0; y < FreeImage_GetHeight(a); ++y)
        if (std::memcmp(FreeImage_GetScanLine(a, int(y)), FreeImage_GetScanLine(b, int(y)), FreeImage_GetLine(a)) != 0)
            return false;
    return true;
}

QByteArray icc_of(FIBITMAP* bitmap)
{
    // A bitmap without profile data gives an empty array. Two such bitmaps therefore compare
    // equal, and one with a profile differs from one without.
    const FIICCPROFILE* record = FreeImage_GetICCProfile(bitmap);
    return record && record->data ? QByteArray(static_cast<const char*>(record->data), int(record->size))
                                  : QByteArray();
}

// Test JPEGs of every kind the loader meets, written by FreeImage's own encoder.
struct jpeg_case
{
    // Names the sample in failure messages.
    const char* name;
    QByteArray bytes;
};

std::vector<jpeg_case> sample_jpegs()
{
    lv::image_freeimage::init();
    // Neither side is a multiple of 8 or 16: 67 is 4 x 16 + 3 and 45 is 2 x 16 + 13, so the last
    // blocks are partly filled with or without subsampling.
    const int w = 67, h = 45;
    const bitmap_ptr rgb = make_rgb(w, h);
    const bitmap_ptr grey(FreeImage_ConvertToGreyscale(rgb.get()));
    bitmap_ptr cmyk(FreeImage_Allocate(w, h, 32));
    for (int y = 0; y < h; ++y) {
        const BYTE* from = FreeImage_GetScanLine(rgb.get(), y);
        BYTE* to = FreeImage_GetScanLine(cmyk.get(), y);
        for (int x = 0; x < w; ++x, from += 3, to += 4) {
            // The first three inks are the complement of the colours, in the order C, M, Y, K and
            // not at FreeImage's BGRA offsets. The fourth is a pattern of its own, so a black
            // channel that is lost or mixed up changes the picture.
            to[0] = BYTE(255 - from[FI_RGBA_RED]);
            to[1] = BYTE(255 - from[FI_RGBA_GREEN]);
            to[2] = BYTE(255 - from[FI_RGBA_BLUE]);
            to[3] = BYTE((x * 7 + y) & 0xFF);
        }
    }
    // FreeImage tells CMYK from RGBA by this flag on the profile record, even when the record
    // holds no profile. Without it the encoder would not take the 32 bits as four inks.
    FreeImage_GetICCProfile(cmyk.get())->flags |= FIICC_COLOR_IS_CMYK;
    bitmap_ptr profiled(FreeImage_Clone(rgb.get()));
    std::vector<unsigned char> profile = large_profile();
    FreeImage_CreateICCProfile(profiled.get(), profile.data(), long(profile.size()));
    // 11811 dots per metre are 300 per inch, and the 5906 below are 150. The two differ so that
    // exchanged axes show up.
    FreeImage_SetDotsPerMeterX(profiled.get(), 11811);
    FreeImage_SetDotsPerMeterY(profiled.get(), 5906);

    // Tests pick samples by position: the first one, and numbers 0, 6 and 8 for colour, grey and
    // CMYK. A new sample belongs at the end.
    return {
        {"baseline 4:2:0", encode(rgb.get(), JPEG_QUALITYSUPERB | JPEG_BASELINE)},
        {"4:1:1", encode(rgb.get(), 90 | JPEG_SUBSAMPLING_411)},
        {"4:2:2", encode(rgb.get(), 75 | JPEG_SUBSAMPLING_422)},
        {"4:4:4", encode(rgb.get(), 60 | JPEG_SUBSAMPLING_444)},
        {"progressive", encode(rgb.get(), 85 | JPEG_PROGRESSIVE)},
        {"optimised progressive 4:2:2",
         encode(rgb.get(), 95 | JPEG_PROGRESSIVE | JPEG_OPTIMIZE | JPEG_SUBSAMPLING_422)},
        {"grey", encode(grey.get(), 80)},
        {"grey progressive", encode(grey.get(), 80 | JPEG_PROGRESSIVE)},
        {"CMYK", encode(cmyk.get(), 90)},
        {"profile in three markers, density", encode(profiled.get(), 90)},
    };
}

// A progressive grey JPEG of the given number of scans, written by libjpeg: the DC in one, then single AC
// coefficients, each first at 8 bits short and refined bit by bit (at most 1 + 63 x 9 scans).
QByteArray progressive_jpeg_of_scans(int scan_count)
{
    // Each entry reads: component count, component indexes, first and last coefficient, then the
    // previous and the new bit position. This first one is the DC coefficient at full precision.
    std::vector<jpeg_scan_info> scans{jpeg_scan_info{1, {0, 0, 0, 0}, 0, 0, 0, 0}};
    // Coefficient k takes nine scans, for bit positions 8 down to 0. The first has no previous
    // position (0), each later one names the position before it (al + 1). Ten scans are thus the
    // DC and the whole of coefficient 1; 1 + 63 x 9 = 568 is the most this can give, and a higher
    // request ends there too.
    for (int k = 1; k <= 63 && int(scans.size()) < scan_count; ++k)
        for (int al = 8; al >= 0 && int(scans.size()) < scan_count; --al)
            scans.push_back(jpeg_scan_info{1, {0, 0, 0, 0}, k, k, al == 8 ? 0 : al + 1, al});
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    cinfo.err = jpeg_std_error(&error);
    // The standard handler ends the process, and libjpeg does not allow a handler to return.
    // Throwing leads to the clean-up below, with the result still empty.
    error.error_exit = [](j_common_ptr) { throw 0; };
    jpeg_create_compress(&cinfo);
    // Null and 0 make jpeg_mem_dest allocate the buffer with malloc. It may be replaced by a
    // larger one as the data grows, so the pointer is good for reading only after the compression
    // has finished.
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    QByteArray bytes;
    try {
        jpeg_mem_dest(&cinfo, &out, &out_size);
        cinfo.image_width = 48;
        cinfo.image_height = 32;
        cinfo.input_components = 1;
        cinfo.in_color_space = JCS_GRAYSCALE;
        // Needs the input colour space set above, and clears the scan script, so the script has to
        // be set after it.
        jpeg_set_defaults(&cinfo);
        // libjpeg keeps this pointer and does not copy the script, so the vector must live until
        // the compression has finished.
        cinfo.scan_info = scans.data();
        cinfo.num_scans = int(scans.size());
        jpeg_start_compress(&cinfo, TRUE);
        std::vector<JSAMPLE> row(48);
        // jpeg_write_scanlines moves next_scanline on, which is what ends this loop.
        while (cinfo.next_scanline < cinfo.image_height) {
            for (std::size_t x = 0; x < row.size(); ++x)
                row[x] = JSAMPLE((x * 5 + cinfo.next_scanline * 3) & 0xFF);
            JSAMPROW rows[] = {row.data()};
            jpeg_write_scanlines(&cinfo, rows, 1);
        }
        jpeg_finish_compress(&cinfo);
        // Only jpeg_finish_compress flushes the last bytes and stores the final address and size,
        // so the copy is made after it.
        bytes = QByteArray(reinterpret_cast<const char*>(out), int(out_size));
    } catch (int) {
    }
    // Reached after success and after a throw alike. It does not free the output buffer, which
    // belongs to the caller and comes from malloc.
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return bytes;
}

// The 32-bit top-down pixel the loader keeps for a pixel of FreeImage's bitmap.
void expected_bgra(FIBITMAP* freeimage, int x, int y_bottom_up, BYTE out[4])
{
    // The row is counted from the bottom, as FreeImage does. Callers that go from the top pass h -
    // 1 - y.
    const BYTE* row = FreeImage_GetScanLine(freeimage, y_bottom_up);
    // A grey bitmap holds one byte per pixel, repeated here in the three colours. Otherwise 24
    // bits are assumed, hence the step of 3; FreeImage's plugin turns CMYK into RGB under the
    // flags used here.
    if (FreeImage_GetBPP(freeimage) == 8) {
        out[0] = out[1] = out[2] = row[x];
    } else {
        out[0] = row[3 * x + FI_RGBA_BLUE];
        out[1] = row[3 * x + FI_RGBA_GREEN];
        out[2] = row[3 * x + FI_RGBA_RED];
    }
    out[3] = 0xFF;
}

} // namespace

TEST(jpeg_plugin, pixels_profile_and_density_equal_freeimages_own_plugin)
{
    const int ours = lv::jpeg_plugin::format();
    // FreeImage gives FIF_UNKNOWN for a plugin that is not registered; going on with it would make
    // each decode below fail for the wrong reason.
    ASSERT_NE(ours, FIF_UNKNOWN);
    for (const jpeg_case& c : sample_jpegs()) {
        ASSERT_FALSE(c.bytes.isEmpty()) << c.name;
        // JPEG_DEFAULT takes FreeImage's fast decoding path and JPEG_ACCURATE the exact one, so
        // the plugin has to match in both.
        for (const int flags : {JPEG_ACCURATE, JPEG_DEFAULT}) {
            const bitmap_ptr reference = decode(c.bytes, FIF_JPEG, flags);
            const bitmap_ptr decoded = decode(c.bytes, ours, flags);
            ASSERT_TRUE(reference && decoded) << c.name;
            // Depth and size end the test when they differ, because the row comparison below uses
            // the reference's line length on both bitmaps.
            ASSERT_EQ(FreeImage_GetBPP(decoded.get()), FreeImage_GetBPP(reference.get())) << c.name;
            ASSERT_EQ(FreeImage_GetWidth(decoded.get()), FreeImage_GetWidth(reference.get())) << c.name;
            ASSERT_EQ(FreeImage_GetHeight(decoded.get()), FreeImage_GetHeight(reference.get())) << c.name;
            EXPECT_EQ(FreeImage_GetColorType(decoded.get()), FreeImage_GetColorType(reference.get())) << c.name;
            EXPECT_EQ(FreeImage_GetDotsPerMeterX(decoded.get()), FreeImage_GetDotsPerMeterX(reference.get()));
            EXPECT_EQ(FreeImage_GetDotsPerMeterY(decoded.get()), FreeImage_GetDotsPerMeterY(reference.get()));
            EXPECT_EQ(icc_of(decoded.get()), icc_of(reference.get())) << c.name;
            const unsigned line = FreeImage_GetLine(reference.get());
            for (unsigned y = 0; y < FreeImage_GetHeight(reference.get()); ++y)
                ASSERT_EQ(std::memcmp(FreeImage_GetScanLine(decoded.get(), int(y)),
                                      FreeImage_GetScanLine(reference.get(), int(y)), line),
                          0)
                    << c.name << ", flags " << flags << ", row " << y;
        }

        // The loader's layout: 32 bits, top row first, the same colours with alpha 255.
        const bitmap_ptr reference = decode(c.bytes, FIF_JPEG, JPEG_ACCURATE);
        // The top_down_32_bits flag changes the layout only: the expected pixels are worked out
        // from the 8- or 24-bit reference.
        const bitmap_ptr direct = decode(c.bytes, ours, JPEG_ACCURATE | lv::jpeg_plugin::top_down_32_bits);
        ASSERT_TRUE(direct) << c.name;
        ASSERT_EQ(FreeImage_GetBPP(direct.get()), 32u) << c.name;
        EXPECT_EQ(icc_of(direct.get()), icc_of(reference.get())) << c.name;
        const int w = int(FreeImage_GetWidth(reference.get())), h = int(FreeImage_GetHeight(reference.get()));
        // Differing pixels are counted, so a wrong layout gives one failure with a number and not
        // one for each of the 3015 pixels.
        int differences = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                BYTE expected[4];
                // Row 0 of the direct bitmap is the top one, which is row 44 of the 45 in the
                // reference.
                expected_bgra(reference.get(), x, h - 1 - y, expected);
                differences += std::memcmp(FreeImage_GetScanLine(direct.get(), y) + 4 * x, expected, 4) != 0;
            }
        EXPECT_EQ(differences, 0) << c.name;

        // Header only: the size and the profile, no pixels.
        const bitmap_ptr header = decode(c.bytes, ours, JPEG_ACCURATE | FIF_LOAD_NOPIXELS);
        ASSERT_TRUE(header) << c.name;
        EXPECT_FALSE(FreeImage_HasPixels(header.get()));
        EXPECT_EQ(int(FreeImage_GetWidth(header.get())), w);
        EXPECT_EQ(icc_of(header.get()), icc_of(reference.get())) << c.name;
    }
}

TEST(jpeg_plugin, the_loader_gives_what_freeimages_plugin_and_the_old_widening_gave)
{
    QTemporaryDir dir;
    for (const jpeg_case& c : sample_jpegs()) {
        const QString path = dir.filePath("sample.jpg");
        QFile file(path);
        // The same path serves one sample after another. Without Truncate a shorter sample could
        // keep the tail of a longer one before it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        // Closing writes out what QFile still buffers; the loader opens the file by its path and
        // would otherwise miss it.
        file.close();
        lv::image_unified<lv::image_freeimage> loaded;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(loaded.load(path, false, false, true)) << c.name;
        testing::internal::GetCapturedStdout();
        const bitmap_ptr reference = decode(c.bytes, FIF_JPEG, JPEG_ACCURATE);
        const int w = loaded.width(), h = loaded.height();
        ASSERT_EQ(w, int(FreeImage_GetWidth(reference.get())));
        // Checked before the comparison, which steps through the loader's rows by four bytes.
        ASSERT_EQ(loaded.image.bytes_per_pixel(), 4);
        int differences = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                BYTE expected[4];
                expected_bgra(reference.get(), x, h - 1 - y, expected);
                differences += std::memcmp(loaded.image.data_row(y) + 4 * x, expected, 4) != 0;
            }
        EXPECT_EQ(differences, 0) << c.name;
    }
}

TEST(jpeg_plugin, broken_and_hostile_files_fail_or_load_without_harm)
{
    // 268 bytes with a malformed Exif segment: FreeImage's Exif parser reads out of bounds on it.
    const QByteArray hostile =
        QByteArray::fromHex("ffd8ffe100624578696600004d4d002a000000010005011200030000000100060000011a000500000001000000"
                            "4a011b0005000000010000"
                            "005201280003000000010002000002130003000000010001000000000000000000480000000100000048000000"
                            "01ffdb0084000201010101"
                            "010201010102020202020403020202020504800304060506060605060606070908060709070606080b08090a0a"
                            "0a0a0a06080b0c0b0a0c09"
                            "0a0a0a01020202020202050303050a0706070a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a"
                            "0a0a0a0a0a0a0a0a0a0a0a"
                            "0a0a0a0a0a0a0a0a0a0a0a0affc00011080032004603012200021101031101f8ffda000c0301000211031100");
    ASSERT_EQ(hostile.size(), 268);

    const QByteArray good = sample_jpegs().front().bytes;
    // Index 0 must stay the malformed file, since the loop checks its size by that index. Behind
    // it come the SOI alone, a third of the file, the file without its two bytes of EOI, one with
    // bytes behind the EOI, and the unharmed file.
    std::vector<QByteArray> inputs = {
        hostile, good.left(2), good.left(good.size() / 3), good.left(good.size() - 2), good + "trailing", good};
    std::mt19937 random(11);
    // These become inputs 6 to 45. Each has four random bit flips, and the seed is fixed, so the
    // number in a failure message always means the same bytes. A bit drawn twice is flipped back.
    for (int i = 0; i < 40; ++i) {
        QByteArray flipped = good;
        for (int k = 0; k < 4; ++k) {
            const int at = int(random() % unsigned(flipped.size()));
            flipped[at] = char(flipped[at] ^ char(1u << (random() % 8)));
        }
        inputs.push_back(flipped);
    }
    QTemporaryDir dir;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        testing::internal::CaptureStderr();
        const bitmap_ptr decoded = decode(inputs[i], lv::jpeg_plugin::format(), JPEG_ACCURATE);
        const bitmap_ptr direct =
            decode(inputs[i], lv::jpeg_plugin::format(), JPEG_ACCURATE | lv::jpeg_plugin::top_down_32_bits);
        // Read in place, the bytes give what they give through the plugin's buffer, warnings included.
        const bitmap_ptr in_place = decode_in_place(inputs[i], JPEG_ACCURATE | lv::jpeg_plugin::top_down_32_bits);
        testing::internal::GetCapturedStderr();
        // Whether an image comes out must not depend on the layout asked for; the pixels of these
        // two are not compared.
        EXPECT_EQ(bool(decoded), bool(direct)) << "input " << i;
        // Ends the test on a mismatch, because the comparison below uses both bitmaps once the
        // direct one exists.
        ASSERT_EQ(bool(in_place), bool(direct)) << "input " << i;
        if (direct) {
            EXPECT_TRUE(same_pixels(in_place.get(), direct.get())) << "input " << i;
            // The damage the plugin reports must agree too, so a broken file is not judged
            // differently for being read in place.
            EXPECT_EQ(lv::jpeg_plugin::damage(in_place.get()), lv::jpeg_plugin::damage(direct.get())) << "input " << i;
        }

        // Through the whole loader (ExifTool included): a clean result either way.
        const QString path = dir.filePath(QString("input%1.jpg").arg(i));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(inputs[i]);
        file.close();
        lv::image_unified<lv::image_freeimage> loaded;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool ok = loaded.load(path, false, false, true);
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        // Success and an error text exclude each other: a failed load has to give a reason, and a
        // load that worked must not leave one.
        EXPECT_EQ(ok, loaded.image.load_error().isEmpty()) << "input " << i;
        if (i == 0) {
            // libjpeg reads the hostile file with warnings: a 70 x 50 image (turned upright by its orientation).
            EXPECT_TRUE(ok);
            // The product holds for 70 x 50 and 50 x 70 alike, so the check does not depend on
            // which way the image was turned.
            EXPECT_EQ(loaded.width() * loaded.height(), 70 * 50);
        }
    }
    // A truncated file shows what it has, as with FreeImage's plugin.
    const bitmap_ptr part = decode(good.left(good.size() / 3), lv::jpeg_plugin::format(), JPEG_ACCURATE);
    EXPECT_TRUE(part);
    // Two bytes are no image.
    EXPECT_FALSE(decode(good.left(2), lv::jpeg_plugin::format(), JPEG_ACCURATE));
}

TEST(jpeg_plugin, turning_while_decoding_equals_turning_after_it)
{
    QTemporaryDir dir;
    const std::vector<jpeg_case> samples = sample_jpegs();
    // One sample each of colour, grey and CMYK. Each of them costs eight ExifTool runs and sixteen
    // loads.
    for (const jpeg_case& c : {samples[0], samples[6], samples[8]}) {
        for (int code = 1; code <= 8; ++code) {
            const QString path = dir.filePath(QString("turned%1.jpg").arg(code));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.bytes);
            file.close();
            // The # makes ExifTool take the value as the raw number; without it a text such as
            // "Rotate 90 CW" would be expected.
            ASSERT_TRUE(lv::exiftool::write_tags(path, {{"Orientation#", QString::number(code)}}));
            lv::image_unified<lv::image_freeimage> turned, after;
            testing::internal::CaptureStdout();
            ASSERT_TRUE(turned.load(path, false, false, true)) << c.name << ", code " << code;
            // The last argument is false here, so this copy stays as it is stored and is turned by
            // hand below. The copy above is turned during its load.
            ASSERT_TRUE(after.load(path, false, false, false)) << c.name << ", code " << code;
            testing::internal::GetCapturedStdout();
            // The loader's code of each EXIF value (ExifTool's text for 6 is "Rotate 90 CW", the loader's 8).
            const int loader_code[] = {0, 0, 2, 3, 4, 5, 8, 7, 6};
            // The table is indexed by the EXIF value, so entry 0 is a filler. Values 6 and 8
            // change places, 1 becomes 0 and the others stand for themselves.
            after.correct_orientation(loader_code[code]);
            ASSERT_EQ(turned.width(), after.width()) << c.name << ", code " << code;
            ASSERT_EQ(turned.height(), after.height()) << c.name << ", code " << code;
            // Going row by row through data_row keeps the comparison free of how far apart the
            // rows lie in either image.
            for (int y = 0; y < after.height(); ++y)
                ASSERT_EQ(
                    std::memcmp(turned.image.data_row(y), after.image.data_row(y), std::size_t(after.width()) * 4), 0)
                    << c.name << ", code " << code << ", row " << y;
            // None of the three samples was given a profile, and a transform is expected all the
            // same.
            EXPECT_NE(turned.image.get_icc_profile_transform(), nullptr);
        }
    }
}

// Every component count libjpeg reads (1 to 10) with sampling factors up to its limit of 10 blocks per MCU, at
// widths from 1 to 65500: 1, 3 and 4 components decode, the others are refused, and nothing is written out of
// bounds (AddressSanitizer watches) in any layout the plugin makes.
TEST(jpeg_plugin, every_component_layout_is_decoded_safely_or_refused)
{
    lv::image_freeimage::init();
    // The layouts are FreeImage's own, 32 bits in toolkit memory, 32 bits given a quarter turn,
    // and grey. The turned one leaves out JPEG_ACCURATE and so decodes without that flag.
    const int layouts[] = {JPEG_ACCURATE,
                           JPEG_ACCURATE | lv::jpeg_plugin::top_down_32_bits | lv::jpeg_plugin::toolkit_memory,
                           lv::jpeg_plugin::top_down_32_bits | lv::jpeg_plugin::turn_flag(6), JPEG_GREYSCALE};
    for (int components = 1; components <= 10; ++components)
        for (const int width : {1, 17, 65500})
            for (int h = 1; h <= 4; ++h)
                for (int v = 1; v <= 4; ++v) {
                    // The widest images with equal factors only: they take the most time.
                    if (h * v + components - 1 > 10 || (width == 65500 && h != v))
                        continue;
                    // The condition above counts blocks per MCU: h x v for the first component and
                    // one for each other. Three components at 2 x 4 make 8 + 2 = 10 and stay, one
                    // at 3 x 4 makes 12 and is left out, and ten components leave only 1 x 1.
                    const int height = 16;
                    const std::string encoded = libjpeg_encode(width, height, components, h, v);
                    const QByteArray jpeg(encoded.data(), int(encoded.size()));
                    ASSERT_FALSE(jpeg.isEmpty());
                    const bool supported = components == 1 || components == 3 || components == 4;
                    for (const int flags : layouts) {
                        SCOPED_TRACE(testing::Message() << components << " components, " << width << " wide, " << h
                                                        << " x " << v << ", flags " << flags);
                        testing::internal::CaptureStderr();
                        std::unique_ptr<FIMEMORY, close_memory> memory(FreeImage_OpenMemory(
                            reinterpret_cast<BYTE*>(const_cast<char*>(jpeg.constData())), DWORD(jpeg.size())));
                        // One of the layouts asks for toolkit_memory, so the bitmap is released by
                        // the toolkit's unload_bitmap and not by the plain FreeImage deleter used
                        // elsewhere here.
                        const std::unique_ptr<FIBITMAP, void (*)(FIBITMAP*)> bitmap(
                            FreeImage_LoadFromMemory(FREE_IMAGE_FORMAT(lv::jpeg_plugin::format()), memory.get(), flags),
                            lv::unload_bitmap);
                        // Taken before the checks, so that capturing has ended when one of them
                        // leaves the test, and its text can be shown with the failure.
                        const std::string err = testing::internal::GetCapturedStderr();
                        // libjpeg converts no CMYK to grey.
                        const bool decodes = supported && !(components == 4 && flags == JPEG_GREYSCALE);
                        ASSERT_EQ(bool(bitmap), decodes) << err;
                        if (!supported) {
                            // A refusal has to name the component count, which tells it from a
                            // decode that failed for some other reason.
                            EXPECT_NE(err.find("JPEG of " + std::to_string(components) + " colour components"),
                                      std::string::npos)
                                << err;
                        }
                        if (bitmap) {
                            const bool turned = (flags & lv::jpeg_plugin::turn_flag(6)) != 0;
                            // Orientation 6 is a quarter turn, so the sides change places: an
                            // image 17 wide and 16 high comes out 16 wide and 17 high.
                            EXPECT_EQ(FreeImage_GetWidth(bitmap.get()), unsigned(turned ? height : width));
                            EXPECT_EQ(FreeImage_GetHeight(bitmap.get()), unsigned(turned ? width : height));
                            lv::jpeg_plugin::was_turned(bitmap.get());
                        }
                    }
                }
}

// Every scan is a pass over the whole image: a file of hundreds of them is stopped at the limit libjpeg-turbo's own
// fuzzers use, with a message; real files (about ten scans) and files up to the limit load.
TEST(jpeg_plugin, a_file_of_too_many_scans_ends_with_a_message)
{
    lv::image_freeimage::init();
    struct scans_case
    {
        int scans;
        bool loads;
    };
    // 500 and 501 stand on the two sides of the limit. 568 is the most the helper can write: the
    // DC and nine scans for each of 63 coefficients.
    const scans_case cases[] = {{10, true}, {500, true}, {501, false}, {568, false}};
    for (const scans_case& c : cases) {
        SCOPED_TRACE(c.scans);
        const QByteArray file = progressive_jpeg_of_scans(c.scans);
        // An error inside libjpeg's encoder gives an empty array, which would otherwise pass for a
        // refused file.
        ASSERT_FALSE(file.isEmpty());
        lv::image_freeimage loaded;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        loaded.loadFromData(file, {});
        const std::string err = testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(bool(loaded), c.loads) << err;
        if (c.loads) {
            // 48 is the width the helper writes.
            EXPECT_EQ(FreeImage_GetWidth(loaded.get_bitmap()), 48u);
        } else {
            // The whole text is compared, so rewording the message or changing the limit means
            // changing this line as well.
            EXPECT_EQ(loaded.load_error(), "The JPEG data cannot be decoded: The JPEG data has more than 500 scans.");
        }
    }
}

// A decode stores how far it has come at every row group, over all its passes: the last store, made before the last
// row group is put out, stands just short of the end whether the file is one scan or several that libjpeg reads in a
// pass of their own first (fewer or more of them than it expects).
TEST(jpeg_plugin, a_decode_tells_how_far_it_has_come_over_all_its_passes)
{
    lv::image_freeimage::init();
    using forged_jpeg::layout;
    struct progress_case
    {
        const char* what;
        std::string file;
    };
    // 1024 rows in groups of 16 (the first component sampled 2 x 2).
    const progress_case cases[] = {
        {"one scan", libjpeg_encode(64, 1024, 3, 2, 2)},
        {"one scan a component", forged_jpeg::arithmetic(layout::sequential_per_component, 64, 1024, 3, 403)},
        {"four progressive scans", forged_jpeg::arithmetic(layout::progressive, 64, 1024, 3, 403)},
        {"a hundred progressive scans", forged_jpeg::arithmetic(layout::progressive_refined, 64, 1024, 3, 1600, 100)},
    };
    for (const progress_case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.file.empty());
        // No progress is ever negative, so -1 still standing after the decode shows that nothing
        // was stored, and fails the lower bound below.
        std::atomic<double> fraction{-1};
        // The plugin is handed a pointer to a local variable, which must stay alive while the
        // decode stores into it.
        lv::jpeg_plugin::set_progress_fraction(&fraction);
        std::unique_ptr<FIMEMORY, close_memory> memory(
            FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(c.file.data())), DWORD(c.file.size())));
        testing::internal::CaptureStderr();
        const std::unique_ptr<FIBITMAP, void (*)(FIBITMAP*)> bitmap(
            FreeImage_LoadFromMemory(FREE_IMAGE_FORMAT(lv::jpeg_plugin::format()), memory.get(),
                                     JPEG_ACCURATE | lv::jpeg_plugin::top_down_32_bits |
                                         lv::jpeg_plugin::toolkit_memory),
            lv::unload_bitmap);
        testing::internal::GetCapturedStderr();
        // Cleared before the check below, which may leave the test, and before the variable goes
        // at the end of this round. Otherwise a later decode would store through a dangling
        // pointer.
        lv::jpeg_plugin::set_progress_fraction(nullptr);
        ASSERT_TRUE(bitmap);
        // 1024 rows make 64 groups of 16. With a single pass the last store comes after 63 of
        // them, 63 / 64 = 0.984, just above the bound. It must stay below 1 because the last group
        // is still to come.
        EXPECT_GE(fraction.load(), 0.98);
        EXPECT_LT(fraction.load(), 1.0);
    }
}
