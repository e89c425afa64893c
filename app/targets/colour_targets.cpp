/*
 * Holds the geometry and state changes shared by the editing and drawing of colour targets. Stored
 * rectangles and quadrilaterals pass through checks that replace damaged values with defaults
 * before they are used in calculations. chart_relative_to_image maps chart coordinates into an
 * image, and chart_image_to_relative inverts it by calling it repeatedly, so the two stay
 * consistent. The remaining functions create points, read the current point's factors and reset
 * the state, working on the colour_target_values passed in.
 */
#include "targets/colour_targets.h"

#include <algorithm>
#include <cmath>

QPolygonF default_chart_quadrilateral()
{
    return QPolygonF({QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.75, 0.75), QPointF(0.25, 0.75)});
}

QPointF colour_target_view::map_to_scene(const QPoint& view) const
{
    bool invertible = false;
    const QTransform inverse = viewport_transform.inverted(&invertible);
    // A transform that can't be inverted, such as one with zero scale, returns the view position
    // unchanged.
    return invertible ? inverse.map(QPointF(view)) : QPointF(view);
}

QRectF colour_target_view::map_to_scene(const QRect& view) const
{
    // QRect::right() is x + width - 1, so a rectangle 10 wide at 0 ends at 9. Growing it by 1 puts
    // the corners on the pixels' outer edges, here at 10. All four corners are mapped so that a
    // rotated view is covered too.
    const QRect r = view.adjusted(0, 0, 1, 1);
    QPolygonF corners;
    corners << map_to_scene(r.topLeft()) << map_to_scene(r.topRight()) << map_to_scene(r.bottomRight())
            << map_to_scene(r.bottomLeft());
    return corners.boundingRect();
}

QRectF checked_difference_rect(const QRectF& rect)
{
    if (!std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width()) ||
        !std::isfinite(rect.height()))
        return QRectF(0.0, 0.0, 1.0, 1.0);
    // A negative extent is turned round without moving the area: x 0.5 with width -0.2 becomes x
    // 0.3 with width 0.2.
    return rect.normalized();
}

bool valid_chart_quadrilateral(const QPolygonF& quadrilateral)
{
    if (quadrilateral.size() != 4)
        return false;
    // Corners are relative image coordinates; far beyond the image a corner is a damaged value, and
    // in pixels it would overflow single precision.
    constexpr double limit = 1.0e6;
    return std::all_of(quadrilateral.begin(), quadrilateral.end(), [](const QPointF& c) {
        return std::isfinite(c.x()) && std::isfinite(c.y()) && std::abs(c.x()) <= limit && std::abs(c.y()) <= limit;
    });
}

QPolygonF checked_chart_quadrilateral(const QPolygonF& quadrilateral)
{
    return valid_chart_quadrilateral(quadrilateral) ? quadrilateral : default_chart_quadrilateral();
}

QPointF chart_relative_to_image(const colour_target_values& targets, const colour_target_view& view, bool in_pixels,
                                float u, float v)
{
    // Only a pixel mapping outside the Reference tab uses the To Match quadrilateral, and the same
    // flag picks the image size below, so corners and size belong to the same image.
    const bool before = in_pixels && !view.tab_reference;
    const QPolygonF& chosen = before ? targets.polygon_color_chart_before : targets.polygon_color_chart_after;
    const QPolygonF quadrilateral = checked_chart_quadrilateral(chosen);
    const QPointF& c0 = quadrilateral[0];
    const QPointF& c1 = quadrilateral[1];
    const QPointF& c2 = quadrilateral[2];
    const QPointF& c3 = quadrilateral[3];
    const double iu = 1.0f - u;
    const double iv = 1.0f - v;
    const double du = u;
    const double dv = v;
    // Bilinear blend of the corners: (0, 0) gives c0, (1, 0) c1, (1, 1) c2 and (0, 1) c3. In the
    // default square, u = 0.5 and v = 0 give x = 0.5 and y = 0.25, the middle of the top edge.
    float x = static_cast<float>(iv * (iu * c0.x() + du * c1.x()) + dv * (du * c2.x() + iu * c3.x()));
    float y = static_cast<float>(iv * (iu * c0.y() + du * c1.y()) + dv * (du * c2.y() + iu * c3.y()));
    if (in_pixels) {
        const QSize size = before ? view.to_match_size : view.reference_size;
        // A default-constructed QSize is -1 by -1, so negative sizes are raised to 0 rather than
        // mirroring the position.
        x *= static_cast<float>(std::max(size.width(), 0));
        y *= static_cast<float>(std::max(size.height(), 0));
    }
    return QPointF(x, y);
}

