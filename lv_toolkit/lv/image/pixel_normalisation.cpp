#include "lv/image/pixel_normalisation.h"

#include "lv/image/image_freeimage.h"

#include <algorithm>
#include <iterator>

namespace lv {

namespace {

WORD float_to_word(float v)
{
    if (!(v > 0.0f))
        return 0;
    const float scaled = v * 65535.0f;
    return scaled >= 65535.0f ? WORD(65535) : WORD(scaled);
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
        for (unsigned x = 0; x < width; ++x)
            to[x] = FIRGBA16{source[x].red, source[x].green, source[x].blue, 0xFFFF};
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
