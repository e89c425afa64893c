// Declared image sizes: what a header promises, checked against the machine and the file before FreeImage
// allocates for it.

#include "lv/image/image_declared_size.h"

#include "lv/foundation/qstring_ostream.h"
#include "lv/image/freeimage_memory_stream.h"
#include "lv/image/jpeg_marker_walker.h"
#include "lv/image/raw_plugin.h"
#include "lv/image/tiff_directory.h"

#include <FreeImage.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <string>

namespace lv {

namespace {

using u64 = std::uint64_t;

constexpr u64 saturated = std::numeric_limits<u64>::max();

u64 times(u64 a, u64 b)
{
    u64 product;
    return __builtin_mul_overflow(a, b, &product) ? saturated : product;
}

u64 divided_up(u64 a, u64 b)
{
    return a / b + (a % b != 0);
}

// A file is refused when it holds less than this share of the least bytes its declared pixels need; a file
// cut a little short still loads (FreeImage leaves the missing rows empty).
constexpr u64 refused_share = 2;
// Run-length codings repeat a value at most 255 times in 2 bytes (BMP) or 128 times in 2 (TGA); this bound
// leaves room for end-of-line and skip codes.
constexpr u64 run_length_pixels_per_byte = 1024;
// Deflate expands one byte to at most 1032.
constexpr u64 deflate_ratio = 1032;
// LZW codes have at least 3 bits and stand for at most 4096 pixels.
constexpr u64 lzw_pixels_per_byte = 4096 * 8 / 3;
// The most decoded bytes TIFF's and OpenEXR's codings make of one byte (LZW's 9-bit codes for up to 4096 bytes).
constexpr u64 header_only_expansion = 4096;

// Bounds-checked reads over the encoded bytes; out of range reads give 0.
struct reader
{
    const unsigned char* data;
    std::size_t size;

