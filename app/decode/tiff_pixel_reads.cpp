// libtiff's pixel reads as FreeImage's TIFF reader calls them in the decoder process, each marked as such for the
// message log: an error libtiff reports while it decodes the picture's pixels means the data is damaged (see
// freeimage_message_log::tiff_pixels_decoding), where its errors about directories and tags do not. FreeImage calls
// libtiff through the dynamic linker, so these definitions in the program stand in for libtiff's, which they call.
//
// For most layouts FreeImage keeps a strip that libtiff could not decode whole, as far as libtiff decoded it, but it
// gives up the whole picture for one such tile. A damaged tile of the picture is answered as read, so that a tiled
// file is read as far as it goes as a striped one is, and its damage is reported.
//
// FreeImage reads a few layouts by strips alone, tiled or not (8-bit grey or a palette with alpha, as vips writes it,
// half floats, as ImageMagick writes them, LogLuv), and libtiff refuses strips of a tiled picture: such a strip is
// put together from the tiles that hold its rows, numbered by the file's RowsPerStrip (which may be far fewer rows
// than a tile's). Each row of tiles is decoded once, and kept while its rows are asked for.
//
// FreeImage's reader of tiles copies each tile's rows into its bitmap's rows at the bytes of a tile's row times the
// tile's column, without a check: a geometry that bitmap cannot hold (tiles narrower than a byte, sub-byte tiles
// whose rows end in padding bits, rows wider in the file than in the bitmap) would be written past the bitmap's end,
// and is refused before a tile is read. It reads other directories' tiles only for a thumbnail, which the decoder
// never uses, into a bitmap no check here can see: those are refused too.
//
// The colours libtiff converts for FreeImage (YCbCr, CIE L*a*b*) it reads through libtiff's RGBA read, as the decoder
// reads 16-bit CIE L*a*b*, which is given the picture's data mapped and answers the picture as stored, unturned by its
// Orientation, as every other read does: the program turns it (see TIFFReadRGBAImage).

#include "decode/tiff_pixel_reads.h"

#include "lv/image/freeimage_message_log.h"
#include "lv/image/tiff_directory.h"

#include <tiffio.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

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

// The offset of the picture's directory; 0 for none. The TIFF data that holds it.
std::uint64_t picture_directory_offset = 0;
const unsigned char* picture_data = nullptr;
std::size_t picture_data_size = 0;
// FreeImage's bitmap for the picture.
lv::tiff_picture_bitmap picture_bitmap;
// Whether a pixel read of the picture failed, and whether one was refused for the picture's layout.
bool picture_read_failed = false;
bool picture_layout_refused = false;

// Whether the TIFF is at the picture's directory. FreeImage also reads a later directory's pixels, for a thumbnail,
// whose damage is not the picture's: after the picture, and in each header-only read of the file.
bool picture_directory(TIFF* tiff)
{
    return picture_directory_offset != 0 && TIFFCurrentDirOffset(tiff) == picture_directory_offset;
}

// Whether the reads decode the picture's pixels. A coding that this libtiff does not decode fails every read, which
// says nothing of the data.
bool picture_pixels(TIFF* tiff)
{
    std::uint16_t compression = COMPRESSION_NONE;
    return picture_directory(tiff) && TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression) &&
           TIFFIsCODECConfigured(compression);
}

