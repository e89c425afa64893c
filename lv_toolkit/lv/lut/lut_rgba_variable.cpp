#include "lv/lut/lut_rgba_variable.h"

#include "lv/foundation/exception.h"
#include "lv/foundation/simd_availability.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <utility>

// GCC 12's AVX-512 intrinsics start from a self-initialised "undefined" register, which its
// uninitialised-use analysis reports at every call (GCC bug 105593, mended in GCC 13).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

namespace lv {

namespace {

constexpr std::align_val_t full_table_alignment{16};

// n^3 entries; an edge whose cube cannot even be addressed is an allocation failure.
std::size_t entry_count_for(unsigned edge_length)
{
    constexpr unsigned largest_addressable_edge = 1u << 20;
    if (edge_length > largest_addressable_edge)
        throw std::bad_alloc();
    const std::size_t n = edge_length;
    return n * n * n;
}

inline __m128 load(const lut_rgba_variable::entry& e)
{
    return _mm_load_ps(&e.blue);
}

// One interpolation step on all four components:
// (float)((double)lower * (1.0 - (double)f) + (double)(float)(upper * f)).
// The lower corner is weighted in double precision, the upper product is formed in single
// precision, and the sum is rounded to single precision before the next step.
inline __m128 lerp(__m128 lower, __m128 upper, __m128 fraction, __m128d lower_weight)
{
    const __m128 upper_product = _mm_mul_ps(upper, fraction);
    const __m128d sum_low = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(lower), lower_weight), _mm_cvtps_pd(upper_product));
    const __m128d sum_high = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(lower, lower)), lower_weight),
                                        _mm_cvtps_pd(_mm_movehl_ps(upper_product, upper_product)));
    return _mm_movelh_ps(_mm_cvtpd_ps(sum_low), _mm_cvtpd_ps(sum_high));
}

// The cell of a lookup and the fractions within it; the lanes of the positions are red, green, blue
// and an unused one. The cell of each axis is the truncated cell position limited to the last cell
// by an unsigned comparison, so negative, huge or NaN positions (which convert to INT_MIN) all land
// inside the table; the fraction is the fraction position minus the cell.
struct cell
{
    const lut_rgba_variable::entry* corner;
    std::size_t step_red;
    std::size_t step_green;
    __m128 fractions;
};

inline cell find_cell(const lut_rgba_variable::entry* entries, unsigned edge_length, __m128 cell_position,
                      __m128 fraction_position)
{
    const __m128i cells =
        _mm_min_epu32(_mm_cvttps_epi32(cell_position), _mm_set1_epi32(static_cast<int>(edge_length - 2)));
    const std::size_t n = edge_length;
    const std::size_t offset = lut_rgba_variable::index(edge_length, static_cast<unsigned>(_mm_cvtsi128_si32(cells)),
                                                        static_cast<unsigned>(_mm_extract_epi32(cells, 1)),
                                                        static_cast<unsigned>(_mm_extract_epi32(cells, 2)));
    return {entries + offset, n * n, n, _mm_sub_ps(fraction_position, _mm_cvtepi32_ps(cells))};
}

inline lut_rgba_variable::entry trilinear_sse(const cell& k)
{
    const __m128 f_red = _mm_shuffle_ps(k.fractions, k.fractions, 0x00);
    const __m128 f_green = _mm_shuffle_ps(k.fractions, k.fractions, 0x55);
    const __m128 f_blue = _mm_shuffle_ps(k.fractions, k.fractions, 0xAA);
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d w_red_green = _mm_sub_pd(one, _mm_cvtps_pd(k.fractions));
    const __m128d w_blue_spare = _mm_sub_pd(one, _mm_cvtps_pd(_mm_movehl_ps(k.fractions, k.fractions)));
    const __m128d w_red = _mm_unpacklo_pd(w_red_green, w_red_green);
    const __m128d w_green = _mm_unpackhi_pd(w_red_green, w_red_green);
    const __m128d w_blue = _mm_unpacklo_pd(w_blue_spare, w_blue_spare);

    const lut_rgba_variable::entry* c = k.corner;
    const std::size_t r = k.step_red;
    const std::size_t g = k.step_green;
    // Along red: the four (green, blue) pairs; then along green, then along blue.
    const __m128 g0b0 = lerp(load(c[0]), load(c[r]), f_red, w_red);
    const __m128 g0b1 = lerp(load(c[1]), load(c[r + 1]), f_red, w_red);
    const __m128 g1b0 = lerp(load(c[g]), load(c[r + g]), f_red, w_red);
    const __m128 g1b1 = lerp(load(c[g + 1]), load(c[r + g + 1]), f_red, w_red);
    const __m128 b0 = lerp(g0b0, g1b0, f_green, w_green);
    const __m128 b1 = lerp(g0b1, g1b1, f_green, w_green);
    const __m128 v = lerp(b0, b1, f_blue, w_blue);

    lut_rgba_variable::entry result;
    _mm_store_ps(&result.blue, v);
    return result;
}

