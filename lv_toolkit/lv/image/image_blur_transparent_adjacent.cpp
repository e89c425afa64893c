// Blur of transparent-adjacent pixels: the front member, the one- and four-byte stages and
// their SSE2 / AVX2 kernels. A rows pass writes a work image, a columns pass writes back.

#include "lv/image/blur_transparent_adjacent.h"

#include "lv/foundation/simd_availability.h"
#include "lv/foundation/timer.h"
#include "lv/foundation/toolkit_assert.h"
#include "lv/image/simd_kernel_support.h"

#include <cstring>
#include <vector>

namespace lv {

namespace {

using simd::clamp_index;
using simd::grid;

// The constants of one call (e = 255 x (2r + 1), within 32 bits since r is clamped).
struct factors
{
    // Members are initialised in declaration order, which k1c and k4 rely on: they read h or g, so
    // those must stay declared before them. k1 turns a window sum into a mean, while k1c and k4
    // stretch the upper half of the sum range over 0 to 255 once h or g is taken off. For r = 1, e
    // is 765, h 382.5, g 382, k1 about 0.333, k1c about 0.667 and k4 255 / 383, about 0.666.
    explicit factors(int r)
        : e(255 * (2 * r + 1)), k1(255.0f / float(e)), h(0.5f * float(e)), k1c(255.0f / (float(e) - h)),
          g(int(0.5f * float(e))), k4(255.0f / float(e - g))
    {
    }
    int e;
    float k1, h, k1c;
    // The whole-number form of h, so that the four-byte stages can subtract it from integer sums
    // before converting to float.
    int g;
    float k4;
};

// Going through memcpy allows any alignment. On little-endian x86 the alpha, byte 3 of a pixel,
// lands in bits 24 to 31, hence the shifts by 24 below.
inline std::uint32_t word_at(const unsigned char* p)
{
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

inline void put_word(unsigned char* p, std::uint32_t w)
{
    std::memcpy(p, &w, 4);
}

// Plain mean along each row, edge samples repeated. The sum slides by one sample in and one out,
// so the cost per pixel does not grow with r. For r = 1 and the row 10 20 30 the sum starts at 10
// + 10 = 20, reaches 40 at x = 0 and gives 13; at x = 2 it is 20 + 30 + 30 = 80 and gives 26.
void rows_bpp1(const grid& src, const grid& dst, int y1, int y2, int r, const factors& k)
{
    const int n = src.width;
    for (int y = y1; y <= y2; ++y) {
        const unsigned char* s = src.row(y);
        unsigned char* d = dst.row(y);
        // Offset r is left out because the loop adds it at x = 0; counting it here too would put
        // 2r + 2 samples in the window.
        int sum = int(simd::clamped_sum(-r, r - 1, n, [s](int i) { return int(s[i]); }));
        for (int x = 0; x < n; ++x) {
            sum += s[clamp_index(x + r, n)];
            // A zero sample stays zero however high its neighbours are, yet it still counts in
            // their windows and pulls them down.
            d[x] = s[x] == 0 ? 0 : simd::truncate_to_byte(float(sum) * k.k1);
            sum -= s[clamp_index(x - r, n)];
        }
    }
}

// Works down all columns of the band together with one running sum each, so memory is read row by
// row. src and dst must be different images: row y - r is subtracted after it has been written,
// and in place that would take off a blurred value instead of the one added.
void columns_bpp1(const grid& src, const grid& dst, int x1, int x2, int r, const factors& k)
{
    const int h = src.height;
    std::vector<int> sums(std::size_t(x2 - x1 + 1));
    for (int x = x1; x <= x2; ++x)
        sums[std::size_t(x - x1)] =
            int(simd::clamped_sum(-r, r - 1, h, [&src, x](int j) { return int(src.row(j)[x]); }));
    for (int y = 0; y < h; ++y) {
        const unsigned char* add = src.row(clamp_index(y + r, h));
        const unsigned char* sub = src.row(clamp_index(y - r, h));
        const unsigned char* mid = src.row(y);
        unsigned char* d = dst.row(y);
        for (int x = x1; x <= x2; ++x) {
            int& sum = sums[std::size_t(x - x1)];
            sum += add[x];
            // Only the part of the sum above half its maximum counts: for r = 1 a sum of 500 gives
            // (500 - 382.5) x 0.667, or 78, and the full 765 gives 255. A zero in the work image
            // leaves the destination byte as it was.
            if (mid[x] != 0)
                d[x] = simd::truncate_to_byte((float(sum) - k.h) * k.k1c);
            sum -= sub[x];
        }
    }
}

// Four-byte rows one pixel at a time: colours copied, alpha 0 where the source is transparent.
void rows_bpp4_scalar(const grid& src, const grid& dst, int y1, int y2, int r, const factors& k)
{
    const int n = src.width;
    for (int y = y1; y <= y2; ++y) {
        const unsigned char* s = src.row(y);
        unsigned char* d = dst.row(y);
        int sum = int(simd::clamped_sum(-r, r - 1, n, [s](int i) { return int(s[4 * i + 3]); }));
        for (int x = 0; x < n; ++x) {
            sum += s[4 * clamp_index(x + r, n) + 3];
            const std::uint32_t p = word_at(s + 4 * x);
            // Unlike the one-byte rows, this stage already takes off half the maximum, so the
            // four-byte form does it in both passes. With r = 1 and the alphas 255, 255, 0 in the
            // window, the sum is 510 and (510 - 382) x 255 / 383 gives 85.
            const unsigned a = (p >> 24) == 0 ? 0 : simd::truncate_to_byte(float(sum - k.g) * k.k4);
            // The colours travel through the work image because the columns pass takes its whole
            // pixels from there.
            put_word(d + 4 * x, (p & 0x00FFFFFFu) | (a << 24));
            sum -= s[4 * clamp_index(x - r, n) + 3];
        }
    }
}

// Eight rows per register, pixels fetched with gathers; the rows after the last group scalar.
__attribute__((target("avx2"))) void rows_bpp4_avx2(const grid& src, const grid& dst, int y1, int y2, int r,
                                                    const factors& k)
{
    const int n = src.width;
    // The last row a group may start at. For y1 = 0 and y2 = 20 it is 8, so groups start at 0 and
    // 8 and rows 16 to 20 go to the scalar stage; for y2 = 7 it is -8 and no group runs.
    const int last_group = y2 / 8 * 8 - 8;
    const __m256 k4 = _mm256_set1_ps(k.k4);
    const __m256i g = _mm256_set1_epi32(k.g);
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i top = _mm256_set1_epi32(255);
    int y = y1;
    for (; y <= last_group; y += 8) {
        const unsigned char* base = src.row(y);
        unsigned char* out = dst.row(y);
        // Byte offsets of the eight rows from the group's first row.
        const __m256i rows =
            _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(int(src.stride)));
        // One starting sum per row of the group; the aligned load below needs the 32-byte
        // alignment.
        alignas(32) std::int32_t start[8];
        for (int i = 0; i < 8; ++i) {
            const unsigned char* s = src.row(y + i);
            start[i] = std::int32_t(simd::clamped_sum(-r, r - 1, n, [s](int j) { return int(s[4 * j + 3]); }));
        }
        __m256i sum = _mm256_load_si256(reinterpret_cast<const __m256i*>(start));
        for (int x = 0; x < n; ++x) {
            // Offsets are in bytes, hence the gather scale of 1. They are signed 32-bit values, so
            // seven strides plus one row of pixels must fit in that range.
            const __m256i at_add = _mm256_add_epi32(rows, _mm256_set1_epi32(4 * clamp_index(x + r, n)));
            const __m256i at_x = _mm256_add_epi32(rows, _mm256_set1_epi32(4 * x));
            const __m256i at_sub = _mm256_add_epi32(rows, _mm256_set1_epi32(4 * clamp_index(x - r, n)));
            const int* b = reinterpret_cast<const int*>(base);
            // A gather fetches whole pixels; the logical shift leaves just the alpha in each lane.
            sum = _mm256_add_epi32(sum, _mm256_srli_epi32(_mm256_i32gather_epi32(b, at_add, 1), 24));
            const __m256i p = _mm256_i32gather_epi32(b, at_x, 1);
            // The conversion rounds to nearest in the default mode. Sums below g come out
            // negative, so the clamp to 0 to 255 has to come before the shift by 24, or they would
            // turn into large alphas.
            __m256i a = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(sum, g)), k4));
            a = _mm256_min_epi32(_mm256_max_epi32(a, zero), top);
            // All ones where the source alpha is 0; the andnot then clears the new alpha there, as
            // the scalar stage does.
            const __m256i transparent = _mm256_cmpeq_epi32(_mm256_srli_epi32(p, 24), zero);
            a = _mm256_andnot_si256(transparent, _mm256_slli_epi32(a, 24));
            // AVX2 can gather but not scatter, so the eight results go through memory and out to
            // their rows one by one.
            alignas(32) std::uint32_t words[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(words), _mm256_or_si256(_mm256_and_si256(p, colour), a));
            for (int i = 0; i < 8; ++i)
                put_word(out + std::ptrdiff_t(i) * dst.stride + 4 * x, words[i]);
            sum = _mm256_sub_epi32(sum, _mm256_srli_epi32(_mm256_i32gather_epi32(b, at_sub, 1), 24));
        }
    }
    // y is now the first row no group has done, which may still be y1.
    rows_bpp4_scalar(src, dst, y, y2, r, k);
}

