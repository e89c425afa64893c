#pragma once

#include <QByteArray>
#include <QString>

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// A TIFF written by libtiff itself, for layouts FreeImage does not write: either byte order, 8 or 16 bits per RGB
// sample, a compression, an ICC profile, and an Exif directory (as cameras and raw developers write one) that the
// main directory points to. Its Make and Model are a camera's, as in a raw developer's export.
struct libtiff_layout
{
    int bits = 8;
    std::uint16_t compression = COMPRESSION_NONE;
    bool big_endian = false;
    bool exif = false;
    // Grey: the red samples alone.
    bool grey = false;
    int rows_per_strip = 4;
    // Square tiles of this many pixels a side in place of strips; 0 for strips.
    int tile = 0;
    bool big_tiff = false;
    // The directory before the pixels (as cameras and many raw developers write it), not after them.
    bool directory_first = false;
    std::uint16_t predictor = PREDICTOR_NONE;
    // With JPEG: the samples coded as YCbCr, subsampled 2 x 2 (as vips and ImageMagick write them), not as RGB.
    bool ycbcr = false;
    // A reduced image in a sub-directory of the picture's (as vips writes a thumbnail or a pyramid's level): this
    // many pixels a side, in one tile of the picture's coding; 0 for none. Not with exif or directory_first.
    int thumbnail = 0;
    // Samples after the colour ones, the first an unassociated alpha (grey and alpha as vips writes it). Not with JPEG.
    int extra_samples = 0;
    // IEEE floats (halves with 16 bits, as ImageMagick writes floating-point samples) of libtiff_sample's values over
    // 65535, in place of integers.
    bool floats = false;
    // Each sample in a plane of its own, in place of the samples of a pixel side by side. Not with directory_first or
    // a thumbnail.
    bool separate_planes = false;
    // With tiles: a RowsPerStrip tag too, as some writers put one in a tiled file (libtiff numbers strips by it); 0
    // for none.
    int tiled_rows_per_strip = 0;
    // 8-bit indices into libtiff_palette's colours in place of grey. Not with grey, floats or JPEG.
    bool palette = false;

    std::string name() const
    {
        const char* compressions[] = {"uncompressed", "LZW", "Deflate", "PackBits", "JPEG", "LogLuv"};
        const int c = compression == COMPRESSION_LZW             ? 1
                      : compression == COMPRESSION_ADOBE_DEFLATE ? 2
                      : compression == COMPRESSION_PACKBITS      ? 3
                      : compression == COMPRESSION_JPEG          ? 4
                      : compression == COMPRESSION_SGILOG        ? 5
                                                                 : 0;
        return std::to_string(bits) + "-bit " + (floats ? "float " : "") + (grey ? "grey " : "") +
               (palette ? "palette " : "") + (ycbcr ? "YCbCr " : "") +
               (extra_samples ? "+" + std::to_string(extra_samples) + " extra " : "") +
               (separate_planes ? "in planes " : "") + compressions[c] +
               (predictor != PREDICTOR_NONE ? " with predictor" : "") +
               (big_endian ? " big-endian" : " little-endian") + (exif ? " with Exif" : "") +
               (big_tiff ? " BigTIFF" : "") +
               (tile ? ", " + std::to_string(tile) + "-pixel tiles"
                     : ", " + std::to_string(rows_per_strip) + "-row strips") +
               (tile && tiled_rows_per_strip ? " numbered by " + std::to_string(tiled_rows_per_strip) + "-row strips"
                                             : "") +
               (directory_first ? ", directory first" : "") +
               (thumbnail ? ", " + std::to_string(thumbnail) + "-pixel thumbnail" : "");
    }
};

// Sample c (0 red, 1 green, 2 blue) of the pixel at x, y of libtiff_encode's images, in 16 bits; an 8-bit file holds
// its high byte. Saturated colours, which a wide-gamut profile moves far from their sRGB reading.
inline std::uint16_t libtiff_sample(int x, int y, int c)
{
    const int values[3] = {0xE000 - x * 0x0400 + y * 3, 0x2000 + y * 0x0800 + x * 5, 0x1000 + (x + y) * 0x0300};
    return std::uint16_t(values[c]);
}

// The colour of palette index i (red, green and blue in 16 bits), as libtiff_encode's palette files hold it.
inline std::uint16_t libtiff_palette(int i, int c)
{
    return std::uint16_t((i * 53 + c * 90) % 256 * 257);
}

