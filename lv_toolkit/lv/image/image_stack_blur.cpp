// Stack blur: a separable blur with a triangular kernel (weight r + 1 at the centre, 1 at distance
// r) kept as running sums, so that its cost per pixel does not depend on the radius. The four
// bytes of a 32-bit pixel are four channels, alpha included. Rows are blurred in row bands into
// a buffer, the buffer's columns in column bands back into the image.

#include "lv/foundation/timer.h"
#include "lv/image/image_operation_support.h"
#include "lv/image/image_simple.h"

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace lv {

namespace {

// 255 x (r + 1)^2, the largest weighted sum, must fit an int.
constexpr int largest_radius = 2900;
// Up to this radius sums are divided through a table of 256 x (r + 1)^2 entries (17 MB at
// most); above it the table would outgrow the caches and memory, and the division is done.
constexpr int largest_table_radius = 127;
// Columns the vertical pass carries along together, so that it reads whole cache lines.
constexpr int strip_columns = 32;

// The weighted mean of a window: sum / (r + 1)^2, truncated; through the table when it has one.
struct window_divider
{
    const int* table = nullptr;
    int divisor = 1;
};

template <bool Table> unsigned char mean(const window_divider& divide, int sum)
{
    if constexpr (Table)
        return static_cast<unsigned char>(divide.table[sum]);
    else
        return static_cast<unsigned char>(sum / divide.divisor);
}

// One run of n 32-bit pixels at the given pixel distance (1 along a row, the row length down
// a column) is blurred into dst; lanes is 4 for one pixel at a time or 4 x strip columns side by
// side. The window at position p holds the positions p - r .. p + r, clamped into 0 .. n - 1.
struct run
{
    const unsigned char* src;
    std::int64_t src_step; // bytes between neighbouring positions
    unsigned char* dst;
    std::int64_t dst_step;
    int n;
    int lanes;
};

template <int MaxLanes, bool Table> void blur_run(const run& line, int r, const window_divider& divide)
{
    int sum[MaxLanes] = {};
    int in[MaxLanes] = {};
    int out[MaxLanes] = {};
    // One pixel at a time: a constant count the compiler can unroll.
    const int lanes = MaxLanes == 4 ? 4 : line.lanes;
    const int last = line.n - 1;
    auto at = [&line](int position) { return line.src + std::int64_t(position) * line.src_step; };

    for (int i = -r; i <= r; ++i) {
        const unsigned char* v = at(std::min(last, std::max(i, 0)));
        const int weight = r + 1 - (i < 0 ? -i : i);
        for (int j = 0; j < lanes; ++j) {
            sum[j] += v[j] * weight;
            if (i > 0)
                in[j] += v[j];
            else
                out[j] += v[j];
        }
    }
    for (int p = 0; p <= last; ++p) {
        unsigned char* target = line.dst + std::int64_t(p) * line.dst_step;
        for (int j = 0; j < lanes; ++j)
            target[j] = mean<Table>(divide, sum[j]);
        // The oldest value leaves the window, the one beyond its far edge enters, and the new
        // centre moves from the in-sum to the out-sum.
        const unsigned char* oldest = at(std::max(p - r, 0));
        const unsigned char* entering = at(int(std::min<std::int64_t>(std::int64_t(p) + r + 1, last)));
        const unsigned char* centre = at(std::min(p + 1, last));
        for (int j = 0; j < lanes; ++j) {
            sum[j] -= out[j];
            out[j] -= oldest[j];
            in[j] += entering[j];
            sum[j] += in[j];
            out[j] += centre[j];
            in[j] -= centre[j];
        }
    }
}

} // namespace

template <typename Impl> void image_unified<Impl>::blur(int radius)
{
    timer stopwatch("blur", true, 0);
    const int w = width();
    const int h = height();
    if (radius <= 0 || w <= 0 || h <= 0)
        return;
    if (bytes_per_pixel() != 4)
        detail::refuse_bytes_per_pixel("blur", "4");
    const int r = std::min(radius, largest_radius);

    // Everything is allocated before the first pass, so a failure leaves the image unchanged.
    const int weight_sum = (r + 1) * (r + 1);
    std::vector<int> table;
    if (r <= largest_table_radius) {
        table.resize(std::size_t(256) * std::size_t(weight_sum));
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = int(i) / weight_sum;
    }
    const window_divider divide{table.data(), weight_sum};
    const std::int64_t row_bytes = std::int64_t(w) * 4;
    std::unique_ptr<unsigned char[]> rows_blurred(new unsigned char[std::size_t(row_bytes * h)]);
    unsigned char* buffer = rows_blurred.get();

    detail::detach_pixels(*this);
    const detail::pixel_rows pixels = detail::rows_of(image);
    const bool use_table = !table.empty();
    image_threaded_process<Impl, 0>(
        *this, QRect(0, 0, w, h),
        [=](image_unified&, QRect band) {
            for (int y = band.top(); y <= band.bottom(); ++y) {
                const run row{pixels.first + y * pixels.stride, 4, buffer + y * row_bytes, 4, w, 4};
                use_table ? blur_run<4, true>(row, r, divide) : blur_run<4, false>(row, r, divide);
            }
        },
        false);
    image_threaded_process<Impl, 0>(
        *this, QRect(0, 0, w, h),
        [=](image_unified&, QRect band) {
            for (int x = band.left(); x <= band.right(); x += strip_columns) {
                const int columns = std::min(strip_columns, band.right() + 1 - x);
                const run strip{buffer + std::int64_t(x) * 4,
                                row_bytes,
                                pixels.first + std::int64_t(x) * 4,
                                pixels.stride,
                                h,
                                4 * columns};
                use_table ? blur_run<4 * strip_columns, true>(strip, r, divide)
                          : blur_run<4 * strip_columns, false>(strip, r, divide);
            }
        },
        true);
}

using simple_1 = image_simple<1, unsigned char>;
using simple_3 = image_simple<3, unsigned char>;
using simple_4 = image_simple<4, unsigned char>;
template void image_unified<image_freeimage>::blur(int);
template void image_unified<image_crossbreed>::blur(int);
template void image_unified<simple_1>::blur(int);
template void image_unified<simple_3>::blur(int);
template void image_unified<simple_4>::blur(int);

} // namespace lv
