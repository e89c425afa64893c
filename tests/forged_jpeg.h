#pragma once

// JPEG files written by hand whose headers declare far more pixels than their few coded bytes hold: libjpeg reads
// them whole, an arithmetic decoder filling in what the data does not say.

#include <cstddef>
#include <string>
#include <vector>

namespace forged_jpeg {

inline std::string marker_segment(int marker, const std::string& payload)
{
    const std::size_t length = payload.size() + 2;
    return std::string{char(0xFF), char(marker), char(length >> 8), char(length & 0xFF)} + payload;
}

inline std::string be16(unsigned value)
{
    return {char(value >> 8), char(value & 0xFF)};
}

// One table of 64 ones; every component uses it.
inline std::string quantisation_table()
{
    return marker_segment(0xDB, std::string(1, '\0') + std::string(64, '\1'));
}

// A frame header of 1 (grey) or 3 components, the first sampled 2 x 2 when there are three.
inline std::string frame(int marker, unsigned width, unsigned height, int components)
{
    std::string payload = std::string(1, char(8)) + be16(height) + be16(width) + char(components);
    for (int c = 0; c < components; ++c)
        payload += std::string{char(c + 1), char(components == 3 && c == 0 ? 0x22 : 0x11), '\0'};
    return marker_segment(marker, payload);
}

inline std::string scan_header(const std::vector<int>& components, int ss, int se, int ah_al)
{
    std::string payload(1, char(components.size()));
    for (const int c : components)
        payload += std::string{char(c), '\0'};
    payload += std::string{char(ss), char(se), char(ah_al)};
    return marker_segment(0xDA, payload);
}

enum class layout
{
    // SOF9: one scan of all components.
    sequential,
    // SOF9: one scan per component.
    sequential_per_component,
    // SOF10: the DC of all components in one scan, then each component's AC in one.
    progressive,
    // SOF10: the DC of all components in one scan, then the first component's AC coefficients one by one, each first
    // at its coarsest bit and then refined bit by bit, up to the scan count asked for: each scan is a pass over all
    // the first component's blocks.
    progressive_refined,
};

// An arithmetic-coded file of file_bytes bytes declaring width x height, the coded bytes shared out among the
// scans (scan_count of them for progressive_refined, at most 1 + 63 x 14). Empty when file_bytes cannot hold the
// headers.
inline std::string arithmetic(layout kind, unsigned width, unsigned height, int components, std::size_t file_bytes,
                              int scan_count = 0)
{
    std::vector<int> all;
    for (int c = 1; c <= components; ++c)
        all.push_back(c);
    std::vector<std::string> scans;
    if (kind == layout::progressive) {
        scans.push_back(scan_header(all, 0, 0, 0));
        for (const int c : all)
            scans.push_back(scan_header({c}, 1, 63, 0));
    } else if (kind == layout::progressive_refined) {
        // The arithmetic coder's point transform goes down from bit 13.
        constexpr int coarsest_bit = 13;
        scans.push_back(scan_header(all, 0, 0, 0));
        for (int k = 1; k <= 63 && int(scans.size()) < scan_count; ++k) {
            scans.push_back(scan_header({1}, k, k, coarsest_bit));
            for (int bit = coarsest_bit; bit > 0 && int(scans.size()) < scan_count; --bit)
                scans.push_back(scan_header({1}, k, k, bit << 4 | (bit - 1)));
        }
    } else if (kind == layout::sequential_per_component) {
        for (const int c : all)
            scans.push_back(scan_header({c}, 0, 63, 0));
    } else {
        scans.push_back(scan_header(all, 0, 63, 0));
    }
    const std::string head = std::string{char(0xFF), char(0xD8)} + quantisation_table() +
                             frame(kind == layout::progressive || kind == layout::progressive_refined ? 0xCA : 0xC9,
                                   width, height, components);
    std::size_t fixed = head.size() + 2;
    for (const std::string& scan : scans)
        fixed += scan.size();
    if (file_bytes < fixed + scans.size())
        return {};
    std::string file = head;
    const std::size_t coded = file_bytes - fixed;
    // Zeros decode as the end of the data does. Other bytes would soon give a band of one coefficient a code it cannot
    // hold, and libjpeg would skip the rest of that scan.
    const char filler = kind == layout::progressive_refined ? '\0' : char(0x2A);
    for (std::size_t i = 0; i < scans.size(); ++i) {
        const std::size_t share = coded / scans.size() + (i < coded % scans.size() ? 1 : 0);
        file += scans[i] + std::string(share, filler);
    }
    return file + std::string{char(0xFF), char(0xD9)};
}

} // namespace forged_jpeg