// Whether FreeImage opened the TIFF: its reads go through a procedure in FreeImage's library.
bool opened_by_freeimage(TIFF* tiff)
{
    static const void* const freeimage = [] {
        Dl_info library{};
        const void* load = ::dlsym(RTLD_DEFAULT, "FreeImage_Load");
        if (!load || !::dladdr(load, &library)) {
            std::fprintf(stderr, "FreeImage's library cannot be found.\n");
            std::abort();
        }
        return library.dli_fbase;
    }();
    static TIFFReadWriteProc known = nullptr;
    static bool known_is_freeimage = false;
    const TIFFReadWriteProc procedure = TIFFGetReadProc(tiff);
    if (procedure != known) {
        Dl_info library{};
        known_is_freeimage =
            ::dladdr(reinterpret_cast<const void*>(procedure), &library) && library.dli_fbase == freeimage;
        known = procedure;
    }
    return known_is_freeimage;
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

// libtiff's TIFFReadTile; for the picture, what libtiff cannot decode of a damaged tile stays black, never the
// buffer's earlier bytes, and the tile is answered as read.
tmsize_t read_tile(TIFF* tiff, void* buffer, std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint16_t sample)
{
    static const auto libtiff = libtiff_function<decltype(&TIFFReadTile)>("TIFFReadTile");
    if (!picture_pixels(tiff))
        return libtiff(tiff, buffer, x, y, z, sample);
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

// Whether FreeImage's reader of tiles can copy the picture's tiles into its bitmap as they lie in the picture. For the
// tile at column j of a row of tiles (x = j * tile width) it copies each tile row's first bytes into a row of the
// bitmap from byte j * (bytes of a tile's row) on: a tile's row of bytes, or for the last column, where x + tile width
// passes the picture's width, the bytes of a row of the file less those before it; never more than the bitmap's
// pitch. It counts in 32 bits, where those bytes wrap to a count above the pitch once the columns before have taken
// more than a row of the file holds.
bool freeimage_tiles_fit_bitmap(TIFF* tiff)
{
    constexpr std::uint64_t most = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t width = 0, height = 0, tile_width = 0, tile_length = 0;
    if (picture_bitmap.pitch == 0 || picture_bitmap.bits_per_pixel == 0 ||
        !TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) ||
        !TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tile_width) || !TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tile_length) ||
        width == 0 || height == 0 || tile_width == 0 || tile_length == 0)
        return false;
    const tmsize_t file_row = TIFFScanlineSize(tiff), tile_row = TIFFTileRowSize(tiff), tile = TIFFTileSize(tiff);
    const std::uint64_t pitch = picture_bitmap.pitch, rows = std::min(tile_length, height);
    if (file_row <= 0 || tile_row <= 0 || tile <= 0 || std::uint64_t(file_row) > most ||
        std::uint64_t(tile_row) > most || pitch > most || rows * pitch > most)
        return false;
    const std::uint64_t columns = width / tile_width + (width % tile_width != 0),
                        rows_of_tiles = height / tile_length + (height % tile_length != 0);
    // Its steps from column to column and from row of tiles to row of tiles never wrap.
    if ((columns > 1 && columns * tile_width > most) || (rows_of_tiles > 1 && rows_of_tiles * tile_length > most))
        return false;
    // A tile's row holds tile width pixels of the bitmap, no bits over, for every column but the last to lie where it
    // does in the picture.
    if (columns > 1 && std::uint64_t(tile_row) * 8 != std::uint64_t(tile_width) * picture_bitmap.bits_per_pixel)
        return false;
    // The copy of a column from byte at of each row, count bytes as FreeImage counts them, stays within the row and
    // reads no more than the tile holds.
    const auto fits = [&](std::uint64_t at, std::uint64_t count) {
        const std::uint64_t copied = std::min(pitch, count);
        return at + copied <= pitch && (rows - 1) * std::uint64_t(tile_row) + copied <= std::uint64_t(tile);
    };
    const std::uint64_t last_at = (columns - 1) * std::uint64_t(tile_row);
    if (last_at > most || (columns > 1 && !fits(last_at - std::uint64_t(tile_row), std::uint64_t(tile_row))))
        return false;
    const bool cut_off = width % tile_width != 0;
    const std::uint32_t last_count =
        cut_off ? std::uint32_t(std::uint32_t(file_row) - std::uint32_t(last_at)) : std::uint32_t(tile_row);
    return fits(last_at, last_count);
}

