#pragma once

#include "lv/image/pixel.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>

// Values the saved-colours tests build entries from.

// A colour in the entries' byte order (blue, green, red, alpha).
inline lv::pixel<4, unsigned char> saved_colour(int r, int g, int b, int a = 0)
{
    lv::pixel<4, unsigned char> p;
    p.c[0] = static_cast<unsigned char>(b);
    p.c[1] = static_cast<unsigned char>(g);
    p.c[2] = static_cast<unsigned char>(r);
    p.c[3] = static_cast<unsigned char>(a);
    return p;
}

// The bytes of a plain w x h JPEG, as Qt's writer makes thumbnails; empty when it could not be written.
inline QByteArray plain_jpeg(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(90, 120, 150));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPG");
    return writer.write(image) ? bytes : QByteArray();
}
