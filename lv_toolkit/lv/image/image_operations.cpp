// The tone operations (gamma, the black/white stretch) and the average colour, written once for
// the image kinds.

#include "lv/foundation/timer.h"
#include "lv/image/image_operation_support.h"
#include "lv/image/image_simple.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace lv {

namespace {

// Bytes per pixel as gamma and the stretch see them: the FreeImage kind's depth, 4 for the
// crossbreed kind (whose QImage holds ARGB32), N for the simple kinds.
template <typename Impl> int operation_bytes_per_pixel(const image_unified<Impl>& image)
{
    if constexpr (std::is_same_v<Impl, image_freeimage>)
        return image.image.bytes_per_pixel();
    else if constexpr (std::is_same_v<Impl, image_crossbreed>)
        return image.image.isNull() ? 4 : image.image.depth() / 8;
    else
        return Impl::bytes_per_pixel();
}

template <typename Impl> constexpr bool may_hold_64_bits()
{
    return std::is_same_v<Impl, image_freeimage>;
}

void unsupported_depth(const char* operation, int bytes_per_pixel)
{
    std::cout << operation << " does not support images with " << bytes_per_pixel
              << " bytes per pixel. Only 4 or 8 bytes per pixel are supported." << std::endl;
}

std::vector<unsigned char> gamma_table_8bit(float exponent)
{
    std::vector<unsigned char> table(256);
    for (int i = 0; i < 256; ++i) {
        const float v = std::round(std::pow(float(i) / 255.0f, exponent) * 255.0f);
        table[std::size_t(i)] = static_cast<unsigned char>(!(v > 0.0f) ? 0.0f : std::min(v, 255.0f));
    }
    return table;
}

std::vector<std::uint16_t> gamma_table_16bit(float exponent)
{
    std::vector<std::uint16_t> table(65536);
    for (int i = 0; i < 65536; ++i) {
        const double v = std::round(std::pow(double(i) / 65535.0, double(exponent)) * 65535.0);
        // Negative exponents leave 0..65535; such entries are limited to it.
        table[std::size_t(i)] = static_cast<std::uint16_t>(!(v > 0.0) ? 0.0 : std::min(v, 65535.0));
    }
    return table;
}

// Applies a table to the three colour channels of every pixel in [begin, end); alpha untouched.
void apply_channel_table(unsigned char* begin, unsigned char* end, const std::uint16_t* table)
{
    auto* p = reinterpret_cast<std::uint16_t*>(begin);
    auto* last = reinterpret_cast<std::uint16_t*>(end);
    for (; p + 4 <= last; p += 4) {
        p[0] = table[p[0]];
        p[1] = table[p[1]];
        p[2] = table[p[2]];
    }
}

// A channel table spread over pixel halves, so that a 32-bit pixel takes two table reads: the
// low half maps blue and green, the high half red and keeps alpha.
struct pair_tables
{
    std::vector<std::uint16_t> low;
    std::vector<std::uint16_t> high;

    explicit pair_tables(const std::vector<unsigned char>& table) : low(65536), high(65536)
    {
        for (std::uint32_t i = 0; i < 65536; ++i) {
            low[i] = std::uint16_t(table[i & 0xFF] | (table[i >> 8] << 8));
            high[i] = std::uint16_t(table[i & 0xFF] | (i & 0xFF00));
        }
    }
};

void apply_channel_table(unsigned char* begin, unsigned char* end, const pair_tables& tables)
{
    const std::uint16_t* low = tables.low.data();
    const std::uint16_t* high = tables.high.data();
    for (unsigned char* p = begin; p + 4 <= end; p += 4) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        const std::uint32_t out = std::uint32_t(low[v & 0xFFFF]) | (std::uint32_t(high[v >> 16]) << 16);
        std::memcpy(p, &out, 4);
    }
}

// The stretch of one channel level: (v - black) * scale, truncated, limited to 0..maximum.
// NaN (a zero-width range) counts as 0.
template <typename Channel> std::vector<Channel> stretch_table(float black, float scale, int maximum)
{
    std::vector<Channel> table(std::size_t(maximum) + 1);
    for (int v = 0; v <= maximum; ++v) {
        const float r = (float(v) - black) * scale;
        table[std::size_t(v)] = static_cast<Channel>(!(r > 0.0f) ? 0 : (r >= float(maximum) ? maximum : int(r)));
    }
    return table;
}

