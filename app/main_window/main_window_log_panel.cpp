/*
 * Builds the foldable panel with the log conversion faders and ties their changes to the preview.
 * The setup puts a toggle on top of each fader and connects both, so that a change either marks
 * the view as dirty or rescales a value first. Nothing is rendered by the handlers themselves: the
 * dirty flag is picked up by the render triggers at the next paint or view change, while the reset
 * renders at once. The faders, toggles and eye button are members that must exist before the setup
 * runs, since it uses them without a test.
 */
#include "main_window/main_window.h"

#include "lv/views/widget_image_area.h"
#include "lv/widgets/button_dark_flat.h"
#include "lv/widgets/panel.h"
#include "lv/widgets/widget_fold.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace {

const lv::pixel_argb icon_highlight(0xFFF0F0F0);
const lv::pixel_argb icon_shadow(0xFF818885);

// A header button of a fold: flat, 23 x 22, with its tool tip.
void style_header_button(lv::button_dark_flat* button, const QString& tip)
{
    button->set_type(QStringLiteral("blank"));
    button->setFixedSize(23, 22);
    button->setToolTip(tip);
}

} // namespace

// Asks for a render without doing one. The flag makes render_trigger_paint or
// render_trigger_view_change call update_image even when the view has not moved, and update() only
// schedules a repaint, so several changes in a row can share one render. Without a preview area
// the flag still stays set and the request is kept.
void MainWindow::mark_view_dirty()
{
    view_dirty = true;
    if (preview_area)
        preview_area->update();
}

void MainWindow::setup_layout_general_color_manipulation(QVBoxLayout* column)
{
    auto* fold = new lv::widget_fold(tr("Log Conversion"), nullptr, 300, true);
    fold->set_alternate_button_design();
    panel_log_conversion = new lv::panel(fold, false);
    column->addWidget(panel_log_conversion, 0);
    panel_log_conversion->setStyleSheet(QStringLiteral("border-bottom:1px solid rgb(84,84,84);"));

    auto* reset = new lv::button_dark_flat(QString());
    reset->set_icon(QStringLiteral(":/images/icon_reset.png"), -1, -1, icon_highlight, icon_shadow);
    style_header_button(reset, tr("Resets the sliders to their default values."));
    connect(reset, &QPushButton::clicked, this, [this] { reset_log_conversion(); });
    fold->insert_into_header_after_stretch(reset);

    // The eye button is a member because take_render_snapshot reads its checked state; the reset
    // button above has no state to read and stays local.
    lv::button_dark_flat* eye = bt_eye_log_conversion;
    style_eye_toggle(eye, tr("Disables the effects of this area.\nHotkey: Q"));
    fold->insert_into_header_after_stretch(eye);
    connect(eye, &QPushButton::clicked, this, [this] { mark_view_dirty(); });

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 10, 0, 18);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);

    // The black point stays below the white point: a fader that reaches the other pushes it one step on.
    slider_black_point->value_changed_callback = [this](float b) {
        // Equal counts as reached: with both at 120, white goes to 121.
        if (b >= slider_white_point->get_value())
            slider_white_point->set_value(b + 1.0f, false);
        mark_view_dirty();
    };
    slider_white_point->value_changed_callback = [this](float w) {
        // The mirror case: white moved down to 80 while black stands at 95 pulls black to 79.
        if (slider_black_point->get_value() >= w)
            slider_black_point->set_value(w - 1.0f, false);
        mark_view_dirty();
    };
    // These four depend on no other fader, so one handler serves them all. It captures only the
    // window, not the loop variable, which is gone by the time a fader moves.
    for (lv::fader_long_round* f : {slider_constrast, slider_chroma, slider_luminance, slider_gamma})
        f->value_changed_callback = [this](float) { mark_view_dirty(); };

    // The x8 toggles rescale the value on a click; the chroma only when positive, since the LUT multiplies
    // only a positive chroma.
    auto rescale = [](lv::fader_long_round* fader, bool to_x8) {
        // A value of 0.8 becomes 0.1 when the toggle goes on and 0.8 again when it goes off, so
        // eight times the new value equals the old one. Both factors are powers of two, so the
        // multiplication adds no rounding error of its own.
        fader->set_value(fader->get_value() * (to_x8 ? 0.125f : 8.0f), true);
    };

    // One line of the table below: a fader with its tip, and the toggle that sits on it at a
    // position measured from the fader's own corner.
    struct row
    {
        lv::fader_long_round* fader;
        QString tip;
        lv::button_dark_flat* toggle;
        QPoint at;
        QString toggle_tip;
    };
    // The order of the entries is the order on screen: the black point lands in grid row 0, the
    // gamma in row 5.
    const row rows[] = {
        {slider_black_point,
         tr("Defines which color should be full black. Full white is not affected. Can be inverted to lift all values "
            "up."),
         cb_invert_black_point, QPoint(223, -2),
         tr("Black point in inverted mode is lifted which increases the luminance (effectively reducing contrast).")},
        {slider_white_point,
         tr("Defines which color should be full white. Full black is not affected. Can be inverted to lower all "
            "values."),
         cb_invert_white_point, QPoint(223, -2),
         tr("White point in inverted mode is lowered which lowers the luminance (effectively reducing contrast).")},
        {slider_constrast, tr("Decreases (to the left) or increases (to the right) the contrast of the image."),
         cb_multiply_contrast, QPoint(239, -2), tr("Makes the contrast increase eight times as strong.")},
        {slider_chroma,
         tr("Decreases (to the left) or increases (to the right) the chroma (colorfulness) of the image."),
         cb_multiply_chroma, QPoint(239, -2), tr("Makes the chroma increase eight times as strong.")},
        {slider_luminance, tr("Decreases (to the left) or increases (to the right) the luminance of the image."),
         cb_multiply_luminance, QPoint(239, -2), tr("Makes the luminance change eight times as strong.")},
        {slider_gamma,
         tr("Changes the gamma. Changing the gamma does not affect full white and full black but changes the "
            "luminance of all other colors."),
         cb_multiply_gamma, QPoint(239, -2), tr("Makes the gamma change eight times as strong.")},
    };
    int index = 0;
    for (const row& r : rows) {
        r.fader->setToolTip(r.tip);
        grid->addWidget(r.fader, index++, 1);
        // As a child of the fader the toggle moves and hides with it, and its position counts from
        // the fader's corner. Qt hides a widget when its parent changes, hence the show() at the
        // end.
        r.toggle->setParent(r.fader);
        r.toggle->set_type(QStringLiteral("blank"));
        r.toggle->setCheckable(true);
        r.toggle->move(r.at);
        r.toggle->setToolTip(r.toggle_tip);
        r.toggle->show();
    }
    // The invert toggles change how a value is used, not the value, so they only need a new
    // render.
    for (lv::button_dark_flat* invert : {cb_invert_black_point, cb_invert_white_point})
        connect(invert, &QPushButton::clicked, this, [this] { mark_view_dirty(); });
    connect(cb_multiply_contrast, &QPushButton::clicked, this,
            [this, rescale](bool on) { rescale(slider_constrast, on); });
    connect(cb_multiply_luminance, &QPushButton::clicked, this,
            [this, rescale](bool on) { rescale(slider_luminance, on); });
    connect(cb_multiply_chroma, &QPushButton::clicked, this, [this, rescale](bool on) {
        if (slider_chroma->get_value() > 0.0f)
            rescale(slider_chroma, on);
    });
    // Unlike the other x8 toggles this one leaves the fader's value alone, so no value change asks
    // for the render and it is requested here.
    connect(cb_multiply_gamma, &QPushButton::clicked, this, [this] {
        slider_gamma->update();
        mark_view_dirty();
    });
    // The label scales follow every change of the toggles: a click, the reset and the restored settings.
    for (lv::button_dark_flat* x8 : {cb_multiply_contrast, cb_multiply_chroma, cb_multiply_luminance})
        connect(x8, &QAbstractButton::toggled, this, [this] { update_log_label_scales(); });
    // With the fader as context object Qt drops this connection when the fader is destroyed.
    connect(cb_multiply_gamma, &QAbstractButton::toggled, slider_gamma, [this] { slider_gamma->update(); });

    fold->set_content_layout(grid);
}

