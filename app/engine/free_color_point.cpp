#include "engine/free_color_point.h"

#include "engine/color_point_stream.h"

#include <iostream>

QDataStream& operator<<(QDataStream& stream, const free_color_point& point)
{
    stream << point.x_before << point.y_before << point.x_after << point.y_after;
    write_point_color(stream, point.color_before);
    write_point_color(stream, point.color_after);
    stream << point.white_balance << point.factor_color << point.factor_brightness;
    return stream;
}

QDataStream& operator>>(QDataStream& stream, free_color_point& point)
{
    std::cout << "\"LOADED OBSOLETE\": LOADED OBSOLETE " << std::endl;
    free_color_point read;
    stream >> read.x_before >> read.y_before >> read.x_after >> read.y_after;
    read_point_color(stream, read.color_before);
    read_point_color(stream, read.color_after);
    stream >> read.white_balance >> read.factor_color >> read.factor_brightness;
    // A truncated or corrupt record leaves the point as it was.
    if (stream.status() == QDataStream::Ok)
        point = read;
    return stream;
}
