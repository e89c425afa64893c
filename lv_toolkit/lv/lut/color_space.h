#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Conversions between RGB and the cylindrical HCL and HSV models.
//
// HCL is the hexagonal model computed in integers: hue in thousandths of a degree, chroma
// (largest minus smallest component) and lightness ((largest + smallest) / 2) scaled to a full
// range of 100000.
namespace lv {

namespace detail {

// N is the component maximum: 255 or 65535.
inline void rgb_to_hcl(std::int64_t red, std::int64_t green, std::int64_t blue, std::int64_t n, int& h, int& ch, int& l)
{
    std::int64_t largest;
    std::int64_t smallest;
    std::int64_t hue_numerator;
    std::int64_t hue_offset;
    if (blue > red) {
        if (blue >= green) {
            largest = blue;
            smallest = red < green ? red : green;
            hue_numerator = red - green;
            hue_offset = 240000;
        } else {
            largest = green;
            smallest = red;
            hue_numerator = blue - red;
            hue_offset = 120000;
        }
    } else if (red < green) {
        largest = green;
        smallest = blue;
        hue_numerator = blue - red;
        hue_offset = 120000;
    } else if (green > blue) {
        largest = red;
        smallest = blue;
        hue_numerator = green - blue;
        hue_offset = 0;
    } else {
        // Also reached by pure reds with green equal to blue: the hue is then 360000.
        largest = red;
        smallest = green;
        hue_numerator = green - blue;
        hue_offset = 360000;
    }
    const std::int64_t chroma = largest - smallest;
    h = chroma == 0 ? 0 : static_cast<int>(60000 * hue_numerator / chroma + hue_offset);
    ch = static_cast<int>(chroma * 100000 / n);
    l = static_cast<int>((largest + smallest) * 100000 / (2 * n));
}

// Chroma and lightness already clamped and limited; m is 256 or 65536, top 255 or 65535.
// The red, green and blue of a hue sector 0..5 (60 degrees each) from the highest component
// value, the sector's rising or falling component x and the lowest component p.
template <typename T> inline void sector_rgb(int sector, T value, T x, T p, T& red, T& green, T& blue)
{
    switch (sector) {
    case 0:
        red = value, green = x, blue = p;
        break;
    case 1:
        red = x, green = value, blue = p;
        break;
    case 2:
        red = p, green = value, blue = x;
        break;
    case 3:
        red = p, green = x, blue = value;
        break;
    case 4:
        red = x, green = p, blue = value;
        break;
    default:
        red = value, green = p, blue = x;
        break;
    }
}

inline void hcl_to_rgb_limited(int h, int ch, int l, std::int64_t m, std::int64_t top, std::int64_t& red,
                               std::int64_t& green, std::int64_t& blue)
{
    const std::int64_t half = ch / 2;
    const std::int64_t lo = l - half;
    const std::int64_t hi = l + half;
    h %= 360000;
    if (h < 0)
        h += 360000;
    const int sector = h / 60000;
    const std::int64_t f = h % 60000;
    const std::int64_t mid =
        (sector % 2 == 0) ? (lo * (60000 - f) + hi * f) / 60000 : (hi * (60000 - f) + lo * f) / 60000;
    auto scaled = [m, top](std::int64_t v) {
        const std::int64_t s = v * m / 100000;
        return s > top ? top : s;
    };
    const std::int64_t h8 = scaled(hi);
    const std::int64_t m8 = scaled(mid);
    const std::int64_t l8 = scaled(lo);
    sector_rgb(sector, h8, m8, l8, red, green, blue);
}

inline int clamp_hcl(int v)
{
    return v < 0 ? 0 : (v > 100000 ? 100000 : v);
}

inline void hcl_to_rgb(int h, int ch, int l, std::int64_t m, std::int64_t top, std::int64_t& red, std::int64_t& green,
                       std::int64_t& blue)
{
    l = clamp_hcl(l);
    ch = clamp_hcl(ch);
    // The lightness leaves room for this much chroma only.
    const int d = l > 50000 ? l - 50000 : 50000 - l;
    if (ch + 2 * d > 100000)
        ch = 100000 - 2 * d;
    hcl_to_rgb_limited(h, ch, l, m, top, red, green, blue);
}

// hcl_to_rgb into the caller's channel type.
template <typename T>
inline void hcl_to_rgb_as(int h, int ch, int l, std::int64_t m, std::int64_t top, T& red, T& green, T& blue)
{
    std::int64_t r, g, b;
    hcl_to_rgb(h, ch, l, m, top, r, g, b);
    red = static_cast<T>(r);
    green = static_cast<T>(g);
    blue = static_cast<T>(b);
}

template <typename P> inline P pixel_from_rgb(unsigned char red, unsigned char green, unsigned char blue)
{
    static_assert(sizeof(P) == 3 || sizeof(P) == 4, "pixel of 3 (r, g, b) or 4 (b, g, r, 0) bytes");
    unsigned char bytes[4];
    if (sizeof(P) == 3) {
        bytes[0] = red;
        bytes[1] = green;
        bytes[2] = blue;
    } else {
        bytes[0] = blue;
        bytes[1] = green;
        bytes[2] = red;
        bytes[3] = 0;
    }
    P pixel;
    std::memcpy(static_cast<void*>(&pixel), bytes, sizeof(P));
    return pixel;
}

} // namespace detail

// 8-bit RGB to HCL. Non-grey colours whose red is largest and whose green equals their blue get
// H = 360000 (not 0); callers reduce hues modulo 360000.
inline void rgb_to_hcl(unsigned char red, unsigned char green, unsigned char blue, int& h, int& ch, int& l)
{
    detail::rgb_to_hcl(red, green, blue, 255, h, ch, l);
}

// 16-bit RGB to HCL; H is always below 360000.
inline void rgb_to_hcl(unsigned short red, unsigned short green, unsigned short blue, int& h, int& ch, int& l)
{
    detail::rgb_to_hcl(red, green, blue, 65535, h, ch, l);
    if (h >= 360000)
        h = 0;
}

// HCL to 8-bit RGB (T = int or unsigned char). H is taken modulo 360000; chroma is limited to what
// the lightness allows. The scale is 256 capped to 255, so greys convert back unchanged.
template <typename T> inline void hcl_to_rgb_8(int h, int ch, int l, T& red, T& green, T& blue)
{
    detail::hcl_to_rgb_as(h, ch, l, 256, 255, red, green, blue);
}

// HCL to 16-bit RGB (T = unsigned short, int or float; float holds the same whole numbers).
template <typename T> inline void hcl_to_rgb_16(int h, int ch, int l, T& red, T& green, T& blue)
{
    detail::hcl_to_rgb_as(h, ch, l, 65536, 65535, red, green, blue);
}

// As hcl_to_rgb_16, but an out-of-gamut pair keeps its chroma and moves the lightness instead.
template <typename T> inline void hcl_to_rgb_16_adapt_luminance(int h, int ch, int l, T& red, T& green, T& blue)
{
    ch = detail::clamp_hcl(ch);
    l = detail::clamp_hcl(l);
    const int d = l > 50000 ? l - 50000 : 50000 - l;
    if (ch + 2 * d > 100000)
        l = l <= 50000 ? ch / 2 : 100000 - ch / 2;
    hcl_to_rgb_16(h, ch, l, red, green, blue);
}

// RGB to HSV in single precision: H in degrees, S and V in 0..1. The 1e-20 terms keep greys and
// black at H = 0 and S = 0 without a division by zero.
inline void rgb_to_hsv_float(unsigned char red, unsigned char green, unsigned char blue, float& h, float& s, float& v)
{
    const float r = static_cast<float>(red / 255.0);
    const float g = static_cast<float>(green / 255.0);
    const float b = static_cast<float>(blue / 255.0);
    float upper, lower, k;
    if (b > g) {
        upper = b;
        lower = g;
        k = -1.0f;
    } else {
        upper = g;
        lower = b;
        k = 0.0f;
    }
    float second;
    if (upper > r) {
        v = upper;
        second = r;
        k = -1.0f / 3.0f - k;
    } else {
        v = r;
        second = upper;
    }
    const float chroma = v - (lower < second ? lower : second);
    h = std::fabs(k + (second - lower) / (6.0f * chroma + 1e-20f)) * 360.0f;
    s = chroma / (v + 1e-20f);
}

// RGB to HSV: H in whole degrees, S and V in percent, each truncated toward zero.
inline void rgb_to_hsv(unsigned char red, unsigned char green, unsigned char blue, int& h, int& s, int& v)
{
    float hf, sf, vf;
    rgb_to_hsv_float(red, green, blue, hf, sf, vf);
    h = static_cast<int>(hf);
    s = static_cast<int>(sf * 100.0f);
    v = static_cast<int>(vf * 100.0f);
}

// HSV (H degrees, S and V percent) to a pixel: a 3-byte pixel gets red, green, blue; a 4-byte pixel
// gets blue, green, red and 0. Each value keeps its low 8 bits.
template <typename P> inline P pixel_hsv(int h, int s, int v)
{
    const int value = v * 255 / 100;
    if (s <= 0) {
        const auto c = static_cast<unsigned char>(value);
        return detail::pixel_from_rgb<P>(c, c, c);
    }
    h %= 360;
    if (h < 0)
        h += 360;
    const int sat = s * 255 / 100;
    const int sector = h / 60;
    const int f = h % 60;
    const int p = (255 - sat) * value / 255;
    const int w = sector % 2 == 1 ? f : 60 - f;
    const int x = (255 - (sat * w / 60)) * value / 255;
    int red, green, blue;
    detail::sector_rgb(sector, value, x, p, red, green, blue);
    return detail::pixel_from_rgb<P>(static_cast<unsigned char>(red), static_cast<unsigned char>(green),
                                     static_cast<unsigned char>(blue));
}

// HSV (H degrees, S and V 0..1) to a pixel, in single precision, rounded half away from zero.
template <typename P> inline P pixel_hsv_float(float h, float s, float v)
{
    const float value = v * 255.0f;
    if (s <= 0.0f) {
        const auto c = static_cast<unsigned char>(static_cast<int>(value));
        return detail::pixel_from_rgb<P>(c, c, c);
    }
    if (h < 0.0f)
        h = std::fmod(h, 360.0f) + 360.0f;
    h = std::fmod(h, 360.0f);
    const float sat = s * 255.0f;
    const int sector = static_cast<int>(h / 60.0f);
    const float f = std::fmod(h, 60.0f);
    const float p = (255.0f - sat) * value / 255.0f;
    const float w = sector % 2 == 1 ? f : 60.0f - f;
    const float x = (255.0f - sat * w / 60.0f) * value / 255.0f;
    float red, green, blue;
    detail::sector_rgb(sector, value, x, p, red, green, blue);
    auto to_byte = [](float c) { return static_cast<unsigned char>(std::lround(c)); };
    return detail::pixel_from_rgb<P>(to_byte(red), to_byte(green), to_byte(blue));
}

} // namespace lv