// Vector columns of the four-byte columns pass, rounded: SSE2 four pixels per register.
void columns_vector_bpp4_sse2(const unsigned char* add, const unsigned char* sub, const unsigned char* mid,
                              unsigned char* d, int* sums, int count, const factors& k)
{
    const __m128 k4 = _mm_set1_ps(k.k4);
    const __m128i g = _mm_set1_epi32(k.g);
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i zero = _mm_setzero_si128();
    const __m128i top = _mm_set1_epi32(255);
    // count must be a multiple of four, and the pointers and sums must all start at the same
    // column.
    for (int i = 0; i < count; i += 4) {
        __m128i* s = reinterpret_cast<__m128i*>(sums + i);
        const __m128i sum = _mm_add_epi32(
            _mm_loadu_si128(s), _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(add + 4 * i)), 24));
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mid + 4 * i));
        __m128i a = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(sum, g)), k4));
        a = _mm_slli_epi32(_mm_min_epi32(_mm_max_epi32(a, zero), top), 24);
        // Marks pixels whose alpha is 0 in the work image. The blend writes their old destination
        // word back, which matches the skipped write in the scalar tail.
        const __m128i keep = _mm_cmpeq_epi32(_mm_srli_epi32(m, 24), zero);
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + 4 * i));
        const __m128i fresh = _mm_or_si128(_mm_and_si128(m, colour), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_blendv_epi8(fresh, old, keep));
        // Taking off row y - r now leaves the sum ready for the next row's add. It is done for
        // kept pixels too, since later rows of the column depend on it.
        _mm_storeu_si128(
            s, _mm_sub_epi32(sum, _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sub + 4 * i)), 24)));
    }
}

