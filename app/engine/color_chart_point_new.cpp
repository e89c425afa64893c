#include "engine/color_chart_point_new.h"

#include "engine/color_point_stream.h"

color_chart_point_new::color_chart_point_new(const color_chart_point& old)
    : x(old.x), y(old.y), color_before(old.color_before), color_after(old.color_after),
      white_balance(old.white_balance), factor_hue(old.factor_color), factor_saturation(old.factor_color),
      factor_brightness(old.factor_brightness)
{
}

QDataStream& operator<<(QDataStream& stream, const color_chart_point_new& point)
{
    stream << qint32(point.version) << point.x << point.y;
    write_point_color(stream, point.color_before);
    write_point_color(stream, point.color_after);
    stream << point.white_balance << point.factor_hue << point.factor_saturation << point.factor_brightness;
    return stream;
}

QDataStream& operator>>(QDataStream& stream, color_chart_point_new& point)
{
    color_chart_point_new read;
    qint32 version = 0;
    stream >> version >> read.x >> read.y;
    read.version = version;
    read_point_color(stream, read.color_before);
    read_point_color(stream, read.color_after);
    stream >> read.white_balance >> read.factor_hue >> read.factor_saturation >> read.factor_brightness;
    // A truncated or corrupt record leaves the point as it was.
    if (stream.status() == QDataStream::Ok)
        point = read;
    return stream;
}
