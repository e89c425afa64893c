#pragma once

#include "engine/color_chart_point_new.h"
#include "engine/free_color_point_new.h"

#include "lv/image/pixel.h"

#include <QPoint>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSize>
#include <QTransform>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

// The default chart quadrilateral: (0.25, 0.25), (0.75, 0.25), (0.75, 0.75), (0.25, 0.75).
QPolygonF default_chart_quadrilateral();

// The colour-target state: the main window holds one (its members keep these names) and hands it
// to the editing and the overlay by reference; tests and benchmarks hold their own.
struct colour_target_values
{
    // Chart quadrilaterals in the To Match and the Reference image, relative image coordinates,
    // corners 0 to 3.
    QPolygonF polygon_color_chart_before = default_chart_quadrilateral();
    QPolygonF polygon_color_chart_after = default_chart_quadrilateral();
    std::vector<color_chart_point_new> color_chart_points;
    // Selected indices in selection order; the last is the current point.
    std::vector<int> color_chart_points_selected;
    int color_chart_point_dragged = -1;
    std::vector<free_color_point_new> free_color_points;
    std::vector<int> free_color_points_selected;
    int free_color_point_dragged = -1;
    // Corner of the viewed quadrilateral under drag, drawn enlarged; -1 none.
    int chart_corner_dragged = -1;
    // Start of the selection band in view coordinates; (0, 0) means no band.
    QPoint selection_origin;
    // Last press in image coordinates, truncated toward zero.
    QPoint mouse_press_pos;
    // Pixel Difference rectangle, relative image coordinates, and its copy taken at each press.
    QRectF rect_before_after{0.0, 0.0, 1.0, 1.0};
    QRectF rect_before_after_at_press{0.0, 0.0, 1.0, 1.0};
    bool rect_grab_left = false;
    bool rect_grab_right = false;
    bool rect_grab_top = false;
    bool rect_grab_bottom = false;
    // Chart points deleted while saved chart colours are in use, each the index at its deletion.
    std::vector<std::size_t> color_chart_deleted_points;
    // Live chart colours of the Reference, or the saved chart colours in use: bytes blue, green,
    // red, alpha; one per chart point.
    std::vector<lv::pixel<4, unsigned char>> color_chart_colors;
    std::vector<lv::pixel<4, unsigned char>> color_chart_colors_not_white_balanced;
};

// What the colour-target code reads of the window for one call, as plain values.
struct colour_target_view
{
    int mode = 1; // 0 Pixel Difference, 1 Color Chart, 2 Free Point
    // The view tabs: the To Match image or the Reference image in use is viewed; with neither
    // (Preview, LUT) nothing is edited or drawn.
    bool tab_to_match = true;
    bool tab_reference = false;
    // "Show chart markers", "Use saved color chart colors as reference colors" and the three tools.
    bool show_markers = true;
    bool saved_colors = false;
    bool add_color_points = false;
    bool add_grey_points = false;
    bool delete_points = false;
    // The F-key blink phase.
    bool blink = false;
    QSize to_match_size;
    QSize reference_size;
    // Scene (image pixels) to viewport, as QGraphicsView::viewportTransform gives it.
    QTransform viewport_transform;
    // Point radii in pixels of the viewed image.
    float chart_point_radius = 1.0f;
    float free_point_radius = 1.0f;

    // The viewed image's size: To Match while its tab is checked, else the Reference in use.
    QSize viewed_size() const { return tab_to_match ? to_match_size : reference_size; }
    bool viewed_image_empty() const { return viewed_size().width() <= 0 || viewed_size().height() <= 0; }
    // The horizontal scale of the view.
    float zoom() const { return static_cast<float>(viewport_transform.m11()); }
    // A scene position in whole view pixels, as QGraphicsView::mapFromScene rounds it.
    QPoint map_from_scene(const QPointF& scene) const { return viewport_transform.map(scene).toPoint(); }
    QPointF map_to_scene(const QPoint& view) const;
    // The scene's bounding rectangle of a view rectangle, as QGraphicsView::mapToScene(QRect) covers
    // it (its pixels' outer edges).
    QRectF map_to_scene(const QRect& view) const;
};

// Four corners with finite coordinates of a sane size: the only quadrilaterals the mappings use.
bool valid_chart_quadrilateral(const QPolygonF& quadrilateral);
// The quadrilateral when valid, else the default square; for values read back from settings.
QPolygonF checked_chart_quadrilateral(const QPolygonF& quadrilateral);

// The difference rectangle with finite coordinates and no negative width or height; a damaged
// value becomes the whole image (0, 0, 1, 1).
QRectF checked_difference_rect(const QRectF& rect);

// The position of relative chart coordinates (u, v) in a quadrilateral: with in_pixels in the
// viewed quadrilateral (To Match unless the Reference tab is checked) in pixels of its image,
// without it in the Reference quadrilateral in relative image coordinates. An invalid
// quadrilateral counts as the default square.
QPointF chart_relative_to_image(const colour_target_values& targets, const colour_target_view& view, bool in_pixels,
                                float u, float v);
// The relative chart coordinates of an image position of the viewed image, found by a ten-step
// search inside the quadrilateral: odd multiples of 1/2048 in [1/2048, 2047/2048].
QPointF chart_image_to_relative(const colour_target_values& targets, const colour_target_view& view, float x, float y);

// Unsets the dragged corner and empties both selections.
void clear_target_selection(colour_target_values& targets);

// New points at a click: relative chart coordinates or relative image coordinates, each clamped to
// [0, 1] (a coordinate that is not a number becomes 0), colours black, factors 1.
color_chart_point_new new_chart_point(float u, float v, bool grey);
free_color_point_new new_free_point(float x, float y, bool grey);

// The factors of the current point x 100 (the last selected chart point, else the last selected
// free point) for the per-point faders; none when no valid point is selected.
struct point_factors
{
    float hue = 100.0f;
    float saturation = 100.0f;
    float brightness = 100.0f;
};
std::optional<point_factors> current_point_factors(const colour_target_values& targets);

// "Delete all Color Points?": asks and acts only when `confirmed` answers true (the window's
// question counts only Yes, never a box closed without an answer). In Free Point mode the free points are emptied, in
// Color Chart mode both quadrilaterals go back to the default square and the chart points are emptied, in Pixel
// Difference mode no points change; then the selection is cleared. Returns whether it acted (the caller recomputes).
bool delete_all_color_points(colour_target_values& targets, int mode, const std::function<bool()>& confirmed);