// The eight-pixel twin of the kernel above; a change to the arithmetic of one belongs in both.
// count must be a multiple of eight, as a partial group would touch pixels and sums past the
// range.
__attribute__((target("avx2"))) void columns_vector_bpp4_avx2(const unsigned char* add, const unsigned char* sub,
                                                              const unsigned char* mid, unsigned char* d, int* sums,
                                                              int count, const factors& k)
{
    const __m256 k4 = _mm256_set1_ps(k.k4);
    const __m256i g = _mm256_set1_epi32(k.g);
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i top = _mm256_set1_epi32(255);
    for (int i = 0; i < count; i += 8) {
        __m256i* s = reinterpret_cast<__m256i*>(sums + i);
        const __m256i sum =
            _mm256_add_epi32(_mm256_loadu_si256(s),
                             _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(add + 4 * i)), 24));
        const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mid + 4 * i));
        __m256i a = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_sub_epi32(sum, g)), k4));
        a = _mm256_slli_epi32(_mm256_min_epi32(_mm256_max_epi32(a, zero), top), 24);
        const __m256i keep = _mm256_cmpeq_epi32(_mm256_srli_epi32(m, 24), zero);
        const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + 4 * i));
        const __m256i fresh = _mm256_or_si256(_mm256_and_si256(m, colour), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i), _mm256_blendv_epi8(fresh, old, keep));
        _mm256_storeu_si256(
            s, _mm256_sub_epi32(
                   sum, _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(sub + 4 * i)), 24)));
    }
}