// The same steps with the four double-precision sums of a step in one AVX register.
__attribute__((target("avx2"))) inline __m128 lerp_avx2(__m128 lower, __m128 upper, __m128 fraction,
                                                        __m256d lower_weight)
{
    const __m128 upper_product = _mm_mul_ps(upper, fraction);
    return _mm256_cvtpd_ps(
        _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(lower), lower_weight), _mm256_cvtps_pd(upper_product)));
}

__attribute__((target("avx2"))) inline lut_rgba_variable::entry trilinear_avx2(const cell& k)
{
    const __m128 f_red = _mm_shuffle_ps(k.fractions, k.fractions, 0x00);
    const __m128 f_green = _mm_shuffle_ps(k.fractions, k.fractions, 0x55);
    const __m128 f_blue = _mm_shuffle_ps(k.fractions, k.fractions, 0xAA);
    const __m256d weights = _mm256_sub_pd(_mm256_set1_pd(1.0), _mm256_cvtps_pd(k.fractions));
    const __m256d w_red = _mm256_permute4x64_pd(weights, 0x00);
    const __m256d w_green = _mm256_permute4x64_pd(weights, 0x55);
    const __m256d w_blue = _mm256_permute4x64_pd(weights, 0xAA);

    const lut_rgba_variable::entry* c = k.corner;
    const std::size_t r = k.step_red;
    const std::size_t g = k.step_green;
    const __m128 g0b0 = lerp_avx2(load(c[0]), load(c[r]), f_red, w_red);
    const __m128 g0b1 = lerp_avx2(load(c[1]), load(c[r + 1]), f_red, w_red);
    const __m128 g1b0 = lerp_avx2(load(c[g]), load(c[r + g]), f_red, w_red);
    const __m128 g1b1 = lerp_avx2(load(c[g + 1]), load(c[r + g + 1]), f_red, w_red);
    const __m128 b0 = lerp_avx2(g0b0, g1b0, f_green, w_green);
    const __m128 b1 = lerp_avx2(g0b1, g1b1, f_green, w_green);
    const __m128 v = lerp_avx2(b0, b1, f_blue, w_blue);

    lut_rgba_variable::entry result;
    _mm_store_ps(&result.blue, v);
    return result;
}

std::atomic<bool>& avx2_lookups()
{
    static std::atomic<bool> enabled{simd_availability::instance().avx2};
    return enabled;
}

bool has_avx512()
{
    const simd_availability& simd = simd_availability::instance();
    return simd.avx2 && simd.avx512_f && simd.avx512_dq && simd.avx512_vl;
}

std::atomic<bool>& avx512_lookups()
{
    static std::atomic<bool> enabled{has_avx512()};
    return enabled;
}

inline lut_rgba_variable::entry trilinear(const lut_rgba_variable::entry* entries, unsigned edge_length,
                                          __m128 cell_position, __m128 fraction_position)
{
    const cell k = find_cell(entries, edge_length, cell_position, fraction_position);
    return avx2_lookups().load(std::memory_order_relaxed) ? trilinear_avx2(k) : trilinear_sse(k);
}

// The run form: positions (red, green, blue, 0) scaled to the grid, as interpolate() forms them.
inline __m128 run_position(const lut_rgba_variable::entry& colour, __m128 scale)
{
    const __m128 c = load(colour);
    const __m128 rgb = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 1, 2));
    return _mm_mul_ps(_mm_blend_ps(rgb, _mm_setzero_ps(), 8), scale);
}

