// Nearest-neighbour scaling and grid sampling, in row bands.

#include "lv/foundation/timer.h"
#include "lv/image/image_operation_support.h"
#include "lv/image/image_simple.h"

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace lv {

namespace {

// Source index of a grid position: trunc(p), or -1 when that lies outside 0 .. size - 1. Positions
// between -1 and 0 truncate to 0; the float is compared before it is converted, so that huge
// positions never reach the conversion.
inline int grid_index(float p, int size)
{
    // Both tests are negated so that a NaN position, for which every comparison is false, also
    // gives -1. With size 4, -0.5 gives 0, 3.9 gives 3, and both -1.0 and 4.0 give -1.
    if (!(p > -1.0f) || !(p < float(size)))
        return -1;
    const int i = int(p);
    return i < size ? i : -1;
}

// Destination pixel (j, i) of every row of the band takes source (j * step + x0, i * step + y0);
// pixels sampled outside the source keep their value. Bpp: 1 or 4.
template <int Bpp>
void sample_grid(const detail::pixel_rows& from, const detail::pixel_rows& to, QRect band, int y0, float step,
                 const int* columns)
{
    // The edges of a QRect are inclusive, hence <= here and in the column loop. A band may cover
    // just part of the width, as columns is indexed by the absolute result column.
    for (int i = band.top(); i <= band.bottom(); ++i) {
        // This is the same formula the caller used to fill columns, applied to rows. With step 0.5
        // and y0 = -1, row 0 lies at -1.0 and is skipped whole, rows 1 to 3 take source row 0, and
        // rows 4 and 5 take row 1.
        const int sy = grid_index(float(i) * step + float(y0), from.height);
        if (sy < 0)
            continue;
        const unsigned char* source = from.first + std::int64_t(sy) * from.stride;
        unsigned char* target = to.first + std::int64_t(i) * to.stride;
        for (int j = band.left(); j <= band.right(); ++j)
            if (columns[j] >= 0)
                std::memcpy(target + std::int64_t(j) * Bpp, source + std::int64_t(columns[j]) * Bpp, Bpp);
    }
}

// The centred offset of the FreeImage kind's grid: trunc(-(srcW / 2) * step + w / 2), the halves
// in integers. Limited to the int range, which only absurd steps leave.
int grid_offset(int negated_half_source, float step, int half_target)
{
    const float p = float(negated_half_source) * step + float(half_target);
    // 2.0e9 is below the largest int, 2147483647, so the conversion is defined even if the product
    // has overflowed to infinity. A NaN would pass through the clamp, so step has to be checked
    // for being finite before this is called.
    return int(std::clamp(p, -2.0e9f, 2.0e9f));
}

// The stopwatch name of the FreeImage kind's grid sampling, as its reports have always read.
constexpr const char* grid_timer_name =
    "lv::image_unified<lv::image_freeimage> lv::image_unified<lv::image_freeimage>::scaled_and_translated_fast(int, "
    "int, int, int, float, bool) const [Impl = lv::image_freeimage]";

} // namespace

// Each image kind has its own sampling rule, replacement size and answer to unusable input, so the
// branches are not interchangeable. Halving four columns to two reads columns 0 and 2 in the
// one-byte FreeImage, crossbreed and simple cases, but 1 and 3 in the fixed-point FreeImage case.
template <typename Impl> image_unified<Impl> image_unified<Impl>::scaled_fast(int w, int h) const
{
    if constexpr (std::is_same_v<Impl, image_freeimage>) {
        const int source_w = image.width();
        const int source_h = image.height();
        // A source of one or two pixels in either direction comes back at its own size, so a
        // caller cannot count on getting w x h.
        if (source_w <= 2 || source_h <= 2)
            return *this;
        const int target_w = w < 1 ? 10 : w;
        const int target_h = h < 1 ? 10 : h;
        const int bpp = image.bytes_per_pixel();
        image_unified result(target_w, target_h, false);
        // The copy loops below write bpp bytes per result pixel, so the result must have the
        // source's pixel size before its rows are used. Failure here, or in the check that
        // follows, gives a default-constructed image instead of an exception.
        if (bpp != 4 && !result.image.set_bytes_per_pixel(bpp))
            return image_unified();
        if (!result.image || result.image.bytes_per_pixel() != bpp) {
            std::cout << "scaled_fast does not support images with " << bpp << " bytes per pixel." << std::endl;
            return image_unified();
        }

        const detail::pixel_rows source = detail::rows_of(image);
        if (bpp == 1) {
            const float sx = float(source_w) / float(target_w);
            const float sy = float(source_h) / float(target_h);
            // The offset counts bytes from the start of the result's pixels, while begin.first is
            // that start itself and not the start of the band. Rows are therefore addressed by
            // their absolute number y.
            image_threaded_process<Impl, 0>(result, [&](image_unified& target, unified_pixel_iterator<Impl> begin,
                                                        unified_pixel_iterator<Impl> end, std::uint64_t offset) {
                const std::int64_t stride = target.image.bytes_per_line();
                // With a stride of 100, an offset of 300 and 200 bytes between begin and end, the
                // band is rows 3 and 4. The divisions drop remainders, so bands have to begin and
                // end on row boundaries.
                const int first_row = int(offset / std::uint64_t(stride));
                const int end_row = first_row + int((end.current - begin.current) / stride);
                for (int y = first_row; y < end_row; ++y) {
                    // Rounds to the nearest source row. Enlarging 5 rows to 10 makes sy 0.5: row 1
                    // gives 0.5 + 0.5 = 1, and row 9 gives 4.5 + 0.5 = 5, which the clamp brings
                    // back to row 4.
                    const int sy_row = std::clamp(int(double(float(y) * sy) + 0.5), 0, source_h - 1);
                    const unsigned char* from = source.first + sy_row * source.stride;
                    unsigned char* to = begin.first + y * stride;
                    for (int x = 0; x < target_w; ++x)
                        to[x] = from[std::clamp(int(double(float(x) * sx) + 0.5), 0, source_w - 1)];
                }
            });
        } else {
            // 10-bit fixed-point steps; the sample lies 1.5 steps on (1536 / 1024).
            const std::int64_t sx = std::int64_t(source_w) * 1024 / target_w;
            // The 64-bit type keeps both this product and y * sy below from overflowing int. The
            // quotient is truncated: 5 rows to 3 give 5120 / 3 = 1706.
            const std::int64_t sy = std::int64_t(source_h) * 1024 / target_h;
            image_threaded_process<Impl, 0>(result, [&](image_unified& target, unified_pixel_iterator<Impl> begin,
                                                        unified_pixel_iterator<Impl> end, std::uint64_t offset) {
                const std::int64_t stride = target.image.bytes_per_line();
                const int first_row = int(offset / std::uint64_t(stride));
                const int end_row = first_row + int((end.current - begin.current) / stride);
                for (int y = first_row; y < end_row; ++y) {
                    // With sy = 1706 and 5 source rows, result rows 0, 1 and 2 read source rows 1,
                    // 3 and 4. Going from 4 rows to 4, row 3 gives 4608 / 1024 = 4, so the upper
                    // limit is needed; the sum is never negative, so there is no lower one.
                    const std::int64_t row = std::min<std::int64_t>((y * sy + 1536) / 1024, source_h - 1);
                    const unsigned char* from = source.first + row * source.stride;
                    unsigned char* to = begin.first + y * stride;
                    // Four-byte pixels move as single 32-bit words. The other branch copies bpp
                    // bytes at a time and so serves any remaining pixel size, such as three bytes.
                    if (bpp == 4) {
                        const auto* from_pixels = reinterpret_cast<const std::uint32_t*>(from);
                        auto* to_pixels = reinterpret_cast<std::uint32_t*>(to);
                        for (int x = 0; x < target_w; ++x)
                            to_pixels[x] = from_pixels[std::min<std::int64_t>((x * sx + 1536) / 1024, source_w - 1)];
                    } else {
                        for (int x = 0; x < target_w; ++x) {
                            const std::int64_t column = std::min<std::int64_t>((x * sx + 1536) / 1024, source_w - 1);
                            std::memcpy(to + std::int64_t(x) * bpp, from + column * bpp, std::size_t(bpp));
                        }
                    }
                }
            });
        }
        return result;
    } else if constexpr (std::is_same_v<Impl, image_crossbreed>) {
        const int source_w = image.width();
        const int source_h = image.height();
        if (source_w <= 0 || source_h <= 0)
            return *this;
        // Unlike the FreeImage branch, this one answers an unsupported depth with the unchanged
        // source, not with an empty image.
        if (image.depth() != 32) {
            std::cout << "scaled_fast does not support images with " << image.depth() / 8
                      << " bytes per pixel. Only 4 bytes per pixel are supported." << std::endl;
            return *this;
        }
        const int target_w = w < 1 ? 1 : w;
        const int target_h = h < 1 ? 1 : h;
        image_unified result(target_w, target_h, false);
        // A null result has no rows to write to, so it is handed back before the workers start.
        if (result.image.isNull())
            return result;
        const float sx = float(source_w) / float(target_w);
        const float sy = float(source_h) / float(target_h);
        const image_crossbreed& source = image;
        image_threaded_process<Impl, 0>(
            result, QRect(0, 0, target_w, target_h),
            [&](image_unified& target, QRect band) {
                for (int y = band.top(); y <= band.bottom(); ++y) {
                    // Truncates instead of rounding: 5 rows to 2 make sy 2.5, and row 1 reads
                    // source row 2. The limit covers a float product that rounds up to source_h.
                    const int row = std::min(int(float(y) * sy), source_h - 1);
                    const auto* from = reinterpret_cast<const std::uint32_t*>(source.constScanLine(row));
                    auto* to = reinterpret_cast<std::uint32_t*>(target.image.row(y));
                    for (int x = band.left(); x <= band.right(); ++x)
                        to[x] = from[std::min(int(float(x) * sx), source_w - 1)];
                }
            },
            false);
        return result;
    } else {
        const int source_w = image.width;
        const int source_h = image.height;
        if (source_w <= 0 || source_h <= 0)
            return *this;
        const int target_w = w < 2 ? 1 : w;
        const int target_h = h < 2 ? 1 : h;
        image_unified result(target_w, target_h, false);
        const float fx = float(source_w) / float(target_w);
        const float fy = float(source_h) / float(target_h);
        // The source column of every result column, computed once for all rows.
        std::vector<int> columns(static_cast<std::size_t>(target_w));
        // The same truncation as for the rows below, with the limit applied here so that the inner
        // loop can index the source without a check.
        for (int x = 0; x < target_w; ++x)
            columns[std::size_t(x)] = std::min(int(float(x) * fx), source_w - 1);
        const detail::pixel_rows from = detail::rows_of(image);
        // These are plain pointers into the result, valid only while its pixels stay where they
        // are. Nothing may resize or replace result.image between here and the end of the threaded
        // call.
        const detail::pixel_rows to = detail::rows_of(result.image);
        // The lambda captures by value, so a pointer spares it a copy of the vector, which must
        // outlive the call.
        const int* column = columns.data();
        image_threaded_process<Impl, 0>(
            result, QRect(0, 0, target_w, target_h),
            [=](image_unified&, QRect band) {
                for (int y = band.top(); y <= band.bottom(); ++y) {
                    const int row = std::min(int(float(y) * fy), source_h - 1);
                    const auto* source =
                        reinterpret_cast<const pixel_type*>(from.first + std::int64_t(row) * from.stride);
                    auto* target = reinterpret_cast<pixel_type*>(to.first + std::int64_t(y) * to.stride);
                    for (int x = band.left(); x <= band.right(); ++x)
                        target[x] = source[column[x]];
                }
            },
            false);
        return result;
    }
}

// Here w and h set only the size of the result; the scale comes from step, the distance in source
// pixels between neighbouring result pixels. A step of 0.5 doubles, 2 halves, and a negative step
// mirrors. The offset flag replaces x0 and y0 for the FreeImage kind and is ignored by the others.
template <typename Impl>
image_unified<Impl> image_unified<Impl>::scaled_and_translated_fast(int x0, int y0, int w, int h, float step,
                                                                    bool offset) const
{
    constexpr bool freeimage_kind = std::is_same_v<Impl, image_freeimage>;
    const int source_w = width();
    const int source_h = height();
    const int bpp = bytes_per_pixel();
    // Held by pointer so that only the FreeImage kind starts a timer, yet it lives until the
    // method returns or throws.
    std::unique_ptr<timer> stopwatch;
    if constexpr (freeimage_kind) {
        // Taking the larger of requested and source size keeps a negative w or h out of the
        // unsigned conversion.
        const std::uint64_t bytes = std::uint64_t(std::max(w, source_w)) * std::uint64_t(std::max(h, source_h)) *
                                    std::uint64_t(std::max(bpp, 0));
        stopwatch = std::make_unique<timer>(
            std::string(grid_timer_name) + " " + std::to_string(w) + "x" + std::to_string(h), true, bytes);
    }
    // Has to precede grid_offset, whose conversion to int is undefined for NaN.
    detail::require_finite("scaled_and_translated_fast", "step", step);

    const int replacement = freeimage_kind ? 10 : 2;
    const int target_w = w <= 0 ? replacement : w;
    const int target_h = h <= 0 ? replacement : h;

    if constexpr (freeimage_kind) {
        // This comes before the pixel size check, so a tiny or empty source yields an image of the
        // target size whatever its bytes per pixel.
        if (source_w < 3 || source_h < 3)
            return image_unified(target_w, target_h, true);
        if (offset) {
            x0 = grid_offset(-(source_w / 2), step, target_w / 2);
            y0 = grid_offset(-(source_h / 2), step, target_h / 2);
        }
        if (bpp != 1 && bpp != 4)
            throw exception("ERROR: only 1 and 4 BPP supported");
    } else if constexpr (std::is_same_v<Impl, image_crossbreed>) {
        // A null image is let through and ends as a filled, blank result below.
        if (!image.isNull() && image.depth() != 32)
            detail::refuse_bytes_per_pixel("scaled_and_translated_fast", "4");
    }

    image_unified result(target_w, target_h, false);
    if constexpr (freeimage_kind) {
        // A new FreeImage bitmap is all zeros, and stays so when brought to 8 bits.
        if (bpp == 1 && !result.image.set_bytes_per_pixel(1))
            throw exception("ERROR: scaled_and_translated_fast could not create an 8-bit image");
    } else {
        // sample_grid leaves pixels that fall outside the source untouched, so this fill is what
        // shows there.
        result.fill(pixel_type{});
    }
    // An empty source gives a blank image of the target size, where scaled_fast returns the source
    // itself.
    if (source_w <= 0 || source_h <= 0)
        return result;

    std::vector<int> columns(static_cast<std::size_t>(target_w));
    // Columns outside the source are stored as -1. For a source 3 wide, x0 = -1 and step 0.5,
    // eight columns become -1, 0, 0, 0, 1, 1, 2, 2.
    for (int j = 0; j < target_w; ++j)
        columns[std::size_t(j)] = grid_index(float(j) * step + float(x0), source_w);
    const detail::pixel_rows from = detail::rows_of(image);
    // Taken only after the pixel size is set and the fill is done, since either may touch the
    // storage these rows point into.
    const detail::pixel_rows to = detail::rows_of(result.image);
    const int* column = columns.data();
    image_threaded_process<Impl, 0>(
        result, QRect(0, 0, target_w, target_h),
        [=](image_unified&, QRect band) {
            // Choosing once per band gives the inner loop a copy of constant size. Only 1 and 4
            // can arrive here, because other sizes were turned away above.
            if (bpp == 1)
                sample_grid<1>(from, to, band, y0, step, column);
            else
                sample_grid<4>(from, to, band, y0, step, column);
        },
        false);
    return result;
}

using simple_1 = image_simple<1, unsigned char>;
using simple_4 = image_simple<4, unsigned char>;

// The templates are defined in this source file, so other files can link only to the kinds
// instantiated here. A further image kind needs its own line below.
#define LV_IMAGE_SCALE_FAST(Impl)                                                                                      \
    template image_unified<Impl> image_unified<Impl>::scaled_fast(int, int) const;                                     \
    template image_unified<Impl> image_unified<Impl>::scaled_and_translated_fast(int, int, int, int, float, bool) const;

LV_IMAGE_SCALE_FAST(image_freeimage)
LV_IMAGE_SCALE_FAST(image_crossbreed)
LV_IMAGE_SCALE_FAST(simple_1)
LV_IMAGE_SCALE_FAST(simple_4)

} // namespace lv