// The four-byte columns pass: the first vector_count columns of the band through the vector
// body, the rest one at a time.
template <typename VectorBody>
void columns_bpp4(const grid& src, const grid& dst, int x1, int x2, int vector_count, int r, const factors& k,
                  VectorBody vector_body)
{
    const int h = src.height;
    // The sums belong to this call, so bands running at the same time do not share them.
    std::vector<int> sums(std::size_t(x2 - x1 + 1));
    for (int x = x1; x <= x2; ++x)
        sums[std::size_t(x - x1)] =
            int(simd::clamped_sum(-r, r - 1, h, [&src, x](int j) { return int(src.row(j)[4 * x + 3]); }));
    for (int y = 0; y < h; ++y) {
        const unsigned char* add = src.row(clamp_index(y + r, h));
        const unsigned char* sub = src.row(clamp_index(y - r, h));
        const unsigned char* mid = src.row(y);
        unsigned char* d = dst.row(y);
        // Shifting the pointers by 4 * x1 lines pixel i up with sums[i]. The vector body adds and
        // subtracts for its own columns, so the scalar loop has to start right after them, or rows
        // would be counted twice.
        if (vector_count > 0)
            vector_body(add + 4 * x1, sub + 4 * x1, mid + 4 * x1, d + 4 * x1, sums.data(), vector_count, k);
        for (int x = x1 + vector_count; x <= x2; ++x) {
            int& sum = sums[std::size_t(x - x1)];
            sum += add[4 * x + 3];
            const std::uint32_t m = word_at(mid + 4 * x);
            if ((m >> 24) != 0) {
                const unsigned a = simd::truncate_to_byte(float(sum - k.g) * k.k4);
                put_word(d + 4 * x, (m & 0x00FFFFFFu) | (a << 24));
            }
            sum -= sub[4 * x + 3];
        }
    }
}

