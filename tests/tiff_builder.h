#pragma once

// Little-endian TIFF files written entry by entry, for fixtures whose tags no encoder would write.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

struct tiff_entry
{
    enum type : std::uint16_t
    {
        byte = 1,
        ascii = 2,
        short_ = 3,
        long_ = 4,
        rational = 5,
        srational = 10,
    };
    std::uint16_t tag;
    type kind;
    // The values (two numbers each for the rational types); the text for ascii, its NUL included.
    std::vector<std::int64_t> values;
    std::string text = {};
};

namespace tiff_builder_detail {

inline std::string le(std::uint64_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out.push_back(char(value >> (8 * i) & 0xFF));
    return out;
}

} // namespace tiff_builder_detail

// One IFD of the entries (sorted here) as it lies at offset at of a file, the values that do not fit in their entries
// after it; next is the offset of the IFD after it (0 for none).
inline std::string tiff_directory(std::vector<tiff_entry> entries, std::uint64_t at, std::uint64_t next = 0)
{
    using tiff_builder_detail::le;
    std::sort(entries.begin(), entries.end(), [](const tiff_entry& a, const tiff_entry& b) { return a.tag < b.tag; });
    const std::uint64_t ifd_end = at + 2 + 12 * entries.size() + 4;
    std::string extra, fields;
    for (const tiff_entry& e : entries) {
        std::string raw;
        std::size_t count = e.values.size();
        if (e.kind == tiff_entry::ascii) {
            raw = e.text;
            count = raw.size();
        } else {
            const int size = e.kind == tiff_entry::byte ? 1 : e.kind == tiff_entry::short_ ? 2 : 4;
            for (std::int64_t v : e.values)
                raw += le(std::uint64_t(v), size);
            if (e.kind == tiff_entry::rational || e.kind == tiff_entry::srational)
                count /= 2;
        }
        fields += le(e.tag, 2) + le(e.kind, 2) + le(count, 4);
        if (raw.size() <= 4) {
            fields += raw + std::string(4 - raw.size(), '\0');
        } else {
            if (extra.size() % 2)
                extra.push_back('\0');
            fields += le(ifd_end + extra.size(), 4);
            extra += raw;
        }
    }
    return le(entries.size(), 2) + fields + le(next, 4) + extra;
}

// Replaces each value 0xDA7A + k of the entries (k below 2^24) by data_offset + k: offsets into data that will lie
// at data_offset of a file.
inline void tiff_place_data(std::vector<tiff_entry>& entries, std::uint64_t data_offset)
{
    for (tiff_entry& e : entries)
        if (e.kind != tiff_entry::ascii)
            for (std::int64_t& v : e.values)
                if (v >= 0xDA7A && v < 0xDA7A + (1 << 24))
                    v = std::int64_t(data_offset) + (v - 0xDA7A);
}

// One IFD of the entries followed by data; a value 0xDA7A + k in an entry (k below 2^24) is replaced by the offset at
// which data starts plus k.
inline std::string tiff_file(std::vector<tiff_entry> entries, const std::string& data)
{
    const std::uint64_t data_offset = 8 + tiff_directory(entries, 8).size();
    tiff_place_data(entries, data_offset);
    return std::string("II*\0", 4) + tiff_builder_detail::le(8, 4) + tiff_directory(entries, 8) + data;
}

// Sample s of the pixel at x, y of sub_byte_picture's pictures of bits-bit samples.
inline int sub_byte_sample(int x, int y, int s, int bits)
{
    return (x * 3 + y * 5 + s * 7) & ((1 << bits) - 1);
}

// A picture's entries and its pixels, which the entries' offsets (0xDA7A + k) point into.
struct tiff_picture
{
    std::vector<tiff_entry> entries;
    std::string data;
};

// An uncompressed width x height picture of samples bits-bit samples a pixel (1, 2, 4 or 8 bits; grey, or a palette
// of 2^bits colours, with extra samples of no stated meaning) in tiles of tile_width x tile_length pixels (of any
// width, which libtiff does not write) or, for tile_width 0, in strips of tile_length rows. Every row of a tile or
// strip starts at a byte; what lies past the picture's edges is zero.
inline tiff_picture sub_byte_picture(int bits, int samples, int width, int height, int tile_width, int tile_length,
                                     bool palette = false)
{
    const bool tiled = tile_width > 0;
    const int block_width = tiled ? tile_width : width;
    const int across = tiled ? (width + tile_width - 1) / tile_width : 1;
    const int down = (height + tile_length - 1) / tile_length;
    const std::size_t row_bytes = (std::size_t(block_width) * std::size_t(bits * samples) + 7) / 8;
    tiff_picture picture;
    std::vector<std::int64_t> offsets, counts;
    for (int ty = 0; ty < down; ++ty)
        for (int tx = 0; tx < across; ++tx) {
            const int rows = tiled ? tile_length : std::min(tile_length, height - ty * tile_length);
            std::string block(row_bytes * std::size_t(rows), '\0');
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < block_width; ++c) {
                    const int x = tx * block_width + c, y = ty * tile_length + r;
                    if (x >= width || y >= height)
                        continue;
                    for (int s = 0; s < samples; ++s) {
                        const std::size_t bit = std::size_t(c * samples + s) * std::size_t(bits);
                        block[std::size_t(r) * row_bytes + bit / 8] |=
                            char(sub_byte_sample(x, y, s, bits) << (8 - bits - int(bit % 8)));
                    }
                }
            offsets.push_back(0xDA7A + std::int64_t(picture.data.size()));
            counts.push_back(std::int64_t(block.size()));
            picture.data += block;
        }
    picture.entries = {{256, tiff_entry::long_, {width}},
                       {257, tiff_entry::long_, {height}},
                       {258, tiff_entry::short_, std::vector<std::int64_t>(std::size_t(samples), bits)},
                       {259, tiff_entry::short_, {1}},
                       {262, tiff_entry::short_, {palette ? 3 : 1}},
                       {277, tiff_entry::short_, {samples}},
                       {284, tiff_entry::short_, {1}}};
    if (tiled) {
        picture.entries.push_back({322, tiff_entry::long_, {tile_width}});
        picture.entries.push_back({323, tiff_entry::long_, {tile_length}});
        picture.entries.push_back({324, tiff_entry::long_, offsets});
        picture.entries.push_back({325, tiff_entry::long_, counts});
    } else {
        picture.entries.push_back({273, tiff_entry::long_, offsets});
        picture.entries.push_back({278, tiff_entry::long_, {tile_length}});
        picture.entries.push_back({279, tiff_entry::long_, counts});
    }
    if (samples > 1)
        picture.entries.push_back({338, tiff_entry::short_, std::vector<std::int64_t>(std::size_t(samples - 1), 0)});
    if (palette) {
        // Red, green and blue of each index, in 16 bits.
        std::vector<std::int64_t> colours;
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 1 << bits; ++i)
                colours.push_back((i * 97 + c * 50) % 256 * 257);
        picture.entries.push_back({320, tiff_entry::short_, colours});
    }
    return picture;
}
