#pragma once

#include "lv/image/pixel.h"

#include <cstddef>

namespace lv {

// A non-owning view of 32-bit pixels, passed by value. Row y starts at data + y * (width + extra).
// Valid while the image it was taken from keeps its size and depth and lives.
template <typename Pixel> struct image_access
{
    Pixel* data = nullptr;
    int width = 0;
    int height = 0;
    // Pixels stored after the last one of each row.
    int extra = 0;

    std::ptrdiff_t stride() const { return std::ptrdiff_t(width) + extra; }
    Pixel* row(int y) const { return data + std::ptrdiff_t(y) * stride(); }
    Pixel& at(int x, int y) const { return row(y)[x]; }
};

using image_access_argb32 = image_access<pixel_argb>;

} // namespace lv
