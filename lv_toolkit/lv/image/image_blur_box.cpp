// Box blur: the front member, the operation functions of one and four bytes per pixel and
// their SSE2 / AVX2 kernels. Each kernel runs a rows pass (image -> work image) and a columns
// pass (work image -> image) with running window sums.

#include "lv/image/blur_box.h"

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

// Window sums of byte columns b1 ... b2 at row 0: rows -r ... r - 1, clamped.
void start_column_sums(const grid& src, int b1, int b2, int r, std::int32_t* sums)
{
    // The window starts one row short: columns_pass adds row y + r before it writes row y, so at
    // row 0 the sums must hold 2r rows and not 2r + 1.
    std::fill(sums, sums + (b2 - b1 + 1), 0);
    const int h = src.height;
    for (int j = 0; j < h; ++j) {
        // How often row j stands in the clamped window -r ... r - 1.
        const std::int64_t lo = j == 0 ? -std::int64_t(r) : j;
        // Clamping repeats the first row for indexes below 0 and the last row for those past the
        // end, so each row is added once with a weight. With h = 3 and r = 5 the window -5 ... 4
        // gives row 0 weight 6, row 1 weight 1 and row 2 weight 3, together 2r = 10.
        const std::int64_t hi = j == h - 1 ? std::int64_t(r) - 1 : j;
        const std::int64_t weight = std::min<std::int64_t>(hi, r - 1) - std::max<std::int64_t>(lo, -r) + 1;
        // Rows from r on lie outside the starting window: with h = 3 and r = 2, row 2 gets weight
        // 0.
        if (weight <= 0)
            continue;
        const unsigned char* s = src.row(j);
        for (int b = b1; b <= b2; ++b)
            sums[b - b1] += std::int32_t(weight * s[b]);
    }
}

// Scalar rows of one byte per pixel: truncated single-precision means.
void rows_bpp1_scalar(const grid& src, const grid& dst, int y1, int y2, int r)
{
    const float f = 1.0f / float(2 * r + 1);
    const int n = src.width;
    for (int y = y1; y <= y2; ++y) {
        const unsigned char* s = src.row(y);
        unsigned char* d = dst.row(y);
        // The sum holds the window without its right end; each step adds x + r, writes, then drops
        // x - r. For the row 10, 20, 30 and r = 1 it starts at 20, and the sums 40, 60 and 80 give
        // 13, 20 and 26.
        int sum = int(simd::clamped_sum(-r, r - 1, n, [s](int k) { return int(s[k]); }));
        for (int x = 0; x < n; ++x) {
            sum += s[clamp_index(x + r, n)];
            d[x] = simd::truncate_to_byte(float(sum) * f);
            // This reads pixel x - r after it was written, so dst must not be src: a row blurred
            // in place would feed its own results back into the sum.
            sum -= s[clamp_index(x - r, n)];
        }
    }
}

// Byte columns of a columns pass: [b1, b1 + vector_bytes) take the rounded vector conversion
// through vector_body, the rest the scalar conversion (one byte: truncated product; four
// bytes: integer division).
template <typename VectorBody>
void columns_pass(const grid& src, const grid& dst, int b1, int b2, int vector_bytes, int r, bool four_bytes,
                  VectorBody vector_body)
{
    // One running sum per byte column lets the pass go down the image row by row, with one
    // addition and one subtraction per byte whatever the radius. src and dst must be separate
    // buffers, since row y - r is still read after it was written.
    const int h = src.height;
    std::vector<std::int32_t> sums(std::size_t(b2 - b1 + 1));
    start_column_sums(src, b1, b2, r, sums.data());
    const float f = 1.0f / float(2 * r + 1);
    const int divisor = 2 * r + 1;
    const int scalar_first = b1 + vector_bytes;
    for (int y = 0; y < h; ++y) {
        const unsigned char* add = src.row(clamp_index(y + r, h));
        const unsigned char* sub = src.row(clamp_index(y - r, h));
        unsigned char* d = dst.row(y);
        // The vector body updates the first vector_bytes sums itself, in the same order of add,
        // write and subtract. The scalar loop therefore begins at scalar_first; touching those
        // columns again would count a row twice.
        if (vector_bytes > 0)
            vector_body(add + b1, sub + b1, d + b1, sums.data(), vector_bytes, f);
        // Sums are counted from b1, while add, sub and d are counted from byte column 0.
        std::int32_t* s = sums.data() + (scalar_first - b1);
        for (int b = scalar_first; b <= b2; ++b, ++s) {
            *s += add[b];
            // A mean of bytes is at most 255, so the quotient fits the cast. The division drops
            // the fraction: 80 / 3 gives 26, where the vector conversion gives 27.
            d[b] = four_bytes ? static_cast<unsigned char>(*s / divisor) : simd::truncate_to_byte(float(*s) * f);
            *s -= sub[b];
        }
    }
}