void interpolate_run_sse(const lut_rgba_variable::entry* entries, unsigned edge_length,
                         lut_rgba_variable::entry* colours, std::size_t count)
{
    const __m128 scale = _mm_set1_ps(static_cast<float>(edge_length - 1));
    for (std::size_t i = 0; i < count; ++i) {
        const __m128 t = run_position(colours[i], scale);
        colours[i] = trilinear_sse(find_cell(entries, edge_length, t, t));
    }
}

void interpolate_planes_sse(const lut_rgba_variable::entry* entries, unsigned edge_length, float* red, float* green,
                            float* blue, std::size_t count)
{
    const __m128 scale = _mm_set1_ps(static_cast<float>(edge_length - 1));
    for (std::size_t i = 0; i < count; ++i) {
        const __m128 t = _mm_mul_ps(_mm_setr_ps(red[i], green[i], blue[i], 0.0f), scale);
        const lut_rgba_variable::entry v = trilinear_sse(find_cell(entries, edge_length, t, t));
        red[i] = v.red;
        green[i] = v.green;
        blue[i] = v.blue;
    }
}

// Four lookups at once, one colour per lane, with the arithmetic of trilinear_avx2 lane by lane: each
// step of lerp_avx2 weights four colours' lower corners instead of one colour's four components.
struct lanes
{
    __m128 blue;
    __m128 green;
    __m128 red;
    __m128 alpha;
};

// Two neighbouring entries (blue index b and b + 1) of four colours, as blue, green, red and alpha,
// each with the b entries in the low half and the b + 1 entries in the high half.
struct entry_pairs
{
    __m256 blue;
    __m256 green;
    __m256 red;
    __m256 alpha;
};

