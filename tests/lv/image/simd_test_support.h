#pragma once

// Helpers of the SIMD kernel tests: images of every kind made from and read back as plain
// byte planes, the band layout of the band runner, and the band count pinned.

#include "lv/foundation/global_storage.h"
#include "lv/foundation/simd_availability.h"
#include "lv/image/image_simple.h"

#include <QImage>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <xmmintrin.h>

namespace simd_test {

// Pixels as a plane of width x height x bpp bytes, rows packed.
struct plane
{
    int width = 0;
    int height = 0;
    int bpp = 1;
    std::vector<std::uint8_t> bytes;

    plane() = default;
    plane(int w, int h, int b) : width(w), height(h), bpp(b), bytes(std::size_t(w) * h * b) {}
    std::uint8_t& at(int x, int y, int c = 0) { return bytes[(std::size_t(y) * width + x) * bpp + c]; }
    std::uint8_t at(int x, int y, int c = 0) const { return bytes[(std::size_t(y) * width + x) * bpp + c]; }
    bool operator==(const plane& o) const
    {
        return width == o.width && height == o.height && bpp == o.bpp && bytes == o.bytes;
    }
    bool operator!=(const plane& o) const { return !(*this == o); }
};

inline plane random_plane(int w, int h, int b, unsigned seed, int zero_percent = 0)
{
    plane p(w, h, b);
    std::mt19937 random(seed);
    for (auto& v : p.bytes) {
        v = std::uint8_t(random() & 255);
        if (zero_percent > 0 && int(random() % 100) < zero_percent)
            v = 0;
    }
    return p;
}

template <typename Impl> lv::image_unified<Impl> make(const plane& p)
{
    lv::image_unified<Impl> img;
    if constexpr (std::is_same_v<Impl, lv::image_freeimage>) {
        if (p.bpp == 1)
            img.image = lv::image_freeimage(p.width, p.height, lv::pixel_w(0));
        else
            img = lv::image_unified<Impl>(p.width, p.height, false);
        for (int y = 0; y < p.height; ++y)
            std::copy_n(&p.bytes[std::size_t(y) * p.width * p.bpp], std::size_t(p.width) * p.bpp,
                        img.image.data_row(y));
    } else if constexpr (std::is_same_v<Impl, lv::image_crossbreed>) {
        img = lv::image_unified<Impl>(p.width, p.height, false);
        for (int y = 0; y < p.height; ++y)
            std::copy_n(&p.bytes[std::size_t(y) * p.width * 4], std::size_t(p.width) * 4,
                        img.image.QImage::scanLine(y));
    } else {
        img = lv::image_unified<Impl>(p.width, p.height, false);
        std::copy(p.bytes.begin(), p.bytes.end(), img.image.data);
    }
    return img;
}

template <typename Impl> plane read(const lv::image_unified<Impl>& img, int bpp)
{
    plane p(img.width(), img.height(), bpp);
    for (int y = 0; y < p.height; ++y) {
        const unsigned char* row;
        if constexpr (std::is_same_v<Impl, lv::image_freeimage>)
            row = img.image.data_row(y);
        else if constexpr (std::is_same_v<Impl, lv::image_crossbreed>)
            row = img.image.constScanLine(y);
        else
            row = img.image.row(y);
        std::copy_n(row, std::size_t(p.width) * bpp, &p.bytes[std::size_t(y) * p.width * bpp]);
    }
    return p;
}

// Pins the band runner's worker count for the life of the object.
class pinned_bands
{
public:
    explicit pinned_bands(int n)
    {
        storage::remove("custom_core_count");
        storage::set("custom_core_count", n);
    }
    ~pinned_bands() { storage::remove("custom_core_count"); }

private:
    using storage = lv::global_storage<std::string, int>;
};

// The bands [first, last] the band runner cuts an extent into.
inline std::vector<std::pair<int, int>> bands(int extent, int n)
{
    std::vector<std::pair<int, int>> out;
    const int size = extent / n;
    int start = 0;
    for (int i = 0; i < n - 1; ++i, start += size)
        out.emplace_back(start, start + size - 1);
    out.emplace_back(start, extent - 1);
    return out;
}

inline int clamp_index(int k, int n)
{
    return k < 0 ? 0 : (k >= n ? n - 1 : k);
}

inline std::uint8_t clamp_byte(long v)
{
    return std::uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Nearest, ties to even (the vector conversion), and truncation (the scalar one), saturated.
inline std::uint8_t rounded(float v)
{
    return clamp_byte(std::lrint(v));
}

inline std::uint8_t truncated(float v)
{
    return !(v > 0.0f) ? 0 : (v >= 255.0f ? 255 : std::uint8_t(v));
}

inline bool host_has_avx2()
{
    return simd_availability::instance().avx2;
}

} // namespace simd_test