// 16 byte columns per step, four 32-bit sums per register.
void columns_vector_sse2(const unsigned char* add, const unsigned char* sub, unsigned char* d, std::int32_t* sums,
                         int bytes, float f)
{
    const __m128 factor = _mm_set1_ps(f);
    for (int i = 0; i < bytes; i += 16) {
        // sums + i counts 32-bit elements, so one step of 16 bytes covers four registers of sums.
        __m128i* s = reinterpret_cast<__m128i*>(sums + i);
        // The loads are unaligned because a band may begin at any byte column.
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(add + i));
        const __m128i z = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sub + i));
        __m128i v[4];
        // Widen the 16 bytes to four registers of four 32-bit values.
        const __m128i a0 = _mm_cvtepu8_epi32(a);
        // Shifting right by 4, 8 or 12 bytes brings the next four bytes to the low end, the only
        // ones the widening reads.
        const __m128i a1 = _mm_cvtepu8_epi32(_mm_srli_si128(a, 4));
        const __m128i a2 = _mm_cvtepu8_epi32(_mm_srli_si128(a, 8));
        const __m128i a3 = _mm_cvtepu8_epi32(_mm_srli_si128(a, 12));
        const __m128i z0 = _mm_cvtepu8_epi32(z);
        const __m128i z1 = _mm_cvtepu8_epi32(_mm_srli_si128(z, 4));
        const __m128i z2 = _mm_cvtepu8_epi32(_mm_srli_si128(z, 8));
        const __m128i z3 = _mm_cvtepu8_epi32(_mm_srli_si128(z, 12));
        const __m128i added[4] = {a0, a1, a2, a3};
        const __m128i removed[4] = {z0, z1, z2, z3};
        for (int k = 0; k < 4; ++k) {
            const __m128i sum = _mm_add_epi32(_mm_loadu_si128(s + k), added[k]);
            // The conversion rounds to nearest under the default rounding mode: a sum of 80 with a
            // factor of 1/3 becomes 27. It uses the full window, so the outgoing row is subtracted
            // only when the sum is stored.
            v[k] = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(sum), factor));
            _mm_storeu_si128(s + k, _mm_sub_epi32(sum, removed[k]));
        }
        // The packs narrow from 32 to 16 to 8 bits with saturation, so a value outside 0 ... 255
        // is held at the limit instead of wrapping, and the 16 columns stay in order.
        const __m128i bytes16 = _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), bytes16);
    }
}

// The same step as columns_vector_sse2 on 32 byte columns, with eight sums to a register. bytes
// must be a multiple of 32, which the kernel ensures by rounding the band's width down; otherwise
// the last step would read and write past the vector part.
__attribute__((target("avx2"))) void columns_vector_avx2(const unsigned char* add, const unsigned char* sub,
                                                         unsigned char* d, std::int32_t* sums, int bytes, float f)
{
    const __m256 factor = _mm256_set1_ps(f);
    // packs / packus work within 128-bit lanes; this puts the four quarters back in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (int i = 0; i < bytes; i += 32) {
        __m256i* s = reinterpret_cast<__m256i*>(sums + i);
        __m256i v[4];
        for (int k = 0; k < 4; ++k) {
            // Loads exactly eight bytes, one for each 32-bit element.
            const __m256i a = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(add + i + 8 * k)));
            const __m256i z = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sub + i + 8 * k)));
            const __m256i sum = _mm256_add_epi32(_mm256_loadu_si256(s + k), a);
            v[k] = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(sum), factor));
            _mm256_storeu_si256(s + k, _mm256_sub_epi32(sum, z));
        }
        // Packing leaves pieces of four results in the order v[0] low, v[1] low, v[2] low, v[3]
        // low, then the four high halves. Taking pieces 0, 4, 1, 5, 2, 6, 3, 7 puts each low half
        // next to its high half, which is column order.
        const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(v[0], v[1]), _mm256_packs_epi32(v[2], v[3]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_permutevar8x32_epi32(packed, order));
    }
}