// Sets the three label numbers of the contrast, chroma and luminance faders to match their
// toggles. Only the display numbers change; the fader's value is not touched.
void MainWindow::update_log_label_scales()
{
    struct scale
    {
        lv::fader_long_round* fader;
        const lv::button_dark_flat* toggle;
        std::array<float, 3> normal;
        std::array<float, 3> x8;
    };
    // With the toggle on, the outer labels show an effect eight times as strong and the middle
    // stays: contrast 1.5 becomes 12 and 0.5 becomes 0.0625, chroma 2 becomes 16, luminance 1
    // becomes 8.
    const scale scales[] = {
        {slider_constrast, cb_multiply_contrast, {0.5f, 1.0f, 1.5f}, {0.0625f, 1.0f, 12.0f}},
        {slider_chroma, cb_multiply_chroma, {0.0f, 1.0f, 2.0f}, {0.0f, 1.0f, 16.0f}},
        {slider_luminance, cb_multiply_luminance, {-1.0f, 0.0f, 1.0f}, {-8.0f, 0.0f, 8.0f}},
    };
    for (const scale& s : scales) {
        // A missing fader or toggle skips only its own entry.
        if (!s.fader || !s.toggle)
            continue;
        const std::array<float, 3>& d = s.toggle->isChecked() ? s.x8 : s.normal;
        s.fader->display_min = d[0];
        s.fader->display_mid = d[1];
        s.fader->display_max = d[2];
        s.fader->update();
    }
}

void MainWindow::reset_log_conversion()
{
    // setChecked emits toggled but not clicked: the label scales return to normal, while the
    // rescale handlers, which listen to clicked, stay out of it and cannot alter the values set
    // below.
    for (lv::button_dark_flat* x8 :
         {cb_multiply_contrast, cb_multiply_chroma, cb_multiply_luminance, cb_multiply_gamma})
        x8->setChecked(false);
    slider_chroma->set_value(0.0f, false);
    slider_luminance->set_value(0.0f, false);
    slider_constrast->set_value(0.0f, false);
    slider_gamma->set_value(500.0f, false);
    slider_black_point->set_value(0.0f, true);
    slider_white_point->set_value(255.0f, true);
    update_image();
}
