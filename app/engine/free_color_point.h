#pragma once

#include <QMetaType>

#include <array>

class QDataStream;

// The earlier form of a free point pair, read only to convert stored settings: one colour factor
// instead of separate hue and saturation factors.
struct free_color_point
{
    // Relative positions in the To Match image and in the Reference image.
    float x_before = 0.5f;
    float y_before = 0.5f;
    float x_after = 0.5f;
    float y_after = 0.5f;
    // Bytes red, green, blue.
    std::array<unsigned char, 3> color_before{0, 0, 0};
    std::array<unsigned char, 3> color_after{0, 0, 0};
    bool white_balance = false;
    float factor_color = 1.0f;
    float factor_brightness = 1.0f;
};

QDataStream& operator<<(QDataStream& stream, const free_color_point& point);
// Also notes on standard output that an obsolete record was loaded.
QDataStream& operator>>(QDataStream& stream, free_color_point& point);

Q_DECLARE_METATYPE(free_color_point)