// Rows of one byte per pixel in groups of eight rows, one row per vector element; the rows
// after the last group scalar.
__attribute__((target("avx2"))) void rows_bpp1_avx2(const grid& src, const grid& dst, int y1, int y2, int r)
{
    const int n = src.width;
    const __m256 factor = _mm256_set1_ps(1.0f / float(2 * r + 1));
    int y = y1;
    // Short bands must skip the groups: for y2 = 3, (3 - 7) / 8 truncates to 0, and a group at row
    // 0 would run on to row 7.
    if (y2 >= 7) {
        // No group may start later than y2 - 7. For y2 = 20 this gives 8, so from y1 = 0 the
        // groups start at 0 and 8, and rows 16 ... 20 are left over. Starts need not be multiples
        // of eight: from y1 = 3 one group covers rows 3 ... 10.
        const int last_group = (y2 - 7) / 8 * 8;
        for (; y <= last_group; y += 8) {
            const simd::eight_rows rows(src, dst, y);
            alignas(32) std::int32_t start[8];
            // Each element must begin with its row's window less the right end, as in
            // rows_bpp1_scalar, because the loop adds x + r first.
            rows.window_starts(
                r, n, [](unsigned char v) { return int(v); }, start);
            __m256i sum = _mm256_load_si256(reinterpret_cast<const __m256i*>(start));
            for (int x = 0; x < n; ++x) {
                // The eight rows move through x together, so one pair of clamped indexes serves
                // the whole register.
                const int i = clamp_index(x + r, n);
                const int o = clamp_index(x - r, n);
                sum = _mm256_add_epi32(sum, simd::bytes_at(rows, i));
                __m256i v = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(sum), factor));
                // The cast below keeps only the low byte, so without this clamp a 256 would be
                // written as 0.
                v = _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), _mm256_set1_epi32(255));
                alignas(32) std::int32_t out[8];
                _mm256_store_si256(reinterpret_cast<__m256i*>(out), v);
                // The results belong to one column of eight different rows, so they are stored
                // byte by byte.
                for (int k = 0; k < 8; ++k)
                    rows.d[k][x] = static_cast<unsigned char>(out[k]);
                sum = _mm256_sub_epi32(sum, simd::bytes_at(rows, o));
            }
        }
    }
    // If no group fitted, y is still y1 and the whole band runs here; if the groups used up the
    // band, y is past y2 and nothing runs. These rows are truncated, while the grouped ones are
    // rounded.
    rows_bpp1_scalar(src, dst, y, y2, r);
}

// Four-byte rows: one pixel per register, its bytes as four sums, rounded.
void rows_bpp4_sse2(const grid& src, const grid& dst, int y1, int y2, int r)
{
    const int n = src.width;
    const __m128 factor = _mm_set1_ps(1.0f / float(2 * r + 1));
    // Copying exactly four bytes keeps the last pixel of a row from being read past its end, and
    // memcpy puts no demand on alignment.
    auto pixel = [](const unsigned char* p) {
        std::int32_t word;
        std::memcpy(&word, p, 4);
        return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(word));
    };
    for (int y = y1; y <= y2; ++y) {
        const unsigned char* s = src.row(y);
        unsigned char* d = dst.row(y);
        alignas(16) std::int32_t start[4];
        // The channels keep separate sums: element c starts from byte c of the 2r pixels in the
        // window.
        for (int c = 0; c < 4; ++c)
            start[c] = std::int32_t(simd::clamped_sum(-r, r - 1, n, [s, c](int k) { return int(s[4 * k + c]); }));
        __m128i sum = _mm_load_si128(reinterpret_cast<const __m128i*>(start));
        for (int x = 0; x < n; ++x) {
            sum = _mm_add_epi32(sum, pixel(s + 4 * clamp_index(x + r, n)));
            const __m128i v = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(sum), factor));
            // Only the low four bytes are stored, so v merely fills the other places of the packs.
            const __m128i b = _mm_packus_epi16(_mm_packs_epi32(v, v), v);
            const std::int32_t word = _mm_cvtsi128_si32(b);
            std::memcpy(d + 4 * x, &word, 4);
            sum = _mm_sub_epi32(sum, pixel(s + 4 * clamp_index(x - r, n)));
        }
    }
}

// Two pixels widened to 32-bit sums: a in the low lane, b in the high lane.
__attribute__((target("avx2"))) inline __m256i two_pixels(const unsigned char* a, const unsigned char* b)
{
    std::int32_t wa, wb;
    std::memcpy(&wa, a, 4);
    std::memcpy(&wb, b, 4);
    // Interleaving puts the bytes of a in front of those of b; widening these eight bytes sends
    // the first four to the low lane.
    return _mm256_cvtepu8_epi32(_mm_unpacklo_epi32(_mm_cvtsi32_si128(wa), _mm_cvtsi32_si128(wb)));
}

