/*
 * Keeps one FreeImage bitmap and gives out its size, rows and pixels, builds blank or copied
 * images, changes the pixel depth and exchanges 32-bit pixels with Qt images. A depth change first
 * makes a complete new bitmap and hands it to replace_bitmap, which swaps it in, renews the
 * generation and drops the colour transforms, so a caller that needs transforms has to create them
 * again afterwards. Copies clone the bitmap and rebuild the profile and transforms from the ICC
 * record rather than sharing handles. An empty image is a null bitmap, for which the size
 * accessors answer 0.
 */
#include "lv/image/image_freeimage.h"

#include "lv/foundation/toolkit_assert.h"
#include "lv/image/bitmap_memory.h"
#include "lv/image/freeimage_message_log.h"
#include "lv/image/image_crossbreed.h"
#include "lv/image/image_threaded_process.h"
#include "lv/image/image_unified.h"

#include <FreeImage.h>
#include <lcms2.h>
#include <tiffio.h>

#include <QImage>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <vector>

namespace lv {

namespace {

struct unload_deleter
{
    void operator()(FIBITMAP* bitmap) const { unload_bitmap(bitmap); }
};

// FreeImage_ConvertTo32Bits of a 16-bit RGBA bitmap (each word's high byte), on the band workers.
FIBITMAP* rgba16_to_32_bits(FIBITMAP* source)
{
    const int width = int(FreeImage_GetWidth(source));
    const int height = int(FreeImage_GetHeight(source));
    std::unique_ptr<FIBITMAP, unload_deleter> target(allocate_bitmap_uninitialised(
        FIT_BITMAP, width, height, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK));
    if (!target)
        return nullptr;
    // The band runner hands each band an image; this pass reads and writes the two bitmaps itself.
    image_unified<image_freeimage> unused;
    // A row of the target depends on the same row of the source alone, so bands may run in any
    // order. QRect's bottom() is the last row inside the band, hence the <=.
    const auto convert = [source, to_bitmap = target.get(), width](image_unified<image_freeimage>&, QRect band) {
        for (int y = band.top(); y <= band.bottom(); ++y) {
            const auto* from = reinterpret_cast<const FIRGBA16*>(FreeImage_GetScanLine(source, y));
            BYTE* to = FreeImage_GetScanLine(to_bitmap, y);
            for (int x = 0; x < width; ++x, to += 4) {
                // The shift drops the low byte: 0xABCD becomes 0xAB and 0x00FF becomes 0. The
                // FI_RGBA_ offsets move the channels from the word order red, green, blue to
                // FreeImage's byte order for 32-bit pixels.
                to[FI_RGBA_RED] = BYTE(from[x].red >> 8);
                to[FI_RGBA_GREEN] = BYTE(from[x].green >> 8);
                to[FI_RGBA_BLUE] = BYTE(from[x].blue >> 8);
                to[FI_RGBA_ALPHA] = BYTE(from[x].alpha >> 8);
            }
        }
    };
    image_threaded_process<image_freeimage, 0>(unused, QRect(0, 0, width, height), convert, false);
    // The new bitmap starts without the source's resolution, so it is carried over here; the ICC
    // record follows in replace_bitmap.
    FreeImage_SetDotsPerMeterX(target.get(), FreeImage_GetDotsPerMeterX(source));
    FreeImage_SetDotsPerMeterY(target.get(), FreeImage_GetDotsPerMeterY(source));
    return target.release();
}

// size must be at least 1. With size 10, -3 gives 0, 4 stays 4 and 12 gives 9.
int clamp_coordinate(int v, int size)
{
    return v < 0 ? 0 : (v >= size ? size - 1 : v);
}

} // namespace

void image_freeimage::profile_deleter::operator()(void* profile) const
{
    cmsCloseProfile(profile);
}

void image_freeimage::transform_deleter::operator()(void* transform) const
{
    cmsDeleteTransform(transform);
}

image_freeimage::image_freeimage()
{
    init();
}

image_freeimage::image_freeimage(int w, int h, bool)
{
    init();
    // A side of 0 or less leaves the bitmap null, the same state as an empty image.
    if (w > 0 && h > 0)
        bitmap.reset(allocate_bitmap_uninitialised(FIT_BITMAP, w, h, 32, 0xFF0000, 0x00FF00, 0x0000FF));
    // Zeroed as FreeImage_Allocate would, into memory that is not cleared twice.
    if (bitmap)
        for (int y = 0; y < h; ++y)
            std::memset(FreeImage_GetScanLine(bitmap.get(), y), 0, std::size_t(w) * 4);
}

image_freeimage::image_freeimage(int w, int h, pixel_w v) : image_freeimage(w, h, pixel<1, unsigned char>(v.v)) {}

image_freeimage::image_freeimage(int w, int h, pixel<1, unsigned char> v)
{
    init();
    if (w > 0 && h > 0)
        bitmap.reset(FreeImage_Allocate(w, h, 8));
    if (!bitmap)
        return;
    // Rows are padded to a multiple of 4 bytes, so each row is filled on its own.
    for (int y = 0; y < h; ++y)
        std::memset(FreeImage_GetScanLine(bitmap.get(), y), v.v, std::size_t(w));
}

image_freeimage::image_freeimage(int w, int h, pixel_argb c)
{
    init();
    if (w > 0 && h > 0)
        bitmap.reset(allocate_bitmap_uninitialised(FIT_BITMAP, w, h, 32, 0xFF0000, 0x00FF00, 0x0000FF));
    if (!bitmap)
        return;
    for (int y = 0; y < h; ++y)
        std::fill_n(reinterpret_cast<pixel_argb*>(FreeImage_GetScanLine(bitmap.get(), y)), w, c);
}

image_freeimage::bitmap_ptr image_freeimage::clone_bitmap(FIBITMAP* source)
{
    if (!source)
        return {};
    bitmap_ptr copy(FreeImage_Clone(source));
    if (!copy)
        throw std::bad_alloc();
    return copy;
}

// Starts from the pixels and the ICC record that the clone carries; the load options, load
// messages and flags get their default values instead of other's.
image_freeimage::image_freeimage(const image_freeimage& other) : bitmap(clone_bitmap(other.bitmap.get()))
{
    if (!bitmap)
        return;
    const FIICCPROFILE* record = FreeImage_GetICCProfile(bitmap.get());
    if (record && record->data && record->size > 0) {
        icc_profile = open_sound_profile(record->data, std::size_t(record->size), profile_check::layout_and_transform);
        if (icc_profile) {
            // Little CMS transforms do not refer to the profiles they were built from, so srgb may
            // close at the end of this block.
            profile_ptr srgb = create_srgb_profile();
            create_transform(icc_profile.get(), srgb.get(), 0);
        }
    }
}

image_freeimage& image_freeimage::operator=(const image_freeimage& other) &
{
    if (this == &other)
        return *this;
    // Cloned before anything changes: a clone that fails leaves this image as it was.
    bitmap = clone_bitmap(other.bitmap.get());
    generation_.renew();
    // The old transforms belong to the old pixels; a source without profile must not keep them.
    destroy_transforms();
    // Runs after the new bitmap is in place, since create_transform picks its pixel format from
    // the bitmap's depth. The load options and messages of this image keep their values.
    set_icc_profile(other.get_icc_profile());
    return *this;
}

image_freeimage::image_freeimage(image_freeimage&& other) noexcept = default;
image_freeimage& image_freeimage::operator=(image_freeimage&& other) noexcept = default;
image_freeimage::~image_freeimage() = default;

int image_freeimage::width() const
{
    return bitmap ? int(FreeImage_GetWidth(bitmap.get())) : 0;
}

int image_freeimage::height() const
{
    return bitmap ? int(FreeImage_GetHeight(bitmap.get())) : 0;
}

int image_freeimage::bytes_per_pixel() const
{
    // Whole bytes: 24 bits give 3, while 1 or 4 bits per pixel give 0.
    return bitmap ? int(FreeImage_GetBPP(bitmap.get())) / 8 : 0;
}

int image_freeimage::bytes_per_line() const
{
    // The pitch includes the padding to 4 bytes: 5 pixels of 24 bits take 15 bytes and the row 16.
    // Step from row to row with this value, not with width times bytes per pixel.
    return bitmap ? int(FreeImage_GetPitch(bitmap.get())) : 0;
}

int image_freeimage::number_of_bitplanes() const
{
    return bitmap ? int(FreeImage_GetInfoHeader(bitmap.get())->biPlanes) : 0;
}

std::int64_t image_freeimage::size() const
{
    // Widened before multiplying: 30000 x 30000 x 4 is 3600000000, more than a 32-bit int holds.
    return std::int64_t(width()) * height() * bytes_per_pixel();
}

// The caller keeps y within 0 to height() - 1, as no check is made here. The pointer dies with the
// bitmap, so fetch it again after a conversion or an assignment.
unsigned char* image_freeimage::data_row(int y) const
{
    return bitmap ? FreeImage_GetScanLine(bitmap.get(), y) : nullptr;
}

unsigned char* image_freeimage::data_ptr() const
{
    return data_row(0);
}

const unsigned char* image_freeimage::data() const
{
    return data_row(0);
}

image_freeimage::operator bool() const
{
    return bitmap && FreeImage_GetBPP(bitmap.get()) >= 8;
}

pixel_argb& image_freeimage::get(int x, int y) const
{
    const int bpp_ = bytes_per_pixel();
    // clang-format off
    LV_ASSERT(bpp_==4);
    // clang-format on
    x = clamp_coordinate(x, width());
    // Positions outside repeat the border pixel: on a 100 x 50 image (-1, 50) reads (0, 49). An
    // empty image has no pixel to refer to and must not come here.
    y = clamp_coordinate(y, height());
    return reinterpret_cast<pixel_argb*>(data_row(y))[x];
}

unsigned char& image_freeimage::get_8bit(int x, int y) const
{
    x = clamp_coordinate(x, width());
    y = clamp_coordinate(y, height());
    return data_row(y)[x];
}

image_access<pixel_argb> image_freeimage::to_image_access_argb32() const
{
    if (width() == 0 || height() == 0)
        return {};
    // clang-format off
    LV_ASSERT(bytes_per_pixel()==4);
    // clang-format on
    return {reinterpret_cast<pixel_argb*>(data_ptr()), width() * bytes_per_pixel() / 4, height(), 0};
}

// Takes ownership of converted. The open profile handle is left alone, so a caller can run
// create_transform(to_profile) straight after a depth change.
bool image_freeimage::replace_bitmap(FIBITMAP* converted, bool copy_icc_record, const char* function)
{
    if (!converted) {
        std::cerr << function << ": FreeImage cannot convert this image (" << bytes_per_pixel() * 8
                  << " bits per pixel); it stays as it is." << std::endl;
        return false;
    }
    if (copy_icc_record) {
        // The record lies in the old bitmap, so it must be copied before the reset below frees it.
        const FIICCPROFILE* record = FreeImage_GetICCProfile(bitmap.get());
        if (record && record->data && record->size > 0)
            FreeImage_CreateICCProfile(converted, record->data, record->size);
    }
    bitmap.reset(converted);
    generation_.renew();
    // Transforms are built for one pixel format; running them over another overruns the rows.
    destroy_transforms();
    return true;
}

bool image_freeimage::convert_to_8_bits()
{
    // Images of 8 bits or fewer count as done, and so does an empty image, where the other
    // conversions return false.
    if (!bitmap || FreeImage_GetBPP(bitmap.get()) < 16)
        return true;
    const int bpp = bytes_per_pixel();
    // clang-format off
    LV_ASSERT(bpp==4||bpp==8);
    // clang-format on
    const int w = width();
    const int h = height();
    FIBITMAP* grey = FreeImage_Allocate(w, h, 8);
    if (!grey) {
        std::cerr << "convert_to_8_bits: no memory for " << w << " x " << h << " pixels; the image stays as it is."
                  << std::endl;
        return false;
    }
    for (int y = 0; y < h; ++y) {
        const unsigned char* source = FreeImage_GetScanLine(bitmap.get(), y);
        unsigned char* target = FreeImage_GetScanLine(grey, y);
        if (bpp == 4) {
            // Plain mean of the three colour bytes with alpha skipped: 10, 20 and 60 give 30.
            // Equal weights make the channel order irrelevant.
            for (int x = 0; x < w; ++x, source += 4)
                target[x] = static_cast<unsigned char>((source[0] + source[1] + source[2]) / 3);
        } else {
            const auto* words = reinterpret_cast<const std::uint16_t*>(source);
            // Dividing by 768 = 3 x 256 takes the mean and its high byte in one step: three words
            // of 65535 sum to 196605 and give 255.
            for (int x = 0; x < w; ++x, words += 4)
                target[x] = static_cast<unsigned char>((unsigned(words[0]) + words[1] + words[2]) / 768);
        }
    }
    return replace_bitmap(grey, false, "convert_to_8_bits");
}

bool image_freeimage::convert_to_32_bits()
{
    if (!bitmap)
        return false;
    if (bytes_per_pixel() == 4)
        return true;
    FIBITMAP* converted = FreeImage_GetImageType(bitmap.get()) == FIT_RGBA16 ? rgba16_to_32_bits(bitmap.get())
                                                                             : FreeImage_ConvertTo32Bits(bitmap.get());
    return replace_bitmap(converted, true, "convert_to_32_bits");
}

bool image_freeimage::convert_to_64_bits()
{
    if (!bitmap)
        return false;
    if (bytes_per_pixel() == 8)
        return true;
    return replace_bitmap(FreeImage_ConvertToRGBA16(bitmap.get()), true, "convert_to_64_bits");
}

bool image_freeimage::set_bytes_per_pixel(int n)
{
    if (!bitmap)
        return false;
    // No shortcut for an image that already has n bytes per pixel: a successful conversion
    // replaces the bitmap and drops the transforms even then.
    FIBITMAP* converted = nullptr;
    switch (n) {
    case 1:
        converted = FreeImage_ConvertTo8Bits(bitmap.get());
        break;
    case 2:
        converted = FreeImage_ConvertToUINT16(bitmap.get());
        break;
    case 3:
        converted = FreeImage_ConvertTo24Bits(bitmap.get());
        break;
    case 4:
        converted = FreeImage_ConvertTo32Bits(bitmap.get());
        break;
    case 6:
        converted = FreeImage_ConvertToRGB16(bitmap.get());
        break;
    case 8:
        converted = FreeImage_ConvertToRGBA16(bitmap.get());
        break;
    default:
        return true;
    }
    return replace_bitmap(converted, false, "set_bytes_per_pixel");
}

image_unified<image_crossbreed> image_freeimage::to_crossbreed() const
{
    image_unified<image_crossbreed> result;
    const int w = width();
    const int h = height();
    if (!bitmap || w <= 0 || h <= 0)
        return result;
    // A 32-bit copy where the image has another depth; the image itself stays as it is.
    bitmap_ptr converted;
    // Points at the own bitmap or at the copy; converted is declared outside the block below so
    // that the copy lives until the rows are read.
    FIBITMAP* source = bitmap.get();
    if (bytes_per_pixel() != 4) {
        converted.reset(FreeImage_ConvertTo32Bits(bitmap.get()));
        if (!converted) {
            std::cerr << "to_crossbreed: FreeImage cannot convert this image (" << bytes_per_pixel() * 8
                      << " bits per pixel) to 32 bits." << std::endl;
            return result;
        }
        source = converted.get();
    }
    result.image = image_crossbreed(w, h, pixel_argb(0xFFFFFFFF));
    if (result.image.isNull())
        return result;
    // On a little-endian machine both sides hold blue, green, red, alpha in memory, so whole rows
    // can be copied as they are, without a step per pixel.
    for (int y = 0; y < h; ++y)
        std::memcpy(result.image.row(y), FreeImage_GetScanLine(source, y), std::size_t(w) * 4);
    return result;
}

image_unified<image_freeimage> to_image_unified_freeimage(const QImage& q)
{
    image_unified<image_freeimage> result;
    if (q.isNull() || q.width() <= 0 || q.height() <= 0)
        return result;
    // Clipboard and dropped images arrive in any format; rows are copied by their own length.
    const QImage argb = q.format() == QImage::Format_ARGB32 ? q : q.convertToFormat(QImage::Format_ARGB32);
    if (argb.isNull())
        return result;
    result.image = image_freeimage(argb.width(), argb.height(), false);
    if (!result.image)
        return result;
    for (int y = 0; y < argb.height(); ++y)
        std::memcpy(result.image.data_row(y), argb.constScanLine(y), std::size_t(argb.width()) * 4);
    return result;
}

image_unified<image_freeimage> to_image_unified_freeimage(const image_unified<image_crossbreed>& image)
{
    return to_image_unified_freeimage(static_cast<const QImage&>(image.image));
}

} // namespace lv
