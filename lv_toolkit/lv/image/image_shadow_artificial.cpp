// Artificial shadow: the front member and its SSE2 / AVX2 kernels.

#include "lv/image/shadow_artificial.h"

#include "lv/foundation/simd_availability.h"
#include "lv/foundation/timer.h"
#include "lv/foundation/toolkit_assert.h"
#include "lv/image/blur_box.h"
#include "lv/image/simd_kernel_support.h"

#include <cstring>

namespace lv {

namespace {

using mask = image_unified<image_simple<1, unsigned char>>;

// The part [first, first + 32 x blocks) of a run of count elements of size bytes from p that
// is made of whole 32-byte aligned blocks; none when the elements never meet a boundary.
struct aligned_part
{
    std::ptrdiff_t first = 0;
    std::ptrdiff_t blocks = 0;
};

// The gap is the byte distance to the next 32-byte boundary. With 4-byte elements starting 20 past
// a boundary it is 12, so first is 3; of 20 elements 17 remain, 68 bytes, which gives 2 blocks and
// leaves 1 element for the caller's scalar tail.
aligned_part aligned_blocks(const void* p, std::ptrdiff_t count, int size)
{
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t gap = (32 - address % 32) % 32;
    aligned_part part;
    if (gap % std::uintptr_t(size) != 0)
        return part;
    part.first = std::ptrdiff_t(gap) / size;
    if (part.first >= count)
        return {};
    part.blocks = (count - part.first) * size / 32;
    return part;
}

// Derived distances: L x fraction truncated, limited so that it fits the blur's sums.
int distance(int longer_side, float fraction, int limit)
{
    // The limits are tested before the cast because a float outside int's range has no defined
    // conversion. A side of 1000 and a fraction of -0.0625 give -62.5 and thus -62, as truncation
    // goes toward zero.
    const float v = float(longer_side) * fraction;
    if (v >= float(limit))
        return limit;
    if (v <= -float(limit))
        return -limit;
    return int(v);
}

// A band pass over all of M's rows.
template <typename Body> void mask_pass(mask& m, Body body)
{
    // Bodies get flat index ranges instead of rectangles: with w = 100, rows 2 to 4 become [200,
    // 500), the + 1 being there because QRect::bottom() is the last row itself.
    const int w = m.width();
    image_threaded_process<image_simple<1, unsigned char>, 0>(
        m, QRect(0, 0, w, m.height()),
        [&body, w](mask&, QRect band) { body(std::ptrdiff_t(band.top()) * w, std::ptrdiff_t(band.bottom() + 1) * w); },
        false);
}

void strength_scalar(unsigned char* m, std::ptrdiff_t begin, std::ptrdiff_t end, float strength)
{
    for (std::ptrdiff_t i = begin; i < end; ++i)
        m[i] = static_cast<unsigned char>(std::min(float(m[i]) * strength, 255.0f));
}

// Scalar up to the first 32-byte boundary, then whole blocks with streaming loads and stores,
// which demand that alignment, then scalar for what is left. combine_avx2 and apply_avx2 are laid
// out the same way.
__attribute__((target("avx2"))) void strength_avx2(unsigned char* m, std::ptrdiff_t begin, std::ptrdiff_t end,
                                                   float strength)
{
    const aligned_part part = aligned_blocks(m + begin, end - begin, 1);
    const std::ptrdiff_t a = begin + part.first;
    const std::ptrdiff_t b = a + 32 * part.blocks;
    // Without blocks this call takes the whole range and the tail call below is skipped; running
    // both would apply the strength twice to the elements from a on.
    strength_scalar(m, begin, part.blocks ? a : end, strength);
    const __m256 factor = _mm256_set1_ps(strength);
    const __m256 top = _mm256_set1_ps(255.0f);
    // The two packs work within 128-bit halves and leave the bytes as 0-3, 8-11, 16-19, 24-27,
    // 4-7, 12-15, 20-23, 28-31; this order puts the groups back in sequence.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (std::ptrdiff_t i = a; i < b; i += 32) {
        const __m256i bytes = _mm256_stream_load_si256(reinterpret_cast<__m256i*>(m + i));
        const __m128i low = _mm256_castsi256_si128(bytes);
        const __m128i high = _mm256_extracti128_si256(bytes, 1);
        const __m128i quarters[4] = {low, _mm_srli_si128(low, 8), high, _mm_srli_si128(high, 8)};
        __m256i v[4];
        for (int k = 0; k < 4; ++k) {
            const __m256i widened = _mm256_cvtepu8_epi32(quarters[k]);
            // Limited before the conversion so that huge strengths still give 255.
            v[k] = _mm256_cvtps_epi32(_mm256_min_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(widened), factor), top));
        }
        const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(v[0], v[1]), _mm256_packs_epi32(v[2], v[3]));
        _mm256_stream_si256(reinterpret_cast<__m256i*>(m + i), _mm256_permutevar8x32_epi32(packed, order));
    }
    if (part.blocks)
        strength_scalar(m, b, end, strength);
    // Streaming stores are weakly ordered; the fence puts them before whatever this thread stores
    // afterwards, such as a signal that its band is done.
    _mm_sfence();
}

