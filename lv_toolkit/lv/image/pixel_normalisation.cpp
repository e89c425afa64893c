/*
 * Chooses how a FreeImage bitmap is brought to 32-bit or 16-bit RGBA pixels and does the
 * conversion. pixel_normalisation_of picks the form from the image type. Palette and packed
 * bitmaps then go whole through normalise_to_32_bits, while the deeper types go row by row through
 * row_to_rgba16, which writes into a row its caller provides. No state is kept between calls, so
 * rows can be converted in any order.
 */
#include "lv/image/pixel_normalisation.h"

#include "lv/foundation/simd_availability.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include <immintrin.h>

namespace lv {

namespace {

WORD float_to_word(float v)
{
    // Written as a negated comparison so that NaN gives 0 too, along with zero and negative
    // values.
    if (!(v > 0.0f))
        return 0;
    const float scaled = v * 65535.0f;
    // The fraction is cut, not rounded: 0.5 scales to 32767.5 and gives 32767. Values of 1 and
    // above, infinity included, stop at 65535 before the cast, which would be undefined for them.
    return scaled >= 65535.0f ? WORD(65535) : WORD(scaled);
}

WORD double_to_word(double v)
{
    if (!(v > 0.0))
        return 0;
    const double scaled = v * 65535.0;
    return scaled >= 65535.0 ? WORD(65535) : WORD(scaled);
}

// 2^32 - 1 is 65535 x 65537: a 32-bit value's 16-bit one, rounded.
WORD dword_to_word(DWORD v)
{
    // The sum is made in 64 bits because it would wrap near the top of a DWORD. 32768 still gives
    // 0, 32769 gives 1 and 0xFFFFFFFF gives 65535.
    return WORD((std::uint64_t(v) + 32768) / 65537);
}

FIRGBA16 grey(WORD v)
{
    return FIRGBA16{v, v, v, 0xFFFF};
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
    // An index of -1 makes the shuffle write a zero byte, which leaves the alpha words clear for
    // the OR below.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, 3, 4, 5, -1, -1, 6, 7, 8, 9, 10, 11, -1, -1);
    const __m128i alpha = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
    const auto* source = reinterpret_cast<const unsigned char*>(from);
    auto* target = reinterpret_cast<unsigned char*>(to);
    unsigned x = 0;
    // A third pixel must follow the pair to cover the 4 extra bytes loaded. A width of 5 takes
    // steps at 0 and 2 and leaves one pixel; a width of 4 takes one step and leaves two.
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
    return FreeImage_ConvertTo32Bits(bitmap);
}

void row_to_rgba16(FREE_IMAGE_TYPE type, const BYTE* from, FIRGBA16* to, unsigned width)
{
    if (type == FIT_RGB16) {
        const auto* source = reinterpret_cast<const FIRGB16*>(from);
        // The SSSE3 version may run only after this check, since a processor without those
        // instructions would fault on it.
        if (simd_availability::instance().ssse3)
            rgb16_to_rgba16_ssse3(source, to, width);
        else
            rgb16_to_rgba16(source, to, 0, width);
    } else if (type == FIT_RGBF) {
        const auto* source = reinterpret_cast<const FIRGBF*>(from);
        for (unsigned x = 0; x < width; ++x)
            to[x] = FIRGBA16{float_to_word(source[x].red), float_to_word(source[x].green),
                             float_to_word(source[x].blue), 0xFFFF};
    } else if (type == FIT_UINT16) {
        const auto* source = reinterpret_cast<const WORD*>(from);
        for (unsigned x = 0; x < width; ++x)
            to[x] = grey(source[x]);
    } else if (type == FIT_UINT32) {
        const auto* source = reinterpret_cast<const DWORD*>(from);
        for (unsigned x = 0; x < width; ++x)
            to[x] = grey(dword_to_word(source[x]));
    } else if (type == FIT_FLOAT) {
        const auto* source = reinterpret_cast<const float*>(from);
        for (unsigned x = 0; x < width; ++x)
            to[x] = grey(float_to_word(source[x]));
    } else if (type == FIT_DOUBLE) {
        const auto* source = reinterpret_cast<const double*>(from);
        for (unsigned x = 0; x < width; ++x)
            to[x] = grey(double_to_word(source[x]));
    } else {
        // Every type not named above is read as four floats a pixel, so only types that
        // pixel_normalisation_of maps to to_rgba16 may come here; narrower pixels would be read
        // past the end of their row. Alpha is converted like the colours.
        const auto* source = reinterpret_cast<const FIRGBAF*>(from);
        for (unsigned x = 0; x < width; ++x)
            to[x] = FIRGBA16{float_to_word(source[x].red), float_to_word(source[x].green),
                             float_to_word(source[x].blue), float_to_word(source[x].alpha)};
    }
}

} // namespace lv
