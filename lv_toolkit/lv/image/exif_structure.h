#pragma once

#include <cstddef>

namespace lv {

// Whether every Exif block (APP1 "Exif") of a JPEG stream is a sound TIFF structure: each directory it
// reaches (the main chain and the Exif, GPS and interoperability directories), its entries and the values
// they point at lie inside the block, with no directory visited twice. FreeImage's Exif parser trusts these
// offsets and reads past its memory when one points outside. True for a stream without Exif blocks.
bool jpeg_exif_blocks_sound(const unsigned char* data, std::size_t size);

} // namespace lv