// Subtraction stops at 0: 200 less 60 gives 140, 60 less 200 gives 0. The shadow thus disappears
// where the mask is at least as strong.
void combine_scalar(unsigned char* m, const unsigned char* s, std::ptrdiff_t begin, std::ptrdiff_t end)
{
    for (std::ptrdiff_t i = begin; i < end; ++i)
        m[i] = m[i] > s[i] ? static_cast<unsigned char>(m[i] - s[i]) : 0;
}

__attribute__((target("avx2"))) void combine_avx2(unsigned char* m, const unsigned char* s, std::ptrdiff_t begin,
                                                  std::ptrdiff_t end)
{
    const aligned_part part = aligned_blocks(m + begin, end - begin, 1);
    const std::ptrdiff_t a = begin + part.first;
    const std::ptrdiff_t b = a + 32 * part.blocks;
    combine_scalar(m, s, begin, part.blocks ? a : end);
    for (std::ptrdiff_t i = a; i < b; i += 32) {
        const __m256i mv = _mm256_stream_load_si256(reinterpret_cast<__m256i*>(m + i));
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        _mm256_stream_si256(reinterpret_cast<__m256i*>(m + i), _mm256_subs_epu8(mv, sv));
    }
    if (part.blocks)
        combine_scalar(m, s, b, end);
    _mm_sfence();
}

// Puts the pixel over a black shadow. With alpha 128 and shadow 50, a blue of 200 becomes 200 x
// 128 / 255 = 100 and the alpha 178. An opaque pixel stays as it was; a fully transparent one
// turns black with the shadow as its alpha.
void apply_scalar(pixel_argb* p, const unsigned char* m, std::ptrdiff_t begin, std::ptrdiff_t end)
{
    for (std::ptrdiff_t i = begin; i < end; ++i) {
        pixel_argb& q = p[i];
        const unsigned a = q.a;
        q.b = static_cast<unsigned char>(q.b * a / 255);
        q.g = static_cast<unsigned char>(q.g * a / 255);
        q.r = static_cast<unsigned char>(q.r * a / 255);
        q.a = static_cast<unsigned char>(std::min(a + m[i], 255u));
    }
}

__attribute__((target("avx2"))) void apply_avx2(pixel_argb* p, const unsigned char* m, std::ptrdiff_t begin,
                                                std::ptrdiff_t end)
{
    const aligned_part part = aligned_blocks(p + begin, end - begin, 4);
    const std::ptrdiff_t a = begin + part.first;
    const std::ptrdiff_t b = a + 8 * part.blocks;
    apply_scalar(p, m, begin, part.blocks ? a : end);
    const __m256 inverse = _mm256_set1_ps(1.0f / 255.0f);
    const __m256i low_byte = _mm256_set1_epi32(0xFF);
    for (std::ptrdiff_t i = a; i < b; i += 8) {
        const __m256i px = _mm256_stream_load_si256(reinterpret_cast<__m256i*>(p + i));
        const __m256i alpha = _mm256_srli_epi32(px, 24);
        const __m256 scale = _mm256_mul_ps(_mm256_cvtepi32_ps(alpha), inverse);
        __m256i out = _mm256_setzero_si256();
        // Blue, green and red sit at bits 0, 8 and 16. The scale is at most 1, so no product
        // exceeds 255 and the shifted results can be joined without touching a neighbour.
        for (int c = 0; c < 3; ++c) {
            const __m256i channel = _mm256_and_si256(_mm256_srli_epi32(px, 8 * c), low_byte);
            const __m256i v = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(channel), scale));
            out = _mm256_or_si256(out, _mm256_slli_epi32(v, 8 * c));
        }
        std::uint64_t bytes8;
        std::memcpy(&bytes8, m + i, 8);
        const __m256i shadow = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(bytes8)));
        // The limit comes before the shift: a sum of 300 moved up by 24 bits would lose its ninth
        // bit and come out as 44.
        const __m256i new_alpha = _mm256_min_epi32(_mm256_add_epi32(alpha, shadow), low_byte);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(p + i), _mm256_or_si256(out, _mm256_slli_epi32(new_alpha, 24)));
    }
    if (part.blocks)
        apply_scalar(p, m, b, end);
    _mm_sfence();
}

