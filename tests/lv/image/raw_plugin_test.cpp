/*
 * Exercises the raw camera format that is registered with FreeImage in place of its built-in one.
 * One test maps load flags to denoise settings without any file; the others obtain the format
 * number through raw_format, which initialises FreeImage first, and then query, validate or load
 * with it. The decoding test reads one real CR2 in four ways and compares type, size and metadata,
 * while the last test feeds in data that must be rejected.
 */
#include "lv/image/image_simple.h"
#include "lv/image/libraw_decoder.h"
#include "lv/image/raw_plugin.h"

#include <FreeImage.h>

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

const char* const canon_cr2 = "/usr/share/doc/rawtran/IMG_5952.CR2";

// Lets unique_ptr release bitmaps through FreeImage. unique_ptr skips the deleter for null, so a
// failed load needs no special handling.
struct unload
{
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using bitmap_ptr = std::unique_ptr<FIBITMAP, unload>;

// The order counts: init runs before the format number is asked for, so each test can be run
// alone.
FREE_IMAGE_FORMAT raw_format()
{
    lv::image_freeimage::init();
    return FREE_IMAGE_FORMAT(lv::raw_plugin::format());
}

// A missing sample fails the test instead of skipping it. ADD_FAILURE does not leave the caller,
// which is why the result must be checked and the test ended there.
bool have_cr2()
{
    if (QFile::exists(canon_cr2))
        return true;
    ADD_FAILURE() << "missing test file " << canon_cr2 << ": install rawtran-doc (scripts/install-deps.sh --tests)";
    return false;
}

} // namespace

TEST(raw_plugin, flags_choose_the_denoise_parameters)
{
    struct flag_case
    {
        int flags;
        int fbdd;
        float threshold;
    };
    // Within each group of bits the lowest one set wins: 0x10, 0x20 and 0x40 give fbdd 0, 1 and 2,
    // while 0x80, 0x100 and 0x200 give thresholds 100, 150 and 180. So 0x70 gives fbdd 0 and 0x280
    // gives threshold 100. A group with no bit set yields -1, as both do for 0x8004.
    const flag_case cases[] = {
        {0x140, 2, 150.0f}, {0x30, 0, -1.0f},    {0x300, -1, 150.0f}, {0, -1, -1.0f},      {0x70, 0, -1.0f},
        {0x20, 1, -1.0f},   {0x280, -1, 100.0f}, {0x200, -1, 180.0f}, {0x8004, -1, -1.0f},
    };
    for (const flag_case& c : cases) {
        const lv::libraw_decoder::denoise_parameters p = lv::libraw_decoder::parameters_from_flags(c.flags);
        EXPECT_EQ(p.fbdd_noiserd, c.fbdd) << std::hex << c.flags;
        EXPECT_EQ(p.threshold, c.threshold) << std::hex << c.flags;
    }
}

TEST(raw_plugin, takes_the_place_of_freeimages_raw_plugin)
{
    const FREE_IMAGE_FORMAT format = raw_format();
    ASSERT_NE(format, FIF_UNKNOWN);
    EXPECT_NE(format, FIF_RAW);
    EXPECT_EQ(FreeImage_IsPluginEnabled(FIF_RAW), FALSE);
    EXPECT_STREQ(FreeImage_GetFormatFromFIF(format), "RAW");
    EXPECT_STREQ(FreeImage_GetFIFMimeType(format), "image/x-dcraw");
    // The name alone decides here; no such file has to exist.
    EXPECT_EQ(FreeImage_GetFIFFromFilename("x.nef"), format);
    EXPECT_EQ(FreeImage_FIFSupportsReading(format), TRUE);
    EXPECT_EQ(FreeImage_FIFSupportsWriting(format), FALSE);
    EXPECT_EQ(FreeImage_FIFSupportsNoPixels(format), TRUE);
}

