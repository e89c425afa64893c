#include "engine/free_color_point_new.h"

#include "engine/color_point_stream.h"

free_color_point_new::free_color_point_new(const free_color_point& old)
    : x_before(old.x_before), y_before(old.y_before), x_after(old.x_after), y_after(old.y_after),
      color_before(old.color_before), color_after(old.color_after), white_balance(old.white_balance),
      factor_hue(old.factor_color), factor_saturation(old.factor_color), factor_brightness(old.factor_brightness)
{
}

QDataStream& operator<<(QDataStream& stream, const free_color_point_new& point)
{
    stream << qint32(point.version) << point.x_before << point.y_before << point.x_after << point.y_after;
    write_point_color(stream, point.color_before);
    write_point_color(stream, point.color_after);
    stream << point.white_balance << point.factor_hue << point.factor_saturation << point.factor_brightness;
    return stream;
}

QDataStream& operator>>(QDataStream& stream, free_color_point_new& point)
{
    free_color_point_new read;
    qint32 version = 0;
    stream >> version >> read.x_before >> read.y_before >> read.x_after >> read.y_after;
    read.version = version;
    read_point_color(stream, read.color_before);
    read_point_color(stream, read.color_after);
    stream >> read.white_balance >> read.factor_hue >> read.factor_saturation >> read.factor_brightness;
    // A truncated or corrupt record leaves the point as it was.
    if (stream.status() == QDataStream::Ok)
        point = read;
    return stream;
}