// Builds two masks from the alpha channel: m becomes the blurred and strengthened shadow, s a
// shifted, widened and blurred copy that is subtracted from it. What remains is added to the
// image's alpha, and only that last pass writes to the image. The true instance may run only where
// the CPU has AVX2.
template <bool Avx2>
void shadow_kernel(image_access<pixel_argb> view, float strength, float shadow_blur, float mask_blur, float mask_offset,
                   float mask_spread)
{
    const float arguments[] = {strength, shadow_blur, mask_blur, mask_offset, mask_spread};
    // This comes before the test for an empty image, so bad arguments throw there too. distance
    // relies on it, as a NaN would pass both its limits and reach the cast.
    for (float v : arguments)
        if (!std::isfinite(v))
            throw exception("ERROR: shadow_artificial needs finite arguments.");
    const int w = view.width;
    const int h = view.height;
    const std::int64_t size = std::int64_t(w) * h;
    timer total("shadow_artificial", true, std::uint64_t(size) * 4);
    if (w <= 0 || h <= 0 || !view.data)
        return;
    // Distances are fractions of the longer side, so the effect scales with the image. A blur
    // distance that comes out as 0 or negative skips its blur.
    const int longer = std::max(w, h);
    const int rs = distance(longer, shadow_blur, simd::max_radius);
    const int rm = distance(longer, mask_blur, simd::max_radius);
    // May be negative. At h or -h every source row falls outside and s is all 0, so a wider limit
    // would change nothing.
    const int offset = distance(longer, mask_offset, h);
    const int rw = distance(longer, mask_spread, simd::max_radius);

    mask m(w, h, false);
    total.add_step("alloc", 0);
    unsigned char* mp = m.image.data;
    pixel_argb* pixels = view.data;
    mask_pass(m, [mp, pixels](std::ptrdiff_t begin, std::ptrdiff_t end) {
        for (std::ptrdiff_t i = begin; i < end; ++i)
            mp[i] = pixels[i].a;
    });
    total.add_step("copy alpha to create shadow image", size * 4);

    mask s(w, h, false);
    for (int y = 0; y < h; ++y) {
        // With h = 100 and offset 10, row 0 takes row 10, and rows 90 to 99, which have no source,
        // are cleared. The copy has to happen before m is blurred, as s starts from the sharp
        // alpha.
        const int from = y + offset;
        if (from >= 0 && from < h)
            std::memcpy(s.image.row(y), m.image.row(from), std::size_t(w));
        else
            std::memset(s.image.row(y), 0, std::size_t(w));
    }
    total.add_step("copy shifted mask", size * 4);

    // Both chains blur one-byte masks through the same band runner, which must not be entered
    // twice at once: they run one after the other.
    {
        timer t("artificial shadow sub timer mask", true, std::uint64_t(size) * 4);
        if (rw > 0)
            blur_box_bpp1(s, rw, true, false);
        t.add_step("blur mask rows only", size * 2);
        unsigned char* sp = s.image.data;
        // Every pixel that the row blur left above 0 becomes fully covered, which widens the mask
        // sideways. This also runs with rw = 0 and then turns a faint alpha of 1 into 255.
        for (std::int64_t i = 0; i < size; ++i)
            if (sp[i] != 0)
                sp[i] = 255;
        t.add_step("mask threshold", size);
        if (rm > 0)
            for (int k = 0; k < 3; ++k)
                blur_box_bpp1(s, rm, true, true);
        t.add_step("blur mask", size * 12);
    }
    {
        timer t("artificial shadow sub timer shadow", true, std::uint64_t(size) * 4);
        if (rs > 0)
            for (int k = 0; k < 2; ++k)
                blur_box_bpp1(m, rs, true, true);
        t.add_step("blur shadow", size * 8);
        unsigned char* p = m.image.data;
        mask_pass(m, [p, strength](std::ptrdiff_t begin, std::ptrdiff_t end) {
            if constexpr (Avx2)
                strength_avx2(p, begin, end, strength);
            else
                strength_scalar(p, begin, end, strength);
        });
        t.add_step("shadow strength", size);
        // The third blur follows the strength and so also smooths the edges that cutting at 255
        // leaves.
        if (rs > 0)
            blur_box_bpp1(m, rs, true, true);
        t.add_step("blur shadow", size * 4);
    }
    total.add_step("blur shadow and mask", 0);

    const unsigned char* sp = s.image.data;
    mp = m.image.data;
    mask_pass(m, [mp, sp](std::ptrdiff_t begin, std::ptrdiff_t end) {
        if constexpr (Avx2)
            combine_avx2(mp, sp, begin, end);
        else
            combine_scalar(mp, sp, begin, end);
    });
    total.add_step("combine shadow image with the mask", size * 2);

    // The bands are m's, but their flat ranges index the pixels as well, so the view's rows must
    // follow each other without padding.
    mask_pass(m, [mp, pixels](std::ptrdiff_t begin, std::ptrdiff_t end) {
        if constexpr (Avx2)
            apply_avx2(pixels, mp, begin, end);
        else
            apply_scalar(pixels, mp, begin, end);
    });
    total.add_step("apply shadow to image", size * 4);
}

} // namespace