// Runs both passes for B bytes per pixel. Avx2 chooses between the four-byte stages; with B = 1
// either setting runs the same scalar stages. The columns pass needs the finished work image,
// since a column window reaches up to r rows away and so into other row bands.
template <int B, bool Avx2, typename Impl> void transparent_adjacent_kernel(image_unified<Impl>& img, int radius)
{
    const int r = simd::clamped_radius(radius);
    const int w = img.width();
    const int h = img.height();
    timer total(B == 1 ? "blur_transparent_adjacent_bpp1 total blur" : "blur_transparent_adjacent_bpp4 total blur",
                false, std::uint64_t(w) * std::uint64_t(h) * B);
    if (w <= 0 || h <= 0)
        return;
    // Assigned image_crossbreed objects share pixels and their row() does not detach, so sharing
    // has to end before the grids are taken and written through.
    simd::own_pixels(img);
    image_unified<Impl> work = simd::work_image(img, B == 1);
    total.add_step("init");
    const grid image_grid = simd::grid_of(img);
    const grid work_grid = simd::grid_of(work);
    const factors k(r);
    const QRect all(0, 0, w, h);

    // Bands are ranges of rows here, as each row is blurred on its own. QRect's bottom() and
    // right() are inclusive, which the stage loops expect.
    image_threaded_process<Impl, 0>(
        work, all,
        [&](image_unified<Impl>&, QRect band) {
            if constexpr (B == 1)
                rows_bpp1(image_grid, work_grid, band.top(), band.bottom(), r, k);
            else if constexpr (Avx2)
                rows_bpp4_avx2(image_grid, work_grid, band.top(), band.bottom(), r, k);
            else
                rows_bpp4_scalar(image_grid, work_grid, band.top(), band.bottom(), r, k);
        },
        false);
    total.add_step("rows");

    // Bands are ranges of columns now, because a column's running sum must go from the top row to
    // the bottom unbroken.
    image_threaded_process<Impl, 0>(
        img, all,
        [&](image_unified<Impl>&, QRect band) {
            if constexpr (B == 1) {
                columns_bpp1(work_grid, image_grid, band.left(), band.right(), r, k);
            } else {
                // Pixels per group, a multiple of the 8 or 4 lanes the vector bodies step by. A
                // band 50 wide gives 32 vector columns and 18 scalar ones with AVX2, or 48 and 2
                // without.
                const int per_group = Avx2 ? 32 : 16;
                const int vector_count = band.width() / per_group * per_group;
                if constexpr (Avx2)
                    columns_bpp4(work_grid, image_grid, band.left(), band.right(), vector_count, r, k,
                                 columns_vector_bpp4_avx2);
                else
                    columns_bpp4(work_grid, image_grid, band.left(), band.right(), vector_count, r, k,
                                 columns_vector_bpp4_sse2);
            }
        },
        true);
    total.add_step("columns");
}

} // namespace

// One plain function per pixel width, instruction set and image type, so that the dispatchers
// below can pick one at run time.
void blur_transparent_adjacent_bpp1_sse2_simple1(image_unified<image_simple<1, unsigned char>>& img, int radius)
{
    transparent_adjacent_kernel<1, false>(img, radius);
}

__attribute__((target("avx2"))) void
blur_transparent_adjacent_bpp1_avx2_simple1(image_unified<image_simple<1, unsigned char>>& img, int radius)
{
    transparent_adjacent_kernel<1, true>(img, radius);
}

void blur_transparent_adjacent_bpp1_sse2_freeimage(image_unified<image_freeimage>& img, int radius)
{
    transparent_adjacent_kernel<1, false>(img, radius);
}

__attribute__((target("avx2"))) void blur_transparent_adjacent_bpp1_avx2_freeimage(image_unified<image_freeimage>& img,
                                                                                   int radius)
{
    transparent_adjacent_kernel<1, true>(img, radius);
}

void blur_transparent_adjacent_bpp4_sse2_simple4(image_unified<image_simple<4, unsigned char>>& img, int radius)
{
    transparent_adjacent_kernel<4, false>(img, radius);
}

__attribute__((target("avx2"))) void
blur_transparent_adjacent_bpp4_avx2_simple4(image_unified<image_simple<4, unsigned char>>& img, int radius)
{
    transparent_adjacent_kernel<4, true>(img, radius);
}

void blur_transparent_adjacent_bpp4_sse2_crossbreed(image_unified<image_crossbreed>& img, int radius)
{
    transparent_adjacent_kernel<4, false>(img, radius);
}

__attribute__((target("avx2"))) void
blur_transparent_adjacent_bpp4_avx2_crossbreed(image_unified<image_crossbreed>& img, int radius)
{
    transparent_adjacent_kernel<4, true>(img, radius);
}

void blur_transparent_adjacent_bpp4_sse2_freeimage(image_unified<image_freeimage>& img, int radius)
{
    transparent_adjacent_kernel<4, false>(img, radius);
}

