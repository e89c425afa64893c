/*
 * Draws the editing marks over the viewed image. color_target_paint returns at once when neither
 * image tab is active, picks one painting function by mode, then adds the selection band on top.
 * Stored positions pass through view_position, which maps and rounds them to view pixels; pen
 * widths and ring offsets are applied after that mapping, so line thickness doesn't follow the
 * zoom. Targets and view are only read here, and the painter's own state is saved and restored
 * around the drawing.
 */
#include "targets/colour_target_overlay.h"

#include "targets/colour_target_editing.h"

#include <QColor>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

const QColor white(255, 255, 255);
const QColor black(0, 0, 0);
const QColor dark_grey(64, 64, 64);

void set_pen(QPainter& painter, const QColor& colour, qreal width, Qt::PenStyle style = Qt::SolidLine)
{
    painter.setPen(QPen(colour, width, style));
}

// The view position of an image position; none for a position that is not a number or so far off
// that it cannot be a view pixel (a damaged stored value).
std::optional<QPoint> view_position(const colour_target_view& view, const QPointF& scene)
{
    const QPointF p = view.viewport_transform.map(scene);
    constexpr double limit = 1.0e8;
    // The test is negated because comparisons with NaN are false, so NaN is turned away here too.
    // The limit also keeps toPoint well inside the range of a 32-bit int, about 2.1e9.
    if (!(std::abs(p.x()) < limit && std::abs(p.y()) < limit))
        return std::nullopt;
    return p.toPoint();
}

// The box around an image position with a radius in image pixels, in view coordinates.
std::optional<QRectF> point_box(const colour_target_view& view, const QPointF& centre, float radius)
{
    // The radius is applied before the transform, so the box grows with the zoom: at scale 2 a
    // radius of 10 gives a box 40 view pixels wide. If either corner has no view position there is
    // no box, and the callers skip that point.
    const std::optional<QPoint> tl = view_position(view, centre - QPointF(radius, radius));
    const std::optional<QPoint> br = view_position(view, centre + QPointF(radius, radius));
    if (!tl || !br)
        return std::nullopt;
    return QRectF(QPointF(*tl), QPointF(*br));
}

QRectF grown(const QRectF& r, qreal n)
{
    return r.adjusted(-n, -n, n, n);
}

void rounded(QPainter& painter, const QRectF& r, qreal radius = 20.0)
{
    // RelativeSize makes the radius a percentage of half the box's width and height: 20 on a
    // 50-pixel box rounds its corners by 5 pixels, so the shape stays the same at different zooms.
    painter.drawRoundedRect(r, radius, radius, Qt::RelativeSize);
}

QColor rgb(const std::array<unsigned char, 3>& c)
{
    return QColor(c[0], c[1], c[2]);
}

QColor middle_ring_colour(bool selected, bool blink)
{
    if (selected)
        return blink ? QColor(255, 0, 0) : white;
    return blink ? QColor(224, 0, 0) : QColor(224, 224, 224);
}

// Draws a point's colour ring inside its box: the Reference colour over the To Match image, the To
// Match colour over the Reference image. Returns whether the point is selected.
template <class Point>
bool colour_ring(QPainter& painter, const QRectF& box, const Point& point, const colour_target_view& view,
                 const std::vector<int>& selection, std::size_t index)
{
    // A pen 6 wide on the box shrunk by 4 covers the band from 1 to 7 pixels inside the box edge,
    // leaving the edge itself to the rings the callers draw next.
    set_pen(painter, rgb(view.tab_reference ? point.color_before : point.color_after), 6);
    rounded(painter, grown(box, -4));
    return std::find(selection.begin(), selection.end(), static_cast<int>(index)) != selection.end();
}

