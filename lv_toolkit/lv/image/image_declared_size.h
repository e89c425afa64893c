#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace lv {

// What an encoded image's header says of its pixels, read before anything is decoded or allocated.
struct image_declared_size
{
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    // A file of fewer bytes cannot hold the declared pixels in any valid coding of its format (a truncated
    // file or a forged header); 0 when the format's coding sets no such bound.
    std::uint64_t least_file_bytes = 0;
    // Whether least_file_bytes is the least any valid coding takes (a file one byte shorter cannot hold the pixels)
    // rather than an estimate of what real files take, which leaves room for a file cut a little short.
    bool least_file_bytes_exact = false;
};

// The declared size of the image in data, whose FreeImage format is format: from the format's own size
// fields (BMP, ICO, TGA, PNM, PFM, PNG, JPEG, GIF) or from FreeImage's header-only load where the format's
// plugin supports one; nothing when neither tells.
std::optional<image_declared_size> read_image_declared_size(int format, const unsigned char* data, std::size_t size);

// The machine's physical memory in bytes.
std::uint64_t physical_memory_bytes();

// Whether the image in data may be decoded. False, with a line on standard error naming the declared size,
// when its declared pixels at 4 bytes each would not fit in memory_bytes, or when the file is far too
// small for what it declares. data may be the first size bytes of a file of file_bytes (0: data is the whole
// file).
bool image_declared_size_acceptable(int format, const unsigned char* data, std::size_t size, const QString& name,
                                    std::uint64_t memory_bytes = physical_memory_bytes(), std::uint64_t file_bytes = 0);

} // namespace lv
