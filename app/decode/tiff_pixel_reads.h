#pragma once

// The decoder's stand-ins for libtiff's pixel reads (see tiff_pixel_reads.cpp).

#include <cstddef>

namespace lv {

// The bitmap FreeImage makes for a TIFF's picture, as its header-only read makes it: the bytes from one row to the
// next and its bits per pixel (0 for unknown).
struct tiff_picture_bitmap
{
    std::size_t pitch = 0;
    unsigned bits_per_pixel = 0;
};

// The directory that holds the picture: the first, which the header of the TIFF data names. Only pixel reads of that
// directory are the picture's; none is before this is called, or after it is called for data that is no TIFF.
// FreeImage reads the picture's tiles only where bitmap (unknown: none) holds them. The data must outlive the reads.
void set_tiff_picture_directory(const unsigned char* data, std::size_t size, tiff_picture_bitmap bitmap);

// Whether every pixel read of the picture since set_tiff_picture_directory gave what it was asked for (libtiff may
// still have reported damage it decoded past).
bool tiff_picture_reads_succeeded();

// Whether a pixel read of the picture since set_tiff_picture_directory was refused for the picture's layout, which
// FreeImage reads in a way its tiles cannot serve: that says nothing of the data.
bool tiff_picture_layout_refused();

} // namespace lv
