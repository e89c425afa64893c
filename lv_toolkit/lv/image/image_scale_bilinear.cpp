// Resizing with area averaging (shrinking in both directions) or bilinear interpolation
// (enlarging in at least one), for one- and four-byte pixels. Every byte is a channel.

#include "lv/foundation/timer.h"
#include "lv/foundation/toolkit_assert.h"
#include "lv/image/image_operation_support.h"
#include "lv/image/image_simple.h"

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace lv {

namespace {

// The integer nearest to x >= 0, halves away from zero, as a byte.
inline unsigned char round_byte(float x)
{
    int q = int(x);
    if (x - float(q) >= 0.5f)
        ++q;
    return static_cast<unsigned char>(std::min(q, 255));
}

// Averages n samples into m <= n outputs, each output covering n units and each sample m.
// A sample is `lanes` bytes (the channels of one pixel, or of a run of pixels side by side),
// sample k at from + k * from_step, output o at to + o * to_step; sum holds `lanes` floats.
void average_samples(const unsigned char* from, std::int64_t from_step, int n, unsigned char* to, std::int64_t to_step,
                     int m, int lanes, float* sum)
{
    auto sample = [&](int k) { return from + std::int64_t(std::min(k, n - 1)) * from_step; };
    std::fill(sum, sum + lanes, 0.0f);
    const float keep = float(m) / float(n);
    int k = 0;
    int e = n;
    for (int o = 0; o < m; ++o) {
        for (; e >= m; e -= m, ++k) {
            const unsigned char* v = sample(k);
            for (int j = 0; j < lanes; ++j)
                sum[j] += float(v[j]);
        }
        if (e > 0) {
            const float part = float(e) / float(m);
            const unsigned char* v = sample(k);
            for (int j = 0; j < lanes; ++j)
                sum[j] += float(v[j]) * part;
        }
        unsigned char* out = to + std::int64_t(o) * to_step;
        for (int j = 0; j < lanes; ++j)
            out[j] = round_byte(sum[j] * keep);
        if (e > 0) {
            // The rest of sample k belongs to the next output.
            const float rest = float(m - e) / float(m);
            const unsigned char* v = sample(k);
            for (int j = 0; j < lanes; ++j)
                sum[j] = float(v[j]) * rest;
            ++k;
            e = e - m + n;
        } else {
            std::fill(sum, sum + lanes, 0.0f);
            e = n;
        }
    }
}

// Where one result column or row samples the source: the pixel, the distance to its neighbour
// (0 at the last one) and the neighbour's weight of 256.
struct bilinear_tap
{
    int index;
    int step;
    int weight;
};

// 32-bit form: position p * size / target, 8 fractional bits, no half-pixel offset.
std::vector<bilinear_tap> taps_32(int size, int target)
{
    const float ratio = float(size) / float(target);
    std::vector<bilinear_tap> taps(static_cast<std::size_t>(target));
    for (int p = 0; p < target; ++p) {
        const float position = float(p) * ratio;
        const int whole = int(position);
        const int index = std::min(whole, size - 1);
        taps[std::size_t(p)] = {index, index < size - 1 ? 1 : 0, int((position - float(whole)) * 256.0f)};
    }
    return taps;
}

// 8-bit form: 22.10 fixed point, shifted by (target / size - 480) / 1024 source pixels.
std::vector<bilinear_tap> taps_8(int size, int target)
{
    const float scale = float(double(size) * 1024.0 / double(target));
    const int shift = target / size - 480;
    std::vector<bilinear_tap> taps(static_cast<std::size_t>(target));
    for (int p = 0; p < target; ++p) {
        const int position = std::max(int(float(p) * scale) + shift, 0);
        // Enlargements of 483 times or more would point beyond the last source pixel.
        const int index = std::min(position >> 10, size - 1);
        taps[std::size_t(p)] = {index, index < size - 1 ? 1 : 0, (position & 1023) >> 2};
    }
    return taps;
}

// One channel between the four neighbours: vertically first, then horizontally, truncating.
inline unsigned char blend(int a, int b, int c, int d, int wx, int wy)
{
    const int left = ((256 - wy) * a + wy * c) >> 8;
    const int right = ((256 - wy) * b + wy * d) >> 8;
    return static_cast<unsigned char>(((256 - wx) * left + wx * right) >> 8);
}

template <int Bpp>
void interpolate_row(const detail::pixel_rows& from, unsigned char* target, const bilinear_tap& row,
                     const bilinear_tap* columns, int first, int last)
{
    const unsigned char* upper = from.first + std::int64_t(row.index) * from.stride;
    const std::int64_t down = row.step ? from.stride : 0;
    for (int x = first; x <= last; ++x) {
        const bilinear_tap& column = columns[x];
        const unsigned char* a = upper + std::int64_t(column.index) * Bpp;
        const unsigned char* b = a + column.step * Bpp;
        for (int j = 0; j < Bpp; ++j)
            target[std::int64_t(x) * Bpp + j] = blend(a[j], b[j], a[down + j], b[down + j], column.weight, row.weight);
    }
}

} // namespace

template <typename Impl> image_unified<Impl> image_unified<Impl>::scaled_bilinear(int w, int h) const
{
    const int source_w = width();
    const int source_h = height();
    // An empty source counts as four bytes per pixel: it has no pixels to refuse.
    int bpp = 4;
    if constexpr (std::is_same_v<Impl, image_freeimage>)
        bpp = source_w > 0 && source_h > 0 ? image.bytes_per_pixel() : 4;
    else if constexpr (std::is_same_v<Impl, image_crossbreed>)
        bpp = image.isNull() ? 4 : image.depth() / 8;
    else
        bpp = Impl::bytes_per_pixel();
    // clang-format off
    LV_ASSERT(bpp==1||bpp==4);
    // clang-format on

    const int target_w = w <= 0 ? 10 : w;
    const int target_h = h <= 0 ? 10 : h;
    image_unified result;
    if constexpr (std::is_same_v<Impl, image_freeimage>)
        result.image = bpp == 1 ? image_freeimage(target_w, target_h, pixel<1, unsigned char>(0))
                                : image_freeimage(target_w, target_h, false);
    else if constexpr (std::is_same_v<Impl, image_crossbreed>)
        result.image = image_crossbreed(target_w, target_h, pixel_argb(0xFFFFFFFF));
    else
        result = image_unified(target_w, target_h, source_w <= 0 || source_h <= 0);
    if (source_w <= 0 || source_h <= 0 || result.width() <= 0)
        return result;
    detail::detach_pixels(result);
    const detail::pixel_rows from = detail::rows_of(image);
    const detail::pixel_rows to = detail::rows_of(result.image);

    if (source_w >= target_w && source_h >= target_h) {
        // Rows of the source into rows of target_w pixels, then columns of those into the result.
        const std::int64_t between_row_bytes = std::int64_t(target_w) * bpp;
        std::vector<unsigned char> between(std::size_t(between_row_bytes * source_h));
        std::vector<float> column_sums(static_cast<std::size_t>(between_row_bytes));
        unsigned char* rows = between.data();
        float* sums = column_sums.data();
        image_threaded_process<Impl, 0>(
            result, QRect(0, 0, target_w, source_h),
            [=](image_unified&, QRect band) {
                float sum[4];
                for (int y = band.top(); y <= band.bottom(); ++y)
                    average_samples(from.first + std::int64_t(y) * from.stride, bpp, source_w,
                                    rows + std::int64_t(y) * between_row_bytes, bpp, target_w, bpp, sum);
            },
            false);
        image_threaded_process<Impl, 0>(
            result, QRect(0, 0, target_w, source_h),
            [=](image_unified&, QRect band) {
                const std::int64_t offset = std::int64_t(band.left()) * bpp;
                average_samples(rows + offset, between_row_bytes, source_h, to.first + offset, to.stride, target_h,
                                (band.right() - band.left() + 1) * bpp, sums + offset);
            },
            true);
        return result;
    }

    timer stopwatch("upscaling", true, std::uint64_t(target_w) * std::uint64_t(target_h) * std::uint64_t(bpp));
    if (bpp == 4) {
        const std::vector<bilinear_tap> columns = taps_32(source_w, target_w);
        const std::vector<bilinear_tap> rows = taps_32(source_h, target_h);
        const bilinear_tap* column = columns.data();
        const bilinear_tap* row = rows.data();
        image_threaded_process<Impl, 0>(
            result, QRect(0, 0, target_w, target_h),
            [=](image_unified&, QRect band) {
                for (int y = band.top(); y <= band.bottom(); ++y)
                    interpolate_row<4>(from, to.first + std::int64_t(y) * to.stride, row[y], column, band.left(),
                                       band.right());
            },
            false);
    } else {
        const std::vector<bilinear_tap> columns = taps_8(source_w, target_w);
        const std::vector<bilinear_tap> rows = taps_8(source_h, target_h);
        const bilinear_tap* column = columns.data();
        const bilinear_tap* row = rows.data();
        image_threaded_process<Impl, 0>(result, [=](image_unified&, unified_pixel_iterator<Impl> begin,
                                                    unified_pixel_iterator<Impl> end, std::uint64_t offset) {
            const int first_row = int(offset / std::uint64_t(to.stride));
            const int end_row = first_row + int((end.current - begin.current) / to.stride);
            for (int y = first_row; y < end_row; ++y)
                interpolate_row<1>(from, to.first + std::int64_t(y) * to.stride, row[y], column, 0, target_w - 1);
        });
    }
    return result;
}

using simple_1 = image_simple<1, unsigned char>;
using simple_4 = image_simple<4, unsigned char>;
template image_unified<image_freeimage> image_unified<image_freeimage>::scaled_bilinear(int, int) const;
template image_unified<image_crossbreed> image_unified<image_crossbreed>::scaled_bilinear(int, int) const;
template image_unified<simple_1> image_unified<simple_1>::scaled_bilinear(int, int) const;
template image_unified<simple_4> image_unified<simple_4>::scaled_bilinear(int, int) const;

} // namespace lv
