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

// One IFD of the entries (sorted here) followed by data; a value 0xDA7A + k in an entry (k below 2^24) is replaced
// by the offset at which data starts plus k.
inline std::string tiff_file(std::vector<tiff_entry> entries, const std::string& data)
{
    std::sort(entries.begin(), entries.end(), [](const tiff_entry& a, const tiff_entry& b) { return a.tag < b.tag; });
    const auto le = [](std::uint64_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out.push_back(char(value >> (8 * i) & 0xFF));
        return out;
    };
    const std::size_t ifd_end = 8 + 2 + 12 * entries.size() + 4;
    // The values that do not fit in their entry, first without the data offset, to learn where the data goes.
    std::string extra, fields;
    std::size_t data_offset = 0;
    for (int pass = 0; pass < 2; ++pass) {
        extra.clear();
        fields.clear();
        for (const tiff_entry& e : entries) {
            std::string raw;
            std::size_t count = e.values.size();
            if (e.kind == tiff_entry::ascii) {
                raw = e.text;
                count = raw.size();
            } else {
                const int size = e.kind == tiff_entry::byte ? 1 : e.kind == tiff_entry::short_ ? 2 : 4;
                for (std::int64_t v : e.values)
                    raw += le(std::uint64_t(
                                  v >= 0xDA7A && v < 0xDA7A + (1 << 24) ? std::int64_t(data_offset) + (v - 0xDA7A) : v),
                              size);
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
        data_offset = ifd_end + extra.size();
    }
    return std::string("II*\0", 4) + le(8, 4) + le(entries.size(), 2) + fields + le(0, 4) + extra + data;
}