// Extra sample e of the pixel at x, y, in 16 bits.
inline std::uint16_t libtiff_extra_sample(int x, int y, int e)
{
    return std::uint16_t(0xF000 - x * 0x0500 + y * 0x0700 + e * 0x2000);
}

namespace libtiff_encode_detail {

// The colour samples and the extra ones of a pixel.
inline int samples_of(const libtiff_layout& layout)
{
    return (layout.grey || layout.palette ? 1 : 3) + layout.extra_samples;
}

// A sample's value as the layout's file holds it, in the machine's byte order: its high byte, 16 bits, or a float
// of as many bits (a half float rounded towards zero).
inline std::uint32_t coded_sample(std::uint16_t value, const libtiff_layout& layout)
{
    if (!layout.floats)
        return layout.bits == 8 ? value >> 8 : value;
    const float f = float(value) / 65535.0f;
    std::uint32_t single;
    std::memcpy(&single, &f, 4);
    if (layout.bits == 32)
        return single;
    const int exponent = int(single >> 23 & 0xFF) - 127;
    if (exponent < -14) // a subnormal half: multiples of 2^-24
        return std::uint32_t(f * 16777216.0f);
    return std::uint32_t(exponent + 15) << 10 | (single >> 13 & 0x3FF);
}

// The tags of an image of the layout's samples and coding, but for its strips or tiles.
inline void set_samples(TIFF* tiff, int width, int height, const libtiff_layout& layout)
{
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(layout.bits));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(samples_of(layout)));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 layout.grey                                ? PHOTOMETRIC_MINISBLACK
                 : layout.palette                           ? PHOTOMETRIC_PALETTE
                 : layout.ycbcr                             ? PHOTOMETRIC_YCBCR
                 : layout.compression == COMPRESSION_SGILOG ? PHOTOMETRIC_LOGLUV
                                                            : PHOTOMETRIC_RGB);
    if (layout.extra_samples) {
        // An alpha, then samples of no stated meaning (0).
        std::vector<std::uint16_t> kinds(std::size_t(layout.extra_samples), 0);
        kinds[0] = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, std::uint16_t(kinds.size()), kinds.data());
    }
    if (layout.floats)
        TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    if (layout.palette) {
        std::vector<std::uint16_t> colours[3];
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; ++i)
                colours[c].push_back(libtiff_palette(i, c));
        TIFFSetField(tiff, TIFFTAG_COLORMAP, colours[0].data(), colours[1].data(), colours[2].data());
    }
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, layout.separate_planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
    // libtiff converts the RGB it is given to YCbCr, and floats (as CIE XYZ) to LogLuv.
    if (layout.ycbcr)
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    if (layout.compression == COMPRESSION_SGILOG)
        TIFFSetField(tiff, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
}

} // namespace libtiff_encode_detail

