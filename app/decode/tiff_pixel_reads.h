#pragma once

// The decoder's stand-ins for libtiff's pixel reads (see tiff_pixel_reads.cpp).

#include <cstddef>

namespace lv {

// The directory that holds the picture: the first, which the header of the TIFF data names. Only pixel reads of that
// directory are the picture's; none is before this is called, or after it is called for data that is no TIFF.
// bitmap_pitch is the bytes from one row of the bitmap FreeImage makes for the picture to the next (0 for unknown).
void set_tiff_picture_directory(const unsigned char* data, std::size_t size, std::size_t bitmap_pitch);

// Whether every pixel read of the picture since set_tiff_picture_directory gave what it was asked for (libtiff may
// still have reported damage it decoded past).
bool tiff_picture_reads_succeeded();

// Whether a pixel read of the picture since set_tiff_picture_directory was refused for the picture's layout, which
// FreeImage reads in a way its tiles cannot serve: that says nothing of the data.
bool tiff_picture_layout_refused();

} // namespace lv
