// Stack blur: a separable blur with a triangular kernel (weight r + 1 at the centre, 1 at distance
// r) kept as running sums, so that its cost per pixel does not depend on the radius. The four
// bytes of a 32-bit pixel are four channels, alpha included. Rows are blurred in place in row
// bands, then columns in column bands.

#include "lv/foundation/timer.h"
#include "lv/image/image_operation_support.h"
#include "lv/image/image_simple.h"

#include <QImage>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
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

// One run of n positions, `step` bytes apart, blurred in place: a row of pixels (lanes 4), or
// up to strip_columns pixels of a column strip side by side (lanes 4 x columns). The window at
// position p holds the positions p - r .. p + r, clamped into 0 .. n - 1; the ring (2r + 1 x
// lanes bytes) keeps its values, since the positions behind p already hold the result.
template <int MaxLanes, bool Table>
void blur_run(unsigned char* data, std::int64_t step, int n, int lanes_used, int r, const window_divider& divide,
              unsigned char* ring)
{
    int sum[MaxLanes] = {};
    int in[MaxLanes] = {};
    int out[MaxLanes] = {};
    unsigned char entering[MaxLanes];
    // One pixel at a time: a constant count the compiler can unroll.
    const int lanes = MaxLanes == 4 ? 4 : lanes_used;
    const int last = n - 1;
    const int ring_size = 2 * r + 1;
    auto at = [data, step](int position) { return data + std::int64_t(position) * step; };

    for (int i = -r; i <= r; ++i) {
        const unsigned char* v = at(std::min(last, std::max(i, 0)));
        unsigned char* slot = ring + std::int64_t(i + r) * lanes;
        const int weight = r + 1 - (i < 0 ? -i : i);
        for (int j = 0; j < lanes; ++j) {
            slot[j] = v[j];
            sum[j] += v[j] * weight;
            if (i > 0)
                in[j] += v[j];
            else
                out[j] += v[j];
        }
    }
    int sp = r;
    for (int p = 0; p <= last; ++p) {
        // Read before p is written: at the far end the entering value is pixel p itself.
        const unsigned char* far = at(int(std::min<std::int64_t>(std::int64_t(p) + r + 1, last)));
        for (int j = 0; j < lanes; ++j)
            entering[j] = far[j];
        unsigned char* target = at(p);
        for (int j = 0; j < lanes; ++j)
            target[j] = mean<Table>(divide, sum[j]);
        // The oldest value leaves the window, the one beyond its far edge takes its slot, and
        // the new centre moves from the in-sum to the out-sum.
        int oldest = sp + r + 1;
        oldest -= oldest >= ring_size ? ring_size : 0;
        unsigned char* slot = ring + std::int64_t(oldest) * lanes;
        sp = sp + 1 == ring_size ? 0 : sp + 1;
        const unsigned char* centre = ring + std::int64_t(sp) * lanes;
        for (int j = 0; j < lanes; ++j) {
            sum[j] -= out[j];
            out[j] -= slot[j];
            slot[j] = entering[j];
            in[j] += entering[j];
            sum[j] += in[j];
            out[j] += centre[j];
            in[j] -= centre[j];
        }
    }
}

// Ring memory for each band of a pass, handed out in turn; all allocated before a pass starts.
class band_rings
{
public:
    band_rings(int bands, std::size_t bytes)
    {
        for (int i = 0; i < bands + 1; ++i)
            rings_.emplace_back(new unsigned char[bytes]);
    }

    void restart() { next_ = 0; }

    // A band's own ring; should there be more bands than rings, the extra ones share the last
    // ring one at a time.
    template <typename Work> void with_ring(Work work)
    {
        const std::size_t index = next_++;
        if (index + 1 < rings_.size()) {
            work(rings_[index].get());
            return;
        }
        std::lock_guard<std::mutex> guard(shared_);
        work(rings_.back().get());
    }

private:
    std::vector<std::unique_ptr<unsigned char[]>> rings_;
    std::atomic<std::size_t> next_{0};
    std::mutex shared_;
};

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
    constexpr int lanes = 4 * strip_columns;
    band_rings rings(detail::band_worker_count(), std::size_t(2 * r + 1) * lanes);
    const bool use_table = !table.empty();

    // Both passes work in place: rows first, then strips of columns.
    detail::detach_pixels(*this);
    const detail::pixel_rows pixels = detail::rows_of(image);
    image_threaded_process<Impl, 0>(
        *this, QRect(0, 0, w, h),
        [&rings, pixels, r, divide, use_table](image_unified&, QRect band) {
            rings.with_ring([&](unsigned char* ring) {
                for (int y = band.top(); y <= band.bottom(); ++y) {
                    unsigned char* row = pixels.first + y * pixels.stride;
                    use_table ? blur_run<4, true>(row, 4, pixels.width, 4, r, divide, ring)
                              : blur_run<4, false>(row, 4, pixels.width, 4, r, divide, ring);
                }
            });
        },
        false);
    rings.restart();
    image_threaded_process<Impl, 0>(
        *this, QRect(0, 0, w, h),
        [&rings, pixels, r, divide, use_table](image_unified&, QRect band) {
            rings.with_ring([&](unsigned char* ring) {
                for (int x = band.left(); x <= band.right(); x += strip_columns) {
                    const int columns = std::min(strip_columns, band.right() + 1 - x);
                    unsigned char* strip = pixels.first + std::int64_t(x) * 4;
                    use_table
                        ? blur_run<lanes, true>(strip, pixels.stride, pixels.height, 4 * columns, r, divide, ring)
                        : blur_run<lanes, false>(strip, pixels.stride, pixels.height, 4 * columns, r, divide, ring);
                }
            });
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
