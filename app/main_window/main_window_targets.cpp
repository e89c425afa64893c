/*
 * Turns mouse events and repaints of the image view into calls to the colour-target functions. For
 * an event, colour_target_refs() supplies what the target function may change, view_state() takes
 * a fresh snapshot of tabs, toggles, sizes and transform, and apply() carries out the effect that
 * comes back. Painting takes the same two inputs but yields no effect. Without an image view the
 * hooks do nothing.
 */
#include "main_window/main_window.h"

#include "main_window/colour_target_events.h"
#include "targets/colour_target_overlay.h"

#include "lv/views/graphics_view.h"
#include "lv/views/view_widget.h"
#include "lv/views/widget_image_area.h"
#include "lv/widgets/button_custom.h"
#include "lv/widgets/button_dark_flat.h"
#include "lv/widgets/fader_long_round.h"
#include "lv/widgets/radio.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

// The image view's mouse and paint hooks: the window's members and widgets become the colour-target
// model's references and values, the target functions do the work.

namespace {

// A button whose panel is not built yet is null and counts as `otherwise`, which is off unless the
// caller says differently.
bool checked(const QAbstractButton* button, bool otherwise = false)
{
    return button ? button->isChecked() : otherwise;
}

lv::graphics_view* image_view(const MainWindow& w)
{
    return w.preview_area && w.preview_area->view_widget ? w.preview_area->view_widget->view : nullptr;
}

} // namespace

namespace {

// No image gives QSize(), which is -1 x -1 and so invalid, not a picture of size 0 x 0.
QSize size_of(const lv::image_unified<lv::image_freeimage>* image)
{
    return image ? QSize(image->width(), image->height()) : QSize();
}

colour_target_view view_state(const MainWindow& w, const QGraphicsView& view)
{
    colour_target_view v;
    v.mode = w.mode;
    v.tab_to_match = checked(w.bt_image_before);
    v.tab_reference = checked(w.bt_image_after);
    // The markers toggle starts checked; until its panel exists the markers are shown.
    v.show_markers = checked(w.bt_show_chart_markers, true);
    v.saved_colors = checked(w.rb_color_chart_saved_after_colors);
    v.add_color_points = checked(w.bt_add_color_points);
    v.add_grey_points = checked(w.bt_add_grey_points);
    v.delete_points = checked(w.bt_delete_points);
    v.blink = w.points_blink_phase;
    v.to_match_size = size_of(&w.image_before);
    v.reference_size = size_of(w.image_after_in_use);
    v.viewport_transform = view.viewportTransform();
    v.chart_point_radius = w.color_chart_point_radius(0);
    v.free_point_radius = w.free_color_point_radius(0);
    return v;
}

// The view's share of the effect comes first. A render follows only when the effect asks for it,
// so a change to the markers alone need not cost one.
void apply(MainWindow& w, QGraphicsView& view, const colour_target_effect& effect)
{
    apply_colour_target_effect(view, effect);
    if (effect.recompute) {
        w.view_dirty = true;
        w.update_image();
    }
}

} // namespace

void MainWindow::view_mouse_press(QMouseEvent* event)
{
    lv::graphics_view* view = image_view(*this);
    if (!view || !event)
        return;
    const colour_target_effect effect =
        color_target_press(colour_target_refs(), view_state(*this, *view), read_colour_target_mouse(*event, *view));
    // Runs after the target function, which may have changed the selection, and before apply(),
    // whose render can then rely on the updated point.
    update_color_chart_selected_point();
    apply(*this, *view, effect);
}

void MainWindow::view_mouse_release(QMouseEvent* event)
{
    lv::graphics_view* view = image_view(*this);
    if (!view || !event)
        return;
    const colour_target_effect effect =
        color_target_release(colour_target_refs(), view_state(*this, *view), read_colour_target_mouse(*event, *view));
    update_color_chart_selected_point();
    apply(*this, *view, effect);
}

void MainWindow::view_mouse_move(QMouseEvent* event, bool& pass_to_base)
{
    lv::graphics_view* view = image_view(*this);
    if (!view || !event)
        return;
    const colour_target_effect effect =
        color_target_move(colour_target_refs(), view_state(*this, *view), read_colour_target_mouse(*event, *view));
    // Decides whether the view's own move handling runs as well. On the early return above, the
    // caller's value stays as it was.
    pass_to_base = effect.pass_to_view;
    apply(*this, *view, effect);
}

void MainWindow::view_paint_overlay(QPainter& painter)
{
    lv::graphics_view* view = image_view(*this);
    if (!view)
        return;
    color_target_paint(painter, colour_target_refs(), view_state(*this, *view), QApplication::keyboardModifiers(),
                       view->viewport()->mapFromGlobal(QCursor::pos()));
}
