// libtiff's pixel reads as FreeImage's TIFF reader calls them in the decoder process, each marked as such for the
// message log: an error libtiff reports while it decodes the picture's pixels means the data is damaged (see
// freeimage_message_log::tiff_pixels_decoding), where its errors about directories and tags do not. FreeImage calls
// libtiff through the dynamic linker, so these definitions in the program stand in for libtiff's, which they call.
//
// For most layouts FreeImage keeps a strip that libtiff could not decode whole, as far as libtiff decoded it, but it
// gives up the whole picture for one such tile. A damaged tile of the picture is answered as read, so that a tiled
// file is read as far as it goes as a striped one is, and its damage is reported.

#include "decode/tiff_pixel_reads.h"

#include "lv/image/freeimage_message_log.h"

#include <tiffio.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// libtiff's own function of that name, which this program's definition stands in for.
template <typename Function> Function libtiff_function(const char* name)
{
    void* found = ::dlsym(RTLD_NEXT, name);
    if (!found) {
        std::fprintf(stderr, "libtiff's %s cannot be found: %s\n", name, ::dlerror());
        std::abort();
    }
    return reinterpret_cast<Function>(found);
}

// The offset of the picture's directory; 0 for none.
std::uint64_t picture_directory_offset = 0;
// Whether a pixel read of the picture failed.
bool picture_read_failed = false;

// Whether the reads decode the picture's pixels. FreeImage also reads a later directory's, for a thumbnail, whose
// damage is not the picture's: after the picture, and in each header-only read of the file. A coding that this
// libtiff does not decode fails every read, which says nothing of the data.
bool picture_pixels(TIFF* tiff)
{
    std::uint16_t compression = COMPRESSION_NONE;
    return picture_directory_offset != 0 && TIFFCurrentDirOffset(tiff) == picture_directory_offset &&
           TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression) && TIFFIsCODECConfigured(compression);
}

// The bytes libtiff decodes of a strip whole: fewer for the last strip of a plane.
tmsize_t strip_size(TIFF* tiff, std::uint32_t strip)
{
    std::uint32_t height = 0, rows_per_strip = 0;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows_per_strip) || height == 0 || rows_per_strip == 0)
        return 0;
    rows_per_strip = std::min(rows_per_strip, height);
    const std::uint32_t strips_per_plane = height / rows_per_strip + (height % rows_per_strip != 0);
    const std::uint32_t first_row = strip % strips_per_plane * rows_per_strip;
    return TIFFVStripSize(tiff, std::min(rows_per_strip, height - first_row));
}

} // namespace

void lv::set_tiff_picture_directory(const unsigned char* data, std::size_t size)
{
    picture_directory_offset = 0;
    picture_read_failed = false;
    if (size < 8 || data[0] != data[1] || (data[0] != 'I' && data[0] != 'M'))
        return;
    const bool little = data[0] == 'I';
    const auto number = [&](std::size_t at, std::size_t bytes) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            value |= std::uint64_t(data[at + (little ? i : bytes - 1 - i)]) << (8 * i);
        return value;
    };
    const std::uint64_t version = number(2, 2);
    if (version == 42)
        picture_directory_offset = number(4, 4);
    else if (version == 43 && size >= 16)
        picture_directory_offset = number(8, 8);
}

bool lv::tiff_picture_reads_succeeded()
{
    return !picture_read_failed;
}

tmsize_t TIFFReadEncodedStrip(TIFF* tiff, std::uint32_t strip, void* buffer, tmsize_t size)
{
    static const auto libtiff = libtiff_function<decltype(&TIFFReadEncodedStrip)>("TIFFReadEncodedStrip");
    if (!picture_pixels(tiff))
        return libtiff(tiff, strip, buffer, size);
    // FreeImage reads every strip into one buffer: what libtiff cannot decode of a damaged strip stays black, never
    // the previous strip's rows. libtiff writes at most the strip's decoded size, and no more than a size given.
    const tmsize_t strip_bytes = strip_size(tiff, strip);
    const tmsize_t cleared = size == tmsize_t(-1) ? strip_bytes : std::min(size, strip_bytes);
    if (buffer && cleared > 0)
        std::memset(buffer, 0, std::size_t(cleared));
    const lv::freeimage_message_log::tiff_pixels_decoding decoding;
    const tmsize_t read = libtiff(tiff, strip, buffer, size);
    if (read < 0)
        picture_read_failed = true;
    return read;
}

tmsize_t TIFFReadTile(TIFF* tiff, void* buffer, std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint16_t sample)
{
    static const auto libtiff = libtiff_function<decltype(&TIFFReadTile)>("TIFFReadTile");
    if (!picture_pixels(tiff))
        return libtiff(tiff, buffer, x, y, z, sample);
    // What libtiff cannot decode of a damaged tile stays black, never the buffer's earlier bytes.
    const tmsize_t tile_bytes = TIFFTileSize(tiff);
    if (buffer && tile_bytes > 0)
        std::memset(buffer, 0, std::size_t(tile_bytes));
    const lv::freeimage_message_log::tiff_pixels_decoding decoding;
    const tmsize_t read = libtiff(tiff, buffer, x, y, z, sample);
    if (read < 0)
        picture_read_failed = true;
    if (read < 0 && decoding.error_reported() && tile_bytes > 0)
        return tile_bytes;
    return read;
}

int TIFFReadRGBAImage(TIFF* tiff, std::uint32_t width, std::uint32_t height, std::uint32_t* raster, int stop_on_error)
{
    static const auto libtiff = libtiff_function<decltype(&TIFFReadRGBAImage)>("TIFFReadRGBAImage");
    // A layout libtiff cannot turn into RGBA is no damage.
    char why[1024];
    if (!picture_pixels(tiff) || !TIFFRGBAImageOK(tiff, why))
        return libtiff(tiff, width, height, raster, stop_on_error);
    const lv::freeimage_message_log::tiff_pixels_decoding decoding;
    const int read = libtiff(tiff, width, height, raster, stop_on_error);
    if (!read)
        picture_read_failed = true;
    return read;
}
