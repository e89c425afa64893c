#pragma once

#include "engine/color_chart_point.h"

#include <QMetaType>

#include <array>
#include <cstdint>

class QDataStream;

// One point of a colour chart: its place inside the chart quadrilateral, the colours measured there
// in the To Match and the Reference image, and how much of the colour change to apply.
struct color_chart_point_new
{
    color_chart_point_new() = default;
    // Converts a stored record of the earlier form: its colour factor becomes both the hue and the
    // saturation factor.
    explicit color_chart_point_new(const color_chart_point& old);

    // Written and read, never interpreted.
    std::int32_t version = 1;
    // Fractions along the edges from corner 0 to corner 1 (x) and from corner 0 to corner 3 (y).
    float x = 0.5f;
    float y = 0.5f;
    // Bytes red, green, blue.
    std::array<unsigned char, 3> color_before{0, 0, 0};
    std::array<unsigned char, 3> color_after{0, 0, 0};
    // A neutral (grey) point.
    bool white_balance = false;
    float factor_hue = 1.0f;
    float factor_saturation = 1.0f;
    float factor_brightness = 1.0f;

    // Point radius in percent of the shortest chart-quadrilateral edge.
    static inline float radius = 2.0f;
};

QDataStream& operator<<(QDataStream& stream, const color_chart_point_new& point);
QDataStream& operator>>(QDataStream& stream, color_chart_point_new& point);

Q_DECLARE_METATYPE(color_chart_point_new)
