#pragma once

#include <QColor>
#include <QImage>

// The icon tint: the image as ARGB32 with every channel multiplied by the colour's matching
// component / 255 (blue by blue, green by green, red by red, alpha by alpha), rounded, at most 255.
QImage operator*(QImage image, QColor colour);
