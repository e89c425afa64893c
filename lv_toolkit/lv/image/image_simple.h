#pragma once

// The image library's chief header: the image kinds, their container lv::image_unified<Impl>
// and band processing. The class template lv::image_simple<N, unsigned char> lives here too.

#include "lv/image/exif_tag_map.h"
#include "lv/image/pixel.h"

#include <QString>

#include <cstdint>

namespace lv {

template <typename Impl> class image_unified;
class image_crossbreed;
class image_freeimage;

template <int N, typename T> class image_simple;

// A plain block of N bytes per pixel (N = 1, 3, 4), rows tightly packed from the top row. The
// block comes from allocate_pixel_block, N x pixel_count + 32 bytes; data is 16-byte aligned inside it with at
// least 16 spare bytes after the last pixel. An empty image has no block.
template <int N> class image_simple<N, unsigned char>
{
public:
    static_assert(N == 1 || N == 3 || N == 4, "image_simple holds 1, 3 or 4 bytes per pixel");

    image_simple() = default;
    // Uninitialised pixels; std::bad_alloc when the block cannot be had.
    image_simple(int w, int h);
    // The source's pixels: N = 1 grey (converted from other depths), N = 3 the rows of a 24-bit
    // source (blue, green, red; other depths throw lv::exception), N = 4 32-bit pixels
    // (converted from other depths).
    explicit image_simple(const image_freeimage& source);
    // Read through Qt's image readers; N = 1 grey (b + g + r) / 3, N = 3 red, green, blue,
    // N = 4 the ARGB32 words. A file that cannot be read gives a 0 x 0 image.
    explicit image_simple(const QString& path);
    image_simple(const QString& path, bool, const exif_tag_map&) : image_simple(path) {}

    image_simple(const image_simple& other);
    image_simple(image_simple&& other) noexcept;
    image_simple& operator=(const image_simple& other);
    image_simple& operator=(image_simple&& other) noexcept;
    ~image_simple();

    static constexpr int bytes_per_pixel() { return N; }
    unsigned char* row(int y) const { return data + std::int64_t(y) * width * N; }
    explicit operator bool() const { return data != nullptr; }

    // N = 4 only: an ARGB32 copy of the pixels.
    image_unified<image_crossbreed> to_crossbreed() const;

    int width = 0;
    int height = 0;
    void* memory = nullptr;
    unsigned char* data = nullptr;
    int pixel_count = 0;

private:
    void allocate(int w, int h);
    void release();
};

template <> image_unified<image_crossbreed> image_simple<4, unsigned char>::to_crossbreed() const;

extern template class image_simple<1, unsigned char>;
extern template class image_simple<3, unsigned char>;
extern template class image_simple<4, unsigned char>;

} // namespace lv

#include "lv/image/image_crossbreed.h"
#include "lv/image/image_freeimage.h"
#include "lv/image/image_threaded_process.h"
#include "lv/image/image_unified.h"

namespace lv {

// Defined for the four-byte simple kind only (image_apply_icc_profile.cpp).
template <> void image_unified<image_simple<4, unsigned char>>::apply_icc_profile(cmsHTRANSFORM transform);

} // namespace lv
