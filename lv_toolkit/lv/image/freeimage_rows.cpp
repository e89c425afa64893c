/*
 * Swaps scan lines pairwise from both ends towards the middle, a whole pitch at a time, padding
 * included.
 */
#include "lv/image/freeimage_rows.h"

#include <FreeImage.h>

#include <algorithm>

namespace lv {

void flip_rows(FIBITMAP* bitmap)
{
    if (!bitmap || !FreeImage_HasPixels(bitmap))
        return;
    const unsigned height = FreeImage_GetHeight(bitmap);
    const unsigned pitch = FreeImage_GetPitch(bitmap);
    // Below two rows nothing moves, and height - 1 cannot wrap round at zero.
    if (height < 2)
        return;
    for (unsigned top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        BYTE* upper = FreeImage_GetScanLine(bitmap, int(top));
        std::swap_ranges(upper, upper + pitch, FreeImage_GetScanLine(bitmap, int(bottom)));
    }
}

} // namespace lv