// A strip of a tiled picture, numbered as libtiff's TIFFComputeStrip numbers it (a plane's strips after the tiles of
// the planes before it), and the tiles' rows that hold it.
struct strip_in_tiles
{
    std::uint16_t plane = 0;
    std::uint32_t first_row = 0, rows = 0, width = 0, height = 0, tile_width = 0, tile_length = 0;
    std::size_t pixel_bytes = 0, row_bytes = 0, strip_bytes = 0, tile_row_bytes = 0, tile_bytes = 0;
};

// Where a strip lies in the picture's tiles; nothing for a number that names no strip, or where a pixel is no whole
// number of bytes (YCbCr's subsampled blocks among them) or the sizes libtiff gives do not agree.
std::optional<strip_in_tiles> find_strip_in_tiles(TIFF* tiff, std::uint32_t strip)
{
    std::uint32_t rows_per_strip = 0;
    std::uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
    strip_in_tiles s;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &s.width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &s.height) ||
        !TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &s.tile_width) ||
        !TIFFGetField(tiff, TIFFTAG_TILELENGTH, &s.tile_length) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows_per_strip) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar) ||
        !TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples) || s.width == 0 || s.height == 0 ||
        s.tile_width == 0 || s.tile_length == 0 || rows_per_strip == 0 || samples == 0)
        return std::nullopt;
    rows_per_strip = std::min(rows_per_strip, s.height);
    const std::uint32_t strips_per_plane = s.height / rows_per_strip + (s.height % rows_per_strip != 0);
    const bool separate = planar == PLANARCONFIG_SEPARATE;
    const std::uint32_t numbered_per_plane = separate ? TIFFNumberOfTiles(tiff) / samples : strips_per_plane;
    if (numbered_per_plane < strips_per_plane)
        return std::nullopt;
    const std::uint32_t plane = strip / numbered_per_plane, index = strip % numbered_per_plane;
    if (plane >= (separate ? samples : 1u) || index >= strips_per_plane)
        return std::nullopt;
    s.plane = std::uint16_t(plane);
    s.first_row = index * rows_per_strip;
    s.rows = std::min(rows_per_strip, s.height - s.first_row);

    const tmsize_t row_bytes = TIFFScanlineSize(tiff), tile_row_bytes = TIFFTileRowSize(tiff),
                   tile_bytes = TIFFTileSize(tiff);
    if (row_bytes <= 0 || tile_row_bytes <= 0 || tile_bytes <= 0 || std::uint64_t(row_bytes) % s.width != 0)
        return std::nullopt;
    s.row_bytes = std::size_t(row_bytes);
    s.tile_row_bytes = std::size_t(tile_row_bytes);
    s.tile_bytes = std::size_t(tile_bytes);
    s.pixel_bytes = s.row_bytes / s.width;
    std::size_t tile_row_of_pixels = 0, tile_of_rows = 0;
    if (__builtin_mul_overflow(s.pixel_bytes, std::size_t(s.tile_width), &tile_row_of_pixels) ||
        tile_row_of_pixels != s.tile_row_bytes ||
        __builtin_mul_overflow(s.tile_row_bytes, std::size_t(s.tile_length), &tile_of_rows) ||
        tile_of_rows != s.tile_bytes || __builtin_mul_overflow(std::size_t(s.rows), s.row_bytes, &s.strip_bytes) ||
        s.strip_bytes > std::size_t(std::numeric_limits<tmsize_t>::max()))
        return std::nullopt;
    return s;
}

// The decoded rows of a row of tiles of a plane, as far as the picture goes, each as wide as a row of the picture.
struct decoded_tile_row
{
    TIFF* tiff = nullptr;
    std::uint16_t plane = 0;
    std::uint32_t first_row = 0, rows = 0;
    std::unique_ptr<unsigned char[]> pixels;
};

