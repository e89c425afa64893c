// Shrink from transparent: running counts of zero bytes along rows (into a work image of 255
// and 0) and along columns (back into the image).

#include "lv/image/shrink_from_transparent.h"

#include "lv/foundation/simd_availability.h"
#include "lv/foundation/timer.h"
#include "lv/foundation/toolkit_assert.h"
#include "lv/image/simd_kernel_support.h"

#include <vector>

namespace lv {

namespace {

using simd::clamp_index;
using simd::grid;

inline int is_zero(unsigned char v)
{
    return v == 0 ? 1 : 0;
}

// Keeps a running count of the zero bytes from x - r to x + r, with positions outside the row
// clamped to its ends, and writes 255 where the count is 0. With r = 1 the row 5 0 7 7 7 becomes 0
// 0 0 255 255. src and dst must be different images, as s[x - r] is still read after d[x - r] was
// written.
void rows_scalar(const grid& src, const grid& dst, int y1, int y2, int r)
{
    const int n = src.width;
    for (int y = y1; y <= y2; ++y) {
        const unsigned char* s = src.row(y);
        unsigned char* d = dst.row(y);
        // The count starts one position short, over -r to r - 1, because each step first adds x +
        // r and, after the test, takes x - r away.
        int zeros = int(simd::clamped_sum(-r, r - 1, n, [s](int i) { return is_zero(s[i]); }));
        for (int x = 0; x < n; ++x) {
            zeros += is_zero(s[clamp_index(x + r, n)]);
            d[x] = zeros == 0 ? 255 : 0;
            zeros -= is_zero(s[clamp_index(x - r, n)]);
        }
    }
}

// Columns x1 ... x2, rows outer so that the counts of neighbouring columns sit side by side.
void columns_scalar(const grid& src, const grid& dst, int x1, int x2, int r)
{
    // src holds the row pass's 255 and 0, dst the original image. Bytes are only cleared here, so
    // the survivors keep their value; after both passes these are the ones with no zero byte in
    // the square of 2r + 1 pixels around them.
    const int h = src.height;
    std::vector<int> zeros(std::size_t(x2 - x1 + 1));
    for (int x = x1; x <= x2; ++x)
        zeros[std::size_t(x - x1)] =
            int(simd::clamped_sum(-r, r - 1, h, [&src, x](int j) { return is_zero(src.row(j)[x]); }));
    // Shifted by x1 so that z is indexed by the column number itself, from x1 to x2.
    int* z = zeros.data() - x1;
    for (int y = 0; y < h; ++y) {
        const unsigned char* add = src.row(clamp_index(y + r, h));
        const unsigned char* sub = src.row(clamp_index(y - r, h));
        unsigned char* d = dst.row(y);
        for (int x = x1; x <= x2; ++x) {
            z[x] += is_zero(add[x]);
            if (z[x] > 0)
                d[x] = 0;
            z[x] -= is_zero(sub[x]);
        }
    }
}

// Eight rows per register, one count per row; the rows after the last group scalar.
__attribute__((target("avx2"))) void rows_avx2(const grid& src, const grid& dst, int y1, int y2, int r)
{
    const int n = src.width;
    // A band of 21 rows gives 2 groups, 16 rows, and leaves 5 for rows_scalar, whose loop does
    // nothing when the band divides evenly.
    const int groups = (y2 - y1 + 1) / 8;
    const __m256i zero = _mm256_setzero_si256();
    for (int gi = 0; gi < groups; ++gi) {
        const int y = y1 + 8 * gi;
        const simd::eight_rows rows(src, dst, y);
        alignas(32) std::int32_t start[8];
        rows.window_starts(r, n, is_zero, start);
        __m256i zeros = _mm256_load_si256(reinterpret_cast<const __m256i*>(start));
        for (int x = 0; x < n; ++x) {
            const int i = clamp_index(x + r, n);
            const int o = clamp_index(x - r, n);
            // A comparison gives -1 per zero byte: subtracting it counts up.
            zeros = _mm256_sub_epi32(zeros, _mm256_cmpeq_epi32(simd::bytes_at(rows, i), zero));
            // The eight results belong to eight different rows, so they go through an array and
            // are written byte by byte.
            alignas(32) std::int32_t clear[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(clear), _mm256_cmpeq_epi32(zeros, zero));
            for (int k = 0; k < 8; ++k)
                rows.d[k][x] = clear[k] ? 255 : 0;
            zeros = _mm256_add_epi32(zeros, _mm256_cmpeq_epi32(simd::bytes_at(rows, o), zero));
        }
    }
    rows_scalar(src, dst, y1 + 8 * groups, y2, r);
}

// Eight columns per register for the first 8 x floor(n / 8) columns; the rest scalar.
__attribute__((target("avx2"))) void columns_avx2(const grid& src, const grid& dst, int x1, int x2, int r)
{
    const int h = src.height;
    // 21 columns give 16 here and leave 5 for the scalar call. Only whole groups are taken because
    // each step loads and stores 8 bytes per row, and going past x2 would touch bytes outside this
    // band.
    const int vector_count = (x2 - x1 + 1) / 8 * 8;
    const __m256i zero = _mm256_setzero_si256();
    for (int x = x1; x < x1 + vector_count; x += 8) {
        alignas(32) std::int32_t start[8];
        for (int k = 0; k < 8; ++k)
            start[k] = std::int32_t(
                simd::clamped_sum(-r, r - 1, h, [&src, x, k](int j) { return is_zero(src.row(j)[x + k]); }));
        __m256i zeros = _mm256_load_si256(reinterpret_cast<const __m256i*>(start));
        for (int y = 0; y < h; ++y) {
            const __m256i added = _mm256_cvtepu8_epi32(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src.row(clamp_index(y + r, h)) + x)));
            zeros = _mm256_sub_epi32(zeros, _mm256_cmpeq_epi32(added, zero));
            // Bytes whose window holds a zero become 0; the others keep their value.
            const __m256i keep = _mm256_cmpeq_epi32(zeros, zero);
            // Narrows eight 32-bit masks to eight bytes: the pack keeps -1 as -1 in 16 bits, and
            // the shuffle takes the low byte of each, giving 0xFF or 0 per column.
            const __m128i keep_bytes =
                _mm_shuffle_epi8(_mm_packs_epi32(_mm256_castsi256_si128(keep), _mm256_extracti128_si256(keep, 1)),
                                 _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1, -1, -1, -1, -1));
            unsigned char* d = dst.row(y) + x;
            const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_and_si128(old, keep_bytes));
            const __m256i removed = _mm256_cvtepu8_epi32(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src.row(clamp_index(y - r, h)) + x)));
            zeros = _mm256_add_epi32(zeros, _mm256_cmpeq_epi32(removed, zero));
        }
    }
    if (x1 + vector_count <= x2)
        columns_scalar(src, dst, x1 + vector_count, x2, r);
}

