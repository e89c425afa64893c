#pragma once

#include <cstdint>

namespace lv {

// Toolkit copies of Little CMS's number routines, used by the D50 illuminant test.

// The byte order of a 32-bit word reversed.
inline unsigned int cmsAdjustEndianess32(unsigned int word)
{
    return ((word & 0xFFu) << 24) | ((word & 0xFF00u) << 8) | ((word >> 8) & 0xFF00u) | (word >> 24);
}

// Sign times (integer part + fraction / 65536) of the magnitude.
double cms15Fixed16toDouble(int fixed);

// floor(v x 65536 + 0.5).
int cmsDoubleTo15Fixed16(double v);

} // namespace lv
