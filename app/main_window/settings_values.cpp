/*
 * Turns stored QVariant values and JSON texts into values within known limits, and turns lists
 * back into a form that can be stored. Single values that fail a check fall back to a default, are
 * clamped or are reported as absent, while lists lose their bad elements and keep the order of the
 * rest. The two point readers share one template, which differs between them in the record types
 * and the position check.
 */
#include "main_window/settings_values.h"

#include "engine/color_chart_point.h"
#include "engine/free_color_point.h"
#include "targets/colour_targets.h"
#include "targets/saved_colors_file.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QVector>

#include <algorithm>
#include <cmath>

namespace {

bool fraction(double v)
{
    // Both limits count as inside, so points at exactly 0 or 1 pass.
    return std::isfinite(v) && v >= 0.0 && v <= 1.0;
}

float finite_or_one(float v)
{
    return std::isfinite(v) ? v : 1.0f;
}

// Older must be convertible to Current by construction, and valid looks at a point before its
// factors are repaired.
template <typename Current, typename Older, typename Valid>
std::vector<Current> points_from_setting(const QVariant& value, Valid valid)
{
    std::vector<Current> points;
    // A variant that holds another type gives an empty vector here, which leads on to the older
    // records.
    for (const Current& p : value.value<QVector<Current>>())
        points.push_back(p);
    // The older records only when the current form gave nothing, so that a stored empty list stays empty.
    if (points.empty())
        for (const Older& old : value.value<QVector<Older>>())
            points.emplace_back(old);
    std::vector<Current> kept;
    // Taken by copy because the factors are changed below. A bad position costs the whole point, a
    // bad factor is only reset.
    for (Current p : points) {
        if (!valid(p))
            continue;
        p.factor_hue = finite_or_one(p.factor_hue);
        p.factor_saturation = finite_or_one(p.factor_saturation);
        p.factor_brightness = finite_or_one(p.factor_brightness);
        kept.push_back(p);
    }
    return kept;
}

} // namespace

QPolygonF chart_quadrilateral_from_setting(const QVariant& value)
{
    const QPolygonF polygon = value.value<QPolygonF>();
    // A variant of another type gives an empty polygon and fails here too, as does a closed
    // outline of five points that repeats its first corner.
    if (polygon.size() != 4)
        return default_chart_quadrilateral();
    for (const QPointF& p : polygon)
        if (!fraction(p.x()) || !fraction(p.y()))
            return default_chart_quadrilateral();
    return polygon;
}

int mode_from_setting(const QVariant& value)
{
    bool ok = false;
    // An INI file hands numbers back as text, and toInt reads "2" as 2. A failed conversion
    // returns 0, itself a valid mode, so ok has to tell the two apart.
    const int mode = value.toInt(&ok);
    return ok && mode >= 0 && mode <= 2 ? mode : 1;
}

QRectF relative_rect_from_setting(const QVariant& value)
{
    const QRectF whole(0.0, 0.0, 1.0, 1.0);
    // A negative extent is turned round first: x 0.75 with width -0.5 becomes x 0.25 with width
    // 0.5.
    const QRectF r = value.toRectF().normalized();
    if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) || !std::isfinite(r.height()))
        return whole;
    // The rectangle (0.5, 0.5, 1, 1) is cut to (0.5, 0.5, 0.5, 0.5); one wholly outside leaves
    // nothing and gives the whole image.
    const QRectF clamped = r.intersected(whole);
    return clamped.isEmpty() ? whole : clamped;
}

std::optional<float> point_radius_from_setting(const QVariant& value)
{
    bool ok = false;
    const double stored = value.toDouble(&ok);
    if (!ok || !std::isfinite(stored))
        return std::nullopt;
    // A stored 250 gives 2.5, 30 is raised to 50 and gives 0.5, and 5000 gives 10.
    return static_cast<float>(std::clamp(stored, 50.0, 1000.0) / 100.0);
}