// Four-byte rows two at a time: row y in the low lane, row y + 1 in the high lane.
__attribute__((target("avx2"))) void rows_bpp4_avx2(const grid& src, const grid& dst, int y1, int y2, int r)
{
    const int n = src.width;
    const __m256 factor = _mm256_set1_ps(1.0f / float(2 * r + 1));
    int y = y1;
    // A pair needs row y + 1 inside the band, so a band with an odd number of rows leaves its last
    // one over.
    for (; y + 1 <= y2; y += 2) {
        const unsigned char* s0 = src.row(y);
        const unsigned char* s1 = src.row(y + 1);
        unsigned char* d0 = dst.row(y);
        unsigned char* d1 = dst.row(y + 1);
        alignas(32) std::int32_t start[8];
        for (int c = 0; c < 4; ++c) {
            start[c] = std::int32_t(simd::clamped_sum(-r, r - 1, n, [s0, c](int k) { return int(s0[4 * k + c]); }));
            start[4 + c] = std::int32_t(simd::clamped_sum(-r, r - 1, n, [s1, c](int k) { return int(s1[4 * k + c]); }));
        }
        __m256i sum = _mm256_load_si256(reinterpret_cast<const __m256i*>(start));
        for (int x = 0; x < n; ++x) {
            const int i = 4 * clamp_index(x + r, n);
            const int o = 4 * clamp_index(x - r, n);
            sum = _mm256_add_epi32(sum, two_pixels(s0 + i, s1 + i));
            const __m256i v = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(sum), factor));
            // The packs stay within their lanes, so no reordering is needed: element 0 holds the
            // pixel of row y and element 4 that of row y + 1.
            const __m256i p = _mm256_packus_epi16(_mm256_packs_epi32(v, v), v);
            const std::int32_t w0 = _mm256_extract_epi32(p, 0);
            const std::int32_t w1 = _mm256_extract_epi32(p, 4);
            std::memcpy(d0 + 4 * x, &w0, 4);
            std::memcpy(d1 + 4 * x, &w1, 4);
            sum = _mm256_sub_epi32(sum, two_pixels(s0 + o, s1 + o));
        }
    }
    // The single row left over uses the same factor and rounding, so its values do not depend on
    // whether it found a partner.
    if (y <= y2)
        rows_bpp4_sse2(src, dst, y, y2, r);
}