// The first pass reads img and fills work, the second reads work and changes img in place.
// Splitting the square window into rows and columns with running counts keeps the work per pixel
// the same for every radius.
template <bool Avx2, typename Impl> void shrink_kernel(image_unified<Impl>& img, int radius)
{
    const int r = simd::clamped_radius(radius);
    const int w = img.width();
    const int h = img.height();
    timer total("shrink_from_transparent_bpp1 total shrink", false, std::uint64_t(w) * std::uint64_t(h));
    if (w <= 0 || h <= 0)
        return;
    // The row pass cannot write into img, whose values are needed again: by the windows of later
    // pixels and by the column pass, which keeps the survivors.
    image_unified<Impl> work = simd::work_image(img, true);
    total.add_step("init");
    const grid image_grid = simd::grid_of(img);
    const grid work_grid = simd::grid_of(work);
    const QRect all(0, 0, w, h);
    image_threaded_process<Impl, 0>(
        work, all,
        [&](image_unified<Impl>&, QRect band) {
            if constexpr (Avx2)
                rows_avx2(image_grid, work_grid, band.top(), band.bottom(), r);
            else
                rows_scalar(image_grid, work_grid, band.top(), band.bottom(), r);
        },
        false);
    total.add_step("rows");
    // Split by columns this time, as each count runs through all rows and must not be cut. All
    // bands of the row pass have to be finished by now, because a window reaches r rows up and
    // down into other bands.
    image_threaded_process<Impl, 0>(
        img, all,
        [&](image_unified<Impl>&, QRect band) {
            if constexpr (Avx2)
                columns_avx2(work_grid, image_grid, band.left(), band.right(), r);
            else
                columns_scalar(work_grid, image_grid, band.left(), band.right(), r);
        },
        true);
    total.add_step("columns");
}

} // namespace

