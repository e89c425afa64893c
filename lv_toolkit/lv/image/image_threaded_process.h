#pragma once

#include "lv/foundation/band_pool.h"
#include "lv/foundation/global_storage.h"
#include "lv/foundation/thread.h"
#include "lv/foundation/thread_pool.h"
#include "lv/image/unified_pixel_iterator.h"

#include <QRect>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace lv {

template <typename Impl> class image_unified;
class image_freeimage;
class image_crossbreed;

// The task of the rectangle form: the image and one band (corners inclusive).
template <typename Impl> using band_task = std::function<void(image_unified<Impl>&, QRect)>;

// The task of the pixel-range form: the image, the range [begin, end) of whole rows, and the
// byte distance of begin from the first byte of row 0.
template <typename Impl>
using pixel_range_task = std::function<void(image_unified<Impl>&, unified_pixel_iterator<Impl>,
                                            unified_pixel_iterator<Impl>, std::uint64_t)>;

namespace detail {

// The image area's name for the worker count of the bands.
inline int band_worker_count()
{
    return lv::band_worker_count();
}

// Pixel memory of an image kind as rows: first byte of row 0, bytes between rows, size.
struct pixel_rows
{
    unsigned char* first = nullptr;
    std::int64_t stride = 0;
    int width = 0;
    int height = 0;
};

template <typename Impl> pixel_rows rows_of(const Impl& image)
{
    pixel_rows rows;
    if constexpr (std::is_same_v<Impl, image_freeimage>) {
        rows = {image.data_ptr(), image.bytes_per_line(), image.width(), image.height()};
    } else if constexpr (std::is_same_v<Impl, image_crossbreed>) {
        rows = {image.isNull() ? nullptr : image.row(0), image.bytesPerLine(), image.width(), image.height()};
    } else {
        rows = {image.data, std::int64_t(image.width) * Impl::bytes_per_pixel(), image.width, image.height};
    }
    if (rows.width <= 0 || rows.height <= 0 || !rows.first)
        rows = pixel_rows{};
    return rows;
}

} // namespace detail

// Runs task on bands of rect on the band pool and returns when every band is done. Rows bands by default, column bands
// with columns true. K = 0: as many bands as workers (custom_core_count or the hardware concurrency); K = 1: one
// worker, one band. A band that throws: the first exception is rethrown here once every band has ended. Calls may
// overlap and nest, as every call of the band pool (run_bands).
template <typename Impl, int K>
void image_threaded_process(image_unified<Impl>& image, QRect rect, band_task<Impl> task, bool columns)
{
    static_assert(K == 0 || K == 1, "K is 0 (automatic worker count) or 1");
    const int n = K == 1 ? 1 : band_worker_count();
    const int left = rect.left();
    const int top = rect.top();
    const int width = rect.right() - left + 1;
    const int height = rect.bottom() - top + 1;
    const int size = (columns ? width : height) / n;

    // Every band gets its own copy of the task, made here before any band runs.
    std::vector<std::function<void()>> bands;
    bands.reserve(static_cast<std::size_t>(n));
    int start = columns ? left : top;
    for (int i = 0; i < n; ++i) {
        const int first = start;
        const int last = i < n - 1 ? start + size - 1 : (columns ? left + width - 1 : top + height - 1);
        start += size;
        // Band rectangle: first..last along the cut, the whole rect across it; empty bands are skipped.
        const int x1 = columns ? first : rect.left();
        const int x2 = columns ? last : rect.right();
        const int y1 = columns ? rect.top() : first;
        const int y2 = columns ? rect.bottom() : last;
        if (x2 >= x1 && y2 >= y1)
            bands.emplace_back([&image, task, band = QRect(QPoint(x1, y1), QPoint(x2, y2))] { task(image, band); });
    }
    run_bands(bands);
}

// Runs task on runs of whole image rows on the band pool and returns when all have ended; the first
// run's exception (in row order), if any, is then rethrown here. K = 0: as many runs as workers, the
// last one taking the remainder; K = 1: one run over the whole image. Rows are taken as one run of
// memory from row 0 (row padding included). Calls may overlap and nest, as every call of the band pool (run_bands).
template <typename Impl, int K> void image_threaded_process(image_unified<Impl>& image, pixel_range_task<Impl> task)
{
    static_assert(K == 0 || K == 1, "K is 0 (automatic worker count) or 1");
    const detail::pixel_rows rows = detail::rows_of(image.image);
    const int n = K == 1 ? 1 : detail::band_worker_count();
    const int rows_per_band = rows.height / n;

    // Room for every run's failure is made before the first starts.
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(n));
    std::vector<std::function<void()>> bands;
    bands.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int first_row = i * rows_per_band;
        const int end_row = i == n - 1 ? rows.height : (i + 1) * rows_per_band;
        const std::uint64_t offset = std::uint64_t(first_row) * std::uint64_t(rows.stride);
        unified_pixel_iterator<Impl> begin{rows.first + std::int64_t(first_row) * rows.stride, rows.first, rows.width};
        unified_pixel_iterator<Impl> end{rows.first + std::int64_t(end_row) * rows.stride, rows.first, rows.width};
        std::exception_ptr& failure = failures[static_cast<std::size_t>(i)];
        bands.emplace_back([&image, &failure, task, begin, end, offset] {
            try {
                task(image, begin, end, offset);
            } catch (...) {
                failure = std::current_exception();
            }
        });
    }
    run_bands(bands);
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

} // namespace lv
