#pragma once

#include <cstdint>

namespace lv {

// A 32-bit pixel: the bytes blue, green, red, alpha in memory, that is the little-endian word
// 0xAARRGGBB. Byte-aligned, so it may be laid over any pixel row.
struct pixel_argb
{
    unsigned char b = 0;
    unsigned char g = 0;
    unsigned char r = 0;
    unsigned char a = 0;

    constexpr pixel_argb() = default;
    constexpr explicit pixel_argb(std::uint32_t argb)
        : b(static_cast<unsigned char>(argb)), g(static_cast<unsigned char>(argb >> 8)),
          r(static_cast<unsigned char>(argb >> 16)), a(static_cast<unsigned char>(argb >> 24))
    {
    }

    constexpr std::uint32_t value() const
    {
        return (std::uint32_t(a) << 24) | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b);
    }

    constexpr bool operator==(const pixel_argb& other) const { return value() == other.value(); }
    constexpr bool operator!=(const pixel_argb& other) const { return value() != other.value(); }
};
static_assert(sizeof(pixel_argb) == 4, "pixel_argb must be four bytes");

// N channels of type T in the byte order of the image they come from (N = 4: blue, green,
// red, alpha; N = 1: grey).
template <int N, typename T> struct pixel
{
    T c[N] = {};
};
static_assert(sizeof(pixel<3, unsigned char>) == 3, "pixel<3> must be packed");

template <> struct pixel<1, unsigned char>
{
    unsigned char v = 0;

    constexpr pixel() = default;
    constexpr explicit pixel(unsigned char grey) : v(grey) {}
};

// A one-byte grey value.
struct pixel_w
{
    unsigned char v = 0;

    constexpr pixel_w() = default;
    constexpr explicit pixel_w(unsigned char grey) : v(grey) {}
};

} // namespace lv
