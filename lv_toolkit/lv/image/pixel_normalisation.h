#pragma once

// The pixel form the program keeps a decoded bitmap in, shared by the loader and the decoder process so that an
// image comes out alike whichever of them decoded it.

#include <FreeImage.h>

namespace lv {

// Whether the program takes bitmaps of that many bits per pixel (not 1- or 4-bit ones).
bool supported_pixel_depth(unsigned bpp);

enum class pixel_normalisation
{
    // Kept as decoded: 32-bit standard bitmaps, 16-bit RGBA, and the signed and complex types.
    none,
    // To 32-bit BGRA: the other standard bitmaps, and the one-channel types scaled linearly to 8 bits.
    to_32_bits,
    // To 16-bit RGBA: 16-bit RGB and float RGB(A).
    to_rgba16,
};

pixel_normalisation pixel_normalisation_of(FIBITMAP* bitmap);

// The 32-bit form of a bitmap whose normalisation is to_32_bits; null for want of memory.
FIBITMAP* normalise_to_32_bits(FIBITMAP* bitmap);

// One row of width pixels of type FIT_RGB16, FIT_RGBF or FIT_RGBAF as 16-bit RGBA, opaque where the source has no
// alpha. Float channels are scaled to 16 bits; out-of-range values clamp and NaN gives 0.
void row_to_rgba16(FREE_IMAGE_TYPE type, const BYTE* from, FIRGBA16* to, unsigned width);

} // namespace lv
