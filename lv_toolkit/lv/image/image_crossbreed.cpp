/*
 * Keeps an image in a QImage of 32-bit ARGB pixels that can be reached as packed words. Loading
 * converts to that format, and sized construction goes through one allocator that chooses between
 * Qt's memory and a separate block. Copy construction and to_crossbreed() duplicate the pixels
 * while assignment shares them; get() does not detach, so writing through it also changes any
 * image sharing them.
 */
#include "lv/image/image_crossbreed.h"

#include "lv/image/bitmap_memory.h"
#include "lv/image/image_unified.h"

#include <climits>
#include <cstdint>

namespace lv {

image_crossbreed::image_crossbreed(const QString& path) : QImage(path)
{
    if (!isNull())
        QImage::operator=(convertToFormat(QImage::Format_ARGB32, Qt::ColorOnly));
}

QImage image_crossbreed::new_argb32_uninitialised(int w, int h)
{
    const std::uint64_t size = w > 0 && h > 0 ? std::uint64_t(w) * 4u * std::uint64_t(h) : 0;
    // A size of 0 or less also takes this way. The block below needs w * 4 to fit an int.
    if (size < huge_page_bytes || w > INT_MAX / 4)
        return QImage(w, h, QImage::Format_ARGB32);
    void* block = allocate_pixel_block(std::size_t(size));
    if (!block)
        return QImage();
    QImage image(
        static_cast<uchar*>(block), w, h, w * 4, QImage::Format_ARGB32, [](void* b) { free_pixel_block(b); }, block);
    // A null QImage did not take the block over, so its cleanup will not run.
    if (image.isNull())
        free_pixel_block(block);
    return image;
}

image_crossbreed::image_crossbreed(int w, int h, pixel_argb c) : QImage(new_argb32_uninitialised(w, h))
{
    if (!isNull())
        QImage::fill(c.value());
}

image_crossbreed::image_crossbreed(const image_crossbreed& other)
    : image_simple<4, unsigned char>(), QImage(static_cast<const QImage&>(other).copy())
{
}

image_crossbreed& image_crossbreed::operator=(const image_crossbreed& other)
{
    if (other.isNull()) {
        QImage::operator=(QImage());
        return *this;
    }
    QImage::operator=(static_cast<const QImage&>(other));
    return *this;
}

image_crossbreed::~image_crossbreed() = default;

// The image must not be empty, since a width of 0 would clamp x to -1.
pixel_argb& image_crossbreed::get(int x, int y)
{
    const int w = width();
    const int h = height();
    x = x < 0 ? 0 : (x >= w ? w - 1 : x);
    y = y < 0 ? 0 : (y >= h ? h - 1 : y);
    // The const form of bits() never detaches, so band tasks may call this concurrently.
    auto* pixels = reinterpret_cast<pixel_argb*>(const_cast<uchar*>(constBits()));
    return pixels[qsizetype(x) + qsizetype(y) * w];
}

image_unified<image_crossbreed> image_crossbreed::to_crossbreed() const
{
    image_unified<image_crossbreed> result;
    static_cast<QImage&>(result.image) = copy();
    return result;
}

} // namespace lv
