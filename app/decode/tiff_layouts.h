#pragma once

// The decoder's table of TIFF layouts and its own read of the layouts FreeImage's TIFF reader gets wrong (see
// tiff_layouts.cpp).

#include "lv/image/image_freeimage.h"

#include <tiffio.h>

#include <cstdint>
#include <optional>
#include <string>

namespace lv {

// What the first directory of a TIFF says of its picture's samples, as libtiff reads it.
struct tiff_layout
{
    std::uint32_t width = 0, height = 0;
    std::uint16_t samples = 1, bits = 1, sample_format = SAMPLEFORMAT_UINT;
    std::uint16_t photometric = PHOTOMETRIC_MINISWHITE, planar = PLANARCONFIG_CONTIG;
    // CMYK's inks: the ink set, and their number (4 where the file says none).
    std::uint16_t ink_set = INKSET_CMYK, inks = 4;
    // The kind of the first sample after the colour ones: unassociated where the file says none or unspecified.
    std::uint16_t alpha_kind = EXTRASAMPLE_UNASSALPHA;
    bool tiled = false;
    std::uint16_t compression = COMPRESSION_NONE;
    // Whether this libtiff decodes the picture's compression.
    bool codec_configured = true;
};

// The layout of the directory libtiff has read; nothing when it lacks the picture's size.
std::optional<tiff_layout> read_tiff_layout(TIFF* tiff);

enum class tiff_reader
{
    freeimage,
    // The decoder's own read, read_tiff_picture.
    decoder,
    // The layout cannot be read: no reader here gets its colours right.
    refused,
    // This libtiff cannot decode the picture's compression, which every reader here decodes through it.
    compression_refused,
};

// Which reader takes a picture of that layout.
tiff_reader tiff_reader_for(const tiff_layout& layout);

// The name of a TIFF compression as the program's messages give it ("JPEG 2000"); "number N" for one it does not
// know.
std::string tiff_compression_name(std::uint16_t compression);

// The picture of the directory libtiff has read, of a layout whose reader is the decoder, read through libtiff's
// reads of its strips or tiles (the decoder's stand-ins for them, which the picture's directory must be set for) and
// each decoded once: a bottom-up FreeImage bitmap of 32-bit BGRA for 8-bit samples, 16-bit RGBA for 16-bit ones, and
// float RGB (RGBA with alpha) for floats, with the resolution FreeImage's reader sets. CIE L*a*b* is read through
// libtiff's RGBA read instead, into 32-bit BGRA. What libtiff cannot decode of a
// strip or tile stays black. Memory refused goes to the new handler. Null where the directory's sizes do not hold
// together.
image_freeimage::bitmap_ptr read_tiff_picture(TIFF* tiff, const tiff_layout& layout);

} // namespace lv
