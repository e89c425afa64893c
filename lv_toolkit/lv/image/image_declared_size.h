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
    // Where the coded pixels begin and end in the file (a JPEG's first scan and its end marker): the bytes before
    // and after (metadata, thumbnails, padding) hold none. An end of 0: the coded pixels run to the end of the file.
    std::uint64_t image_data_begin = 0;
    std::uint64_t image_data_end = 0;
    // What the decoder keeps of the whole image besides the decoded bitmap: libjpeg's coefficients of a progressive
    // or multi-scan JPEG, 2 bytes for each of the 64 of every block of every component.
    std::uint64_t decoder_working_bytes = 0;
};

// Where an image is decoded, which decides the full-size copies its load makes.
enum class image_decoding
{
    // The program's own JPEG decoder, with the file read whole, writes the one 32-bit bitmap the program keeps
    // (already turned upright).
    in_program,
    // The decoder process hands its bitmap over in a frame of at least 32 bits a pixel, which the program reads into
    // a bitmap of its own: two full-size copies at once.
    decoder_process,
};

// The declared size of the image in data, whose FreeImage format is format: from the format's own size
// fields (BMP, ICO, TGA, PNM, PFM, PNG, JPEG, GIF) or from FreeImage's header-only load where the format's
// plugin supports one; nothing when neither tells.
std::optional<image_declared_size> read_image_declared_size(int format, const unsigned char* data, std::size_t size);

// The machine's physical memory in bytes.
std::uint64_t physical_memory_bytes();

// The memory the system can give now without swapping (Linux's MemAvailable), in bytes; the physical memory when
// the system does not tell.
std::uint64_t available_memory_bytes();

// The most memory a load of the declared image takes at once: its full-size copies at 4 bytes a pixel, the
// decoder's working memory of the whole image and, decoded in the program, the file read whole.
std::uint64_t image_load_memory_bytes(const image_declared_size& declared, image_decoding decoding,
                                      std::uint64_t file_bytes);

// Why the image in data may not be decoded, naming its declared size; empty when it may. Refused: a load that
// would not fit in memory_bytes (see image_load_memory_bytes), or coded pixels far too few for what the header
// declares. data may be the first size bytes of a file of file_bytes (0: data is the whole file).
QString image_declared_size_refusal(int format, const unsigned char* data, std::size_t size, image_decoding decoding,
                                    std::uint64_t memory_bytes, std::uint64_t file_bytes = 0);

// Whether the image in data may be decoded: image_declared_size_refusal, whose reason goes to standard error as
// "Can't load NAME. REASON".
bool image_declared_size_acceptable(int format, const unsigned char* data, std::size_t size, const QString& name,
                                    std::uint64_t memory_bytes = available_memory_bytes(), std::uint64_t file_bytes = 0,
                                    image_decoding decoding = image_decoding::decoder_process);

} // namespace lv