    bool has(std::size_t offset, std::size_t count) const { return offset <= size && count <= size - offset; }
    unsigned byte(std::size_t offset) const { return has(offset, 1) ? data[offset] : 0; }
    std::uint32_t le16(std::size_t o) const { return byte(o) | byte(o + 1) << 8; }
    std::uint32_t le32(std::size_t o) const { return le16(o) | std::uint32_t(le16(o + 2)) << 16; }
    std::uint32_t be16(std::size_t o) const { return byte(o) << 8 | byte(o + 1); }
    std::uint32_t be32(std::size_t o) const { return std::uint32_t(be16(o)) << 16 | be16(o + 2); }
    bool starts_with(std::size_t offset, const char* text) const
    {
        const std::size_t length = std::strlen(text);
        return has(offset, length) && std::memcmp(data + offset, text, length) == 0;
    }
};

u64 magnitude(std::int32_t value)
{
    return value < 0 ? u64(-std::int64_t(value)) : u64(value);
}

std::optional<image_declared_size> png_size(const reader& r)
{
    if (!r.has(0, 26) || !r.starts_with(12, "IHDR"))
        return std::nullopt;
    image_declared_size size;
    size.width = r.be32(16);
    size.height = r.be32(20);
    const unsigned depth = r.byte(24);
    static const unsigned channels_by_colour_type[] = {1, 0, 3, 1, 2, 0, 4};
    const unsigned colour_type = r.byte(25);
    const unsigned channels = colour_type < 7 ? channels_by_colour_type[colour_type] : 0;
    const u64 row_bytes = divided_up(times(times(size.width, channels), depth), 8) + 1;
    size.least_file_bytes = times(row_bytes, size.height) / deflate_ratio;
    return size;
}

// libjpeg keeps the coefficients of the whole image when the first scan does not hold every component or the frame
// is progressive: per component its blocks (as many as its sampling covers, rounded up to whole sampling units)
// of 64 coefficients of 2 bytes.
u64 jpeg_coefficient_bytes(const reader& frame, u64 width, u64 height)
{
    const unsigned components = frame.byte(5);
    unsigned h_max = 1, v_max = 1;
    for (unsigned c = 0; c < components; ++c) {
        h_max = std::max(h_max, frame.byte(7 + 3 * c) >> 4);
        v_max = std::max(v_max, frame.byte(7 + 3 * c) & 15u);
    }
    u64 bytes = 0;
    for (unsigned c = 0; c < components; ++c) {
        const u64 h = std::max(1u, frame.byte(7 + 3 * c) >> 4), v = std::max(1u, frame.byte(7 + 3 * c) & 15u);
        const u64 columns = divided_up(divided_up(times(width, h), 8 * h_max), h) * h;
        const u64 rows = divided_up(divided_up(times(height, v), 8 * v_max), v) * v;
        bytes = std::min(saturated - 1, bytes) + times(times(columns, rows), 64 * 2);
    }
    return bytes;
}

bool is_progressive_frame(unsigned marker)
{
    return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
}

// The first frame header as libjpeg finds it (junk between segments skipped as it skips it). Every 8 x 8 block
// of a Huffman-coded JPEG codes its DC difference in at least one bit. An arithmetic coder's interval shrinks by
// at least 1 in 0x8000 per decision, so it writes one bit at least every 0x8000 decisions, and every block takes
// at least one decision. The coded pixels run from the first scan to the end marker, where libjpeg stops reading.
std::optional<image_declared_size> jpeg_size(const reader& r)
{
    jpeg_marker_walker walker(r.data, r.size);
    const std::optional<jpeg_marker_walker::segment> s = walker.first_frame();
    if (!s)
        return std::nullopt;
    const reader frame{s->payload, s->payload_size};
    image_declared_size size;
    size.height = frame.be16(1);
    size.width = frame.be16(3);
    const u64 blocks = times(divided_up(size.width, 8), divided_up(size.height, 8));
    if (jpeg_marker_walker::is_arithmetic_frame(s->marker)) {
        size.least_file_bytes = blocks / (0x8000 * 8);
        size.least_file_bytes_exact = true;
    } else {
        size.least_file_bytes = blocks / 8;
    }
    jpeg_marker_walker::segment next;
    bool scan_found = false;
    while (walker.next(next)) {
        if (!scan_found && next.marker == jpeg_marker_walker::start_of_scan) {
            scan_found = true;
            size.image_data_begin = next.position;
            const bool multiple_scans = next.payload_size < 1 || next.payload[0] < frame.byte(5);
            if (multiple_scans || is_progressive_frame(s->marker))
                size.decoder_working_bytes = jpeg_coefficient_bytes(frame, size.width, size.height);
        } else if (scan_found && next.marker == jpeg_marker_walker::end_of_image) {
            size.image_data_end = next.position + 2;
            break;
        }
    }
    // A progressive frame whose first scan lies past the data (a head with huge metadata) is counted as one.
    if (!scan_found && is_progressive_frame(s->marker))
        size.decoder_working_bytes = jpeg_coefficient_bytes(frame, size.width, size.height);
    return size;
}

std::optional<image_declared_size> gif_size(const reader& r)
{
    if (!r.has(0, 13))
        return std::nullopt;
    image_declared_size size;
    size.width = r.le16(6);
    size.height = r.le16(8);
    const unsigned flags = r.byte(10);
    std::size_t position = 13 + ((flags & 0x80) ? 3u << ((flags & 7) + 1) : 0u);
    // Extensions come before the first frame; each is a chain of sub-blocks ending with an empty one.
    while (r.byte(position) == 0x21) {
        position += 2;
        while (r.has(position, 1) && r.byte(position) != 0)
            position += r.byte(position) + 1;
        position += 1;
    }
    if (r.byte(position) == 0x2C && r.has(position, 10)) {
        const u64 frame_width = r.le16(position + 5), frame_height = r.le16(position + 7);
        size.width = std::max(size.width, frame_width);
        size.height = std::max(size.height, frame_height);
        size.least_file_bytes = times(frame_width, frame_height) / lzw_pixels_per_byte;
    }
    return size;
}

// The BITMAPINFOHEADER (or OS/2 BITMAPCOREHEADER) at offset: the size of a BMP file's pixels, or of an icon.
std::optional<image_declared_size> bitmap_header_size(const reader& r, std::size_t offset, bool icon)
{
    const std::uint32_t header_size = r.le32(offset);
    u64 width = 0, height = 0, bits = 0, compression = 0;
    if (header_size == 12 && r.has(offset, 12)) {
        width = r.le16(offset + 4);
        height = r.le16(offset + 6);
        bits = r.le16(offset + 10);
    } else if (header_size >= 40 && r.has(offset, 20)) {
        width = magnitude(std::int32_t(r.le32(offset + 4)));
        height = magnitude(std::int32_t(r.le32(offset + 8)));
        bits = r.le16(offset + 14);
        compression = r.le32(offset + 16);
    } else {
        return std::nullopt;
    }
    image_declared_size size;
    size.width = width;
    // An icon's height counts its colour rows and its 1-bit mask rows.
    size.height = icon ? height / 2 : height;
    const u64 row_bytes = times(divided_up(times(width, bits), 32), 4);
    const u64 mask_row_bytes = icon ? divided_up(width, 32) * 4 : 0;
    const u64 pixel_bytes = times(row_bytes + mask_row_bytes, size.height);
    // 0 uncompressed, 3 and 6 bit fields: plain rows. 1 and 2: RLE8 and RLE4.
    if (compression == 0 || compression == 3 || compression == 6)
        size.least_file_bytes = pixel_bytes;
    else if (compression == 1 || compression == 2)
        size.least_file_bytes = times(width, size.height) / run_length_pixels_per_byte;
    return size;
}

std::optional<image_declared_size> ico_size(const reader& r)
{
    if (!r.has(0, 22) || r.le16(0) != 0 || r.le16(4) == 0)
        return std::nullopt;
    // FreeImage decodes the first icon of the directory.
    const std::size_t offset = r.le32(6 + 12);
    if (!r.has(offset, 8))
        return std::nullopt;
    if (r.starts_with(offset, "\x89PNG\r\n\x1a\n"))
        return png_size(reader{r.data + offset, r.size - offset});
    return bitmap_header_size(r, offset, true);
}

std::optional<image_declared_size> tga_size(const reader& r)
{
    if (!r.has(0, 18))
        return std::nullopt;
    const unsigned type = r.byte(2);
    image_declared_size size;
    size.width = r.le16(12);
    size.height = r.le16(14);
    const u64 pixels = times(size.width, size.height);
    const u64 pixel_bytes = times(pixels, divided_up(r.byte(16), 8));
    if (type >= 1 && type <= 3)
        size.least_file_bytes = pixel_bytes;
    else if (type >= 9 && type <= 11)
        size.least_file_bytes = pixels / run_length_pixels_per_byte;
    return size;
}

// PBM, PGM, PPM (plain and raw) and PFM: a text header of numbers, then the samples.
std::optional<image_declared_size> pnm_size(const reader& r)
{
    const unsigned kind = r.byte(1);
    const bool float_map = kind == 'F' || kind == 'f';
    const std::size_t numbers = float_map || kind == '1' || kind == '4' ? 2 : 3;
    u64 values[3] = {0, 0, 0};
    std::size_t position = 2;
    for (std::size_t i = 0; i < numbers; ++i) {
        while (r.has(position, 1)) {
            const unsigned c = r.byte(position);
            if (c == '#') {
                while (r.has(position, 1) && r.byte(position) != '\n')
                    ++position;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++position;
            } else {
                break;
            }
        }
        if (!r.has(position, 1) || r.byte(position) < '0' || r.byte(position) > '9')
            return std::nullopt;
        while (r.has(position, 1) && r.byte(position) >= '0' && r.byte(position) <= '9') {
            values[i] = std::min<u64>(times(values[i], 10) + (r.byte(position) - '0'), u64(1) << 40);
            ++position;
        }
    }
    image_declared_size size;
    size.width = values[0];
    size.height = values[1];
    const u64 pixels = times(size.width, size.height);
    const u64 sample_bytes = values[2] > 255 ? 2 : 1;
    u64 bytes = 0;
    switch (kind) {
    case '1': // plain text: at least one character a sample
    case '2':
        bytes = pixels;
        break;
    case '3':
        bytes = times(pixels, 3);
        break;
    case '4':
        bytes = times(divided_up(size.width, 8), size.height);
        break;
    case '5':
        bytes = times(pixels, sample_bytes);
        break;
    case '6':
        bytes = times(pixels, 3 * sample_bytes);
        break;
    case 'F':
        bytes = times(pixels, 12);
        break;
    case 'f':
        bytes = times(pixels, 4);
        break;
    }
    size.least_file_bytes = bytes;
    return size;
}

// FreeImage's header-only load: the bitmap's size without its pixels. Never for JPEG: FreeImage parses the
// Exif block even then, and a malformed one crashes it. Nor for camera RAW files: LibRaw bounds its own
// allocations, and its header-only load would read the embedded preview a second time. The readers break on
// damaged headers as they do on damaged pixels: the program asks only in the decoder process.
//
// TIFF and OpenEXR files code their pixels plainly or with LZW, Deflate, run lengths, JPEG or wavelets, none of
// which makes more than header_only_expansion bytes of one; a file far shorter than that is damaged or forged.
std::optional<image_declared_size> header_only_size(int format, const unsigned char* data, std::size_t size)
{
    const auto fif = FREE_IMAGE_FORMAT(format);
    if (fif == FIF_JPEG || fif == FIF_JNG || fif == FIF_RAW || format == raw_plugin::format() ||
        !FreeImage_FIFSupportsNoPixels(fif) || size > std::size_t(std::numeric_limits<long>::max()))
        return std::nullopt;
    freeimage_memory_stream stream{data, long(size)};
    stream.fill_past_end = freeimage_memory_stream::fill_for_format(fif);
    FreeImageIO io = freeimage_memory_stream::io();
    const auto unload = [](FIBITMAP* bitmap) { FreeImage_Unload(bitmap); };
    std::unique_ptr<FIBITMAP, decltype(unload)> header(FreeImage_LoadFromHandle(fif, &io, &stream, FIF_LOAD_NOPIXELS),
                                                       unload);
    image_declared_size declared;
    u64 bits_per_pixel = 0;
    if (header) {
        declared.width = FreeImage_GetWidth(header.get());
        declared.height = FreeImage_GetHeight(header.get());
        bits_per_pixel = FreeImage_GetBPP(header.get());
    } else if (const std::optional<tiff_picture_size> picture =
                   fif == FIF_TIFF ? read_tiff_picture_size(data, size) : std::nullopt) {
        // A layout FreeImage refuses, which the decoder may read itself: the size its directory gives.
        declared.width = picture->width;
        declared.height = picture->height;
        bits_per_pixel = picture->bits_per_pixel;
    } else {
        return std::nullopt;
    }
    if (fif == FIF_TIFF || fif == FIF_EXR)
        declared.least_file_bytes =
            divided_up(times(times(declared.width, declared.height), bits_per_pixel), 8) / header_only_expansion;
    return declared;
}

} // namespace

std::optional<image_declared_size> read_image_declared_size(int format, const unsigned char* data, std::size_t size)
{
    const reader r{data, size};
    // JPEG by its content (SOI is all libjpeg asks for): whichever plugin decodes it, its frame header is read here.
    if (r.starts_with(0, "\xFF\xD8"))
        return jpeg_size(r);
    switch (format) {
    case FIF_PNG:
        return r.starts_with(0, "\x89PNG\r\n\x1a\n") ? png_size(r) : std::nullopt;
    case FIF_GIF:
        return gif_size(r);
    case FIF_BMP:
        return bitmap_header_size(r, 14, false);
    case FIF_ICO:
        return ico_size(r);
    case FIF_TARGA:
        return tga_size(r);
    case FIF_PBM:
    case FIF_PBMRAW:
    case FIF_PGM:
    case FIF_PGMRAW:
    case FIF_PPM:
    case FIF_PPMRAW:
    case FIF_PFM:
        return r.byte(0) == 'P' ? pnm_size(r) : std::nullopt;
    default:
        break;
    }
    return header_only_size(format, data, size);
}

std::uint64_t physical_memory_bytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && page_size > 0 ? times(u64(pages), u64(page_size)) : saturated;
}