// One kernel: B bytes per pixel, the AVX2 or the SSE2 bodies.
template <int B, bool Avx2, typename Impl>
void blur_box_kernel(image_unified<Impl>& img, int radius, bool rows, bool columns)
{
    if (!rows && !columns)
        return;
    const int r = simd::clamped_radius(radius);
    const int w = img.width();
    const int h = img.height();
    timer total(B == 1 ? "blur_box_bpp1 total blur" : "blur_box_bpp4 total blur", false,
                std::uint64_t(w) * std::uint64_t(h) * B);
    // An empty image has no row or column to clamp an index to, so it leaves before a work image
    // is made.
    if (w <= 0 || h <= 0)
        return;
    // The grids below give direct access to the pixels, so whatever may replace the image's
    // storage has to happen before grid_of.
    simd::own_pixels(img);
    // Both passes still read pixels behind the position they have written, so each needs a second
    // buffer to write to.
    image_unified<Impl> work = simd::work_image(img, B == 1);
    total.add_step("init");
    const grid image_grid = simd::grid_of(img);
    const grid work_grid = simd::grid_of(work);
    const QRect all(0, 0, w, h);
    const std::int64_t bytes = std::int64_t(w) * h * B;

    if (rows) {
        timer pass("rows", false);
        auto task = [&](image_unified<Impl>&, QRect band) {
            if constexpr (B == 1) {
                if constexpr (Avx2)
                    rows_bpp1_avx2(image_grid, work_grid, band.top(), band.bottom(), r);
                else
                    rows_bpp1_scalar(image_grid, work_grid, band.top(), band.bottom(), r);
            } else {
                // The bottom of a QRect is its last row, not one past it, which matches the
                // inclusive y2 of the row functions.
                if constexpr (Avx2)
                    rows_bpp4_avx2(image_grid, work_grid, band.top(), band.bottom(), r);
                else
                    rows_bpp4_sse2(image_grid, work_grid, band.top(), band.bottom(), r);
            }
        };
        // The four-byte rows pass is one task on one worker.
        if constexpr (B == 1)
            image_threaded_process<Impl, 0>(work, all, task, false);
        else
            image_threaded_process<Impl, 1>(work, all, task, false);
    }
    // A skipped pass is still entered as a step, with zero bytes.
    total.add_step("rows", rows ? bytes : 0);

    if (columns) {
        timer pass("columns", false);
        // Without a rows pass the columns pass reads the image and writes the work image,
        // whose pixels the image then takes over.
        const grid& from = rows ? work_grid : image_grid;
        // With both passes the pixels go from image to work image and back, so the result already
        // lies in the image. With the columns pass alone they go one way and end in the work
        // image.
        const grid& to = rows ? image_grid : work_grid;
        auto task = [&](image_unified<Impl>&, QRect band) {
            const int n = band.width();
            const int per_register = Avx2 ? 32 : 16;
            // Whole registers of pixels, then turned into bytes: a band of 90 pixels at four bytes
            // gives 64 * 4 = 256 vector bytes with AVX2 and leaves 104 bytes to the scalar
            // conversion.
            const int vector_bytes = n / per_register * per_register * B;
            const int b1 = band.left() * B;
            // The last byte column, inclusive: pixels 10 ... 19 at four bytes are byte columns 40
            // ... 79.
            const int b2 = (band.right() + 1) * B - 1;
            if constexpr (Avx2)
                columns_pass(from, to, b1, b2, vector_bytes, r, B == 4, columns_vector_avx2);
            else
                columns_pass(from, to, b1, b2, vector_bytes, r, B == 4, columns_vector_sse2);
        };
        // The task ignores the band's top and bottom and walks the full height, so the bands have
        // to divide the width; otherwise two tasks would write the same bytes.
        image_threaded_process<Impl, 0>(img, all, task, true);
        if (!rows)
            simd::take_pixels(img, work);
    } else {
        // After a rows pass alone the result is in the work image, so the image takes it over
        // here.
        simd::take_pixels(img, work);
    }
    total.add_step("columns", columns ? bytes : 0);
}

} // namespace

// The functions from here to the dispatchers each fix the bytes per pixel, the instruction set and
// the image type of blur_box_kernel. They do not check the radius; the dispatchers turn away
// values below 1.
void blur_box_bpp1_sse2(image_unified<image_simple<1, unsigned char>>& img, int radius, bool rows, bool columns)
{
    blur_box_kernel<1, false>(img, radius, rows, columns);
}

// Functions marked with this target may contain AVX2 instructions, so they must be called only
// after the processor was found to have them.
__attribute__((target("avx2"))) void blur_box_bpp1_avx2(image_unified<image_simple<1, unsigned char>>& img, int radius,
                                                        bool rows, bool columns)
{
    blur_box_kernel<1, true>(img, radius, rows, columns);
}

void blur_box_bpp1_sse2_freeimage(image_unified<image_freeimage>& img, int radius, bool rows, bool columns)
{
    blur_box_kernel<1, false>(img, radius, rows, columns);
}

__attribute__((target("avx2"))) void blur_box_bpp1_avx2_freeimage(image_unified<image_freeimage>& img, int radius,
                                                                  bool rows, bool columns)
{
    blur_box_kernel<1, true>(img, radius, rows, columns);
}

void blur_box_bpp4_sse2_simple4(image_unified<image_simple<4, unsigned char>>& img, int radius, bool rows, bool columns)
{
    blur_box_kernel<4, false>(img, radius, rows, columns);
}

__attribute__((target("avx2"))) void blur_box_bpp4_avx2_simple4(image_unified<image_simple<4, unsigned char>>& img,
                                                                int radius, bool rows, bool columns)
{
    blur_box_kernel<4, true>(img, radius, rows, columns);
}

void blur_box_bpp4_sse2_crossbreed(image_unified<image_crossbreed>& img, int radius, bool rows, bool columns)
{
    blur_box_kernel<4, false>(img, radius, rows, columns);
}

__attribute__((target("avx2"))) void blur_box_bpp4_avx2_crossbreed(image_unified<image_crossbreed>& img, int radius,
                                                                   bool rows, bool columns)
{
    blur_box_kernel<4, true>(img, radius, rows, columns);
}

void blur_box_bpp4_sse2_freeimage(image_unified<image_freeimage>& img, int radius, bool rows, bool columns)
{
    blur_box_kernel<4, false>(img, radius, rows, columns);
}