// Writes a width x height RGB (or grey) image of libtiff_sample's pixels, and libtiff_extra_sample's extra samples;
// profile empty for none. False when libtiff fails.
inline bool libtiff_encode(const QString& path, int width, int height, const libtiff_layout& layout,
                           const std::vector<unsigned char>& profile)
{
    const std::string mode = std::string("w") + (layout.big_endian ? "b" : "l") + (layout.big_tiff ? "8" : "");
    TIFF* tiff = TIFFOpen(path.toUtf8().constData(), mode.c_str());
    if (!tiff)
        return false;
    libtiff_encode_detail::set_samples(tiff, width, height, layout);
    const int samples = libtiff_encode_detail::samples_of(layout);
    if (layout.thumbnail) {
        // Its offset is libtiff's to fill in once the thumbnail's directory is written.
        const std::uint64_t thumbnail_offset = 0;
        TIFFSetField(tiff, TIFFTAG_SUBIFD, std::uint16_t(1), &thumbnail_offset);
    }
    if (layout.predictor != PREDICTOR_NONE)
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, layout.predictor);
    if (layout.tile) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, std::uint32_t(layout.tile));
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, std::uint32_t(layout.tile));
        if (layout.tiled_rows_per_strip)
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(layout.tiled_rows_per_strip));
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(layout.rows_per_strip));
    }
    TIFFSetField(tiff, TIFFTAG_MAKE, "Canon");
    TIFFSetField(tiff, TIFFTAG_MODEL, "Canon EOS 5D Mark IV");
    if (!profile.empty())
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, std::uint32_t(profile.size()), profile.data());
    if (layout.exif)
        TIFFSetField(tiff, TIFFTAG_EXIFIFD, std::uint64_t(0));
    bool written = true;
    if (layout.directory_first) {
        // The directory is written with room for the pixels' offsets, which are filled in once the pixels are.
        written = TIFFDeferStrileArrayWriting(tiff) && TIFFWriteCheck(tiff, layout.tile != 0, "libtiff_encode") &&
                  TIFFWriteDirectory(tiff) && TIFFSetDirectory(tiff, 0);
    }
    // The pixels of each plane: one of every sample, or one of them all.
    const int planes = layout.separate_planes ? samples : 1;
    const std::size_t sample_bytes = std::size_t(layout.bits / 8);
    const std::size_t pixel_bytes = std::size_t(samples / planes) * sample_bytes;
    const std::size_t row_bytes = std::size_t(width) * pixel_bytes;
    std::vector<std::vector<unsigned char>> plane_pixels(std::size_t(planes),
                                                         std::vector<unsigned char>(row_bytes * std::size_t(height)));
    const int colours = layout.grey || layout.palette ? 1 : 3;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < samples; ++c) {
                const std::uint16_t value =
                    c < colours ? libtiff_sample(x, y, c) : libtiff_extra_sample(x, y, c - colours);
                // Samples in the file's byte order are libtiff's to write: it takes them in the machine's.
                const std::uint32_t coded = libtiff_encode_detail::coded_sample(value, layout);
                const auto narrow = static_cast<unsigned char>(coded);
                const auto half = static_cast<std::uint16_t>(coded);
                const int plane = layout.separate_planes ? c : 0;
                const std::size_t at = std::size_t(y) * row_bytes + std::size_t(x) * pixel_bytes +
                                       std::size_t(layout.separate_planes ? 0 : c) * sample_bytes;
                std::memcpy(&plane_pixels[std::size_t(plane)][at],
                            sample_bytes == 1   ? static_cast<const void*>(&narrow)
                            : sample_bytes == 2 ? static_cast<const void*>(&half)
                                                : static_cast<const void*>(&coded),
                            sample_bytes);
            }
    std::vector<unsigned char>& pixels = plane_pixels[0];
    if (layout.tile) {
        const std::size_t tile_row_bytes = std::size_t(layout.tile) * pixel_bytes;
        std::vector<unsigned char> tile(tile_row_bytes * std::size_t(layout.tile));
        for (int plane = 0; plane < planes; ++plane)
            for (int ty = 0; ty < height && written; ty += layout.tile)
                for (int tx = 0; tx < width && written; tx += layout.tile) {
                    std::fill(tile.begin(), tile.end(), 0);
                    for (int y = ty; y < std::min(height, ty + layout.tile); ++y)
                        std::memcpy(&tile[std::size_t(y - ty) * tile_row_bytes],
                                    &plane_pixels[std::size_t(plane)]
                                                 [std::size_t(y) * row_bytes + std::size_t(tx) * pixel_bytes],
                                    std::size_t(std::min(layout.tile, width - tx)) * pixel_bytes);
                    written = TIFFWriteTile(tiff, tile.data(), std::uint32_t(tx), std::uint32_t(ty), 0,
                                            std::uint16_t(plane)) >= 0;
                }
    } else if (layout.directory_first) {
        for (int y = 0, strip = 0; y < height && written; y += layout.rows_per_strip, ++strip)
            written = TIFFWriteEncodedStrip(
                          tiff, std::uint32_t(strip), &pixels[std::size_t(y) * row_bytes],
                          tmsize_t(std::size_t(std::min(layout.rows_per_strip, height - y)) * row_bytes)) >= 0;
    } else {
        for (int plane = 0; plane < planes; ++plane)
            for (int y = 0; y < height && written; ++y)
                written = TIFFWriteScanline(tiff, &plane_pixels[std::size_t(plane)][std::size_t(y) * row_bytes],
                                            std::uint32_t(y), std::uint16_t(plane)) == 1;
    }
    written = written && (layout.directory_first ? TIFFForceStrileArrayWriting(tiff) : TIFFWriteDirectory(tiff));
    if (written && layout.thumbnail) {
        // The next directory written is the sub-directory: every other pixel of the picture's top left corner.
        const int side = layout.thumbnail;
        libtiff_encode_detail::set_samples(tiff, side, side, layout);
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, std::uint32_t(FILETYPE_REDUCEDIMAGE));
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, std::uint32_t(side));
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, std::uint32_t(side));
        std::vector<unsigned char> tile(std::size_t(side) * std::size_t(side) * pixel_bytes);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                std::memcpy(&tile[(std::size_t(y) * std::size_t(side) + std::size_t(x)) * pixel_bytes],
                            &pixels[std::size_t(std::min(2 * y, height - 1)) * row_bytes +
                                    std::size_t(std::min(2 * x, width - 1)) * pixel_bytes],
                            pixel_bytes);
        written = TIFFWriteTile(tiff, tile.data(), 0, 0, 0, 0) >= 0 && TIFFWriteDirectory(tiff);
    }
    if (written && layout.exif) {
        // The Exif directory after the image's, then the main directory again with its offset.
        std::uint64_t exif_offset = 0;
        written = TIFFCreateEXIFDirectory(tiff) == 0 && TIFFSetField(tiff, EXIFTAG_EXPOSURETIME, 0.01) &&
                  TIFFSetField(tiff, EXIFTAG_FNUMBER, 5.6) &&
                  TIFFSetField(tiff, EXIFTAG_COLORSPACE, std::uint16_t(0xFFFF)) &&
                  TIFFSetField(tiff, EXIFTAG_DATETIMEORIGINAL, "2024:05:06 07:08:09") &&
                  TIFFWriteCustomDirectory(tiff, &exif_offset) && TIFFSetDirectory(tiff, 0) &&
                  TIFFSetField(tiff, TIFFTAG_EXIFIFD, exif_offset) && TIFFRewriteDirectory(tiff);
    }
    TIFFClose(tiff);
    return written;
}

