#include "targets/colour_target_editing.h"

#include <algorithm>
#include <climits>

namespace {

bool modifier_held(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier);
}

// The target's quadrilaterals may be mapped (four finite corners each).
bool chart_mappable(const colour_target_values& targets)
{
    return valid_chart_quadrilateral(targets.polygon_color_chart_before) &&
           valid_chart_quadrilateral(targets.polygon_color_chart_after);
}

// Zoom for hit radii: a view without a usable scale counts as unscaled.
float hit_zoom(const colour_target_view& view)
{
    const float zoom = view.zoom();
    return std::isfinite(zoom) && zoom > 0.0f ? zoom : 1.0f;
}

// Truncation toward zero that stays defined for values out of int range or not numbers.
int truncate(double v)
{
    if (!(v > double(INT_MIN) && v < double(INT_MAX)))
        return 0;
    return static_cast<int>(v);
}

double clamp_unit(double v)
{
    return v > 0.0 ? std::min(v, 1.0) : 0.0;
}

// Edges of the difference rectangle may be dragged where they are drawn and later released.
bool rect_editable(const colour_target_view& view)
{
    return view.mode == 0 && (view.tab_to_match || (view.tab_reference && !view.saved_colors)) &&
           !view.viewed_image_empty();
}

std::optional<Qt::CursorShape> edge_cursor(bool right, bool left, bool top, bool bottom)
{
    if ((top && right) || (bottom && left))
        return Qt::SizeBDiagCursor;
    if ((top && left) || (bottom && right))
        return Qt::SizeFDiagCursor;
    if (top || bottom)
        return Qt::SizeVerCursor;
    if (left || right)
        return Qt::SizeHorCursor;
    return std::nullopt;
}

void toggle(std::vector<int>& selection, int index)
{
    const auto found = std::find(selection.begin(), selection.end(), index);
    if (found != selection.end())
        selection.erase(found);
    else
        selection.push_back(index);
}

int nearest_chart_point(const colour_target_values& targets, const colour_target_view& view, const QPointF& scene)
{
    if (!chart_mappable(targets))
        return -1;
    const float radius = view.chart_point_radius + 20.0f / hit_zoom(view);
    return nearest_target(
        static_cast<int>(targets.color_chart_points.size()), scene,
        [&](int n) { return chart_point_position(targets, view, static_cast<std::size_t>(n)); },
        [&](int) { return radius; });
}

int nearest_free_point(const colour_target_values& targets, const colour_target_view& view, const QPointF& scene)
{
    const float radius = view.free_point_radius + 20.0f / hit_zoom(view);
    return nearest_target(
        static_cast<int>(targets.free_color_points.size()), scene,
        [&](int n) { return free_point_position(targets, view, static_cast<std::size_t>(n)); },
        [&](int) { return radius; });
}

int nearest_corner(const colour_target_values& targets, const colour_target_view& view, const QPointF& scene)
{
    const QPolygonF& quadrilateral =
        view.tab_reference ? targets.polygon_color_chart_after : targets.polygon_color_chart_before;
    const QSize size = view.viewed_size();
    const float zoom = hit_zoom(view);
    return nearest_target(
        quadrilateral.size(), scene,
        [&](int n) {
            // A damaged corner (not a number, far off) is never hit.
            const QPointF& c = quadrilateral[n];
            if (!(std::abs(c.x()) <= 1.0e6 && std::abs(c.y()) <= 1.0e6))
                return QPointF(std::nan(""), std::nan(""));
            return QPointF(c.x() * size.width(), c.y() * size.height());
        },
        [&](int n) { return (n == targets.chart_corner_dragged ? 11.0f : 7.0f) / zoom; });
}

} // namespace

bool chart_editing(const colour_target_view& view)
{
    return (view.tab_to_match || (view.tab_reference && !view.saved_colors)) && view.show_markers && view.mode == 1;
}

bool free_editing(const colour_target_view& view)
{
    return (view.tab_to_match || view.tab_reference) && view.show_markers && view.mode == 2;
}

QPointF chart_point_position(const colour_target_values& targets, const colour_target_view& view, std::size_t index)
{
    const color_chart_point_new& point = targets.color_chart_points[index];
    return chart_relative_to_image(targets, view, true, point.x, point.y);
}

