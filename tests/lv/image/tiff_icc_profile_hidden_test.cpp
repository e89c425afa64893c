#include "lv/image/freeimage_memory_stream.h"
#include "lv/image/image_freeimage.h"
#include "lv/image/tiff_directory.h"
#include "lv/image/tiff_icc_profile_hidden.h"

#include <FreeImage.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "icc_test_support.h"
#include "libtiff_encode.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

QByteArray encoded(const QString& path, const libtiff_layout& layout, const std::vector<unsigned char>& profile)
{
    if (!libtiff_encode(path, 10, 6, layout, profile))
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

lv::image_freeimage::bitmap_ptr freeimage_load(const QByteArray& bytes, int flags = 0)
{
    lv::freeimage_memory_stream stream{reinterpret_cast<const unsigned char*>(bytes.constData()), long(bytes.size())};
    FreeImageIO io = lv::freeimage_memory_stream::io();
    return lv::image_freeimage::bitmap_ptr(FreeImage_LoadFromHandle(FIF_TIFF, &io, &stream, flags));
}

long profile_size(FIBITMAP* bitmap)
{
    const FIICCPROFILE* record = FreeImage_GetICCProfile(bitmap);
    return record && record->data ? record->size : 0;
}

} // namespace

// FreeImage's TIFF reader copies the profile of a file with an Exif directory from memory that reading the Exif
// directory freed (AddressSanitizer stops the test there). Kept from the profile, it decodes the pixels as ever, and
// the file's own profile is read apart; once the profile is no longer hidden, FreeImage sees it again.
TEST(tiff_icc_profile_hidden, freeimage_decodes_tiffs_without_touching_their_profile)
{
    lv::image_freeimage::init();
    QTemporaryDir dir;
    const std::vector<unsigned char> profile = srgb_profile_bytes();
    const libtiff_layout layouts[] = {{8, COMPRESSION_LZW, false, true},
                                      {16, COMPRESSION_NONE, true, true},
                                      {8, COMPRESSION_ADOBE_DEFLATE, false, false}};
    for (const libtiff_layout& layout : layouts) {
        const QByteArray bytes = encoded(dir.filePath("photo.tif"), layout, profile);
        ASSERT_FALSE(bytes.isEmpty()) << layout.name();
        {
            const lv::tiff_icc_profile_hidden hidden;
            const lv::image_freeimage::bitmap_ptr header = freeimage_load(bytes, FIF_LOAD_NOPIXELS);
            ASSERT_TRUE(header) << layout.name();
            EXPECT_EQ(profile_size(header.get()), 0) << layout.name();
            const lv::image_freeimage::bitmap_ptr bitmap = freeimage_load(bytes);
            ASSERT_TRUE(bitmap) << layout.name();
            EXPECT_EQ(profile_size(bitmap.get()), 0) << layout.name();
            // The top row is FreeImage's last scan line; its first pixel's red sample.
            const BYTE* top = FreeImage_GetScanLine(bitmap.get(), 5);
            if (layout.bits == 8)
                EXPECT_EQ(top[FI_RGBA_RED], libtiff_sample(0, 0, 0) >> 8) << layout.name();
            else
                EXPECT_EQ(reinterpret_cast<const FIRGB16*>(top)->red, libtiff_sample(0, 0, 0)) << layout.name();
        }
        const lv::tiff_icc_profile own = lv::read_tiff_icc_profile(
            reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()), 1 << 20);
        EXPECT_EQ(own.bytes, profile) << layout.name();
        if (!layout.exif) {
            const lv::image_freeimage::bitmap_ptr bitmap = freeimage_load(bytes);
            ASSERT_TRUE(bitmap) << layout.name();
            EXPECT_EQ(profile_size(bitmap.get()), long(profile.size())) << layout.name();
        }
    }
}