__attribute__((target("avx2"))) inline entry_pairs load_pairs(const lut_rgba_variable::entry* const corners[4],
                                                              std::size_t step)
{
    const __m256 p0 = _mm256_loadu_ps(&corners[0][step].blue);
    const __m256 p1 = _mm256_loadu_ps(&corners[1][step].blue);
    const __m256 p2 = _mm256_loadu_ps(&corners[2][step].blue);
    const __m256 p3 = _mm256_loadu_ps(&corners[3][step].blue);
    const __m256 bg01 = _mm256_unpacklo_ps(p0, p1);
    const __m256 bg23 = _mm256_unpacklo_ps(p2, p3);
    const __m256 ra01 = _mm256_unpackhi_ps(p0, p1);
    const __m256 ra23 = _mm256_unpackhi_ps(p2, p3);
    return {
        _mm256_shuffle_ps(bg01, bg23, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(bg01, bg23, _MM_SHUFFLE(3, 2, 3, 2)),
        _mm256_shuffle_ps(ra01, ra23, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(ra01, ra23, _MM_SHUFFLE(3, 2, 3, 2))};
}

__attribute__((target("avx2"))) inline __m128 low(__m256 v)
{
    return _mm256_castps256_ps128(v);
}

__attribute__((target("avx2"))) inline __m128 high(__m256 v)
{
    return _mm256_extractf128_ps(v, 1);
}

// One component of four lookups; the names give the corner as green and blue offsets, the lower and
// upper red corners in the arguments.
__attribute__((target("avx2"))) inline __m128 trilinear_lanes(__m256 g0_red0, __m256 g0_red1, __m256 g1_red0,
                                                              __m256 g1_red1, const __m128 f[3], const __m256d w[3])
{
    const __m128 g0b0 = lerp_avx2(low(g0_red0), low(g0_red1), f[0], w[0]);
    const __m128 g0b1 = lerp_avx2(high(g0_red0), high(g0_red1), f[0], w[0]);
    const __m128 g1b0 = lerp_avx2(low(g1_red0), low(g1_red1), f[0], w[0]);
    const __m128 g1b1 = lerp_avx2(high(g1_red0), high(g1_red1), f[0], w[0]);
    const __m128 b0 = lerp_avx2(g0b0, g1b0, f[1], w[1]);
    const __m128 b1 = lerp_avx2(g0b1, g1b1, f[1], w[1]);
    return lerp_avx2(b0, b1, f[2], w[2]);
}

// Positions are red, green and blue of four colours, already scaled to the grid. The cells follow
// find_cell lane by lane; the entry index is formed in 64 bits (the green-red part stays below n^2,
// which fits 32 bits for any table that can be allocated).
template <bool with_alpha>
__attribute__((target("avx2"), always_inline)) inline lanes
trilinear_four(const lut_rgba_variable::entry* entries, unsigned edge_length, const __m128 position[3])
{
    const __m128i last_cell = _mm_set1_epi32(static_cast<int>(edge_length - 2));
    const __m128 two_pow_23 = _mm_set1_ps(8388608.0f);
    const __m128i two_pow_23_bits = _mm_castps_si128(two_pow_23);
    __m128i cells[3];
    __m128 f[3];
    __m256d w[3];
    for (int axis = 0; axis < 3; ++axis) {
        cells[axis] = _mm_min_epu32(_mm_cvttps_epi32(position[axis]), last_cell);
        // A cell is below 2^20, so 2^23 + cell is exact and the cell converts without a conversion step.
        const __m128 cell = _mm_sub_ps(_mm_castsi128_ps(_mm_or_si128(cells[axis], two_pow_23_bits)), two_pow_23);
        f[axis] = _mm_sub_ps(position[axis], cell);
        w[axis] = _mm256_sub_pd(_mm256_set1_pd(1.0), _mm256_cvtps_pd(f[axis]));
    }
    const __m256i n = _mm256_set1_epi64x(edge_length);
    const __m256i red_green =
        _mm256_add_epi64(_mm256_cvtepu32_epi64(cells[1]), _mm256_mul_epu32(_mm256_cvtepu32_epi64(cells[0]), n));
    const __m256i index = _mm256_add_epi64(_mm256_cvtepu32_epi64(cells[2]), _mm256_mul_epu32(red_green, n));
    alignas(32) std::uint64_t indices[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(indices), index);
    const lut_rgba_variable::entry* const corners[4] = {entries + indices[0], entries + indices[1],
                                                        entries + indices[2], entries + indices[3]};

    const std::size_t step_green = edge_length;
    const std::size_t step_red = step_green * edge_length;
    const entry_pairs g0_red0 = load_pairs(corners, 0);
    const entry_pairs g0_red1 = load_pairs(corners, step_red);
    const entry_pairs g1_red0 = load_pairs(corners, step_green);
    const entry_pairs g1_red1 = load_pairs(corners, step_red + step_green);
    lanes result{};
    result.blue = trilinear_lanes(g0_red0.blue, g0_red1.blue, g1_red0.blue, g1_red1.blue, f, w);
    result.green = trilinear_lanes(g0_red0.green, g0_red1.green, g1_red0.green, g1_red1.green, f, w);
    result.red = trilinear_lanes(g0_red0.red, g0_red1.red, g1_red0.red, g1_red1.red, f, w);
    if (with_alpha)
        result.alpha = trilinear_lanes(g0_red0.alpha, g0_red1.alpha, g1_red0.alpha, g1_red1.alpha, f, w);
    return result;
}

__attribute__((target("avx2"))) inline void planes_four(const lut_rgba_variable::entry* entries, unsigned edge_length,
                                                        __m128 scale, float* red, float* green, float* blue)
{
    const __m128 position[3] = {_mm_mul_ps(_mm_loadu_ps(red), scale), _mm_mul_ps(_mm_loadu_ps(green), scale),
                                _mm_mul_ps(_mm_loadu_ps(blue), scale)};
    const lanes v = trilinear_four<false>(entries, edge_length, position);
    _mm_storeu_ps(red, v.red);
    _mm_storeu_ps(green, v.green);
    _mm_storeu_ps(blue, v.blue);
}

__attribute__((target("avx2"))) void interpolate_planes_avx2(const lut_rgba_variable::entry* entries,
                                                             unsigned edge_length, float* red, float* green,
                                                             float* blue, std::size_t count)
{
    const __m128 scale = _mm_set1_ps(static_cast<float>(edge_length - 1));
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4)
        planes_four(entries, edge_length, scale, red + i, green + i, blue + i);
    if (i == count)
        return;
    // The last one to three colours, padded with black.
    float r[4] = {}, g[4] = {}, b[4] = {};
    const std::size_t rest = count - i;
    std::copy_n(red + i, rest, r);
    std::copy_n(green + i, rest, g);
    std::copy_n(blue + i, rest, b);
    planes_four(entries, edge_length, scale, r, g, b);
    std::copy_n(r, rest, red + i);
    std::copy_n(g, rest, green + i);
    std::copy_n(b, rest, blue + i);
}

// Eight lookups at once on processors with AVX-512, with the arithmetic of trilinear_avx2 lane by lane:
// each step weights eight colours' lower corners in one register of doubles. The entries of the cell
// corners load in pairs (blue index b and b + 1), two colours per register, so a loaded register holds,
// in 128-bit quarters, entry b of colours 0-3, entry b + 1 of colours 0-3, entry b of colours 4-7 and
// entry b + 1 of colours 4-7 (one component each after the transpose). The red and green steps run
// on that order, with fractions and weights arranged to match; only the blue step reorders.
__attribute__((target("avx2,avx512f,avx512dq,avx512vl"))) inline __m512
lerp_avx512(__m512 lower, __m512 upper, __m512 fraction, __m512d low_weight, __m512d high_weight)
{
    const __m512 upper_product = _mm512_mul_ps(upper, fraction);
    const __m512d sum_low = _mm512_add_pd(_mm512_mul_pd(_mm512_cvtps_pd(_mm512_castps512_ps256(lower)), low_weight),
                                          _mm512_cvtps_pd(_mm512_castps512_ps256(upper_product)));
    const __m512d sum_high =
        _mm512_add_pd(_mm512_mul_pd(_mm512_cvtps_pd(_mm512_extractf32x8_ps(lower, 1)), high_weight),
                      _mm512_cvtps_pd(_mm512_extractf32x8_ps(upper_product, 1)));
    return _mm512_insertf32x8(_mm512_castps256_ps512(_mm512_cvtpd_ps(sum_low)), _mm512_cvtpd_ps(sum_high), 1);
}

// Blue, green and red of the entry pairs at corners[k] + step of eight colours, in the order above.
struct entry_pairs_eight
{
    __m512 blue;
    __m512 green;
    __m512 red;
};

__attribute__((target("avx2,avx512f,avx512dq,avx512vl"))) inline __m512
load_two_pairs(const lut_rgba_variable::entry* a, const lut_rgba_variable::entry* b)
{
    return _mm512_insertf32x8(_mm512_castps256_ps512(_mm256_loadu_ps(&a->blue)), _mm256_loadu_ps(&b->blue), 1);
}

__attribute__((target("avx2,avx512f,avx512dq,avx512vl"))) inline entry_pairs_eight
load_pairs_eight(const lut_rgba_variable::entry* const corners[8], std::size_t step)
{
    const __m512 p0 = load_two_pairs(corners[0] + step, corners[4] + step);
    const __m512 p1 = load_two_pairs(corners[1] + step, corners[5] + step);
    const __m512 p2 = load_two_pairs(corners[2] + step, corners[6] + step);
    const __m512 p3 = load_two_pairs(corners[3] + step, corners[7] + step);
    const __m512 bg01 = _mm512_unpacklo_ps(p0, p1);
    const __m512 bg23 = _mm512_unpacklo_ps(p2, p3);
    const __m512 ra01 = _mm512_unpackhi_ps(p0, p1);
    const __m512 ra23 = _mm512_unpackhi_ps(p2, p3);
    return {_mm512_shuffle_ps(bg01, bg23, _MM_SHUFFLE(1, 0, 1, 0)),
            _mm512_shuffle_ps(bg01, bg23, _MM_SHUFFLE(3, 2, 3, 2)),
            _mm512_shuffle_ps(ra01, ra23, _MM_SHUFFLE(1, 0, 1, 0))};
}

// The fraction and weights of one axis: f of colours 0-7 in order, f16 and the two weight halves in the
// order of the loaded registers.
struct axis_eight
{
    __m256 f;
    __m512 f16;
    __m512d w;
    __m512d w_low;
    __m512d w_high;
};

// One component of eight lookups; the names give the corner as green offset and red corner.
__attribute__((target("avx2,avx512f,avx512dq,avx512vl"))) inline __m256
trilinear_eight_component(__m512 g0_red0, __m512 g0_red1, __m512 g1_red0, __m512 g1_red1, const axis_eight a[3])
{
    const __m512 g0 = lerp_avx512(g0_red0, g0_red1, a[0].f16, a[0].w_low, a[0].w_high);
    const __m512 g1 = lerp_avx512(g1_red0, g1_red1, a[0].f16, a[0].w_low, a[0].w_high);
    const __m512 b = lerp_avx512(g0, g1, a[1].f16, a[1].w_low, a[1].w_high);
    // Entries b of colours 0-7 to the low half, entries b + 1 to the high half.
    const __m512 ordered = _mm512_shuffle_f32x4(b, b, _MM_SHUFFLE(3, 1, 2, 0));
    const __m256 upper_product = _mm256_mul_ps(_mm512_extractf32x8_ps(ordered, 1), a[2].f);
    return _mm512_cvtpd_ps(_mm512_add_pd(_mm512_mul_pd(_mm512_cvtps_pd(_mm512_castps512_ps256(ordered)), a[2].w),
                                         _mm512_cvtps_pd(upper_product)));
}

// Positions are red, green and blue of eight colours, already scaled to the grid; cells and indices as
// in trilinear_four.
__attribute__((target("avx2,avx512f,avx512dq,avx512vl"), always_inline)) inline void
planes_eight(const lut_rgba_variable::entry* entries, unsigned edge_length, __m256 scale, float* red, float* green,
             float* blue)
{
    const __m256 position[3] = {_mm256_mul_ps(_mm256_loadu_ps(red), scale),
                                _mm256_mul_ps(_mm256_loadu_ps(green), scale),
                                _mm256_mul_ps(_mm256_loadu_ps(blue), scale)};
    const __m256i last_cell = _mm256_set1_epi32(static_cast<int>(edge_length - 2));
    const __m256 two_pow_23 = _mm256_set1_ps(8388608.0f);
    const __m256i two_pow_23_bits = _mm256_castps_si256(two_pow_23);
    __m256i cells[3];
    axis_eight a[3];
    for (int axis = 0; axis < 3; ++axis) {
        cells[axis] = _mm256_min_epu32(_mm256_cvttps_epi32(position[axis]), last_cell);
        const __m256 cell =
            _mm256_sub_ps(_mm256_castsi256_ps(_mm256_or_si256(cells[axis], two_pow_23_bits)), two_pow_23);
        a[axis].f = _mm256_sub_ps(position[axis], cell);
        a[axis].w = _mm512_sub_pd(_mm512_set1_pd(1.0), _mm512_cvtps_pd(a[axis].f));
        const __m512 f = _mm512_castps256_ps512(a[axis].f);
        a[axis].f16 = _mm512_shuffle_f32x4(f, f, _MM_SHUFFLE(1, 1, 0, 0));
        a[axis].w_low = _mm512_shuffle_f64x2(a[axis].w, a[axis].w, _MM_SHUFFLE(1, 0, 1, 0));
        a[axis].w_high = _mm512_shuffle_f64x2(a[axis].w, a[axis].w, _MM_SHUFFLE(3, 2, 3, 2));
    }
    const __m512i n = _mm512_set1_epi64(edge_length);
    const __m512i red_green =
        _mm512_add_epi64(_mm512_cvtepu32_epi64(cells[1]), _mm512_mul_epu32(_mm512_cvtepu32_epi64(cells[0]), n));
    const __m512i index = _mm512_add_epi64(_mm512_cvtepu32_epi64(cells[2]), _mm512_mul_epu32(red_green, n));
    alignas(64) std::uint64_t indices[8];
    _mm512_store_si512(indices, index);
    const lut_rgba_variable::entry* corners[8];
    for (int k = 0; k < 8; ++k)
        corners[k] = entries + indices[k];

    const std::size_t step_green = edge_length;
    const std::size_t step_red = step_green * edge_length;
    const entry_pairs_eight g0_red0 = load_pairs_eight(corners, 0);
    const entry_pairs_eight g0_red1 = load_pairs_eight(corners, step_red);
    const entry_pairs_eight g1_red0 = load_pairs_eight(corners, step_green);
    const entry_pairs_eight g1_red1 = load_pairs_eight(corners, step_red + step_green);
    _mm256_storeu_ps(red, trilinear_eight_component(g0_red0.red, g0_red1.red, g1_red0.red, g1_red1.red, a));
    _mm256_storeu_ps(green, trilinear_eight_component(g0_red0.green, g0_red1.green, g1_red0.green, g1_red1.green, a));
    _mm256_storeu_ps(blue, trilinear_eight_component(g0_red0.blue, g0_red1.blue, g1_red0.blue, g1_red1.blue, a));
}

__attribute__((target("avx2,avx512f,avx512dq,avx512vl"))) void
interpolate_planes_avx512(const lut_rgba_variable::entry* entries, unsigned edge_length, float* red, float* green,
                          float* blue, std::size_t count)
{
    const __m256 scale = _mm256_set1_ps(static_cast<float>(edge_length - 1));
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8)
        planes_eight(entries, edge_length, scale, red + i, green + i, blue + i);
    // The last one to seven colours four at a time.
    if (i < count)
        interpolate_planes_avx2(entries, edge_length, red + i, green + i, blue + i, count - i);
}