// Counts the colour-channel sums of the pixels in [begin, end): 765 bins for 8-bit channels,
// 196,605 for 16-bit ones; a white pixel lands in the top bin.
void count_brightness(const unsigned char* begin, const unsigned char* end, std::uint32_t* histogram, bool wide)
{
    if (wide) {
        const auto* p = reinterpret_cast<const std::uint16_t*>(begin);
        const auto* last = reinterpret_cast<const std::uint16_t*>(end);
        for (; p + 4 <= last; p += 4)
            ++histogram[std::min<unsigned>(unsigned(p[0]) + p[1] + p[2], 196604u)];
        return;
    }
    // Four interleaved histograms of 765 bins (histogram holds 4 x 765), so that neighbouring
    // pixels of one level do not wait for each other's increments.
    auto sum = [](const unsigned char* p) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return std::min<unsigned>((v & 0xFF) + ((v >> 8) & 0xFF) + ((v >> 16) & 0xFF), 764u);
    };
    const unsigned char* p = begin;
    for (; p + 16 <= end; p += 16) {
        ++histogram[sum(p)];
        ++histogram[765 + sum(p + 4)];
        ++histogram[2 * 765 + sum(p + 8)];
        ++histogram[3 * 765 + sum(p + 12)];
    }
    for (; p + 4 <= end; p += 4)
        ++histogram[sum(p)];
}

} // namespace

template <typename Impl> void image_unified<Impl>::gamma(float exponent)
{
    timer stopwatch("gamma", true, 0);
    const int bpp = operation_bytes_per_pixel(*this);
    if (bpp == 8 && may_hold_64_bits<Impl>()) {
        const std::vector<std::uint16_t> table = gamma_table_16bit(exponent);
        stopwatch.add_step("calc gamma lut 16bit", 0);
        image_threaded_process<Impl, 0>(
            *this, [&table](image_unified<Impl>&, unified_pixel_iterator<Impl> begin, unified_pixel_iterator<Impl> end,
                            std::uint64_t) { apply_channel_table(begin.current, end.current, table.data()); });
    } else if (bpp == 4) {
        const pair_tables table(gamma_table_8bit(exponent));
        stopwatch.add_step("calc gamma lut 8bit", 0);
        detail::detach_pixels(*this);
        image_threaded_process<Impl, 0>(
            *this, [&table](image_unified<Impl>&, unified_pixel_iterator<Impl> begin, unified_pixel_iterator<Impl> end,
                            std::uint64_t) { apply_channel_table(begin.current, end.current, table); });
    } else {
        unsupported_depth("gamma", bpp);
        return;
    }
    stopwatch.add_step("apply lut", 0);
}