void paint_difference_rect(QPainter& painter, const colour_target_values& targets, const colour_target_view& view)
{
    // Normalising first lets the two mapped points below be the rectangle's start and end corners,
    // and a rectangle with a non-finite value is drawn as a frame around the whole image.
    const QRectF r = checked_difference_rect(targets.rect_before_after);
    const double w = view.viewed_size().width();
    const double h = view.viewed_size().height();
    const std::optional<QPoint> tl = view_position(view, QPointF(r.x() * w, r.y() * h));
    const std::optional<QPoint> br = view_position(view, QPointF((r.x() + r.width()) * w, (r.y() + r.height()) * h));
    if (!tl || !br)
        return;
    const QRectF rect{QPointF(*tl), QPointF(*br)};
    // The three outlines are 2 wide and step outward by 2, so they lie side by side: white covers
    // 1 pixel either side of the edge, red 1 to 3 pixels outside it and black 3 to 5.
    set_pen(painter, white, 2);
    painter.drawRect(rect);
    set_pen(painter, QColor(255, 0, 0), 2);
    painter.drawRect(grown(rect, 2));
    set_pen(painter, black, 2);
    painter.drawRect(grown(rect, 4));
}

void paint_chart(QPainter& painter, const colour_target_values& targets, const colour_target_view& view)
{
    const QPolygonF& quadrilateral =
        view.tab_reference ? targets.polygon_color_chart_after : targets.polygon_color_chart_before;
    const QSize size = view.viewed_size();
    std::vector<QPoint> corners;
    // The number of corners isn't checked here, so the outline code below has to work for zero or
    // more. One corner without a view position drops the whole chart, points included, since no
    // edge could be drawn to it.
    for (const QPointF& c : quadrilateral) {
        const std::optional<QPoint> p = view_position(view, QPointF(c.x() * size.width(), c.y() * size.height()));
        if (!p)
            return;
        corners.push_back(*p);
    }
    const int n = static_cast<int>(corners.size());
    const int active = targets.chart_corner_dragged;
    auto edge = [&](int a, int b) {
        return corner_edge_line(static_cast<float>(corners[a].x()), static_cast<float>(corners[a].y()),
                                static_cast<float>(corners[b].x()), static_cast<float>(corners[b].y()), active == a,
                                active == b);
    };
    for (int k = 0; k + 1 < n; ++k) {
        const QLineF line = edge(k, k + 1);
        set_pen(painter, black, 6);
        painter.drawLine(line);
        set_pen(painter, white, 2);
        painter.drawLine(line);
    }
    if (n > 0) {
        // The darker closing edge shows where the last corner meets corner 0.
        const QLineF line = edge(n - 1, 0);
        set_pen(painter, dark_grey, 6);
        painter.drawLine(line);
        set_pen(painter, white, 2);
        painter.drawLine(line);
    }
    for (int k = 0; k < n; ++k) {
        // The outer ring below has radius 7, or 11 for the dragged corner. These must match the
        // radii in corner_edge_line, or the edges would stop short of the rings or run into them.
        const qreal inner = k == active ? 9.0 : 5.0;
        set_pen(painter, dark_grey, 2);
        painter.drawEllipse(QPointF(corners[k]), inner, inner);
        set_pen(painter, white, 2);
        painter.drawEllipse(QPointF(corners[k]), inner + 2.0, inner + 2.0);
    }

    // Points need both quadrilaterals to be valid, not just the viewed one. The outline and
    // corners are already drawn by now, so they stay visible when the points are left out.
    if (!valid_chart_quadrilateral(targets.polygon_color_chart_before) ||
        !valid_chart_quadrilateral(targets.polygon_color_chart_after))
        return;
    // During the blink phase a fixed radius of 20 image pixels replaces the configured one.
    const float radius = view.blink ? 20.0f : view.chart_point_radius;
    const std::vector<int>& selection = targets.color_chart_points_selected;
    for (std::size_t index = 0; index < targets.color_chart_points.size(); ++index) {
        const color_chart_point_new& point = targets.color_chart_points[index];
        const std::optional<QRectF> box = point_box(view, chart_point_position(targets, view, index), radius);
        if (!box)
            continue;
        const bool selected = colour_ring(painter, *box, point, view, selection, index);
        // The factor doubles both ring widths and the outward offset for a selected point, so the
        // rings keep their proportions.
        const qreal f = selected ? 2.0 : 1.0;
        set_pen(painter, middle_ring_colour(selected, view.blink), 3 * f);
        // For a white-balance point the middle ring lies exactly under the dashed inner ring, so
        // its colour shows through the gaps. For other points it moves outward, beside a solid
        // inner ring.
        rounded(painter, point.white_balance ? *box : grown(*box, 2 * f));
        QPen inner(selected ? black : (view.blink ? QColor(0, 0, 32) : QColor(32, 32, 32)), 3 * f);
        // Dash lengths are counted in pen widths: at width 3 the pattern is 3 pixels on and 12
        // off, before the pen's caps lengthen the dashes.
        if (point.white_balance)
            inner.setDashPattern({1.0, 4.0});
        painter.setPen(inner);
        rounded(painter, *box);
    }
}