QPointF chart_image_to_relative(const colour_target_values& targets, const colour_target_view& view, float x, float y)
{
    // The search starts at the centre of the unit square. Each step tries the centres of the four
    // quarters, keeps the one whose image position is nearest the target, and halves d. A target
    // on corner 0 of the default square moves u through 0.25, 0.125 and so on down to 1/2048; a
    // target outside ends near the border.
    float u = 0.5f;
    float v = 0.5f;
    float d = 0.25f;
    for (int iteration = 0; iteration < 10; ++iteration) {
        const float candidates[4][2] = {{u - d, v - d}, {u + d, v - d}, {u - d, v + d}, {u + d, v + d}};
        int best = 0;
        float best_distance = 0.0f;
        for (int n = 0; n < 4; ++n) {
            const QPointF p = chart_relative_to_image(targets, view, true, candidates[n][0], candidates[n][1]);
            const float dx = static_cast<float>(p.x() - double(x));
            const float dy = static_cast<float>(p.y() - double(y));
            // The squared distance orders the candidates just as the distance would, without a
            // square root.
            const float distance = dx * dx + dy * dy;
            // Ties go to the earlier candidate; a target that is not a number keeps the first.
            if (n == 0 || distance < best_distance) {
                best = n;
                best_distance = distance;
            }
        }
        u = candidates[best][0];
        v = candidates[best][1];
        d *= 0.5f;
    }
    return QPointF(u, v);
}

void clear_target_selection(colour_target_values& targets)
{
    targets.chart_corner_dragged = -1;
    targets.color_chart_points_selected.clear();
    targets.free_color_points_selected.clear();
}

namespace {

float clamp_unit(float v)
{
    // NaN > 0 is false, so NaN takes the 0 branch; std::min alone would not guarantee that.
    return v > 0.0f ? std::min(v, 1.0f) : 0.0f;
}

} // namespace

color_chart_point_new new_chart_point(float u, float v, bool grey)
{
    color_chart_point_new point;
    point.version = 1;
    point.x = clamp_unit(u);
    point.y = clamp_unit(v);
    point.color_before = {0, 0, 0};
    point.color_after = {0, 0, 0};
    point.white_balance = grey;
    point.factor_hue = point.factor_saturation = point.factor_brightness = 1.0f;
    return point;
}

free_color_point_new new_free_point(float x, float y, bool grey)
{
    free_color_point_new point;
    point.version = 1;
    // A new free point starts at the same relative position in both images.
    point.x_before = point.x_after = clamp_unit(x);
    point.y_before = point.y_after = clamp_unit(y);
    point.color_before = {0, 0, 0};
    point.color_after = {0, 0, 0};
    point.white_balance = grey;
    point.factor_hue = point.factor_saturation = point.factor_brightness = 1.0f;
    return point;
}

std::optional<point_factors> current_point_factors(const colour_target_values& targets)
{
    // A generic lambda, because the two point types are unrelated here but share the factor names.
    // A factor of 1.0 becomes 100.
    auto factors = [](const auto& point) {
        return point_factors{point.factor_hue * 100.0f, point.factor_saturation * 100.0f,
                             point.factor_brightness * 100.0f};
    };
    // A stale index (a selection that outlived its points) shows no point rather than reading past
    // the vector.
    if (!targets.color_chart_points_selected.empty()) {
        const int n = targets.color_chart_points_selected.back();
        if (n >= 0 && static_cast<std::size_t>(n) < targets.color_chart_points.size())
            return factors(targets.color_chart_points[static_cast<std::size_t>(n)]);
        // A chart selection takes precedence even when its last index is stale: the free selection
        // isn't consulted then.
        return std::nullopt;
    }
    if (!targets.free_color_points_selected.empty()) {
        const int n = targets.free_color_points_selected.back();
        if (n >= 0 && static_cast<std::size_t>(n) < targets.free_color_points.size())
            return factors(targets.free_color_points[static_cast<std::size_t>(n)]);
    }
    return std::nullopt;
}

bool delete_all_color_points(colour_target_values& targets, int mode, const std::function<bool()>& confirmed)
{
    // An empty function counts as a refusal, and the question is asked before anything changes, so
    // a refusal leaves the targets as they were.
    if (!confirmed || !confirmed())
        return false;
    if (mode == 2) {
        targets.free_color_points.clear();
    } else if (mode == 1) {
        targets.polygon_color_chart_before = default_chart_quadrilateral();
        targets.polygon_color_chart_after = default_chart_quadrilateral();
        targets.color_chart_points.clear();
    }
    // Runs for each mode once confirmed, so no selected index outlives the points just removed.
    clear_target_selection(targets);
    return true;
}
