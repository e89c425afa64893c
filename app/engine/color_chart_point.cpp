#include "engine/color_chart_point.h"

#include "engine/color_point_stream.h"

QDataStream& operator<<(QDataStream& stream, const color_chart_point& point)
{
    stream << point.x << point.y;
    write_point_color(stream, point.color_before);
    write_point_color(stream, point.color_after);
    stream << point.white_balance << point.factor_color << point.factor_brightness;
    return stream;
}

QDataStream& operator>>(QDataStream& stream, color_chart_point& point)
{
    color_chart_point read;
    stream >> read.x >> read.y;
    read_point_color(stream, read.color_before);
    read_point_color(stream, read.color_after);
    stream >> read.white_balance >> read.factor_color >> read.factor_brightness;
    // A truncated or corrupt record leaves the point as it was.
    if (stream.status() == QDataStream::Ok)
        point = read;
    return stream;
}