std::uint64_t available_memory_bytes()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    u64 kilobytes = 0;
    while (meminfo >> key >> kilobytes) {
        if (key == "MemAvailable:")
            return std::min(times(kilobytes, 1024), physical_memory_bytes());
        meminfo.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return physical_memory_bytes();
}

std::uint64_t image_load_memory_bytes(const image_declared_size& declared, image_decoding decoding,
                                      std::uint64_t file_bytes)
{
    const u64 copies = decoding == image_decoding::in_program ? 1 : 2;
    const u64 pixels = times(times(declared.width, declared.height), 4 * copies);
    const u64 held_file = decoding == image_decoding::in_program ? file_bytes : 0;
    const u64 working = std::min(saturated - pixels, declared.decoder_working_bytes);
    return std::min(saturated - pixels - working, held_file) + pixels + working;
}

namespace {

// A memory size for a message: whole megabytes below a gigabyte, else gigabytes to one decimal, rounded up or down.
QString memory_size_text(u64 bytes, bool round_up)
{
    if (bytes < 1000000000)
        return QString("%1 MB").arg(round_up ? divided_up(bytes, 1000000) : bytes / 1000000);
    const u64 tenths = round_up ? divided_up(bytes, 100000000) : bytes / 100000000;
    return QString("%1.%2 GB").arg(tenths / 10).arg(tenths % 10);
}

} // namespace