// For each plane FreeImage reads, the row of tiles whose rows it has not all taken yet. It asks for the strips in
// order (for the same rows, one plane's strip after another's), so that each tile is decoded once however many strips
// hold its rows; what is kept is never more than a row of tiles of the picture's own pixels a plane.
std::vector<decoded_tile_row> tile_rows;

// An allocation a forged directory's sizes ask for may be refused: the new handler answers, as for any allocation in
// this process (the decoder's says that memory ran out).
std::unique_ptr<unsigned char[]> allocate(std::size_t bytes)
{
    std::unique_ptr<unsigned char[]> memory(new (std::nothrow) unsigned char[bytes]);
    if (!memory)
        if (const std::new_handler handler = std::get_new_handler())
            handler();
    return memory;
}

// The row of tiles of the strip's plane that holds row, decoded once while its rows are asked for: a damaged tile is
// answered as read, as FreeImage's own reads of tiles are, and what cannot be decoded stays black. Null where a tile
// cannot be read at all.
decoded_tile_row* tile_row_holding(TIFF* tiff, const strip_in_tiles& s, std::uint32_t row)
{
    const std::uint32_t first_row = row - row % s.tile_length;
    auto held =
        std::find_if(tile_rows.begin(), tile_rows.end(), [&](const decoded_tile_row& t) { return t.plane == s.plane; });
    if (held == tile_rows.end()) {
        held = tile_rows.emplace(tile_rows.end());
        held->plane = s.plane;
    } else if (held->tiff == tiff && held->pixels && held->first_row == first_row) {
        return &*held;
    }
    held->pixels.reset();
    const std::uint32_t rows = std::min(s.tile_length, s.height - first_row);
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(std::size_t(rows), s.row_bytes, &bytes))
        return nullptr;
    const std::unique_ptr<unsigned char[]> tile = allocate(s.tile_bytes);
    std::unique_ptr<unsigned char[]> pixels = tile ? allocate(bytes) : nullptr;
    if (!pixels)
        return nullptr;
    for (std::uint64_t x = 0; x < s.width; x += s.tile_width) {
        if (read_tile(tiff, tile.get(), std::uint32_t(x), first_row, 0, s.plane) < 0)
            return nullptr;
        const std::size_t columns = std::size_t(std::min<std::uint64_t>(s.tile_width, s.width - x)) * s.pixel_bytes;
        for (std::uint32_t r = 0; r < rows; ++r)
            std::memcpy(pixels.get() + std::size_t(r) * s.row_bytes + std::size_t(x) * s.pixel_bytes,
                        tile.get() + std::size_t(r) * s.tile_row_bytes, columns);
    }
    held->tiff = tiff;
    held->first_row = first_row;
    held->rows = rows;
    held->pixels = std::move(pixels);
    return &*held;
}

// Reads the strip's rows from the rows of tiles that hold them into buffer, as far as size bytes (the whole strip for
// -1).
tmsize_t read_strip_from_tiles(TIFF* tiff, const strip_in_tiles& s, unsigned char* buffer, tmsize_t size)
{
    const std::size_t wanted = size == tmsize_t(-1) ? s.strip_bytes : std::min(std::size_t(size), s.strip_bytes);
    const std::uint32_t end_row = s.first_row + std::uint32_t((wanted + s.row_bytes - 1) / s.row_bytes);
    for (std::uint32_t row = s.first_row; row < end_row;) {
        decoded_tile_row* held = tile_row_holding(tiff, s, row);
        if (!held)
            return -1;
        const std::uint32_t held_end = held->first_row + held->rows;
        for (; row < std::min(end_row, held_end); ++row) {
            const std::size_t at = std::size_t(row - s.first_row) * s.row_bytes;
            std::memcpy(buffer + at, held->pixels.get() + std::size_t(row - held->first_row) * s.row_bytes,
                        std::min(s.row_bytes, wanted - at));
        }
        // Its last row taken, no read in order asks for its rows again.
        if (row == held_end)
            held->pixels.reset();
    }
    return tmsize_t(wanted);
}