template <typename Impl> void image_unified<Impl>::adjust_black_white(float percent)
{
    timer stopwatch("adjust_black_white", true, 0);
    const int bpp = operation_bytes_per_pixel(*this);
    const bool wide = bpp == 8 && may_hold_64_bits<Impl>();
    if (bpp != 4 && !wide) {
        unsupported_depth("adjust_black_white", bpp);
        return;
    }
    const int top_bin = wide ? 196604 : 764;
    const int maximum = wide ? 65535 : 255;
    std::vector<std::uint64_t> histogram(std::size_t(top_bin) + 1, 0);

    {
        // Every band counts into a histogram of its own, merged once under the call's mutex. The
        // histograms are allocated here, so no band allocates (nothing may throw inside a band).
        const std::size_t bins = std::size_t(top_bin) + 1;
        const std::size_t ways = wide ? 1 : 4;
        const int bands = detail::band_worker_count();
        std::vector<std::unique_ptr<std::uint32_t[]>> spare;
        for (int i = 0; i < bands; ++i)
            spare.emplace_back(new std::uint32_t[bins * ways]);
        std::unique_ptr<std::uint32_t[]> shared_spare(new std::uint32_t[bins * ways]);
        std::mutex merge;
        image_threaded_process<Impl, 0>(*this, [&](image_unified<Impl>&, unified_pixel_iterator<Impl> begin,
                                                   unified_pixel_iterator<Impl> end, std::uint64_t) {
            std::unique_ptr<std::uint32_t[]> own;
            {
                std::lock_guard<std::mutex> guard(merge);
                if (!spare.empty()) {
                    own = std::move(spare.back());
                    spare.pop_back();
                }
            }
            if (!own) {
                // More bands than prepared histograms: count under the lock into the first one.
                std::lock_guard<std::mutex> guard(merge);
                std::fill_n(shared_spare.get(), bins * ways, 0u);
                count_brightness(begin.current, end.current, shared_spare.get(), wide);
                for (std::size_t bin = 0; bin < bins * ways; ++bin)
                    histogram[bin % bins] += shared_spare[bin];
                return;
            }
            std::fill_n(own.get(), bins * ways, 0u);
            count_brightness(begin.current, end.current, own.get(), wide);
            std::lock_guard<std::mutex> guard(merge);
            for (std::size_t bin = 0; bin < bins * ways; ++bin)
                histogram[bin % bins] += own[bin];
        });
    }
    stopwatch.add_step("count pixel brightness", 0);

    const std::int64_t pixels = std::int64_t(width()) * height();
    const float clip_float = (percent / 100.0f) * float(pixels);
    // Signed, as a negative percentage must clip nothing rather than wrap.
    const std::int64_t clip = std::isfinite(clip_float) ? std::int64_t(std::clamp(clip_float, -9.0e18f, 9.0e18f)) : 0;
    int black_bin = top_bin;
    std::int64_t total = 0;
    for (int k = 0; k <= top_bin; ++k) {
        total += std::int64_t(histogram[std::size_t(k)]);
        if (total > clip) {
            black_bin = k == 0 ? 0 : k - 1;
            break;
        }
    }
    int white_bin = 0;
    total = 0;
    for (int k = top_bin; k >= 0; --k) {
        total += std::int64_t(histogram[std::size_t(k)]);
        if (total > clip) {
            white_bin = k == top_bin ? k : k + 1;
            break;
        }
    }
    const float black = float(black_bin) / 3.0f;
    const float white = float(white_bin) / 3.0f;
    stopwatch.add_step("calculate black and white point", 0);
    // A white point at or below the black point (a flat image, a percentage of 50 or more)
    // leaves no range to stretch: the image stays as it is rather than dividing by zero.
    if (!(white > black))
        return;
    const float scale = float(maximum) / (white - black);

    if (wide) {
        const std::vector<std::uint16_t> table = stretch_table<std::uint16_t>(black, scale, maximum);
        image_threaded_process<Impl, 0>(
            *this, [&table](image_unified<Impl>&, unified_pixel_iterator<Impl> begin, unified_pixel_iterator<Impl> end,
                            std::uint64_t) { apply_channel_table(begin.current, end.current, table.data()); });
    } else {
        const pair_tables table(stretch_table<unsigned char>(black, scale, maximum));
        detail::detach_pixels(*this);
        image_threaded_process<Impl, 0>(
            *this, [&table](image_unified<Impl>&, unified_pixel_iterator<Impl> begin, unified_pixel_iterator<Impl> end,
                            std::uint64_t) { apply_channel_table(begin.current, end.current, table); });
    }
    stopwatch.add_step("adjust image", 0);
}

template <typename Impl> std::uint32_t image_unified<Impl>::average_color() const
{
    static_assert(std::is_same_v<Impl, image_crossbreed>, "average_color of this kind is not built");
    std::uint64_t sums[3] = {0, 0, 0};
    if (!image.isNull() && image.depth() == 32) {
        // The pixel-range form takes a changeable image; the task only reads.
        auto& self = const_cast<image_unified&>(*this);
        image_threaded_process<Impl, 1>(self, [&sums](image_unified&, unified_pixel_iterator<Impl> begin,
                                                      unified_pixel_iterator<Impl> end, std::uint64_t) {
            for (const unsigned char* p = begin.current; p + 4 <= end.current; p += 4) {
                sums[0] += p[0];
                sums[1] += p[1];
                sums[2] += p[2];
            }
        });
    }
    std::uint64_t divisor = std::uint64_t(std::int64_t(width()) * height());
    if (divisor < 2)
        divisor = 1;
    const std::uint32_t blue = std::uint32_t(sums[0] / divisor) & 0xFF;
    const std::uint32_t green = std::uint32_t(sums[1] / divisor) & 0xFF;
    const std::uint32_t red = std::uint32_t(sums[2] / divisor) & 0xFF;
    return 0xFF000000u | (red << 16) | (green << 8) | blue;
}

using simple_1 = image_simple<1, unsigned char>;
using simple_3 = image_simple<3, unsigned char>;
using simple_4 = image_simple<4, unsigned char>;

template void image_unified<image_freeimage>::gamma(float);
template void image_unified<image_crossbreed>::gamma(float);
template void image_unified<simple_1>::gamma(float);
template void image_unified<simple_3>::gamma(float);
template void image_unified<simple_4>::gamma(float);
template void image_unified<image_freeimage>::adjust_black_white(float);
template void image_unified<image_crossbreed>::adjust_black_white(float);
template void image_unified<simple_1>::adjust_black_white(float);
template void image_unified<simple_3>::adjust_black_white(float);
template void image_unified<simple_4>::adjust_black_white(float);
template std::uint32_t image_unified<image_crossbreed>::average_color() const;

} // namespace lv