QPointF free_point_position(const colour_target_values& targets, const colour_target_view& view, std::size_t index)
{
    const free_color_point_new& point = targets.free_color_points[index];
    const QSize size = view.viewed_size();
    const bool to_match = view.tab_to_match;
    const float x = (to_match ? point.x_before : point.x_after) * static_cast<float>(size.width());
    const float y = (to_match ? point.y_before : point.y_after) * static_cast<float>(size.height());
    return QPointF(truncate(x), truncate(y));
}

difference_rect_bands edge_bands(const colour_target_values& targets, const colour_target_view& view)
{
    const QRectF r = checked_difference_rect(targets.rect_before_after);
    const double w = view.viewed_size().width();
    const double h = view.viewed_size().height();
    const QPoint tl = view.map_from_scene(QPointF(r.x() * w, r.y() * h));
    const QPoint br = view.map_from_scene(QPointF((r.x() + r.width()) * w, (r.y() + r.height()) * h));
    const int dx = br.x() - tl.x();
    const int dy = br.y() - tl.y();
    difference_rect_bands bands;
    bands.right = QRect(br.x() - 10, tl.y() - 10, 20, dy + 20);
    bands.left = QRect(tl.x() - 10, tl.y() - 10, 20, dy + 20);
    bands.top = QRect(tl.x() - 10, tl.y() - 10, dx + 20, 20);
    bands.bottom = QRect(tl.x() - 10, br.y() - 10, dx + 20, 20);
    return bands;
}

colour_target_effect color_target_press(colour_target_values& targets, const colour_target_view& view,
                                        const colour_target_mouse& mouse)
{
    colour_target_effect effect;
    // Nothing to place targets on: an empty image has no positions (they would divide by zero).
    if (view.viewed_image_empty())
        return effect;

    const QPoint click = mouse.position.toPoint();
    const QPointF scene = view.map_to_scene(click);
    const bool modifier = modifier_held(mouse.modifiers);
    const bool left_button = mouse.button == Qt::LeftButton;

    if (targets.selection_origin.isNull() && modifier) {
        targets.selection_origin = click;
    } else if (chart_editing(view)) {
        std::vector<color_chart_point_new>& points = targets.color_chart_points;
        if (chart_mappable(targets) && view.delete_points && !points.empty()) {
            const int hit = nearest_chart_point(targets, view, scene);
            if (hit >= 0) {
                clear_target_selection(targets);
                const std::size_t index = static_cast<std::size_t>(hit);
                points.erase(points.begin() + hit);
                if (view.saved_colors) {
                    // The colour lists come from settings and may be shorter than the points.
                    if (index < targets.color_chart_colors.size())
                        targets.color_chart_colors.erase(targets.color_chart_colors.begin() + hit);
                    if (index < targets.color_chart_colors_not_white_balanced.size())
                        targets.color_chart_colors_not_white_balanced.erase(
                            targets.color_chart_colors_not_white_balanced.begin() + hit);
                    targets.color_chart_deleted_points.push_back(index);
                }
                effect.recompute = true;
                return effect;
            }
        }
        const int corner = nearest_corner(targets, view, scene);
        if (corner >= 0) {
            targets.chart_corner_dragged = corner;
            targets.color_chart_points_selected.clear();
            targets.free_color_points_selected.clear();
            effect.repaint = true;
            return effect;
        }
        const int hit = nearest_chart_point(targets, view, scene);
        if (hit >= 0) {
            targets.chart_corner_dragged = -1;
            std::vector<int>& selection = targets.color_chart_points_selected;
            const auto found = std::find(selection.begin(), selection.end(), hit);
            if (modifier && found != selection.end()) {
                selection.erase(found);
            } else {
                if (!modifier)
                    selection.clear();
                selection.push_back(hit);
                targets.color_chart_point_dragged = hit;
            }
            targets.free_color_points_selected.clear();
            effect.repaint = true;
            return effect;
        }
        if (chart_mappable(targets) && left_button && (view.add_color_points || view.add_grey_points)) {
            const QPointF uv =
                chart_image_to_relative(targets, view, static_cast<float>(scene.x()), static_cast<float>(scene.y()));
            points.push_back(
                new_chart_point(static_cast<float>(uv.x()), static_cast<float>(uv.y()), !view.add_color_points));
            effect.recompute = true;
        }
    } else if (free_editing(view)) {
        std::vector<free_color_point_new>& points = targets.free_color_points;
        if (view.delete_points && !points.empty()) {
            const int hit = nearest_free_point(targets, view, scene);
            if (hit >= 0) {
                clear_target_selection(targets);
                points.erase(points.begin() + hit);
                effect.recompute = true;
                return effect;
            }
        }
        const int hit = nearest_free_point(targets, view, scene);
        if (hit >= 0) {
            targets.chart_corner_dragged = -1;
            targets.color_chart_points_selected.clear();
            targets.free_color_points_selected = {hit};
            targets.free_color_point_dragged = hit;
            effect.repaint = true;
            return effect;
        }
        if (left_button && (view.add_color_points || view.add_grey_points)) {
            const QSize size = view.viewed_size();
            const float x = static_cast<float>(scene.x()) / static_cast<float>(size.width());
            const float y = static_cast<float>(scene.y()) / static_cast<float>(size.height());
            points.push_back(new_free_point(x, y, !view.add_color_points));
            effect.recompute = true;
        }
    }

    if (!modifier)
        clear_target_selection(targets);
    effect.repaint = true;
    targets.mouse_press_pos = QPoint(truncate(scene.x()), truncate(scene.y()));
    targets.rect_before_after_at_press = targets.rect_before_after;
    // Only where the rectangle is drawn: armed flags keep every later move from reaching the view
    // until a move in Pixel Difference mode clears them.
    if (rect_editable(view) && (mouse.buttons & Qt::LeftButton)) {
        const difference_rect_bands bands = edge_bands(targets, view);
        if (!targets.rect_grab_left && !targets.rect_grab_right) {
            if (bands.right.contains(click))
                targets.rect_grab_right = true;
            else if (bands.left.contains(click))
                targets.rect_grab_left = true;
        }
        if (!targets.rect_grab_top && !targets.rect_grab_bottom) {
            if (bands.top.contains(click))
                targets.rect_grab_top = true;
            else if (bands.bottom.contains(click))
                targets.rect_grab_bottom = true;
        }
    }
    return effect;
}

