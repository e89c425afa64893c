/*
 * Creates images of each kind and reports their size and pixel width through one interface. Every
 * member selects its kind's branch at compile time, so a branch may use members the other kinds
 * lack: methods on the FreeImage and crossbreed kinds, plain fields on the simple ones. The
 * instantiations at the end provide these members to the rest of the program.
 */
#include "lv/image/image_simple.h"

#include <QImage>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace lv {

template <typename Impl> image_unified<Impl>::image_unified(int w, int h, bool fill)
{
    if constexpr (std::is_same_v<Impl, image_freeimage>) {
        image = fill ? image_freeimage(w, h, pixel_argb(0xFF000000)) : image_freeimage(w, h, false);
    } else if constexpr (std::is_same_v<Impl, image_crossbreed>) {
        if (fill) {
            image = image_crossbreed(w, h, pixel_argb(0xFF000000));
        } else {
            // Null when the memory cannot be had: the caller checks and reports it.
            image_crossbreed allocated;
            // Assigned through the QImage base, since the new pixels arrive as a QImage and image
            // must stay an image_crossbreed.
            static_cast<QImage&>(allocated) = image_crossbreed::new_argb32_uninitialised(w, h);
            image = allocated;
        }
    } else {
        image = Impl(w, h);
        if (fill && image.data) {
            // Four-byte pixels need alpha 255, which zeroed bytes would not give; the smaller
            // kinds have no alpha, so zeros are black. The size_t cast keeps the byte count from
            // overflowing an int, as 800,000,000 pixels of 3 bytes would.
            if constexpr (Impl::bytes_per_pixel() == 4)
                std::fill_n(reinterpret_cast<pixel_argb*>(image.data), image.pixel_count, pixel_argb(0xFF000000));
            else
                std::memset(image.data, 0, std::size_t(image.pixel_count) * Impl::bytes_per_pixel());
        }
    }
}

template <typename Impl> image_unified<Impl>::image_unified(const QImage& q)
{
    static_assert(std::is_same_v<Impl, image_crossbreed>, "only the crossbreed kind is made from a QImage");
    // Plain assignment would share q's pixel data; copy() separates them. The format is kept, so
    // the depth need not be 32 bits.
    static_cast<QImage&>(image) = q.copy();
}

template <typename Impl> int image_unified<Impl>::width() const
{
    if constexpr (std::is_same_v<Impl, image_freeimage> || std::is_same_v<Impl, image_crossbreed>)
        return image.width();
    else
        return image.width;
}

template <typename Impl> int image_unified<Impl>::height() const
{
    if constexpr (std::is_same_v<Impl, image_freeimage> || std::is_same_v<Impl, image_crossbreed>)
        return image.height();
    else
        return image.height;
}

template <typename Impl> int image_unified<Impl>::bytes_per_pixel() const
{
    // Whole bytes only: a 24-bit format gives 3, and a one-bit format gives 0, as a null image
    // does.
    if constexpr (std::is_same_v<Impl, image_crossbreed>)
        return image.isNull() ? 0 : image.depth() / 8;
    else
        return image.bytes_per_pixel();
}

// The QImage constructor is left out and instantiated once below, because its static_assert would
// stop the build for the other kinds.
#define LV_IMAGE_UNIFIED_COMMON(Impl)                                                                                  \
    template image_unified<Impl>::image_unified(int, int, bool);                                                       \
    template int image_unified<Impl>::width() const;                                                                   \
    template int image_unified<Impl>::height() const;                                                                  \
    template int image_unified<Impl>::bytes_per_pixel() const;

LV_IMAGE_UNIFIED_COMMON(image_freeimage)
LV_IMAGE_UNIFIED_COMMON(image_crossbreed)
using simple_1 = image_simple<1, unsigned char>;
using simple_3 = image_simple<3, unsigned char>;
using simple_4 = image_simple<4, unsigned char>;
LV_IMAGE_UNIFIED_COMMON(simple_1)
LV_IMAGE_UNIFIED_COMMON(simple_3)
LV_IMAGE_UNIFIED_COMMON(simple_4)
template image_unified<image_crossbreed>::image_unified(const QImage&);

} // namespace lv