__attribute__((target("avx2"))) inline void run_four(const lut_rgba_variable::entry* entries, unsigned edge_length,
                                                     __m128 scale, lut_rgba_variable::entry* colours)
{
    __m128 b = load(colours[0]), g = load(colours[1]), r = load(colours[2]), a = load(colours[3]);
    _MM_TRANSPOSE4_PS(b, g, r, a);
    const __m128 position[3] = {_mm_mul_ps(r, scale), _mm_mul_ps(g, scale), _mm_mul_ps(b, scale)};
    lanes v = trilinear_four<true>(entries, edge_length, position);
    _MM_TRANSPOSE4_PS(v.blue, v.green, v.red, v.alpha);
    _mm_store_ps(&colours[0].blue, v.blue);
    _mm_store_ps(&colours[1].blue, v.green);
    _mm_store_ps(&colours[2].blue, v.red);
    _mm_store_ps(&colours[3].blue, v.alpha);
}

__attribute__((target("avx2"))) void interpolate_run_avx2(const lut_rgba_variable::entry* entries, unsigned edge_length,
                                                          lut_rgba_variable::entry* colours, std::size_t count)
{
    const __m128 scale = _mm_set1_ps(static_cast<float>(edge_length - 1));
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4)
        run_four(entries, edge_length, scale, colours + i);
    if (i == count)
        return;
    lut_rgba_variable::entry rest[4];
    std::copy_n(colours + i, count - i, rest);
    run_four(entries, edge_length, scale, rest);
    std::copy_n(rest, count - i, colours + i);
}