// One page of libtiff_encode_pages: the tags of its own directory (texts, and an orientation's code as its decimal
// text), and what the directories and the XMP packet it points to hold, as a camera or a phone writes them; a page
// that gives none has none of those directories.
struct libtiff_page
{
    std::vector<std::pair<ttag_t, const char*>> tags;
    // Its Exif directory: DateTimeOriginal, the ColorSpace code and an interoperability directory's InteropIndex.
    const char* date_time_original = nullptr;
    std::uint16_t colour_space = 0;
    const char* interop_index = nullptr;
    // Its GPS directory: the latitude north in degrees, or none for 0.
    double latitude = 0;
    // Its XMP packet: dc:creator and, for a phone's panorama, Google's panorama tags.
    const char* creator = nullptr;
    bool panorama = false;
};

namespace libtiff_encode_detail {

// libtiff knows no interoperability directory: its InteropIndex and the Exif directory's pointer to it are declared
// as custom tags of the directory being made. libtiff keeps the name: a literal.
inline bool declare(TIFF* tiff, ttag_t tag, TIFFDataType type, short count, const char* name)
{
    const TIFFFieldInfo info[] = {{tag, count, count, type, FIELD_CUSTOM, 1, 0, const_cast<char*>(name)}};
    return TIFFMergeFieldInfo(tiff, info, 1) == 0;
}

inline std::string xmp_packet(const libtiff_page& page)
{
    std::string packet = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                         "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                         "rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
                         "xmlns:GPano='http://ns.google.com/photos/1.0/panorama/'>";
    if (page.panorama)
        packet += "<GPano:UsePanoramaViewer>True</GPano:UsePanoramaViewer>"
                  "<GPano:ProjectionType>equirectangular</GPano:ProjectionType>";
    packet += std::string("<dc:creator><rdf:Seq><rdf:li>") + page.creator + "</rdf:li></rdf:Seq></dc:creator>";
    return packet + "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
}

} // namespace libtiff_encode_detail

