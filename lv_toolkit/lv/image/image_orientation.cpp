// Orientation correction: mirrors and quarter turns by an orientation code 2 to 8.

#include "lv/image/bitmap_memory.h"
#include "lv/image/image_simple.h"

#include <FreeImage.h>

#include <QImage>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <type_traits>

namespace lv {

namespace {

struct pixel_grid
{
    unsigned char* first = nullptr;
    std::int64_t stride = 0;
    int bpp = 0;

    unsigned char* at(int x, int y) const { return first + std::int64_t(y) * stride + std::int64_t(x) * bpp; }
};

template <int B> void copy_pixel(unsigned char* to, const unsigned char* from)
{
    std::memcpy(to, from, B);
}

// The source pixel of target pixel (x, y) for the transposing codes 5 to 8.
template <int Code> const unsigned char* turned_source(int x, int y, const pixel_grid& s, int W, int H)
{
    if constexpr (Code == 5)
        return s.at(y, x);
    else if constexpr (Code == 6)
        return s.at(W - 1 - y, x);
    else if constexpr (Code == 7)
        return s.at(W - 1 - y, H - 1 - x);
    else
        return s.at(y, H - 1 - x);
}

// Visits the target band in square tiles, so that the source columns a tile reads stay in the cache. Along a target
// row the source pixel moves by one source row, down for codes 5 and 6, up for 7 and 8.
template <int B, int Code> void turn_band(QRect band, const pixel_grid& s, const pixel_grid& r, int W, int H)
{
    constexpr int tile = B <= 4 ? 64 : 32;
    const std::int64_t step = Code == 5 || Code == 6 ? s.stride : -s.stride;
    for (int top = band.top(); top <= band.bottom(); top += tile) {
        const int bottom = std::min(top + tile - 1, band.bottom());
        for (int left = band.left(); left <= band.right(); left += tile) {
            const int columns = std::min(left + tile - 1, band.right()) - left + 1;
            for (int y = top; y <= bottom; ++y) {
                unsigned char* to = r.at(left, y);
                const unsigned char* from = turned_source<Code>(left, y, s, W, H);
                for (int i = 0; i < columns; ++i, to += B, from += step)
                    copy_pixel<B>(to, from);
            }
        }
    }
}

// Codes 2 to 4 visit the source band and write the mirrored target positions; codes 5 to 8
// visit the target band and fetch their source pixels. W and H are the source's size.
template <int B> void orient_band(int code, QRect band, const pixel_grid& s, const pixel_grid& r, int W, int H)
{
    switch (code) {
    case 5:
        return turn_band<B, 5>(band, s, r, W, H);
    case 6:
        return turn_band<B, 6>(band, s, r, W, H);
    case 7:
        return turn_band<B, 7>(band, s, r, W, H);
    case 8:
        return turn_band<B, 8>(band, s, r, W, H);
    default:
        break;
    }
    // Whole source rows of the band: code 4 moves them, codes 2 and 3 reverse them.
    const int left = band.left(), columns = band.width();
    for (int y = band.top(); y <= band.bottom(); ++y) {
        const unsigned char* from = s.at(left, y);
        const int target_y = code == 2 ? y : H - 1 - y;
        if (code == 4) {
            std::memcpy(r.at(left, target_y), from, std::size_t(columns) * B);
            continue;
        }
        unsigned char* to = r.at(W - 1 - left, target_y);
        for (int i = 0; i < columns; ++i, from += B, to -= B)
            copy_pixel<B>(to, from);
    }
}

void orient_band_any(int code, QRect band, const pixel_grid& s, const pixel_grid& r, int W, int H)
{
    switch (s.bpp) {
    case 1:
        return orient_band<1>(code, band, s, r, W, H);
    case 2:
        return orient_band<2>(code, band, s, r, W, H);
    case 3:
        return orient_band<3>(code, band, s, r, W, H);
    case 4:
        return orient_band<4>(code, band, s, r, W, H);
    case 6:
        return orient_band<6>(code, band, s, r, W, H);
    case 8:
        return orient_band<8>(code, band, s, r, W, H);
    case 12:
        return orient_band<12>(code, band, s, r, W, H);
    case 16:
        return orient_band<16>(code, band, s, r, W, H);
    default:
        return;
    }
}

bool supported_pixel_size(int bpp)
{
    return bpp == 1 || bpp == 2 || bpp == 3 || bpp == 4 || bpp == 6 || bpp == 8 || bpp == 12 || bpp == 16;
}

template <typename Impl> pixel_grid grid_of(const Impl& image, int bpp)
{
    const detail::pixel_rows rows = detail::rows_of(image);
    return {rows.first, rows.stride, bpp};
}

} // namespace

template <typename Impl> void image_unified<Impl>::correct_orientation(int code)
{
    if (code < 2 || code > 8)
        return;
    const int W = width();
    const int H = height();
    if (W <= 0 || H <= 0)
        return;
    const bool turned = code >= 5;
    const int rw = turned ? H : W;
    const int rh = turned ? W : H;

    // Everything that can fail is settled here, before any band runs.
    int bpp = 0;
    image_unified<Impl> result;
    if constexpr (std::is_same_v<Impl, image_freeimage>) {
        bpp = image.bytes_per_pixel();
        FIBITMAP* source = image.get_bitmap();
        if (!supported_pixel_size(bpp) || FreeImage_GetBPP(source) != unsigned(bpp) * 8) {
            std::cerr << "correct_orientation: images with " << FreeImage_GetBPP(source)
                      << " bits per pixel are not turned." << std::endl;
            return;
        }
        // The turned image keeps the pixel type and depth (16-bit channels included).
        // Every pixel of the turned bitmap is written once below: its memory is not cleared first.
        result.image.bitmap.reset(allocate_bitmap_uninitialised(
            FreeImage_GetImageType(source), rw, rh, int(bpp * 8), FreeImage_GetRedMask(source),
            FreeImage_GetGreenMask(source), FreeImage_GetBlueMask(source)));
        if (!result.image.bitmap) {
            std::cerr << "correct_orientation: no memory for " << rw << " x " << rh
                      << " pixels; the image stays as it is." << std::endl;
            return;
        }
        const RGBQUAD* palette = FreeImage_GetPalette(source);
        RGBQUAD* target_palette = FreeImage_GetPalette(result.image.get_bitmap());
        if (palette && target_palette)
            std::memcpy(target_palette, palette, FreeImage_GetColorsUsed(source) * sizeof(RGBQUAD));
    } else if constexpr (std::is_same_v<Impl, image_crossbreed>) {
        bpp = image.depth() / 8;
        if (bpp != 4) {
            std::cerr << "correct_orientation: images with " << image.depth() << " bits per pixel are not turned."
                      << std::endl;
            return;
        }
        result = image_unified<Impl>(rw, rh, false);
        if (result.image.isNull())
            return;
    } else {
        bpp = Impl::bytes_per_pixel();
        result = image_unified<Impl>(rw, rh, false);
    }

    const pixel_grid s = grid_of(image, bpp);
    const pixel_grid r = grid_of(result.image, bpp);
    auto task = [code, s, r, W, H](image_unified<Impl>&, QRect band) { orient_band_any(code, band, s, r, W, H); };
    if (turned)
        image_threaded_process<Impl, 0>(result, QRect(0, 0, rw, rh), task, false);
    else
        image_threaded_process<Impl, 0>(*this, QRect(0, 0, W, H), task, false);

    if constexpr (std::is_same_v<Impl, image_freeimage>) {
        // The turned bitmap takes the image's ICC record; the profile is reopened from it and
        // the transforms lead to sRGB, as after copying.
        FIICCPROFILE* record = image.get_icc_profile();
        if (record && record->data && record->size > 0)
            FreeImage_CreateICCProfile(result.image.get_bitmap(), record->data, record->size);
        image.bitmap = std::move(result.image.bitmap);
        // The profile set renews the generation.
        image.set_icc_profile(image.get_icc_profile());
    } else if constexpr (std::is_same_v<Impl, image_crossbreed>) {
        static_cast<QImage&>(image) = std::move(static_cast<QImage&>(result.image));
    } else {
        image = std::move(result.image);
    }
}

template void image_unified<image_freeimage>::correct_orientation(int);
template void image_unified<image_crossbreed>::correct_orientation(int);
template void image_unified<image_simple<1, unsigned char>>::correct_orientation(int);
template void image_unified<image_simple<3, unsigned char>>::correct_orientation(int);
template void image_unified<image_simple<4, unsigned char>>::correct_orientation(int);

} // namespace lv