// Positions of the integer-coordinate lookups: the cell from x * step, the fraction from x / spacing.
inline lut_rgba_variable::entry grid_lookup(const lut_rgba_variable::entry* entries, unsigned edge_length, int red,
                                            int green, int blue, float step, float spacing)
{
    const __m128 x = _mm_cvtepi32_ps(_mm_setr_epi32(red, green, blue, 0));
    return trilinear(entries, edge_length, _mm_mul_ps(x, _mm_set1_ps(step)), _mm_div_ps(x, _mm_set1_ps(spacing)));
}

} // namespace

bool lut_rgba_variable::use_avx2(bool allowed)
{
    const bool on = allowed && simd_availability::instance().avx2;
    avx2_lookups().store(on, std::memory_order_relaxed);
    return on;
}

bool lut_rgba_variable::use_avx512(bool allowed)
{
    const bool on = allowed && has_avx512();
    avx512_lookups().store(on, std::memory_order_relaxed);
    return on;
}

void lut_rgba_variable::aligned_delete::operator()(std::uint8_t* p) const
{
    ::operator delete[](p, full_table_alignment);
}

lut_rgba_variable::full_table_ptr lut_rgba_variable::new_full_table()
{
    auto* block = static_cast<std::uint8_t*>(::operator new[](full_table_size * 4, full_table_alignment));
    return full_table_ptr(block);
}

