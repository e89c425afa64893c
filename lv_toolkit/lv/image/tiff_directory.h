#pragma once

// What the decoder process reads of a TIFF file's directories with libtiff, from the file's bytes (which stay
// untouched), never allocating what a forged count claims; libtiff's messages about this data never reach the console
// or another handler.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct tiff TIFF;

namespace lv {

struct tiff_icc_profile
{
    // The profile's bytes as the file holds them; empty when the directory has none or it cannot be read.
    std::vector<unsigned char> bytes;
    // Why the file's directory or its profile could not be read (libtiff's words), or why the profile was refused;
    // empty when the profile was read or the directory has none.
    std::string failure;
};

// The ICC profile of the first directory (tag 34675), which the decoder hands to the program in place of FreeImage's
// copy: Debian's FreeImage frees the profile it read when it goes on to a file's Exif directory, and the copy it hands
// back then begins with bytes of other memory. A profile of more than max_bytes is refused; libtiff's messages about
// the data end up in failure.
tiff_icc_profile read_tiff_icc_profile(const unsigned char* data, std::size_t size, std::size_t max_bytes);

// Whether the TIFF data is the image its first directory shows, and no camera file: libtiff reads its directories,
// and none of them (sub-directories included) holds a camera's sensor data, nor is it a DNG or a Canon CR2. LibRaw
// takes any TIFF with a camera maker's name in its Make tag (as every TIFF a raw developer exports carries) for a
// raw file and decodes its pixels as sensor data; such a file is FreeImage's to read. False also when libtiff cannot
// read the data or one of its sub-directories.
bool tiff_is_plain_image(const unsigned char* data, std::size_t size);

// Whether the first directory's pixels are in tiles; false also when libtiff cannot read it.
bool tiff_is_tiled(const unsigned char* data, std::size_t size);

// The size of the first directory's picture and the bits of all the samples of a pixel; nothing when libtiff cannot
// read the directory or it lacks the size.
struct tiff_picture_size
{
    std::uint64_t width = 0, height = 0, bits_per_pixel = 0;
};
std::optional<tiff_picture_size> read_tiff_picture_size(const unsigned char* data, std::size_t size);

// TIFF data opened with libtiff at its first directory, for reading that directory's pixels: read in place, and
// libtiff's messages go to its process-wide handlers (the decoder's message log judges them). The data must outlive
// it.
class tiff_in_memory
{
public:
    tiff_in_memory(const unsigned char* data, std::size_t size);
    ~tiff_in_memory();
    tiff_in_memory(const tiff_in_memory&) = delete;
    tiff_in_memory& operator=(const tiff_in_memory&) = delete;

    // Null when libtiff cannot read the first directory.
    TIFF* get() const { return tiff_.get(); }

private:
    struct client;
    struct closer
    {
        void operator()(TIFF* tiff) const;
    };
    // Declared first: libtiff reads through the client until it is closed.
    std::unique_ptr<client> client_;
    std::unique_ptr<TIFF, closer> tiff_;
};

} // namespace lv
