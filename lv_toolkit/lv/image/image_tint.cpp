/*
 * Multiplies an ARGB32 copy of an image, byte by byte, by a colour's components; scanLine detaches
 * shared pixels, so the caller's image stays unchanged.
 */
#include "lv/image/image_tint.h"

#include <algorithm>
#include <cmath>

QImage operator*(QImage image, QColor colour)
{
    image = image.convertToFormat(QImage::Format_ARGB32);
    // Memory order of an ARGB32 pixel: blue, green, red, alpha.
    const float factors[4] = {float(colour.blue()) / 255.0f, float(colour.green()) / 255.0f,
                              float(colour.red()) / 255.0f, float(colour.alpha()) / 255.0f};
    for (int y = 0; y < image.height(); ++y) {
        uchar* p = image.scanLine(y);
        // A byte of 200 under a component of 128 gives 200 x 128 / 255 = 100.39, stored as 100.
        for (int x = 0; x < image.width(); ++x, p += 4)
            for (int c = 0; c < 4; ++c)
                p[c] = static_cast<uchar>(std::min(std::round(float(p[c]) * factors[c]), 255.0f));
    }
    return image;
}