void paint_free_points(QPainter& painter, const colour_target_values& targets, const colour_target_view& view)
{
    const float radius = view.blink ? 20.0f : view.free_point_radius;
    const QSize size = view.viewed_size();
    const std::vector<int>& selection = targets.free_color_points_selected;
    for (std::size_t index = 0; index < targets.free_color_points.size(); ++index) {
        const free_color_point_new& point = targets.free_color_points[index];
        // A free point stores a separate position for each image, so the tab decides which pair is
        // scaled to the viewed image's size.
        const float x = (view.tab_to_match ? point.x_before : point.x_after) * static_cast<float>(size.width());
        const float y = (view.tab_to_match ? point.y_before : point.y_after) * static_cast<float>(size.height());
        const std::optional<QRectF> box = point_box(view, QPointF(x, y), radius);
        if (!box)
            continue;
        const bool selected = colour_ring(painter, *box, point, view, selection, index);
        const qreal f = selected ? 2.0 : 1.0;
        set_pen(painter, middle_ring_colour(selected, view.blink), 2 * f);
        // As with chart points, the middle ring of a white-balance point stays on the box so that
        // it fills the gaps of the dotted ring drawn over it.
        if (point.white_balance)
            rounded(painter, *box, 25.0);
        else
            rounded(painter, grown(*box, 2 * f));
        const QColor inner = selected ? (view.blink ? QColor(0, 0, 64) : dark_grey)
                                      : (view.blink ? QColor(0, 0, 96) : QColor(96, 96, 96));
        set_pen(painter, inner, 2 * f, point.white_balance ? Qt::DotLine : Qt::SolidLine);
        rounded(painter, *box);
    }
}

} // namespace

QLineF corner_edge_line(float x1, float y1, float x2, float y2, bool active1, bool active2)
{
    // Each end moves along the edge's direction by its own corner's radius. From (0, 0) to (100,
    // 0) with the first corner active, the angle is 0 and the line runs from x = 11 to x = 93.
    const float r1 = active1 ? 11.0f : 7.0f;
    const float r2 = active2 ? 11.0f : 7.0f;
    const float a = std::atan2(y2 - y1, x2 - x1);
    const float c = std::cos(a);
    const float s = std::sin(a);
    return QLineF(x1 + r1 * c, y1 + r1 * s, x2 - r2 * c, y2 - r2 * s);
}

void color_target_paint(QPainter& painter, const colour_target_values& targets, const colour_target_view& view,
                        Qt::KeyboardModifiers keyboard_modifiers, const QPoint& cursor)
{
    if (!view.tab_to_match && !view.tab_reference)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Without a brush the rectangles and ellipses stay outlines and the image remains visible
    // inside them.
    painter.setBrush(Qt::NoBrush);
    set_pen(painter, white, 2);

    // The empty-image case comes first so that no mode scales by a zero or negative size. Mode 0
    // ignores show_markers, which hides only chart and free points.
    if (view.viewed_image_empty()) {
        // No image to draw targets on.
    } else if (view.mode == 0)
        paint_difference_rect(painter, targets, view);
    else if (view.mode == 1 && view.show_markers && !(view.tab_reference && view.saved_colors))
        paint_chart(painter, targets, view);
    else if (view.mode == 2 && view.show_markers)
        paint_free_points(painter, targets, view);

    if (!targets.selection_origin.isNull() && (keyboard_modifiers & (Qt::ShiftModifier | Qt::ControlModifier))) {
        // The cursor may be above or left of the origin, so the rectangle is normalised before
        // drawing. The band doesn't depend on the mode or on the image being present.
        const QRectF band = QRectF(QPointF(targets.selection_origin), QPointF(cursor)).normalized();
        set_pen(painter, black, 6);
        painter.drawRect(band);
        set_pen(painter, white, 2);
        painter.drawRect(band);
    }
    painter.restore();
}