__attribute__((target("avx2"))) void blur_transparent_adjacent_bpp4_avx2_freeimage(image_unified<image_freeimage>& img,
                                                                                   int radius)
{
    transparent_adjacent_kernel<4, true>(img, radius);
}

// The image type is settled at compile time and the instruction set on each call. A radius of 0 or
// less leaves the image unchanged.
template <typename Impl> void blur_transparent_adjacent_bpp1(image_unified<Impl>& img, int radius)
{
    // clang-format off
    LV_ASSERT(img.bytes_per_pixel()==1);
    // clang-format on
    if (radius <= 0)
        return;
    const bool avx2 = simd_availability::instance().avx2;
    if constexpr (std::is_same_v<Impl, image_freeimage>)
        avx2 ? blur_transparent_adjacent_bpp1_avx2_freeimage(img, radius)
             : blur_transparent_adjacent_bpp1_sse2_freeimage(img, radius);
    else
        avx2 ? blur_transparent_adjacent_bpp1_avx2_simple1(img, radius)
             : blur_transparent_adjacent_bpp1_sse2_simple1(img, radius);
}

template <typename Impl> void blur_transparent_adjacent_bpp4(image_unified<Impl>& img, int radius)
{
    // clang-format off
    LV_ASSERT(img.bytes_per_pixel()==4);
    // clang-format on
    if (radius <= 0)
        return;
    const bool avx2 = simd_availability::instance().avx2;
    if constexpr (std::is_same_v<Impl, image_freeimage>)
        avx2 ? blur_transparent_adjacent_bpp4_avx2_freeimage(img, radius)
             : blur_transparent_adjacent_bpp4_sse2_freeimage(img, radius);
    else if constexpr (std::is_same_v<Impl, image_crossbreed>)
        avx2 ? blur_transparent_adjacent_bpp4_avx2_crossbreed(img, radius)
             : blur_transparent_adjacent_bpp4_sse2_crossbreed(img, radius);
    else
        avx2 ? blur_transparent_adjacent_bpp4_avx2_simple4(img, radius)
             : blur_transparent_adjacent_bpp4_sse2_simple4(img, radius);
}

// A FreeImage image knows its pixel width only at run time, so it is tested here, and widths other
// than 1 and 4 are not blurred. For the other types the width is a constant and the unsuitable
// branch is discarded.
template <typename Impl> void image_unified<Impl>::blur_transparent_adjacent(int radius)
{
    if (radius <= 0)
        return;
    if constexpr (std::is_same_v<Impl, image_freeimage>) {
        const int bpp = image.bytes_per_pixel();
        if (bpp == 1)
            blur_transparent_adjacent_bpp1(*this, radius);
        else if (bpp == 4)
            blur_transparent_adjacent_bpp4(*this, radius);
        else
            simd::unserved_width("blur_transparent_adjacent", "4");
    } else if constexpr (Impl::bytes_per_pixel() == 1) {
        blur_transparent_adjacent_bpp1(*this, radius);
    } else {
        blur_transparent_adjacent_bpp4(*this, radius);
    }
}

// The templates are defined in this source file, so an image type used elsewhere needs its
// instantiation here. FreeImage appears for both widths because its front member can call either.
template void blur_transparent_adjacent_bpp1(image_unified<image_simple<1, unsigned char>>&, int);
template void blur_transparent_adjacent_bpp1(image_unified<image_freeimage>&, int);
template void blur_transparent_adjacent_bpp4(image_unified<image_simple<4, unsigned char>>&, int);
template void blur_transparent_adjacent_bpp4(image_unified<image_crossbreed>&, int);
template void blur_transparent_adjacent_bpp4(image_unified<image_freeimage>&, int);
template void image_unified<image_simple<1, unsigned char>>::blur_transparent_adjacent(int);
template void image_unified<image_simple<4, unsigned char>>::blur_transparent_adjacent(int);
template void image_unified<image_crossbreed>::blur_transparent_adjacent(int);
template void image_unified<image_freeimage>::blur_transparent_adjacent(int);

} // namespace lv
