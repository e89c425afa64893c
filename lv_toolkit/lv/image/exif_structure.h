#pragma once

#include <cstddef>
#include <string>

namespace lv {

// Whether every Exif block (APP1 "Exif") of a JPEG stream is a sound TIFF structure: each directory it
// reaches (the main chain and the Exif, GPS and interoperability directories), its entries and the values
// they point at lie inside the block, with no directory visited twice. FreeImage's Exif parser trusts these
// offsets and reads past its memory when one points outside. True for a stream without Exif blocks.
bool jpeg_exif_blocks_sound(const unsigned char* data, std::size_t size);

// What a load needs of a JPEG's metadata before its pixels, as ExifTool reports it: the texts of Orientation,
// ColorSpace and InteropIndex, each empty when the file has none. known is false when ExifTool might report
// otherwise than the one Exif block says (an XMP, Photoshop or other metadata block, a second Exif block, a tag in
// two directories, an unsound structure) or the data is no JPEG: then only ExifTool can tell.
struct jpeg_exif_essentials
{
    bool known = false;
    std::string orientation;
    std::string colour_space;
    std::string interop_index;
};
jpeg_exif_essentials read_jpeg_exif_essentials(const unsigned char* data, std::size_t size);

// The Exif block (an APP1 payload) ExifTool puts into a JPEG that has none when it is asked to write only the
// orientation code (1 to 8; 0 for none), ExifImageWidth and ExifImageHeight (1 to 65535), byte for byte: the
// directories' mandatory tags included, big-endian, placed right after the JFIF block.
std::string exiftool_minimal_exif_block(int orientation, int width, int height);

} // namespace lv