void shadow_artificial_sse2(image_access<pixel_argb> view, float strength, float shadow_blur, float mask_blur,
                            float mask_offset, float mask_spread)
{
    shadow_kernel<false>(view, strength, shadow_blur, mask_blur, mask_offset, mask_spread);
}

__attribute__((target("avx2"))) void shadow_artificial_avx2(image_access<pixel_argb> view, float strength,
                                                            float shadow_blur, float mask_blur, float mask_offset,
                                                            float mask_spread)
{
    shadow_kernel<true>(view, strength, shadow_blur, mask_blur, mask_offset, mask_spread);
}

// A strength of 0 or less leaves the image unchanged. A NaN fails that comparison, goes on and
// ends in the kernel's exception for arguments that are not finite.
template <typename Impl>
void image_unified<Impl>::shadow_artificial(float strength, float shadow_blur, float mask_blur, float mask_offset,
                                            float mask_spread)
{
    // clang-format off
    LV_ASSERT(bytes_per_pixel()==4);
    // clang-format on
    if (0 >= strength)
        return;
    image_access<pixel_argb> view;
    if constexpr (std::is_same_v<Impl, image_freeimage>) {
        view = image.to_image_access_argb32();
    } else if constexpr (std::is_same_v<Impl, image_crossbreed>) {
        simd::own_pixels(*this);
        if (!image.isNull())
            view = {reinterpret_cast<pixel_argb*>(image.row(0)), image.width(), image.height(), 0};
    } else {
        view = {reinterpret_cast<pixel_argb*>(image.data), image.width, image.height, 0};
    }
    if (simd_availability::instance().avx2)
        shadow_artificial_avx2(view, strength, shadow_blur, mask_blur, mask_offset, mask_spread);
    else
        shadow_artificial_sse2(view, strength, shadow_blur, mask_blur, mask_offset, mask_spread);
}

template void image_unified<image_simple<1, unsigned char>>::shadow_artificial(float, float, float, float, float);
template void image_unified<image_simple<4, unsigned char>>::shadow_artificial(float, float, float, float, float);
template void image_unified<image_crossbreed>::shadow_artificial(float, float, float, float, float);
template void image_unified<image_freeimage>::shadow_artificial(float, float, float, float, float);

} // namespace lv
