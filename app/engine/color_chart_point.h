#pragma once

#include <QMetaType>

#include <array>

class QDataStream;

// The earlier form of a colour-chart point, read only to convert stored settings: one colour factor
// instead of separate hue and saturation factors.
struct color_chart_point
{
    float x = 0.5f;
    float y = 0.5f;
    // Bytes red, green, blue.
    std::array<unsigned char, 3> color_before{0, 0, 0};
    std::array<unsigned char, 3> color_after{0, 0, 0};
    bool white_balance = false;
    float factor_color = 1.0f;
    float factor_brightness = 1.0f;
};

QDataStream& operator<<(QDataStream& stream, const color_chart_point& point);
QDataStream& operator>>(QDataStream& stream, color_chart_point& point);

Q_DECLARE_METATYPE(color_chart_point)
