// Filling an image with one value and shifting it by whole pixels, in row bands.

#include "lv/image/image_operation_support.h"
#include "lv/image/image_simple.h"

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace lv {

namespace {

// The pixel size the operations of this file serve for a kind; 0 when the image holds another.
template <typename Impl> bool holds_own_pixel_size(const image_unified<Impl>& image)
{
    // Only these two kinds can change depth at run time; a simple kind's pixel size is fixed by
    // its type and matches pixel_type.
    if constexpr (std::is_same_v<Impl, image_freeimage>)
        return image.image.bytes_per_pixel() == 4;
    else if constexpr (std::is_same_v<Impl, image_crossbreed>)
        return image.image.depth() == 32;
    else
        return true;
}

// Images without pixels pass: a null QImage has depth 0 and would otherwise be refused, though
// there is nothing to work on.
template <typename Impl> void require_own_pixel_size(const image_unified<Impl>& image, const char* operation)
{
    if (image.width() > 0 && image.height() > 0 && !holds_own_pixel_size(image))
        detail::refuse_bytes_per_pixel(operation, "4");
}

} // namespace

template <typename Impl> void image_unified<Impl>::fill(pixel_type c)
{
    const int w = width();
    const int h = height();
    if (w <= 0 || h <= 0)
        return;
    // Checked before any pixel is touched, so a refused image keeps its content.
    require_own_pixel_size(*this, "fill");
    detail::detach_pixels(*this);
    // Taken after detach_pixels, because rows holds a raw address that would be stale if detaching
    // moved the pixels.
    const detail::pixel_rows rows = detail::rows_of(image);
    image_threaded_process<Impl, 0>(
        *this, QRect(0, 0, w, h),
        [rows, c](image_unified&, QRect band) {
            for (int y = band.top(); y <= band.bottom(); ++y) {
                // The stride is in bytes and may include padding, so it is added before the cast;
                // columns then count in whole pixels.
                auto* row = reinterpret_cast<pixel_type*>(rows.first + std::int64_t(y) * rows.stride);
                std::fill(row + band.left(), row + band.right() + 1, c);
            }
        },
        false);
}

template <typename Impl>
image_unified<Impl> image_unified<Impl>::translated(int dx, int dy, pixel_type fill_value) const
{
    // Returns ahead of the pixel size check, so a zero shift works at every depth.
    if (dx == 0 && dy == 0)
        return *this;
    const int w = width();
    const int h = height();
    require_own_pixel_size(*this, "translated");
    image_unified result(w, h, false);
    if (w <= 0 || h <= 0)
        return result;
    result.fill(fill_value);

    // 64 bits: a shift of INT_MIN has no int magnitude.
    const std::int64_t run = std::int64_t(w) - std::llabs(std::int64_t(dx));
    // A shift by the full width or more leaves no common columns, and a negative run would turn
    // into a huge size_t in memcpy.
    if (run <= 0)
        return result;
    constexpr std::int64_t bpp = sizeof(pixel_type);
    // Positive dx moves the content left, negative dx right. With w = 10 and dx = 3, run is 7:
    // source columns 3 to 9 land in 0 to 6, and 7 to 9 keep the fill. With dx = -3, source columns
    // 0 to 6 land in 3 to 9.
    const std::int64_t to_column = dx <= 0 ? -std::int64_t(dx) : 0;
    const std::int64_t from_column = dx <= 0 ? 0 : dx;
    const detail::pixel_rows from = detail::rows_of(image);
    const detail::pixel_rows to = detail::rows_of(result.image);
    image_threaded_process<Impl, 0>(
        result, QRect(0, 0, w, h),
        [=](image_unified&, QRect band) {
            for (int y = band.top(); y <= band.bottom(); ++y) {
                // With dy = 2, result row 5 reads source row 3, while rows 0 and 1 have no source
                // and keep the fill.
                const std::int64_t source_row = std::int64_t(y) - dy;
                if (source_row < 0 || source_row >= h)
                    continue;
                std::memcpy(to.first + std::int64_t(y) * to.stride + to_column * bpp,
                            from.first + source_row * from.stride + from_column * bpp, std::size_t(run * bpp));
            }
        },
        false);
    return result;
}

// The template bodies are in this file, so other files can link only to the kinds instantiated
// below; a further kind needs its own line.
#define LV_IMAGE_TRANSLATE(Impl)                                                                                       \
    template void image_unified<Impl>::fill(pixel_type);                                                               \
    template image_unified<Impl> image_unified<Impl>::translated(int, int, pixel_type) const;

using simple_1 = image_simple<1, unsigned char>;
using simple_3 = image_simple<3, unsigned char>;
using simple_4 = image_simple<4, unsigned char>;
LV_IMAGE_TRANSLATE(image_freeimage)
LV_IMAGE_TRANSLATE(image_crossbreed)
LV_IMAGE_TRANSLATE(simple_1)
LV_IMAGE_TRANSLATE(simple_3)
LV_IMAGE_TRANSLATE(simple_4)

} // namespace lv