// The orientation to ask libtiff's RGBA read for, so that it answers the picture as stored, bottom-up, as FreeImage's
// bitmaps are: the one whose rows run the other way up. By default the read turns the picture by its Orientation
// (mirrored and flipped; 5 to 8 as the orientation of the same rows untransposed), and the program turns it by the tag
// again.
std::uint16_t stored_bottom_up(TIFF* tiff)
{
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    switch (orientation) {
    case ORIENTATION_TOPRIGHT:
    case ORIENTATION_RIGHTTOP:
        return ORIENTATION_BOTRIGHT;
    case ORIENTATION_BOTRIGHT:
    case ORIENTATION_RIGHTBOT:
        return ORIENTATION_TOPRIGHT;
    case ORIENTATION_BOTLEFT:
    case ORIENTATION_LEFTBOT:
        return ORIENTATION_TOPLEFT;
    default:
        return ORIENTATION_BOTLEFT;
    }
}

// For the picture's uncompressed tiles whose bits run from the lowest of each byte on (FillOrder 2), a copy of the
// TIFF data with the bits of each byte of its tiles reversed, which libtiff reads in place as FillOrder 1; null for
// other pictures. libtiff reads a tile whose bits it must reverse into a buffer of its own even from mapped data, and
// refuses it there as unmapped. Of an uncompressed tile libtiff reads the tile's decoded size from its offset, and
// refuses one whose bytes are fewer: only those are reversed. A tile that passes the data's end, which libtiff refuses
// mapped, is left as it is (its bytes may be the directory's). Every tile may name the same bytes: their ranges are
// merged, and each byte is reversed once, from the data, so that the work is bounded by the data's size.
std::unique_ptr<unsigned char[]> with_tile_bits_in_usual_order(TIFF* tiff)
{
    std::uint16_t fill_order = FILLORDER_MSB2LSB, compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_FILLORDER, &fill_order);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (fill_order != FILLORDER_LSB2MSB || compression != COMPRESSION_NONE || !TIFFIsTiled(tiff))
        return nullptr;
    std::unique_ptr<unsigned char[]> copy = allocate(picture_data_size);
    if (!copy)
        return nullptr;
    std::memcpy(copy.get(), picture_data, picture_data_size);
    const tmsize_t tile_bytes = TIFFTileSize(tiff);
    if (tile_bytes <= 0)
        return copy;
    // Each value of the tile table takes a byte of the data at least. The tiles a directory declares past its table's
    // values all have offset 0 and the same byte count (none, or as libtiff estimates it), as the first of them has.
    const std::uint32_t tiles = std::uint32_t(std::min<std::uint64_t>(TIFFNumberOfTiles(tiff), picture_data_size));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (std::uint32_t tile = 0; tile < tiles; ++tile) {
        const std::uint64_t offset = TIFFGetStrileOffset(tiff, tile), bytes = TIFFGetStrileByteCount(tiff, tile);
        if (bytes < std::uint64_t(tile_bytes) || offset > picture_data_size || bytes > picture_data_size - offset)
            continue;
        ranges.emplace_back(offset, offset + std::uint64_t(tile_bytes));
    }
    std::sort(ranges.begin(), ranges.end());
    const unsigned char* const reversed = TIFFGetBitRevTable(1);
    std::uint64_t reversed_to = 0;
    for (const auto& [begin, end] : ranges) {
        for (std::uint64_t at = std::max(begin, reversed_to); at < end; ++at)
            copy[at] = reversed[picture_data[at]];
        reversed_to = std::max(reversed_to, end);
    }
    return copy;
}

// Whether two directories give the same size of picture: libtiff's RGBA read writes the rows its own directory
// gives into a raster of the rows it is told.
bool same_picture_size(TIFF* a, TIFF* b)
{
    std::uint32_t a_width = 0, a_height = 0, b_width = 0, b_height = 0;
    return TIFFGetField(a, TIFFTAG_IMAGEWIDTH, &a_width) && TIFFGetField(a, TIFFTAG_IMAGELENGTH, &a_height) &&
           TIFFGetField(b, TIFFTAG_IMAGEWIDTH, &b_width) && TIFFGetField(b, TIFFTAG_IMAGELENGTH, &b_height) &&
           a_width == b_width && a_height == b_height;
}

} // namespace