std::vector<std::size_t> deleted_points_from_json(const QByteArray& json, std::size_t point_count)
{
    std::vector<double> numbers;
    for (const QJsonValue element : QJsonDocument::fromJson(json).array())
        if (element.isDouble())
            numbers.push_back(std::round(element.toDouble()));
    // Undone from the last deletion back: before each deletion the list held one point more, and the index must
    // have named one of those points.
    std::vector<std::size_t> kept;
    // The length of the list just after the deletion being looked at. With point_count 2 and the
    // numbers 3, 7, 2: 2 is below 3 and is kept, 7 is not below 4 and is dropped without raising
    // the size, 3 is below 4 and is kept, so the result is 3, 2.
    std::size_t size = point_count;
    for (auto n = numbers.rbegin(); n != numbers.rend(); ++n) {
        // Compared as doubles before the cast, because converting a negative or too large double
        // to std::size_t is undefined.
        if (!(*n >= 0.0 && *n < static_cast<double>(size + 1)))
            continue;
        kept.push_back(static_cast<std::size_t>(*n));
        ++size;
    }
    return std::vector<std::size_t>(kept.rbegin(), kept.rend());
}

QByteArray deleted_points_to_json(const std::vector<std::size_t>& indices)
{
    QJsonArray array;
    for (std::size_t i : indices)
        array.append(static_cast<double>(i));
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

QByteArray chart_colors_to_json(const std::vector<lv::pixel<4, unsigned char>>& colors)
{
    QJsonArray array;
    // The bytes 10, 20, 30, 255 are written as [30, 20, 10, 255].
    for (const lv::pixel<4, unsigned char>& c : colors)
        array.append(QJsonArray{c.c[2], c.c[1], c.c[0], c.c[3]});
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

std::vector<lv::pixel<4, unsigned char>> chart_colors_from_setting(const QVariant& value)
{
    std::vector<lv::pixel<4, unsigned char>> colours;
    const QJsonDocument document = QJsonDocument::fromJson(value.toString().toUtf8());
    const QJsonArray array = document.array();
    for (const QJsonValue& element : array) {
        if (!element.isArray() || int(colours.size()) >= saved_colors_max_points)
            continue;
        const QJsonArray rgba = element.toArray();
        lv::pixel<4, unsigned char> c;
        const int order[4] = {2, 1, 0, 3}; // red, green, blue, alpha into bytes blue, green, red, alpha
        // A channel that is missing, no number or not whole counts as 0, so [300, -5] becomes red
        // 255 and green, blue and alpha 0.
        for (int i = 0; i < 4; ++i)
            c.c[order[i]] = static_cast<unsigned char>(std::clamp(rgba.at(i).toInt(0), 0, 255));
        colours.push_back(c);
    }
    return colours;
}

std::vector<color_chart_point_new> chart_points_from_setting(const QVariant& value)
{
    return points_from_setting<color_chart_point_new, color_chart_point>(
        value, [](const color_chart_point_new& p) { return fraction(p.x) && fraction(p.y); });
}

std::vector<free_color_point_new> free_points_from_setting(const QVariant& value)
{
    return points_from_setting<free_color_point_new, free_color_point>(value, [](const free_color_point_new& p) {
        return fraction(p.x_before) && fraction(p.y_before) && fraction(p.x_after) && fraction(p.y_after);
    });
}

QVariant chart_points_to_setting(const std::vector<color_chart_point_new>& points)
{
    // The same vector type that points_from_setting asks for first, so a written list is read back
    // without the older form.
    return QVariant::fromValue(QVector<color_chart_point_new>(points.begin(), points.end()));
}

QVariant free_points_to_setting(const std::vector<free_color_point_new>& points)
{
    return QVariant::fromValue(QVector<free_color_point_new>(points.begin(), points.end()));
}

int jpeg_quality_from_setting(const QVariant& value)
{
    bool ok = false;
    const int quality = value.toInt(&ok);
    // Values out of range are not clamped: 0 and 101 both give 95.
    return ok && quality >= 1 && quality <= 100 ? quality : 95;
}
