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
    // To 32-bit BGRA: the other standard bitmaps.
    to_32_bits,
    // To 16-bit RGBA: 16-bit RGB, float RGB(A), and grey of 16- or 32-bit integers, floats or doubles, each by its
    // value as 16-bit and float RGB are (grey in each channel), never stretched to the picture's own range.
    to_rgba16,
};

pixel_normalisation pixel_normalisation_of(FIBITMAP* bitmap);

// The 32-bit form of a bitmap whose normalisation is to_32_bits; null for want of memory.
FIBITMAP* normalise_to_32_bits(FIBITMAP* bitmap);

// One row of width pixels of a type whose normalisation is to_rgba16 as 16-bit RGBA, opaque where the source has no
// alpha. 32-bit integers are rounded to 16 bits; floats are scaled to 16 bits (truncated), out-of-range values clamp
// and NaN gives 0.
void row_to_rgba16(FREE_IMAGE_TYPE type, const BYTE* from, FIRGBA16* to, unsigned width);

} // namespace lv
