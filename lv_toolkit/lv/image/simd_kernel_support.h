#pragma once

// Shared pieces of the SIMD kernel families (box blur, transparent-adjacent blur, shrink from
// transparent, rotation, artificial shadow): pixel rows, clamped window sums and the two
// conversions of a window sum to a byte. Used by the kernel sources only.

#include "lv/foundation/exception.h"
#include "lv/image/image_simple.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>

#include <immintrin.h>

namespace lv::simd {

// Rows of an image's pixel memory: row y starts at first + y * stride.
struct grid
{
    unsigned char* first = nullptr;
    std::ptrdiff_t stride = 0;
    int width = 0;
    int height = 0;

    unsigned char* row(int y) const { return first + std::ptrdiff_t(y) * stride; }
};

template <typename Impl> grid grid_of(image_unified<Impl>& image)
{
    const detail::pixel_rows rows = detail::rows_of(image.image);
    return {rows.first, std::ptrdiff_t(rows.stride), rows.width, rows.height};
}

// The crossbreed kind's pixel data may be shared with another QImage: make it this image's own
// before a kernel writes through the const bits.
template <typename Impl> void own_pixels(image_unified<Impl>& image)
{
    if constexpr (std::is_same_v<Impl, image_crossbreed>)
        if (!image.image.isNull())
            image.image.QImage::bits();
}

// A work image of the source's kind and size, contents undefined. FreeImage and crossbreed
// images that cannot be had throw std::bad_alloc like the simple kinds. one_byte: an 8-bit
// FreeImage bitmap instead of a 32-bit one.
template <typename Impl> image_unified<Impl> work_image(const image_unified<Impl>& image, bool one_byte = false)
{
    const int w = image.width();
    const int h = image.height();
    image_unified<Impl> work;
    if constexpr (std::is_same_v<Impl, image_freeimage>) {
        if (one_byte)
            work.image = image_freeimage(w, h, pixel_w(0));
        else
            work = image_unified<Impl>(w, h, false);
    } else {
        work = image_unified<Impl>(w, h, false);
    }
    if (w > 0 && h > 0 && !grid_of(work).first)
        throw std::bad_alloc();
    return work;
}

// Radii beyond this would overflow the signed 32-bit window sums of 255 x (2r + 1); a window
// that long is wider than any image anyway.
constexpr int max_radius = 1 << 22;

inline int clamped_radius(int radius)
{
    return std::min(radius, max_radius);
}

inline int clamp_index(int k, int n)
{
    return k < 0 ? 0 : (k >= n ? n - 1 : k);
}

// Sum of sample(clamp(k)) for k = lo ... hi over n samples, the clamped ends counted by
// multiplication so that huge radii cost nothing.
template <typename Sample> std::int64_t clamped_sum(int lo, int hi, int n, Sample sample)
{
    std::int64_t sum = 0;
    if (hi < lo)
        return 0;
    const std::int64_t below = std::int64_t(std::min(hi, -1)) - lo + 1;
    if (below > 0)
        sum += below * sample(0);
    const std::int64_t above = std::int64_t(hi) - std::max(lo, n) + 1;
    if (above > 0)
        sum += above * sample(n - 1);
    for (int k = std::max(lo, 0); k <= std::min(hi, n - 1); ++k)
        sum += sample(k);
    return sum;
}

inline unsigned char clamp_byte(int v)
{
    return static_cast<unsigned char>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The vector conversion: single-precision product rounded to nearest, ties to even (the
// default MXCSR mode), saturated to a byte.
inline unsigned char round_to_byte(float v)
{
    return clamp_byte(_mm_cvtss_si32(_mm_set_ss(v)));
}

// The scalar conversion: truncation toward zero, saturated to a byte.
inline unsigned char truncate_to_byte(float v)
{
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255 : static_cast<unsigned char>(v);
}

// Eight consecutive rows of a one-byte image walked together, one row per vector element.
struct eight_rows
{
    eight_rows(const grid& src, const grid& dst, int y)
    {
        for (int k = 0; k < 8; ++k) {
            s[k] = src.row(y + k);
            d[k] = dst.row(y + k);
        }
    }

    // Each row's window start: value(byte) summed over x = -r ... r - 1, clamped to n.
    template <typename Value> void window_starts(int r, int n, Value value, std::int32_t* out) const
    {
        for (int k = 0; k < 8; ++k) {
            const unsigned char* line = s[k];
            out[k] = std::int32_t(clamped_sum(-r, r - 1, n, [line, &value](int i) { return value(line[i]); }));
        }
    }

    const unsigned char* s[8];
    unsigned char* d[8];
};

// The bytes at column i of eight rows as 32-bit elements.
__attribute__((target("avx2"))) inline __m256i bytes_at(const eight_rows& rows, int i)
{
    const unsigned char* const* s = rows.s;
    return _mm256_setr_epi32(s[0][i], s[1][i], s[2][i], s[3][i], s[4][i], s[5][i], s[6][i], s[7][i]);
}

// The message of a family asked for a byte width it does not serve.
[[noreturn]] inline void unserved_width(const char* operation, const char* widths)
{
    throw exception(std::string("ERROR: ") + operation + " currently only available for a bpp of " + widths + ".");
}

// Hands the pixels of work (same kind, size and depth) to image; the image keeps its tag map,
// flags and (FreeImage) profile. Stores are exchanged where the kind allows it.
template <typename Impl> void take_pixels(image_unified<Impl>& image, image_unified<Impl>& work)
{
    if constexpr (std::is_same_v<Impl, image_crossbreed>) {
        static_cast<QImage&>(image.image).swap(static_cast<QImage&>(work.image));
    } else if constexpr (std::is_same_v<Impl, image_freeimage>) {
        const grid from = grid_of(work);
        const grid to = grid_of(image);
        for (int y = 0; y < to.height; ++y)
            std::copy_n(from.row(y), std::min(from.stride, to.stride), to.row(y));
    } else {
        std::swap(image.image, work.image);
    }
}

} // namespace lv::simd
