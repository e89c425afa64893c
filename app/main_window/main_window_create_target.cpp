/*
 * Builds the Create Target panel and carries out what its buttons and faders ask for. A click or
 * fader move reaches a handler that changes points, radius or chart corners, then updates the
 * before/after LUT, marks the view dirty where needed and has the image drawn again. The mode
 * decides which points are meant: 1 works on the chart points, 2 on the free points. The three
 * editing tools exclude each other and share one view state, either cross cursor or drag to pan.
 * Programmatic changes to buttons and most faders are made without notification, so that handlers
 * do not set each other off.
 */
#include "main_window/main_window.h"

#include "targets/colour_targets.h"

#include "lv/shell/message_box.h"
#include "lv/views/graphics_view.h"
#include "lv/views/scene_image.h"
#include "lv/views/view_widget.h"
#include "lv/views/widget_image_area.h"
#include "lv/widgets/button_custom.h"
#include "lv/widgets/button_dark_round.h"
#include "lv/widgets/combobox.h"
#include "lv/widgets/input_dialog.h"
#include "lv/widgets/panel.h"
#include "lv/widgets/radio.h"
#include "lv/widgets/widget_fold.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// A button that has not been created counts as off, so callers need no null check of their own.
bool checked(const QAbstractButton* button)
{
    return button && button->isChecked();
}

// The handlers hang on clicked, which setChecked does not emit, so switching a button off here
// never runs its handler.
void uncheck(QAbstractButton* button)
{
    if (button && button->isChecked())
        button->setChecked(false);
}

// Null as long as the preview area or its view widget is missing; the helpers below then do
// nothing.
lv::graphics_view* image_view(const MainWindow& w)
{
    return w.preview_area && w.preview_area->view_widget ? w.preview_area->view_widget->view : nullptr;
}

// Points are added and deleted on the To Match and the Reference image only.
bool tabs_allow_editing(const MainWindow& w)
{
    return checked(w.bt_image_before) || checked(w.bt_image_after);
}

// The view pans by dragging, or (an editing tool on) shows the cross over the image and does not pan.
void set_view_editing(MainWindow& w, bool editing)
{
    lv::graphics_view* view = image_view(w);
    if (!view)
        return;
    view->setDragMode(editing ? QGraphicsView::NoDrag : QGraphicsView::ScrollHandDrag);
    // The view can exist without an image item, so the drag mode is set first and the cursor only
    // if there is an item.
    if (lv::scene_image* item = w.preview_area->view_widget->item) {
        if (editing)
            item->setCursor(Qt::CrossCursor);
        else
            item->unsetCursor();
    }
}

void repaint_view(MainWindow& w)
{
    // A graphics view paints on its viewport, so the update has to go there and not to the view
    // itself.
    if (lv::graphics_view* view = image_view(w))
        view->viewport()->update();
}

// An icon_width of 0 leaves the button's icon scaling untouched. The button has no parent yet; the
// layout it is added to gives it one.
lv::button_dark_round* tool_button(const QString& icon, int icon_width, bool checkable, bool start_checked,
                                   const QString& tip)
{
    auto* button = new lv::button_dark_round;
    button->setFixedSize(33, 32);
    button->set_multicolor_icon(icon);
    if (icon_width > 0) {
        button->scale_icon = true;
        button->scaled_icon_width = icon_width;
    }
    // Must come before setChecked, which Qt ignores on a button that is not checkable.
    button->setCheckable(checkable);
    button->setChecked(start_checked);
    button->setToolTip(tip);
    return button;
}

lv::fader_long_round* point_fader(const QString& caption, double max, const QString& tip)
{
    auto* fader = new lv::fader_long_round(false, caption, 0, 0, max, 100, 0, 0, 0);
    fader->setToolTip(tip);
    return fader;
}

} // namespace

