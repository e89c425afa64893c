/*
 * Holds an image as one contiguous block of width x height pixels of N bytes and fills it from a
 * size, a file, another image type or another object of the class. memory is the block as
 * allocated and the pointer to free, data a 16-byte aligned address inside it. Sizes and pointers
 * change together: allocate and release set them, and the moves hand them over. An image without
 * pixels has zero sizes and null pointers; a non-positive size or an unreadable file gives the
 * same.
 */
#include "lv/image/image_simple.h"

#include "lv/foundation/exception.h"
#include "lv/image/bitmap_memory.h"

#include <QImage>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace lv {

template <int N> void image_simple<N, unsigned char>::allocate(int w, int h)
{
    // The old pixels go first, so if anything below throws, the image is left empty.
    release();
    if (w <= 0 || h <= 0)
        return;
    // 64 bits, because 50000 x 50000 = 2500000000 does not fit an int. Such sizes are refused,
    // since pixel_count is an int.
    const std::int64_t count = std::int64_t(w) * h;
    if (count > INT_MAX)
        throw std::bad_alloc();
    // 32 spare bytes: up to 16 to reach a 16-byte boundary, at least 16 after the last pixel.
    // Huge pages for a large block: the 64 MB display table is read at random colours, which with small pages
    // would miss the address translation caches on almost every read.
    void* block = allocate_pixel_block(std::size_t(count) * N + 32);
    if (!block)
        throw std::bad_alloc();
    memory = block;
    // Moves up by 1 to 16 bytes: a block at 0x1008 gives 0x1010, and one already aligned at 0x1000
    // also gives 0x1010.
    data = reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(block) + 16) & ~std::uintptr_t(15));
    width = w;
    height = h;
    pixel_count = int(count);
}

template <int N> void image_simple<N, unsigned char>::release()
{
    free_pixel_block(memory);
    memory = nullptr;
    data = nullptr;
    width = 0;
    height = 0;
    pixel_count = 0;
}

template <int N> image_simple<N, unsigned char>::image_simple(int w, int h)
{
    allocate(w, h);
}

template <int N> image_simple<N, unsigned char>::image_simple(const image_freeimage& source)
{
    // The rows to copy are settled before the block exists, so that nothing thrown leaks it.
    const image_freeimage* rows = &source;
    image_freeimage converted;
    // An empty source skips the conversion and gives an empty image, whatever its pixel size.
    if (source.width() > 0 && source.height() > 0 && source.bytes_per_pixel() != N) {
        if constexpr (N == 3)
            throw exception("ERROR: unsupported image conversion.");
        converted = source;
        const bool done = N == 1 ? converted.convert_to_8_bits() : converted.convert_to_32_bits();
        if (!done || converted.bytes_per_pixel() != N)
            throw exception("ERROR: unsupported image conversion.");
        rows = &converted;
    }
    const int w = rows->width();
    const int h = rows->height();
    allocate(w, h);
    // FreeImage pads its rows to 4 bytes while the rows here have no padding, so each is copied on
    // its own.
    for (int y = 0; y < height; ++y)
        std::memcpy(row(y), rows->data_row(y), std::size_t(w) * N);
}

template <int N> image_simple<N, unsigned char>::image_simple(const QString& path)
{
    QImage read(path.trimmed());
    if (read.isNull())
        return;
    // Gives 4 bytes per pixel whatever the file held, on little-endian machines in the order blue,
    // green, red, alpha, which the branches below rely on.
    read = read.convertToFormat(QImage::Format_ARGB32);
    if (read.isNull())
        return;
    allocate(read.width(), read.height());
    for (int y = 0; y < height; ++y) {
        const unsigned char* source = read.constScanLine(y);
        unsigned char* target = row(y);
        if constexpr (N == 1) {
            // The plain mean of the colours, without alpha: 10, 20 and 40 give 70 / 3 = 23.
            for (int x = 0; x < width; ++x, source += 4)
                target[x] = static_cast<unsigned char>((source[0] + source[1] + source[2]) / 3);
        } else if constexpr (N == 3) {
            // Alpha is dropped and the order reversed, so red comes first.
            for (int x = 0; x < width; ++x, source += 4, target += 3) {
                target[0] = source[2];
                target[1] = source[1];
                target[2] = source[0];
            }
        } else {
            std::memcpy(target, source, std::size_t(width) * 4);
        }
    }
}

template <int N> image_simple<N, unsigned char>::image_simple(const image_simple& other)
{
    allocate(other.width, other.height);
    if (data)
        std::memcpy(data, other.data, std::size_t(pixel_count) * N);
}

template <int N>
image_simple<N, unsigned char>::image_simple(image_simple&& other) noexcept
    : width(std::exchange(other.width, 0)), height(std::exchange(other.height, 0)),
      memory(std::exchange(other.memory, nullptr)), data(std::exchange(other.data, nullptr)),
      pixel_count(std::exchange(other.pixel_count, 0))
{
}

template <int N> image_simple<N, unsigned char>& image_simple<N, unsigned char>::operator=(const image_simple& other)
{
    if (this != &other) {
        // The copy is finished before *this is touched, so a failed allocation leaves the old
        // image whole.
        image_simple copy(other);
        *this = std::move(copy);
    }
    return *this;
}

template <int N>
image_simple<N, unsigned char>& image_simple<N, unsigned char>::operator=(image_simple&& other) noexcept
{
    // Assigning an image to itself must do nothing, as release would free the very pixels to be
    // taken.
    if (this != &other) {
        release();
        width = std::exchange(other.width, 0);
        height = std::exchange(other.height, 0);
        memory = std::exchange(other.memory, nullptr);
        data = std::exchange(other.data, nullptr);
        pixel_count = std::exchange(other.pixel_count, 0);
    }
    return *this;
}

template <int N> image_simple<N, unsigned char>::~image_simple()
{
    free_pixel_block(memory);
}

template <> image_unified<image_crossbreed> image_simple<4, unsigned char>::to_crossbreed() const
{
    image_unified<image_crossbreed> result;
    if (width <= 0 || height <= 0)
        return result;
    result.image = image_crossbreed(width, height, pixel_argb(0xFFFFFFFF));
    // If the target could not be made, the null image is returned and the caller has to check for
    // it.
    if (result.image.isNull())
        return result;
    for (int y = 0; y < height; ++y)
        std::memcpy(result.image.row(y), row(y), std::size_t(width) * 4);
    return result;
}

template class image_simple<1, unsigned char>;
template class image_simple<3, unsigned char>;
template class image_simple<4, unsigned char>;

} // namespace lv
