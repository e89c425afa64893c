#include "lv/image/pixel_normalisation.h"

#include "lv/foundation/simd_availability.h"
#include "lv/image/image_freeimage.h"

#include <algorithm>
#include <iterator>

#include <immintrin.h>

namespace lv {

namespace {

WORD float_to_word(float v)
{
    if (!(v > 0.0f))
        return 0;
    const float scaled = v * 65535.0f;
    return scaled >= 65535.0f ? WORD(65535) : WORD(scaled);
}

void rgb16_to_rgba16(const FIRGB16* from, FIRGBA16* to, unsigned first, unsigned width)
{
    for (unsigned x = first; x < width; ++x)
        to[x] = FIRGBA16{from[x].red, from[x].green, from[x].blue, 0xFFFF};
}

// Two pixels a step: 16 bytes loaded from the 12 of two source pixels, their six words spread to eight and the two
// alpha words set. A load reads 4 bytes past its two pixels, so the last two pixels of a row are left to the plain
// loop.
__attribute__((target("ssse3"))) void rgb16_to_rgba16_ssse3(const FIRGB16* from, FIRGBA16* to, unsigned width)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, 3, 4, 5, -1, -1, 6, 7, 8, 9, 10, 11, -1, -1);
    const __m128i alpha = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
    const auto* source = reinterpret_cast<const unsigned char*>(from);
    auto* target = reinterpret_cast<unsigned char*>(to);
    unsigned x = 0;
    for (; x + 3 <= width; x += 2) {
        const __m128i pair = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 6 * std::size_t(x)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 8 * std::size_t(x)),
                         _mm_or_si128(_mm_shuffle_epi8(pair, spread), alpha));
    }
    rgb16_to_rgba16(from, to, x, width);
}

} // namespace

bool supported_pixel_depth(unsigned bpp)
{
    static const unsigned supported[] = {8, 16, 24, 32, 48, 64, 96, 128};
    return std::find(std::begin(supported), std::end(supported), bpp) != std::end(supported);
}

pixel_normalisation pixel_normalisation_of(FIBITMAP* bitmap)
{
    switch (FreeImage_GetImageType(bitmap)) {
    case FIT_BITMAP:
        // A 32-bit bitmap is already in the form FreeImage's conversion would give (a clone).
        return FreeImage_GetBPP(bitmap) == 32 ? pixel_normalisation::none : pixel_normalisation::to_32_bits;
    case FIT_UINT16:
    case FIT_UINT32:
    case FIT_FLOAT:
    case FIT_DOUBLE:
        return pixel_normalisation::to_32_bits;
    case FIT_RGB16:
    case FIT_RGBF:
    case FIT_RGBAF:
        return pixel_normalisation::to_rgba16;
    default:
        return pixel_normalisation::none;
    }
}

FIBITMAP* normalise_to_32_bits(FIBITMAP* bitmap)
{
    if (FreeImage_GetImageType(bitmap) == FIT_BITMAP)
        return FreeImage_ConvertTo32Bits(bitmap);
    const image_freeimage::bitmap_ptr standard{FreeImage_ConvertToStandardType(bitmap, TRUE)};
    return standard ? FreeImage_ConvertTo32Bits(standard.get()) : nullptr;
}

void row_to_rgba16(FREE_IMAGE_TYPE type, const BYTE* from, FIRGBA16* to, unsigned width)
{
    if (type == FIT_RGB16) {
        const auto* source = reinterpret_cast<const FIRGB16*>(from);
        if (simd_availability::instance().ssse3)
            rgb16_to_rgba16_ssse3(source, to, width);
        else
            rgb16_to_rgba16(source, to, 0, width);
    } else if (type == FIT_RGBF) {
        const auto* source = reinterpret_cast<const FIRGBF*>(from);
        for (unsigned x = 0; x < width; ++x)
            to[x] = FIRGBA16{float_to_word(source[x].red), float_to_word(source[x].green),
                             float_to_word(source[x].blue), 0xFFFF};
    } else {
        const auto* source = reinterpret_cast<const FIRGBAF*>(from);
        for (unsigned x = 0; x < width; ++x)
            to[x] = FIRGBA16{float_to_word(source[x].red), float_to_word(source[x].green),
                             float_to_word(source[x].blue), float_to_word(source[x].alpha)};
    }
}

} // namespace lv