// Expects the template combo box to exist already, because its line edit is connected to the save
// button at the end.
void MainWindow::setup_layout_create_target(QVBoxLayout* column)
{
    auto* fold = new lv::widget_fold(tr("Create Target"), nullptr, 300, true);
    fold->set_alternate_button_design();
    panel_create_target = new lv::panel(fold, false);
    panel_create_target->hide();
    panel_create_target->setStyleSheet(QString());
    column->addWidget(panel_create_target, 0);

    auto* reset = new lv::button_dark_flat;
    reset->set_icon(QStringLiteral(":/images/icon_reset.png"));
    reset->setFixedSize(23, 22);
    reset->set_type(QStringLiteral("blank"));
    reset->setToolTip(tr("Resets the sliders to their default values."));
    connect(reset, &QPushButton::clicked, this, [this] { delete_all_color_points(); });
    fold->insert_into_header_after_stretch(reset, 0);

    bt_eye_create_target = new lv::button_dark_flat;
    style_eye_toggle(bt_eye_create_target, tr("Disables the effects of the Target Matching area.\nHotkey: W"));
    // clicked arrives after the button has changed state, so the handler reads the new state from
    // the button.
    connect(bt_eye_create_target, &QPushButton::clicked, this, [this] { sync_target_matching_eye(); });
    fold->insert_into_header_after_stretch(bt_eye_create_target, 0);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(10, 10, 20, 20);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);

    // The scale is hundredths of the radius: the upper end of 1000 stands for a radius of 10.
    fader_point_radius = new lv::fader_long_round(false, tr("Point radius: %1"), 0, 50, 1000, 200, 0, 0, 0);
    fader_point_radius->setToolTip(tr("Sets the size of the square area from which the average color per point is "
                                      "calculated."));
    // Also runs when use_chart_point_radius sets a different value, not just when the user drags.
    fader_point_radius->value_changed_callback = [this](float v) { set_point_radius(v); };
    grid->addWidget(fader_point_radius, 0, 0);

    bt_add_grey_points = tool_button(
        QStringLiteral(":/images/icon_eyedropper_BW.png"), 24, true, false,
        tr("Switches to the grey point adding mode.\nIf you are using the Match Grey Axis mode you should pick colors "
           "you want to be regarded as neutral (white/grey/black) with this grey point adding mode picker.\nIf the "
           "Match Grey Axis mode is not active, both types of points are treated the same."));
    bt_add_color_points = tool_button(
        QStringLiteral(":/images/icon_eyedropper_color.png"), 24, true, false,
        tr("Switches to the color point adding mode.\nIf you are using the Match Grey Axis mode you should pick colors "
           "you want to be regarded as neutral (white/grey/black) with the grey point adding mode picker.\nIf the "
           "Match Grey Axis mode is not active, both types of points are treated the same."));
    bt_delete_points = tool_button(QStringLiteral(":/images/icon_trash.png"), 14, true, false,
                                   tr("Switches to the color chart point deletion mode."));
    bt_save_template =
        tool_button(QStringLiteral(":/images/icon_save.png"), 0, false, false, tr("Add custom template"));
    bt_show_chart_markers = tool_button(QStringLiteral(":/images/icon_eye_inactive.png"), 18, true, true,
                                        tr("Toggles the display of the color chart markers in the view when viewing "
                                           "the Reference and the To Match image.\nDoes not affect the "
                                           "calculations."));
    bt_show_chart_markers->set_checked_icon(QStringLiteral(":/images/icon_eye_active.png"));
    bt_rotate_chart = tool_button(QStringLiteral(":/images/icon_rotate.png"), 18, false, false,
                                  tr("Rotates the color chart counter clockwise.\n"));
    // These slots receive the new checked state, so the same handler serves switching a tool on
    // and off.
    connect(bt_add_grey_points, &QPushButton::clicked, this, [this](bool on) { toggle_add_grey_points(on); });
    connect(bt_add_color_points, &QPushButton::clicked, this, [this](bool on) { toggle_add_color_points(on); });
    connect(bt_delete_points, &QPushButton::clicked, this, [this](bool on) { toggle_delete_points(on); });
    connect(bt_save_template, &QPushButton::clicked, this, [this] { save_chart_template(); });
    connect(bt_show_chart_markers, &QPushButton::clicked, this, [this] { toggle_chart_markers(); });
    connect(bt_rotate_chart, &QPushButton::clicked, this, [this] { rotate_chart(); });

    auto* tools = new QHBoxLayout;
    tools->setContentsMargins(0, 10, 0, 10);
    tools->setSpacing(10);
    // The radius fader and the tool buttons are collected here. The three factor faders below stay
    // out, since their enabled state follows the selection.
    mode_point_widgets.push_back(fader_point_radius);
    for (lv::button_dark_flat* button : {bt_add_grey_points, bt_add_color_points, bt_delete_points, bt_save_template,
                                         bt_show_chart_markers, bt_rotate_chart}) {
        tools->addWidget(button);
        mode_point_widgets.push_back(button);
    }
    tools->addStretch(1);
    grid->addLayout(tools, 1, 0);

    // Hue is given 100 as its upper end and the other two 200. set_point_factor divides by 100, so
    // hue reaches factor 1 and the others factor 2.
    fader_point_hue = point_fader(
        tr("Hue: %1%"), 100,
        tr("With the hue slider you can increase or decrease the hue change between the selected point in the image "
           "to be matched and in the reference image.\nYou can select multiple points and change them together while "
           "holding the shift key and clicking them or drawing a rectangle."));
    fader_point_saturation = point_fader(
        tr("Saturation: %1%"), 200,
        tr("With the saturation slider you can increase or decrease the saturation change between the selected point "
           "in the image to be matched and in the reference image.\nYou can select multiple points and change them "
           "together while holding the shift key and clicking them or drawing a rectangle."));
    fader_point_brightness = point_fader(
        tr("Brightness: %1%"), 200,
        tr("With the brightness slider you can increase or decrease the brightness change between the selected point "
           "in the image to be matched and in the reference image.\nYou can select multiple points and change them "
           "together while holding the shift key and clicking them or drawing a rectangle."));
    fader_point_hue->value_changed_callback = [this](float v) { set_point_hue_factor(v); };
    fader_point_saturation->value_changed_callback = [this](float v) { set_point_saturation_factor(v); };
    fader_point_brightness->value_changed_callback = [this](float v) { set_point_brightness_factor(v); };
    // Grid rows 0 and 1 hold the radius fader and the tools, so the factor faders take rows 2 to
    // 4.
    int row = 2;
    for (lv::fader_long_round* fader : {fader_point_hue, fader_point_saturation, fader_point_brightness}) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        line->addWidget(fader);
        line->addStretch(1);
        grid->addLayout(line, row++, 0);
        // They stay disabled until update_color_chart_selected_point finds factors to show.
        fader->setEnabled(false);
    }
    fold->set_content_layout(grid);

    // Enter in the (hidden) template combo stores a template, like the save button.
    if (QLineEdit* edit = combo_color_chart_template->lineEdit())
        connect(edit, &QLineEdit::returnPressed, bt_save_template, &QPushButton::click);
}