void shrink_from_transparent_bpp1_sse2_simple1(image_unified<image_simple<1, unsigned char>>& img, int radius)
{
    shrink_kernel<false>(img, radius);
}

// May be called only where the CPU has AVX2; shrink_from_transparent_bpp1 makes that check.
__attribute__((target("avx2"))) void
shrink_from_transparent_bpp1_avx2_simple1(image_unified<image_simple<1, unsigned char>>& img, int radius)
{
    shrink_kernel<true>(img, radius);
}

void shrink_from_transparent_bpp1_sse2_freeimage(image_unified<image_freeimage>& img, int radius)
{
    shrink_kernel<false>(img, radius);
}

__attribute__((target("avx2"))) void shrink_from_transparent_bpp1_avx2_freeimage(image_unified<image_freeimage>& img,
                                                                                 int radius)
{
    shrink_kernel<true>(img, radius);
}

// Chooses by CPU and image type. The else branch calls functions that take the one-byte simple
// image, so the template fits only the two types instantiated for it below.
template <typename Impl> void shrink_from_transparent_bpp1(image_unified<Impl>& img, int radius)
{
    // clang-format off
    LV_ASSERT(img.bytes_per_pixel()==1);
    // clang-format on
    if (radius <= 0)
        return;
    const bool avx2 = simd_availability::instance().avx2;
    if constexpr (std::is_same_v<Impl, image_freeimage>)
        avx2 ? shrink_from_transparent_bpp1_avx2_freeimage(img, radius)
             : shrink_from_transparent_bpp1_sse2_freeimage(img, radius);
    else
        avx2 ? shrink_from_transparent_bpp1_avx2_simple1(img, radius)
             : shrink_from_transparent_bpp1_sse2_simple1(img, radius);
}

// There is no kernel for four bytes per pixel: a positive radius ends in unserved_width, a radius
// of 0 or less returns without it.
template <typename Impl> void shrink_from_transparent_bpp4(image_unified<Impl>& img, int radius)
{
    // clang-format off
    LV_ASSERT(img.bytes_per_pixel()==4);
    // clang-format on
    if (radius <= 0)
        return;
    simd::unserved_width("shrink_from_transparent", "1");
}

template <typename Impl> void image_unified<Impl>::shrink_from_transparent(int radius)
{
    // Tested before the width, so a radius of 0 or less does nothing for every image type.
    if (radius <= 0)
        return;
    // For image_freeimage the width is a run-time value, hence an ordinary if; the other types
    // have it as a constant, and the branch that does not fit is not instantiated.
    if constexpr (std::is_same_v<Impl, image_freeimage>) {
        if (image.bytes_per_pixel() != 1)
            simd::unserved_width("shrink_from_transparent", "1");
        shrink_from_transparent_bpp1(*this, radius);
    } else if constexpr (Impl::bytes_per_pixel() == 1) {
        shrink_from_transparent_bpp1(*this, radius);
    } else {
        simd::unserved_width("shrink_from_transparent", "1");
    }
}

// The templates are defined in this file, so a further image type needs its own line here to link.
template void shrink_from_transparent_bpp1(image_unified<image_simple<1, unsigned char>>&, int);
template void shrink_from_transparent_bpp1(image_unified<image_freeimage>&, int);
template void shrink_from_transparent_bpp4(image_unified<image_simple<4, unsigned char>>&, int);
template void shrink_from_transparent_bpp4(image_unified<image_crossbreed>&, int);
template void shrink_from_transparent_bpp4(image_unified<image_freeimage>&, int);
template void image_unified<image_simple<1, unsigned char>>::shrink_from_transparent(int);
template void image_unified<image_simple<4, unsigned char>>::shrink_from_transparent(int);
template void image_unified<image_crossbreed>::shrink_from_transparent(int);
template void image_unified<image_freeimage>::shrink_from_transparent(int);

} // namespace lv
