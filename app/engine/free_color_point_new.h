#pragma once

#include "engine/free_color_point.h"

#include <QMetaType>

#include <array>
#include <cstdint>

class QDataStream;

// One freely placed pair of points: a place in the To Match image, one in the Reference image, the
// colours measured there and how much of the colour change to apply.
struct free_color_point_new
{
    free_color_point_new() = default;
    // Converts a stored record of the earlier form: its colour factor becomes both the hue and the
    // saturation factor.
    explicit free_color_point_new(const free_color_point& old);

    // Written and read, never interpreted.
    std::int32_t version = 1;
    // Fractions of the width and height of the To Match image and of the Reference image.
    float x_before = 0.5f;
    float y_before = 0.5f;
    float x_after = 0.5f;
    float y_after = 0.5f;
    // Bytes red, green, blue.
    std::array<unsigned char, 3> color_before{0, 0, 0};
    std::array<unsigned char, 3> color_after{0, 0, 0};
    // A neutral (grey) pair.
    bool white_balance = false;
    float factor_hue = 1.0f;
    float factor_saturation = 1.0f;
    float factor_brightness = 1.0f;

    // Point radius in percent of the smaller image side.
    static inline float radius = 2.0f;
};

QDataStream& operator<<(QDataStream& stream, const free_color_point_new& point);
QDataStream& operator>>(QDataStream& stream, free_color_point_new& point);

Q_DECLARE_METATYPE(free_color_point_new)