// Writes a TIFF file of 3 x 2 RGB pages, each with what its libtiff_page gives. False when libtiff fails.
inline bool libtiff_encode_pages(const QString& path, const std::vector<libtiff_page>& pages)
{
    using namespace libtiff_encode_detail;
    TIFF* tiff = TIFFOpen(path.toUtf8().constData(), "w");
    if (!tiff)
        return false;
    const unsigned char row[9] = {200, 100, 50, 10, 20, 30, 90, 180, 240};
    bool written = true;
    for (const libtiff_page& page : pages) {
        // A page's own directories first, each written where libtiff puts it; the page's directory then points to
        // them. libtiff frees a directory's values only when told to (or after writing a page's directory).
        std::uint64_t interop_at = 0, exif_at = 0, gps_at = 0;
        if (written && page.interop_index) {
            TIFFFreeDirectory(tiff);
            written = TIFFCreateEXIFDirectory(tiff) == 0 && declare(tiff, 1, TIFF_ASCII, -1, "InteropIndex") &&
                      TIFFSetField(tiff, 1, page.interop_index) && TIFFWriteCustomDirectory(tiff, &interop_at);
        }
        if (written && (page.date_time_original || page.colour_space || interop_at)) {
            TIFFFreeDirectory(tiff);
            written = TIFFCreateEXIFDirectory(tiff) == 0;
            if (written && page.date_time_original)
                written = TIFFSetField(tiff, EXIFTAG_DATETIMEORIGINAL, page.date_time_original);
            if (written && page.colour_space)
                written = TIFFSetField(tiff, EXIFTAG_COLORSPACE, page.colour_space);
            if (written && interop_at)
                written = declare(tiff, TIFFTAG_INTEROPERABILITYIFD, TIFF_LONG, 1, "InteroperabilityIFD") &&
                          TIFFSetField(tiff, TIFFTAG_INTEROPERABILITYIFD, std::uint32_t(interop_at));
            written = written && TIFFWriteCustomDirectory(tiff, &exif_at);
        }
        if (written && page.latitude != 0) {
            const double latitude[3] = {page.latitude, 0, 0};
            TIFFFreeDirectory(tiff);
            written = TIFFCreateGPSDirectory(tiff) == 0 && TIFFSetField(tiff, GPSTAG_LATITUDEREF, "N") &&
                      TIFFSetField(tiff, GPSTAG_LATITUDE, latitude) && TIFFWriteCustomDirectory(tiff, &gps_at);
        }
        if (written && (interop_at || exif_at || gps_at)) {
            TIFFFreeDirectory(tiff);
            written = TIFFCreateDirectory(tiff) == 0;
        }
        if (!written)
            break;
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 3);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 2);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2);
        for (const auto& [tag, text] : page.tags) {
            if (tag == TIFFTAG_ORIENTATION)
                TIFFSetField(tiff, tag, std::uint16_t(std::atoi(text)));
            else
                TIFFSetField(tiff, tag, text);
        }
        if (exif_at)
            TIFFSetField(tiff, TIFFTAG_EXIFIFD, exif_at);
        if (gps_at)
            TIFFSetField(tiff, TIFFTAG_GPSIFD, gps_at);
        if (page.creator) {
            const std::string packet = xmp_packet(page);
            TIFFSetField(tiff, TIFFTAG_XMLPACKET, std::uint32_t(packet.size()), packet.data());
        }
        for (std::uint32_t y = 0; y < 2 && written; ++y)
            written = TIFFWriteScanline(tiff, const_cast<unsigned char*>(row), y, 0) == 1;
        written = written && TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    return written;
}

// The table of layouts: 8 and 16 bits, uncompressed, LZW and Deflate, both byte orders, with and without Exif.
inline std::vector<libtiff_layout> libtiff_layouts()
{
    std::vector<libtiff_layout> layouts;
    for (int bits : {8, 16})
        for (std::uint16_t compression : {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE})
            for (bool big_endian : {false, true})
                for (bool exif : {true, false})
                    layouts.push_back({bits, compression, big_endian, exif});
    return layouts;
}

// A 32-bit number of a little-endian file, and the bytes with one replaced.
inline std::uint32_t libtiff_read32(const QByteArray& bytes, int at)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData()) + at;
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

inline QByteArray libtiff_patched32(QByteArray bytes, int at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (8 * i) & 0xFF);
    return bytes;
}

// Where the ICC profile's entry of a little-endian file's first directory lies (its count at + 4, its offset at + 8);
// -1 when it has none.
inline int libtiff_profile_entry(const QByteArray& bytes)
{
    const int directory = int(libtiff_read32(bytes, 4));
    const int count = int(libtiff_read32(bytes, directory) & 0xFFFF);
    for (int i = 0; i < count; ++i) {
        const int entry = directory + 2 + 12 * i;
        if ((libtiff_read32(bytes, entry) & 0xFFFF) == TIFFTAG_ICCPROFILE)
            return entry;
    }
    return -1;
}
