#pragma once

#include "targets/colour_targets.h"

#include <QPoint>
#include <QPointF>
#include <QRect>

#include <cmath>
#include <cstddef>
#include <optional>

// One mouse event on the image view as plain values, with the application's state at that moment.
struct colour_target_mouse
{
    // View coordinates.
    QPointF position;
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons buttons = Qt::NoButton;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    // QApplication::keyboardModifiers(), QApplication::mouseButtons() and the cursor in view
    // coordinates.
    Qt::KeyboardModifiers keyboard_modifiers = Qt::NoModifier;
    Qt::MouseButtons mouse_buttons = Qt::NoButton;
    QPoint cursor;
};

// What the window does after a handler: repaint the view, recompute the match (set view_dirty and
// run update_image), change the viewport's cursor, and (moves only) let the view pan.
struct colour_target_effect
{
    bool repaint = false;
    bool recompute = false;
    bool unset_cursor = false;
    std::optional<Qt::CursorShape> cursor;
    bool pass_to_view = true;
};

// The editing conditions: chart editing needs Color Chart mode, the markers shown and the To Match
// tab, or the Reference tab while no saved chart colours stand in for the Reference image; free
// editing needs Free Point mode, the markers shown and either image tab.
bool chart_editing(const colour_target_view& view);
bool free_editing(const colour_target_view& view);

// The nearest candidate whose distance to `target` is strictly below its hit radius (ties to the
// lower index); -1 for none. Distances in single precision.
template <class Position, class Radius>
int nearest_target(int count, const QPointF& target, Position position, Radius hit_radius);

// Image positions of the targets in the viewed image.
QPointF chart_point_position(const colour_target_values& targets, const colour_target_view& view, std::size_t index);
QPointF free_point_position(const colour_target_values& targets, const colour_target_view& view, std::size_t index);

// The four grab bands of the difference rectangle around its edges in view coordinates.
struct difference_rect_bands
{
    QRect right, left, top, bottom;
};
difference_rect_bands edge_bands(const colour_target_values& targets, const colour_target_view& view);

// The handlers of the image view. The caller calls update_color_chart_selected_point after every
// press and release. Presses on an empty viewed image change nothing.
colour_target_effect color_target_press(colour_target_values& targets, const colour_target_view& view,
                                        const colour_target_mouse& mouse);
colour_target_effect color_target_release(colour_target_values& targets, const colour_target_view& view,
                                          const colour_target_mouse& mouse);
colour_target_effect color_target_move(colour_target_values& targets, const colour_target_view& view,
                                       const colour_target_mouse& mouse);

template <class Position, class Radius>
int nearest_target(int count, const QPointF& target, Position position, Radius hit_radius)
{
    int best = -1;
    float best_distance = 0.0f;
    const float tx = static_cast<float>(target.x());
    const float ty = static_cast<float>(target.y());
    for (int n = 0; n < count; ++n) {
        const QPointF p = position(n);
        const float dx = static_cast<float>(p.x()) - tx;
        const float dy = static_cast<float>(p.y()) - ty;
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (distance < hit_radius(n) && (best < 0 || distance < best_distance)) {
            best = n;
            best_distance = distance;
        }
    }
    return best;
}
