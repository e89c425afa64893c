#pragma once

#include <QColor>
#include <QDataStream>

#include <array>

// The colours of the point records travel as QColor with alpha 255; reading keeps red, green and
// blue and drops the alpha.
inline void write_point_color(QDataStream& stream, const std::array<unsigned char, 3>& rgb)
{
    stream << QColor(rgb[0], rgb[1], rgb[2], 255);
}

inline void read_point_color(QDataStream& stream, std::array<unsigned char, 3>& rgb)
{
    QColor color;
    stream >> color;
    rgb = {static_cast<unsigned char>(color.red()), static_cast<unsigned char>(color.green()),
           static_cast<unsigned char>(color.blue())};
}