TEST(raw_plugin, decodes_the_forms_the_flags_ask_for)
{
    const FREE_IMAGE_FORMAT format = raw_format();
    if (!have_cr2())
        return;
    // FreeImage alone calls a CR2 a TIFF (the loader asks the plugin first); the plugin recognises it.
    QFile file(canon_cr2);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    // The memory stream reads from the byte array without copying it, so bytes must outlive it.
    FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(bytes.data()), DWORD(bytes.size()));
    EXPECT_TRUE(FreeImage_ValidateFromMemory(format, memory));
    FreeImage_CloseMemory(memory);

    const bitmap_ptr processed(FreeImage_Load(format, canon_cr2, lv::raw_plugin::loader_flags));
    ASSERT_TRUE(processed);
    EXPECT_EQ(FreeImage_GetImageType(processed.get()), FIT_RGB16);
    const unsigned width = FreeImage_GetWidth(processed.get()), height = FreeImage_GetHeight(processed.get());
    EXPECT_GT(width, 3000u);
    EXPECT_GT(height, 2000u);

    // A load without pixels must report the same size as the full decode, so callers can lay out
    // an image before decoding it.
    const bitmap_ptr header(FreeImage_Load(format, canon_cr2, FIF_LOAD_NOPIXELS));
    ASSERT_TRUE(header);
    EXPECT_FALSE(FreeImage_HasPixels(header.get()));
    EXPECT_EQ(FreeImage_GetWidth(header.get()), width);
    EXPECT_EQ(FreeImage_GetHeight(header.get()), height);

    // This flag yields one 16-bit value per pixel instead of RGB, with the layout described in
    // metadata comments.
    const bitmap_ptr sensor(FreeImage_Load(format, canon_cr2, 0x8));
    ASSERT_TRUE(sensor);
    EXPECT_EQ(FreeImage_GetImageType(sensor.get()), FIT_UINT16);
    const char* keys[] = {"Raw.Output.Width", "Raw.Output.Height", "Raw.Frame.Left",  "Raw.Frame.Top",
                          "Raw.Frame.Width",  "Raw.Frame.Height",  "Raw.BayerPattern"};
    for (const char* key : keys) {
        FITAG* tag = nullptr;
        EXPECT_TRUE(FreeImage_GetMetadata(FIMD_COMMENTS, sensor.get(), key, &tag)) << key;
    }
    FITAG* pattern = nullptr;
    // This lookup is fatal on failure because the tag is dereferenced next.
    ASSERT_TRUE(FreeImage_GetMetadata(FIMD_COMMENTS, sensor.get(), "Raw.BayerPattern", &pattern));
    const std::string letters = static_cast<const char*>(FreeImage_GetTagValue(pattern));
    // The pattern is 16 letters, each of them R, G or B.
    EXPECT_EQ(letters.size(), 16u);
    EXPECT_EQ(letters.find_first_not_of("RGB"), std::string::npos) << letters;

    const bitmap_ptr preview(FreeImage_Load(format, canon_cr2, 0x1));
    ASSERT_TRUE(preview);
    EXPECT_EQ(FreeImage_GetImageType(preview.get()), FIT_BITMAP);
    EXPECT_EQ(FreeImage_GetBPP(preview.get()), 24u);
}

TEST(raw_plugin, short_or_foreign_data_is_not_raw)
{
    const FREE_IMAGE_FORMAT format = raw_format();
    // Explicit lengths keep the zero bytes, at which a plain C string would end. The last sample
    // is a complete 2x2 image: an 11-byte header and 2 * 2 * 3 = 12 bytes of pixels.
    const QByteArray cases[] = {
        QByteArray("II*\0\x10\0\0\0CR", 10),                // a CR2 signature cut short
        QByteArray("FUJIFILMCCD-RAW ", 16),                 // the RAF signature alone
        QByteArray(40, '\0'),                               // zeros
        QByteArray("P6\n2 2\n255\n" + QByteArray(12, 'x')), // another format
    };
    for (const QByteArray& bytes : cases) {
        FIMEMORY* memory =
            FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.constData())), DWORD(bytes.size()));
        const bitmap_ptr decoded(FreeImage_LoadFromMemory(format, memory, lv::raw_plugin::loader_flags));
        EXPECT_FALSE(decoded) << bytes.toHex().toStdString();
        // Validation is checked for the samples of 10, 16 and 23 bytes; the 40 zeros are only
        // required not to load.
        if (bytes.size() < 32) {
            EXPECT_FALSE(FreeImage_ValidateFromMemory(format, memory)) << bytes.toHex().toStdString();
        }
        FreeImage_CloseMemory(memory);
    }
}
