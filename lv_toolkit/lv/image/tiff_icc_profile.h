#pragma once

// The ICC profile of a TIFF file's first directory (tag 34675), read with libtiff from the file's bytes. The decoder
// process hands it to the program in place of FreeImage's copy: Debian's FreeImage frees the profile it read when it
// goes on to a file's Exif directory, and the copy it hands back then begins with bytes of other memory.

#include <cstddef>
#include <string>
#include <vector>

namespace lv {

struct tiff_icc_profile
{
    // The profile's bytes as the file holds them; empty when the directory has none or it cannot be read.
    std::vector<unsigned char> bytes;
    // Why the file's directory or its profile could not be read (libtiff's words), or why the profile was refused;
    // empty when the profile was read or the directory has none.
    std::string failure;
};

// The profile of the TIFF data (size bytes at data, which stay untouched); a profile of more than max_bytes is
// refused. libtiff's messages about this data end up in failure, never on the console or in another handler.
tiff_icc_profile read_tiff_icc_profile(const unsigned char* data, std::size_t size, std::size_t max_bytes);

} // namespace lv