lut_rgba_variable::lut_rgba_variable(unsigned edge_length, bool identity) : edge_length_(edge_length)
{
    if (edge_length < 2)
        throw lv::exception("Edge length must be at least 2");
    entries_.resize(entry_count_for(edge_length));
    if (identity)
        set_identity();
}

lut_rgba_variable::lut_rgba_variable(const lut_rgba_variable& other)
    : edge_length_(other.edge_length_), entries_(other.entries_), title_(other.title_)
{
    if (other.full_table_) {
        full_table_ = new_full_table();
        std::memcpy(full_table_.get(), other.full_table_.get(), full_table_size * 4);
    }
}

lut_rgba_variable::lut_rgba_variable(lut_rgba_variable&& other) noexcept
    : edge_length_(other.edge_length_), entries_(std::move(other.entries_)), full_table_(std::move(other.full_table_)),
      title_(std::move(other.title_))
{
    other.edge_length_ = 0;
    other.entries_.clear();
}

lut_rgba_variable& lut_rgba_variable::operator=(const lut_rgba_variable& other)
{
    if (this != &other) {
        lut_rgba_variable copy(other);
        swap(copy);
    }
    return *this;
}

lut_rgba_variable& lut_rgba_variable::operator=(lut_rgba_variable&& other) noexcept
{
    swap(other);
    return *this;
}