colour_target_effect color_target_release(colour_target_values& targets, const colour_target_view& view,
                                          const colour_target_mouse& mouse)
{
    colour_target_effect effect;
    effect.repaint = true;
    if (targets.selection_origin.isNull() || !modifier_held(mouse.keyboard_modifiers))
        return effect;
    const QRect band = QRect(targets.selection_origin, mouse.cursor).normalized().adjusted(-10, -10, 10, 10);
    targets.selection_origin = QPoint();
    if (view.viewed_image_empty())
        return effect;
    const QRectF scene = view.map_to_scene(band);
    if (chart_editing(view)) {
        if (!chart_mappable(targets))
            return effect;
        for (std::size_t n = 0; n < targets.color_chart_points.size(); ++n)
            if (scene.contains(chart_point_position(targets, view, n)))
                toggle(targets.color_chart_points_selected, static_cast<int>(n));
    } else if (free_editing(view)) {
        for (std::size_t n = 0; n < targets.free_color_points.size(); ++n)
            if (scene.contains(free_point_position(targets, view, n)))
                toggle(targets.free_color_points_selected, static_cast<int>(n));
    }
    return effect;
}

namespace {

// Moves the grabbed edges of the difference rectangle by the distance from the press. The edges
// are taken from the rectangle at the press, so an edge dragged past the opposite one keeps that
// one fixed, and the result is normalised (no negative width or height).
void drag_edges(colour_target_values& targets, const colour_target_view& view, const QPointF& scene)
{
    const QSize size = view.viewed_size();
    const float fx = static_cast<float>(scene.x() - targets.mouse_press_pos.x()) / static_cast<float>(size.width());
    const float fy = static_cast<float>(scene.y() - targets.mouse_press_pos.y()) / static_cast<float>(size.height());
    const QRectF p = checked_difference_rect(targets.rect_before_after_at_press);
    const QRectF r = checked_difference_rect(targets.rect_before_after);
    double x0 = r.x(), x1 = r.x() + r.width(), y0 = r.y(), y1 = r.y() + r.height();
    if (targets.rect_grab_right) {
        x0 = p.x();
        x1 = clamp_unit(fx + p.x() + p.width());
    } else if (targets.rect_grab_left) {
        x0 = clamp_unit(fx + p.x());
        x1 = p.x() + p.width();
    }
    if (targets.rect_grab_top) {
        y0 = clamp_unit(fy + p.y());
        y1 = p.y() + p.height();
    } else if (targets.rect_grab_bottom) {
        y0 = p.y();
        y1 = clamp_unit(fy + p.y() + p.height());
    }
    targets.rect_before_after = QRectF(std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0));
}

} // namespace