QString image_declared_size_refusal(int format, const unsigned char* data, std::size_t size, image_decoding decoding,
                                    std::uint64_t memory_bytes, std::uint64_t file_bytes)
{
    if (file_bytes < size)
        file_bytes = size;
    const std::optional<image_declared_size> declared = read_image_declared_size(format, data, size);
    if (!declared)
        return {};
    const bool coded_part = declared->image_data_begin > 0 || declared->image_data_end > 0;
    const u64 end = declared->image_data_end > 0 ? std::min(declared->image_data_end, file_bytes) : file_bytes;
    const u64 data_bytes = end - std::min(end, declared->image_data_begin);
    const u64 share = declared->least_file_bytes_exact ? 1 : refused_share;
    // A file too short for its pixels is damaged whatever the memory: that is said first.
    if (times(data_bytes, share) < declared->least_file_bytes)
        return QString("It declares %1 x %2 pixels, but its %3 bytes%4 cannot hold them: the file is truncated or "
                       "damaged.")
            .arg(declared->width)
            .arg(declared->height)
            .arg(data_bytes)
            .arg(coded_part ? QStringLiteral(" of coded pixels") : QString());
    const u64 needed = image_load_memory_bytes(*declared, decoding, file_bytes);
    if (needed == saturated)
        return QString("The image is %1 x %2 pixels, more than any memory can hold.")
            .arg(declared->width)
            .arg(declared->height);
    if (needed > memory_bytes)
        return QString("The image is %1 x %2 pixels; it needs %3 of memory and only %4 are available.")
            .arg(declared->width)
            .arg(declared->height)
            .arg(memory_size_text(needed, true), memory_size_text(memory_bytes, false));
    return {};
}

bool image_declared_size_acceptable(int format, const unsigned char* data, std::size_t size, const QString& name,
                                    std::uint64_t memory_bytes, std::uint64_t file_bytes, image_decoding decoding)
{
    const QString refusal = image_declared_size_refusal(format, data, size, decoding, memory_bytes, file_bytes);
    if (refusal.isEmpty())
        return true;
    std::cerr << "Can't load " << name << ". " << refusal << std::endl;
    return false;
}

} // namespace lv
