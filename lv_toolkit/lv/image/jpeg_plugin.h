#pragma once

#include <atomic>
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

// The handle is a freeimage_memory_stream: libjpeg reads the bytes where they lie instead of through a buffer.
constexpr int memory_source = 0x200000;

// With top_down_32_bits: also turn the image by an orientation code 2 to 8 while decoding, so that no second
// bitmap is needed. The plugin marks a bitmap it turned (see was_turned); it cannot turn one of no known colour space.
constexpr int turn_flag(int orientation)
{
    return orientation >= 2 && orientation <= 8 ? orientation << 24 : 0;
}

// Lets another thread end the decodes of the calling thread: once *flag is set, a decode stops at its next row group
// or scan and fails as on a fatal libjpeg error, giving back all it holds. Null: no such flag. The flag must outlive
// the decodes it is set for.
void set_cancel_flag(const std::atomic<bool>* flag);

// Lets another thread follow the decodes of the calling thread: at every row group a decode stores in *fraction how far
// it has come, 0 to 1, as libjpeg estimates it (a progressive file of more scans than libjpeg expects sets it back a
// little at each scan beyond). Null: none. The atomic must outlive the decodes it is set for.
void set_progress_fraction(std::atomic<double>* fraction);

// Whether the plugin turned this bitmap while decoding; the mark is removed.
bool was_turned(FIBITMAP* bitmap);

// libjpeg's first warning that the data of this bitmap's file is truncated or corrupt ("Premature end of JPEG file",
// "Corrupt JPEG data: ..."), where it decoded on and filled the rest in grey; empty for a file read whole. The
// mark is removed.
std::string damage(FIBITMAP* bitmap);

// Whether the text of a libjpeg warning, as libjpeg words it, is one of those damage() reports. For libjpeg's
// warnings that reach the program as text alone: libtiff hands on those of a JPEG-compressed TIFF so.
bool warning_says_damage(const char* text);

// Whether write_top_down_32_bits writes for this bitmap the very file FreeImage's JPEG writer writes for its 24-bit
// copy: a 32-bit RGB bitmap that carries nothing else that writer would write (a comment, IPTC, XMP or raw Exif
// block, a thumbnail). One byte may differ: the ICC marker count, which FreeImage writes one too high for a profile
// whose size is a multiple of a marker's 65519 bytes.
bool writes_like_freeimage(FIBITMAP* bitmap);

// Writes a 32-bit bitmap whose scan line 0 is the top row as FreeImage's JPEG writer writes the 24-bit copy of it
// (4:2:2 chroma, the given quality 1 to 100, the JFIF density, the ICC record), reading the rows from the bitmap
// itself: no copy of the image is made. A non-empty exif_block (an APP1 payload) goes right after the JFIF block.
// False, with the system's or libjpeg's reason in failure, when the file cannot be written.
bool write_top_down_32_bits(FIBITMAP* bitmap, const char* file_name, int quality, const std::string& exif_block,
                            std::string& failure);

// Registers the plugin on first call (FreeImage must be initialised) and returns its FreeImage format id.
int format();

} // namespace lv::jpeg_plugin
