#pragma once

#include "lv/image/exif_tag_map.h"
#include "lv/image/image_simple.h"
#include "lv/image/pixel.h"

#include <QImage>
#include <QString>

namespace lv {

template <typename Impl> class image_unified;

// An image held as a QImage of Format_ARGB32 (bytes blue, green, red, alpha; rows of width x 4
// bytes from the top), the form in which images reach Qt widgets. The image_simple<4> part stays
// empty.
class image_crossbreed : public image_simple<4, unsigned char>, public QImage
{
public:
    using QImage::bits;
    using QImage::height;
    using QImage::width;

    image_crossbreed() = default;
    // Null when the file cannot be read; no message.
    explicit image_crossbreed(const QString& path);
    image_crossbreed(const QString& path, bool, const exif_tag_map&) : image_crossbreed(path) {}
    // Every pixel c; a null image when the memory cannot be had (the caller reports that).
    image_crossbreed(int w, int h, pixel_argb c);
    // A deep copy.
    image_crossbreed(const image_crossbreed& other);
    // Shares the pixel data (copy on write).
    image_crossbreed& operator=(const image_crossbreed& other);
    ~image_crossbreed() override;

    static constexpr int bytes_per_pixel() { return 4; }
    unsigned char* row(int y) const { return const_cast<unsigned char*>(constBits()) + qsizetype(y) * bytesPerLine(); }
    explicit operator bool() const { return !isNull(); }

    // The pixel at the position clamped into the image.
    pixel_argb& get(int x, int y);
    // A deep copy.
    image_unified<image_crossbreed> to_crossbreed() const;

    // An ARGB32 QImage whose pixels are left uninitialised, large ones over huge-page memory (Qt's own allocation
    // faults in every 4 KB page on first touch); null when the memory cannot be had. No message.
    static QImage new_argb32_uninitialised(int w, int h);
};

} // namespace lv
