#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace lv {

// Whether a directory of a TIFF structure, named as ExifTool names it (IFD0, ExifIFD, IFD2, SubIFD1, ...), is
// another image's than the file's main one: a JPEG's thumbnail (IFD1), a TIFF's further pages (IFD2 and on), a camera
// file's sub-images and previews (SubIFD, SubIFD1, ..., PreviewIFD). The main image's metadata is what IFD0 holds and
// what the directories reached from it without passing through one of these hold; an Exif, GPS or XMP directory
// reached from another image's directory is that image's, though ExifTool names it as it names the main image's.
// Both readers of a file's tags, ExifTool's (along its metadata path) and the early one, go by this.
bool is_other_images_directory(std::string_view name);

// Whether every Exif block (APP1 "Exif") of a JPEG stream is a sound TIFF structure: each directory it
// reaches (the main chain and the Exif, GPS and interoperability directories), its entries and the values
// they point at lie inside the block, with no directory visited twice. FreeImage's Exif parser trusts these
// offsets and reads past its memory when one points outside. True for a stream without Exif blocks.
bool jpeg_exif_blocks_sound(const unsigned char* data, std::size_t size);

// What a load needs of a file's metadata before its pixels, as the read through ExifTool reports it (the main image's
// tags, none of a thumbnail's or a further page's, nor of the directories those point to): the texts of Orientation,
// ColorSpace and InteropIndex, each empty when the file has none. known is false when only ExifTool can tell.
struct exif_essentials
{
    bool known = false;
    std::string orientation;
    std::string colour_space;
    std::string interop_index;
};

// A JPEG's essentials from its one Exif block, with ExifTool's choice among a tag's occurrences in several
// directories (the thumbnail's IFD1 and the directories it points to left out); not known when ExifTool might report
// otherwise than that block says (an XMP, Photoshop or other metadata block, a second Exif block, an unsound structure
// or one ExifTool reads in part, a maker note after the colour space, a marker before the scan that ExifTool reads
// otherwise than libjpeg) or the data is no JPEG. Reads no more than a few bytes per tag.
exif_essentials read_jpeg_exif_essentials(const unsigned char* data, std::size_t size);

// Reads up to count bytes at offset of a file into target; the number read, or -1 after an error.
using tiff_file_reader = std::function<std::int64_t(std::uint64_t offset, std::size_t count, unsigned char* target)>;

// A TIFF file's essentials from its directories, read as far as the walk reaches them (at most 1 MiB in pages,
// wherever in the file they lie; the walk ends at the first failed read); not known when ExifTool might report
// otherwise: an unsound structure (BigTIFF among them), a tag in two of the main image's directories (every later
// page's, and the Exif and interoperability directories they point to, are left out), or a main directory holding
// anything but the plain image tags and the Exif, GPS and profile tags (XMP, IPTC, Photoshop's blocks, sub-images,
// DNG's tags), or a maker note.
exif_essentials read_tiff_exif_essentials(const tiff_file_reader& read, std::uint64_t file_size);

// The Exif block (an APP1 payload) ExifTool puts into a JPEG that has none when it is asked to write only the
// orientation code (1 to 8; 0 for none), ExifImageWidth and ExifImageHeight (1 to 65535), byte for byte: the
// directories' mandatory tags included, big-endian, placed right after the JFIF block.
std::string exiftool_minimal_exif_block(int orientation, int width, int height);

} // namespace lv
