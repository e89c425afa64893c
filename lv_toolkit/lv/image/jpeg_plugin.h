#pragma once

#include <string>

struct FIBITMAP;

// The toolkit's own FreeImage format plugin for JPEG files, driving libjpeg-turbo. It decodes the pixels and the
// ICC profile (APP2 markers) and nothing else: the metadata is ExifTool's, so no Exif parser ever sees the file.
// With the flags FreeImage's JPEG plugin knows (JPEG_ACCURATE or not, FIF_LOAD_NOPIXELS) it gives the same bitmap
// as that plugin, bit for bit.

namespace lv::jpeg_plugin {

// A load flag of this plugin alone (FreeImage's JPEG flags use the bit only for saving): decode straight into 32 bits
// per pixel (blue, green, red, alpha 255) with scan line 0 the top row, the layout the loader keeps. A JPEG of no known
// colour space comes in FreeImage's layout with its rows turned top-down.
constexpr int top_down_32_bits = 0x4000;

// With top_down_32_bits: the pixels lie in memory of the toolkit's own and are written once, by the decoder (see
// allocate_bitmap_uninitialised); such a bitmap is released with unload_bitmap.
// A bit no FreeImage load flag uses.
constexpr int toolkit_memory = 0x100000;

// With top_down_32_bits: also turn the image by an orientation code 2 to 8 while decoding, so that no second
// bitmap is needed. The plugin marks a bitmap it turned (see was_turned); it cannot turn one of no known colour space.
constexpr int turn_flag(int orientation)
{
    return orientation >= 2 && orientation <= 8 ? orientation << 24 : 0;
}

// Whether the plugin turned this bitmap while decoding; the mark is removed.
bool was_turned(FIBITMAP* bitmap);

// libjpeg's first warning that the data of this bitmap's file is truncated or corrupt ("Premature end of JPEG file",
// "Corrupt JPEG data: ..."), where it decoded on and filled the rest in grey; empty for a file read whole. The
// mark is removed.
std::string damage(FIBITMAP* bitmap);

// Registers the plugin on first call (FreeImage must be initialised) and returns its FreeImage format id.
int format();

} // namespace lv::jpeg_plugin