__attribute__((target("avx2"))) void blur_box_bpp4_avx2_freeimage(image_unified<image_freeimage>& img, int radius,
                                                                  bool rows, bool columns)
{
    blur_box_kernel<4, true>(img, radius, rows, columns);
}

template <typename Impl> void blur_box_bpp1(image_unified<Impl>& img, int radius, bool rows, bool columns)
{
    // clang-format off
    if constexpr (std::is_same_v<Impl, image_freeimage>)
        LV_ASSERT(img.bytes_per_pixel()==1);
    else
        LV_ASSERT(img.bytes_per_pixel()==1||img.bytes_per_pixel()==4);
    // clang-format on
    if (radius <= 0)
        return;
    // Chosen at run time, so one build serves processors with and without AVX2.
    const bool avx2 = simd_availability::instance().avx2;
    // Each wrapper takes one image type, so the choice must be made at compile time: the other
    // branch would not compile for this Impl.
    if constexpr (std::is_same_v<Impl, image_freeimage>)
        avx2 ? blur_box_bpp1_avx2_freeimage(img, radius, rows, columns)
             : blur_box_bpp1_sse2_freeimage(img, radius, rows, columns);
    else
        avx2 ? blur_box_bpp1_avx2(img, radius, rows, columns) : blur_box_bpp1_sse2(img, radius, rows, columns);
}

template <typename Impl> void blur_box_bpp4(image_unified<Impl>& img, int radius, bool rows, bool columns)
{
    // clang-format off
    LV_ASSERT(img.bytes_per_pixel()==4);
    // clang-format on
    if (radius <= 0)
        return;
    // The choice can change values slightly: the wider register leaves more columns at a band's
    // end to integer division instead of rounding.
    const bool avx2 = simd_availability::instance().avx2;
    if constexpr (std::is_same_v<Impl, image_freeimage>)
        avx2 ? blur_box_bpp4_avx2_freeimage(img, radius, rows, columns)
             : blur_box_bpp4_sse2_freeimage(img, radius, rows, columns);
    else if constexpr (std::is_same_v<Impl, image_crossbreed>)
        avx2 ? blur_box_bpp4_avx2_crossbreed(img, radius, rows, columns)
             : blur_box_bpp4_sse2_crossbreed(img, radius, rows, columns);
    else
        avx2 ? blur_box_bpp4_avx2_simple4(img, radius, rows, columns)
             : blur_box_bpp4_sse2_simple4(img, radius, rows, columns);
}

// Picks the dispatcher by bytes per pixel. A FreeImage image knows its depth only at run time, so
// it is tested there and other widths go to unserved_width; for the other image types the depth is
// a compile-time constant.
template <typename Impl> void image_unified<Impl>::blur_box(int radius, bool rows, bool columns)
{
    if (radius <= 0)
        return;
    if constexpr (std::is_same_v<Impl, image_freeimage>) {
        const int bpp = image.bytes_per_pixel();
        if (bpp == 1)
            blur_box_bpp1(*this, radius, rows, columns);
        else if (bpp == 4)
            blur_box_bpp4(*this, radius, rows, columns);
        else
            simd::unserved_width("box blur", "1 or 4");
    } else if constexpr (Impl::bytes_per_pixel() == 1) {
        blur_box_bpp1(*this, radius, rows, columns);
    } else {
        blur_box_bpp4(*this, radius, rows, columns);
    }
}

// The templates are defined in this source file, so other files can link only to the
// instantiations listed here. A further image type needs its own lines, and wrappers for the
// dispatcher to call.
template void blur_box_bpp1(image_unified<image_simple<1, unsigned char>>&, int, bool, bool);
template void blur_box_bpp1(image_unified<image_freeimage>&, int, bool, bool);
template void blur_box_bpp4(image_unified<image_simple<4, unsigned char>>&, int, bool, bool);
template void blur_box_bpp4(image_unified<image_crossbreed>&, int, bool, bool);
template void blur_box_bpp4(image_unified<image_freeimage>&, int, bool, bool);
// The member needs its own instantiations, since those of the free functions above do not produce
// it.
template void image_unified<image_simple<1, unsigned char>>::blur_box(int, bool, bool);
template void image_unified<image_simple<4, unsigned char>>::blur_box(int, bool, bool);
template void image_unified<image_crossbreed>::blur_box(int, bool, bool);
template void image_unified<image_freeimage>::blur_box(int, bool, bool);

} // namespace lv
