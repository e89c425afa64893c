#pragma once

#include <cstddef>

namespace lv {

// A position in an image's pixel memory, handed to the tasks of the pixel-range form of band
// processing. A pixel's place follows from (current - first) and the width; the pixel size is
// the image kind's.
template <typename Impl> struct unified_pixel_iterator
{
    unsigned char* current = nullptr;
    // First byte of row 0 (the top row).
    unsigned char* first = nullptr;
    int width = 0;

    // Bytes from the first pixel of the image to this position.
    std::ptrdiff_t offset() const { return current - first; }

    bool operator==(const unified_pixel_iterator& other) const { return current == other.current; }
    bool operator!=(const unified_pixel_iterator& other) const { return current != other.current; }
};

} // namespace lv