// Computes the match from the To Match image into lut_before_after. The dirty mark is set before
// update_image, so that the update already finds the view out of date.
void MainWindow::recompute_colour_match()
{
    calc_before_after_lut(image_before.image.to_image_access_argb32(), lut_before_after);
    view_dirty = true;
    update_image();
}

// Brings the factor faders in line with the selection. With no factors to show they are disabled
// but keep their last value; the 100s below only fill the array.
void MainWindow::update_color_chart_selected_point()
{
    const std::optional<point_factors> factors = current_point_factors(colour_target_refs());
    lv::fader_long_round* faders[3] = {fader_point_hue, fader_point_saturation, fader_point_brightness};
    const float values[3] = {factors ? factors->hue : 100.0f, factors ? factors->saturation : 100.0f,
                             factors ? factors->brightness : 100.0f};
    for (int n = 0; n < 3; ++n) {
        // The faders are missing until the panel has been built, and this may be called without
        // them.
        if (!faders[n])
            continue;
        // Set without notification: otherwise the fader's handler would write the shown value back
        // into every selected point.
        if (factors)
            faders[n]->set_value(values[n], false);
        faders[n]->setEnabled(factors.has_value());
    }
}

void MainWindow::delete_all_color_points()
{
    // Closing the box is no consent to delete every point: only Yes deletes.
    const bool deleted = ::delete_all_color_points(colour_target_refs(), mode, [this] {
        return lv::message_box::question(this, tr("Delete all Color Points?"),
                                         tr("Do you really want to delete all the Color Points?"),
                                         QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    });
    if (!deleted)
        return;
    calc_before_after_lut(image_before.image.to_image_access_argb32(), lut_before_after);
    view_dirty = true;
    if (preview_area)
        preview_area->update();
    for (lv::combobox* combo : {combo_color_chart_template, combo_color_chart_saved_colors}) {
        if (!combo)
            continue;
        // Index -1 drops the chosen entry, and the empty text then clears what an editable box
        // still shows.
        combo->setCurrentIndex(-1);
        combo->setCurrentText(QString());
    }
    chart_template_text.clear();
    saved_colors_text.clear();
    update_image();
    update_color_chart_selected_point();
    // update_color_chart_selected_point leaves the value of a disabled fader alone, so the neutral
    // 100 is set here. Notification is off, so no handler starts another calculation.
    for (lv::fader_long_round* fader : {slider_factor_hue, slider_factor_saturation, slider_factor_brightness,
                                        fader_point_hue, fader_point_saturation, fader_point_brightness})
        if (fader)
            fader->set_value(100.0f, false);
}

// Copies the state one way, from this panel's eye to the Target Matching eye. The LUT itself is
// unchanged, so marking the view dirty and repainting is enough.
void MainWindow::sync_target_matching_eye()
{
    if (bt_eye_target_matching)
        bt_eye_target_matching->setChecked(checked(bt_eye_create_target));
    view_dirty = true;
    if (preview_area)
        preview_area->update();
}

// The radius is static, one value for all points of a kind: 250 on the fader gives 2.5 for chart
// points in mode 1 or free points in mode 2. In another mode neither is written, yet the match is
// still recomputed.
void MainWindow::set_point_radius(float value)
{
    if (mode == 1)
        color_chart_point_new::radius = value / 100.0f;
    else if (mode == 2)
        free_color_point_new::radius = value / 100.0f;
    recompute_colour_match();
}

void MainWindow::use_chart_point_radius(float radius)
{
    if (fader_point_radius) {
        // A radius of 12 asks for 1200, is clamped to 1000 and is read back as 10. Reading back
        // also covers a mode other than 1, in which the notification would not write the chart
        // radius.
        fader_point_radius->set_value(radius * 100.0f, true);
        // The fader notifies only a change, and clamps: the radius in use is what it shows.
        color_chart_point_new::radius = fader_point_radius->get_value() / 100.0f;
    } else {
        color_chart_point_new::radius = radius;
    }
}

namespace {

// One of the three editing tools switched: the other two go off; refused (and switched off again)
// unless an image tab is shown, and for the adding tools while saved chart colours stand in.
void toggle_tool(MainWindow& w, lv::button_dark_flat* self, bool adding, bool on)
{
    if (adding && checked(w.rb_color_chart_saved_after_colors)) {
        w.report({lv::failure::level::critical, MainWindow::tr("Load a Reference Image First"),
                  MainWindow::tr("Color Targets can't be modified while Reference Template is loaded. Load a "
                                 "reference image first.")});
        // The click has already switched the button on, so a refusal must take that back;
        // returning here leaves the view and the other tools as they were.
        uncheck(self);
        return;
    }
    if (!tabs_allow_editing(w)) {
        const QString text = MainWindow::tr("Only available when viewing the Reference or To Match image");
        w.report({lv::failure::level::critical, text, text});
        uncheck(self);
        return;
    }
    // Switching the active tool off passes false and so brings panning back.
    set_view_editing(w, on);
    // Points are edited by their markers, so these are made visible. setChecked does not run
    // toggle_chart_markers, which would end the tool just started.
    if (on && w.bt_show_chart_markers)
        w.bt_show_chart_markers->setChecked(true);
    // The other tools go off without running their own handlers; those would set the view back to
    // panning while this tool is on.
    for (lv::button_dark_flat* other : {w.bt_add_grey_points, w.bt_add_color_points, w.bt_delete_points})
        if (other != self)
            uncheck(other);
    repaint_view(w);
}

} // namespace

void MainWindow::toggle_add_grey_points(bool on)
{
    toggle_tool(*this, bt_add_grey_points, true, on);
}

void MainWindow::toggle_add_color_points(bool on)
{
    toggle_tool(*this, bt_add_color_points, true, on);
}

void MainWindow::toggle_delete_points(bool on)
{
    // Deleting is not an adding tool, so it stays available while saved chart colours stand in,
    // but it still needs one of the two image tabs.
    toggle_tool(*this, bt_delete_points, false, on);
}

void MainWindow::save_chart_template()
{
    // The mode is checked before the name is asked for, so nobody types a name that could not be
    // used.
    if (!color_chart_mode_for_saving())
        return;
    const QString name = ask_color_chart_name();
    // The dialog is given no flag to report how it was closed, so an empty name is the one sign to
    // stop.
    if (name.isEmpty())
        return;
    // Storing saves all templates; the list is then read back from the folder.
    if (color_chart_template_add(name))
        color_chart_template_load();
}

// Ends whichever editing tool is on, whether the markers are being shown or hidden, and gives the
// view back its panning.
void MainWindow::toggle_chart_markers()
{
    for (lv::button_dark_flat* tool : {bt_add_grey_points, bt_add_color_points, bt_delete_points})
        uncheck(tool);
    set_view_editing(*this, false);
    repaint_view(*this);
    if (preview_area)
        preview_area->update();
}

void MainWindow::rotate_chart()
{
    // The Reference and the To Match image each have their own chart outline; the tab being shown
    // picks the one to rotate. On other tabs nothing is rotated, but the match is still
    // recomputed.
    QPolygonF* chart = checked(bt_image_before)  ? &polygon_color_chart_before
                       : checked(bt_image_after) ? &polygon_color_chart_after
                                                 : nullptr;
    // A damaged quadrilateral without corners has nothing to rotate.
    if (chart && !chart->isEmpty()) {
        // Moving the first corner to the end turns A B C D into B C D A. The outline stays in
        // place and only the role of each corner shifts; four clicks restore the start.
        const QPointF first = chart->takeFirst();
        chart->append(first);
    }
    recompute_colour_match();
}

namespace {

enum class point_factor
{
    hue,
    saturation,
    brightness
};

// Gives one factor to all selected points of the current mode, with 150 on the fader becoming 1.5.
// The other two factors of each point are kept.
void set_point_factor(MainWindow& w, point_factor which, float value)
{
    const float factor = value / 100.0f;
    // Generic because chart points and free points are different types that share the names of
    // these three fields.
    auto set = [&](auto& point) {
        if (which == point_factor::hue)
            point.factor_hue = factor;
        else if (which == point_factor::saturation)
            point.factor_saturation = factor;
        else
            point.factor_brightness = factor;
    };
    // Indices are checked: a selection may outlive points deleted meanwhile.
    if (w.mode == 1) {
        for (int n : w.color_chart_points_selected)
            if (n >= 0 && static_cast<std::size_t>(n) < w.color_chart_points.size())
                set(w.color_chart_points[static_cast<std::size_t>(n)]);
    } else if (w.mode == 2) {
        for (int n : w.free_color_points_selected)
            if (n >= 0 && static_cast<std::size_t>(n) < w.free_color_points.size())
                set(w.free_color_points[static_cast<std::size_t>(n)]);
    }
    // Goes through smooth_lut_before_after instead of recompute_colour_match. Hue and saturation
    // pass the same chroma name, brightness the luminance one. This also runs when nothing is
    // selected.
    w.smooth_lut_before_after(which == point_factor::brightness ? "slider_point_factor_luminance"
                                                                : "slider_point_factor_chroma");
}

} // namespace

void MainWindow::set_point_hue_factor(float value)
{
    set_point_factor(*this, point_factor::hue, value);
}

void MainWindow::set_point_saturation_factor(float value)
{
    set_point_factor(*this, point_factor::saturation, value);
}

void MainWindow::set_point_brightness_factor(float value)
{
    set_point_factor(*this, point_factor::brightness, value);
}

// Reports the refusal itself, so a caller only has to return on false.
bool MainWindow::color_chart_mode_for_saving()
{
    if (mode == 1)
        return true;
    report({lv::failure::level::critical, tr("Can Only Save in Color Chart Mode"),
            tr("Color Chart Templates and Color Templates can only be saved in the Color Chart Mode.")});
    return false;
}

QString MainWindow::ask_color_chart_name()
{
    return lv::input_dialog::get_text(this, tr("Enter Color Chart Name"), tr("Enter a name for the Color Chart:"),
                                      QLineEdit::Normal, QString(), nullptr, Qt::WindowFlags(), Qt::ImhNone, tr("Save"),
                                      tr("Cancel"));
}