lut_rgba_variable::~lut_rgba_variable() = default;

void lut_rgba_variable::swap(lut_rgba_variable& other) noexcept
{
    std::swap(edge_length_, other.edge_length_);
    entries_.swap(other.entries_);
    full_table_.swap(other.full_table_);
    title_.swap(other.title_);
}

void lut_rgba_variable::set_identity(float scale)
{
    const unsigned n = edge_length_;
    const float last = static_cast<float>(n - 1);
    for (unsigned r = 0; r < n; ++r) {
        const float red = std::min(static_cast<float>(r) / last, 1.0f) * scale;
        for (unsigned g = 0; g < n; ++g) {
            const float green = std::min(static_cast<float>(g) / last, 1.0f) * scale;
            entry* row = &at(r, g, 0);
            for (unsigned b = 0; b < n; ++b) {
                row[b].blue = std::min(static_cast<float>(b) / last, 1.0f) * scale;
                row[b].green = green;
                row[b].red = red;
                row[b].alpha = 1.0f;
            }
        }
    }
    // A full 8-bit table no longer describes the identity grid: clear it.
    if (n == 256 && full_table_)
        std::memset(full_table_.get(), 0, full_table_size * 4);
}

void lut_rgba_variable::allocate_full_table()
{
    full_table_ptr table = new_full_table();
    std::memset(table.get(), 0, full_table_size * 4);
    full_table_ = std::move(table);
}

lut_rgba_variable::entry lut_rgba_variable::interpolate(float red, float green, float blue) const
{
    const __m128 t = _mm_mul_ps(_mm_setr_ps(red, green, blue, 0.0f), _mm_set1_ps(static_cast<float>(edge_length_ - 1)));
    return trilinear(entries_.data(), edge_length_, t, t);
}

void lut_rgba_variable::interpolate_run(entry* colours, std::size_t count) const
{
    if (avx2_lookups().load(std::memory_order_relaxed))
        interpolate_run_avx2(entries_.data(), edge_length_, colours, count);
    else
        interpolate_run_sse(entries_.data(), edge_length_, colours, count);
}

void lut_rgba_variable::interpolate_planes(float* red, float* green, float* blue, std::size_t count) const
{
    // The AVX-512 form finishes its runs on the AVX2 one, so it runs only while that is allowed too.
    if (!avx2_lookups().load(std::memory_order_relaxed))
        interpolate_planes_sse(entries_.data(), edge_length_, red, green, blue, count);
    else if (avx512_lookups().load(std::memory_order_relaxed))
        interpolate_planes_avx512(entries_.data(), edge_length_, red, green, blue, count);
    else
        interpolate_planes_avx2(entries_.data(), edge_length_, red, green, blue, count);
}

lut_rgba_variable::entry lut_rgba_variable::interpolate_8bit(int red, int green, int blue) const
{
    if (edge_length_ == 256)
        return at(static_cast<unsigned>(red), static_cast<unsigned>(green), static_cast<unsigned>(blue));
    const float last = static_cast<float>(edge_length_ - 1);
    return grid_lookup(entries_.data(), edge_length_, red, green, blue, last / 255.0f, 255.0f / last);
}

lut_rgba_variable::entry lut_rgba_variable::value_at_grid17(int red, int green, int blue) const
{
    if (edge_length_ == 17)
        return at(static_cast<unsigned>(red), static_cast<unsigned>(green), static_cast<unsigned>(blue));
    const float last = static_cast<float>(edge_length_ - 1);
    return grid_lookup(entries_.data(), edge_length_, red, green, blue, 0.0625f * last, 16.0f / last);
}

} // namespace lv