colour_target_effect color_target_move(colour_target_values& targets, const colour_target_view& view,
                                       const colour_target_mouse& mouse)
{
    colour_target_effect effect;
    const QPoint position = mouse.position.toPoint();
    const QPointF scene = view.map_to_scene(position);
    const bool left_held = mouse.mouse_buttons & Qt::LeftButton;
    const bool modifier = modifier_held(mouse.modifiers);
    const QSize size = view.viewed_size();

    if (left_held && !modifier)
        targets.selection_origin = QPoint();
    if (left_held && modifier) {
        effect.pass_to_view = false;
    } else if (!(view.tab_to_match || (view.tab_reference && !view.saved_colors))) {
        effect.unset_cursor = true;
    } else if (view.viewed_image_empty()) {
        // Nothing to drag on.
    } else if (view.mode == 1 || view.mode == 2) {
        if (left_held) {
            if (targets.color_chart_points_selected.empty())
                targets.color_chart_point_dragged = -1;
            if (targets.free_color_points_selected.empty())
                targets.free_color_point_dragged = -1;
            bool moved = false;
            const int corner = targets.chart_corner_dragged;
            const int chart_point = targets.color_chart_point_dragged;
            const int free_point = targets.free_color_point_dragged;
            if (corner >= 0) {
                QPolygonF& quadrilateral =
                    view.tab_to_match ? targets.polygon_color_chart_before : targets.polygon_color_chart_after;
                if (corner < quadrilateral.size()) {
                    quadrilateral[corner] =
                        QPointF(clamp_unit(scene.x() / size.width()), clamp_unit(scene.y() / size.height()));
                    moved = true;
                }
            } else if (chart_point >= 0) {
                if (static_cast<std::size_t>(chart_point) < targets.color_chart_points.size()) {
                    const QPointF uv = chart_image_to_relative(targets, view, static_cast<float>(scene.x()),
                                                               static_cast<float>(scene.y()));
                    color_chart_point_new& point = targets.color_chart_points[static_cast<std::size_t>(chart_point)];
                    point.x = static_cast<float>(uv.x());
                    point.y = static_cast<float>(uv.y());
                    moved = true;
                }
            } else if (free_point >= 0) {
                if (static_cast<std::size_t>(free_point) < targets.free_color_points.size()) {
                    free_color_point_new& point = targets.free_color_points[static_cast<std::size_t>(free_point)];
                    const float x = static_cast<float>(
                        clamp_unit(static_cast<float>(scene.x()) / static_cast<float>(size.width())));
                    const float y = static_cast<float>(
                        clamp_unit(static_cast<float>(scene.y()) / static_cast<float>(size.height())));
                    (view.tab_reference ? point.x_after : point.x_before) = x;
                    (view.tab_reference ? point.y_after : point.y_before) = y;
                    moved = true;
                }
            }
            if (moved) {
                effect.pass_to_view = false;
                effect.recompute = true;
            }
        }
    } else if (view.mode == 0) {
        effect.pass_to_view = false;
        const difference_rect_bands bands = edge_bands(targets, view);
        const bool right = bands.right.contains(position);
        const bool left = !right && bands.left.contains(position);
        const bool top = bands.top.contains(position);
        const bool bottom = !top && bands.bottom.contains(position);
        effect.cursor = edge_cursor(right, left, top, bottom);
        if (!effect.cursor) {
            effect.pass_to_view = true;
            effect.unset_cursor = true;
        }
        const bool grabbed =
            targets.rect_grab_left || targets.rect_grab_right || targets.rect_grab_top || targets.rect_grab_bottom;
        if ((mouse.buttons & Qt::LeftButton) && grabbed) {
            effect.cursor = edge_cursor(targets.rect_grab_right, targets.rect_grab_left, targets.rect_grab_top,
                                        targets.rect_grab_bottom);
            effect.unset_cursor = false;
            drag_edges(targets, view, scene);
            effect.recompute = true;
        }
        if (!(mouse.buttons & Qt::LeftButton))
            targets.rect_grab_left = targets.rect_grab_right = targets.rect_grab_top = targets.rect_grab_bottom = false;
    }

    if (targets.rect_grab_left || targets.rect_grab_right || targets.rect_grab_top || targets.rect_grab_bottom)
        effect.pass_to_view = false;
    effect.repaint = true;
    return effect;
}
