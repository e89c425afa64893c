/*
 * Calls colour(x, y) once for each pixel, row by row from y = 0, and returns the new w x h image
 * holding the results.
 */
#pragma once

// An image the engine tests paint pixel by pixel.

#include "lv/image/image_simple.h"

#include <functional>

inline lv::image_unified<lv::image_freeimage> make_image(int w, int h,
                                                         const std::function<lv::pixel_argb(int, int)>& colour)
{
    lv::image_unified<lv::image_freeimage> result(w, h, true);
    const lv::image_access_argb32 view = result.image.to_image_access_argb32();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            view.at(x, y) = colour(x, y);
    return result;
}