void lv::set_tiff_picture_directory(const unsigned char* data, std::size_t size, tiff_picture_bitmap bitmap)
{
    picture_directory_offset = 0;
    picture_data = data;
    picture_data_size = size;
    picture_bitmap = bitmap;
    picture_read_failed = false;
    picture_layout_refused = false;
    tile_rows.clear();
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

bool lv::tiff_picture_layout_refused()
{
    return picture_layout_refused;
}

tmsize_t TIFFReadEncodedStrip(TIFF* tiff, std::uint32_t strip, void* buffer, tmsize_t size)
{
    static const auto libtiff = libtiff_function<decltype(&TIFFReadEncodedStrip)>("TIFFReadEncodedStrip");
    if (!picture_pixels(tiff))
        return libtiff(tiff, strip, buffer, size);
    // A strip of a tiled picture, put together from its tiles.
    if (TIFFIsTiled(tiff)) {
        const std::optional<strip_in_tiles> rows = find_strip_in_tiles(tiff, strip);
        if (!rows || !buffer || (size < 0 && size != tmsize_t(-1))) {
            picture_layout_refused = true;
            return -1;
        }
        return read_strip_from_tiles(tiff, *rows, static_cast<unsigned char*>(buffer), size);
    }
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
    // FreeImage's reader of tiles reads the picture's tiles where its bitmap holds them, and no thumbnail's.
    if (opened_by_freeimage(tiff)) {
        if (!picture_directory(tiff))
            return -1;
        if (!freeimage_tiles_fit_bitmap(tiff)) {
            picture_layout_refused = true;
            return -1;
        }
    }
    return read_tile(tiff, buffer, x, y, z, sample);
}

int TIFFReadRGBAImage(TIFF* tiff, std::uint32_t width, std::uint32_t height, std::uint32_t* raster, int stop_on_error)
{
    static const auto libtiff = libtiff_function<decltype(&TIFFReadRGBAImage)>("TIFFReadRGBAImage");
    // A layout libtiff cannot turn into RGBA is no damage.
    char why[1024];
    if (!picture_pixels(tiff) || !TIFFRGBAImageOK(tiff, why))
        return libtiff(tiff, width, height, raster, stop_on_error);
    // libtiff's RGBA read refuses a sound uncompressed tile of a TIFF opened unmapped, as FreeImage opens it, unless
    // the tile's bytes are a multiple of 1024: it reads the tile into a buffer of that rounded size, then takes the
    // buffer's size for the tile's. Mapped, it reads tiles in place: the picture is read from its data mapped, with
    // the bits of its tiles put in the usual order where they are reversed. Its directory's messages were said when
    // FreeImage opened it.
    const std::unique_ptr<unsigned char[]> in_usual_order = with_tile_bits_in_usual_order(tiff);
    std::optional<lv::tiff_in_memory> mapped;
    {
        const lv::freeimage_message_log said_before;
        mapped.emplace(in_usual_order ? in_usual_order.get() : picture_data, picture_data_size);
    }
    TIFF* from = mapped->get() && TIFFCurrentDirOffset(mapped->get()) == picture_directory_offset &&
                         same_picture_size(mapped->get(), tiff)
                     ? mapped->get()
                     : tiff;
    if (from == mapped->get() && in_usual_order)
        TIFFSetField(from, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    const lv::freeimage_message_log::tiff_pixels_decoding decoding;
    const int read = TIFFReadRGBAImageOriented(from, width, height, raster, stored_bottom_up(from), stop_on_error);
    if (!read)
        picture_read_failed = true;
    return read;
}
