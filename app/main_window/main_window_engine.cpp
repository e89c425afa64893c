/*
 * Builds the controls of the colour match, turns their state into plain values and computes two
 * sets of lookup tables from them. calc_lut_general makes the log conversion LUT and its inverse;
 * calc_before_after_lut passes both, with the images, points and options, to calc_colour_match.
 * Both remember the inputs of their last run and return early while these are unchanged. The match
 * sees the log conversion through the stored lut_general_settings, not through the faders, so a
 * moved fader counts there only after calc_lut_general has run.
 */
#include "main_window/main_window.h"

#include "engine/point_radii.h"
#include "lut_files/lut_cube.h"

#include "lv/foundation/exception.h"
#include "lv/widgets/button_custom.h"
#include "lv/widgets/combobox.h"

#include <QDataStream>
#include <QWidget>

#include <array>

namespace {

// A button that does not exist counts as off, so the readers below need no null checks of their
// own.
bool checked(const QAbstractButton* button)
{
    return button && button->isChecked();
}

// A disabled box keeps its tick, but here it counts as off.
bool checked_and_enabled(const QAbstractButton* button)
{
    return button && button->isChecked() && button->isEnabled();
}

// The fallback is in the fader's own units, before the caller scales it: a missing percent fader
// gives 100, which the caller divides to 1.
float fader_value(const lv::fader* fader, float absent)
{
    return fader ? fader->get_value() : absent;
}

} // namespace

// The holder is a child of the window and the parent of the controls, so Qt deletes them with the
// window unless a panel has taken them over. Each control gets its start state here.
void MainWindow::init_colour_engine()
{
    // The controls live in a hidden holder until the panels take them into their layouts.
    QWidget* holder = new QWidget(this);
    holder->hide();

    auto box = [holder](const QString& text, bool is_checked) {
        return new lv::checkbox_flat(text, holder, is_checked);
    };
    cb_white_balance = box(tr("Match Grey Axis"), true);
    cb_white_balance_keep_full_black_white = box(tr("Keep 0/255"), true);
    cb_neutralize_picked_after_colors = box(tr("Multi Level WB"), false);
    cb_harmonize_saturation = box(tr("Harmonize Saturation"), true);
    cb_before_after_color_matching = box(tr("Tonequill"), true);
    cb_keep_white_black = box(tr("Keep 0/255"), false);
    cb_keep_grey = box(tr("Protect Neutrals"), false);
    // The Reference-source switch and the two chart-library combos are never shown: they hold state
    // that the chart templates, the saved colours and the settings read and write.
    rb_color_chart_after_image = new lv::radio(tr("Use color chart in the reference image"), holder);
    rb_color_chart_saved_after_colors = new lv::radio(tr("Use saved color chart colors as reference colors"), holder);
    rb_color_chart_after_image->setChecked(true);
    // Disabling them does not change what the match reads: read_colour_match_options asks
    // checked(), which ignores the enabled state.
    for (lv::radio* r : {rb_color_chart_after_image, rb_color_chart_saved_after_colors}) {
        r->setEnabled(false);
        r->hide();
    }
    // The loop runs over the addresses of the members, so that each new combo box is stored in the
    // window and not in a copy of the pointer.
    for (lv::combobox** combo : {&combo_color_chart_template, &combo_color_chart_saved_colors}) {
        *combo = new lv::combobox(true, holder);
        (*combo)->setEditable(true);
        (*combo)->setFixedHeight(22);
        (*combo)->setInsertPolicy(QComboBox::NoInsert);
    }

    auto toggle = [holder](const QString& text, bool is_checked) {
        auto* button = new lv::button_dark_flat(text, holder);
        // This has to come before setChecked, which has no effect on a button that is not
        // checkable.
        button->setCheckable(true);
        button->setChecked(is_checked);
        return button;
    };
    bt_eye_log_conversion = toggle(QString(), true);
    bt_eye_target_matching = toggle(QString(), true);
    cb_invert_black_point = toggle(tr("invert"), false);
    cb_invert_white_point = toggle(tr("invert"), false);
    cb_multiply_contrast = toggle(tr("x8"), false);
    cb_multiply_chroma = toggle(tr("x8"), false);
    cb_multiply_luminance = toggle(tr("x8"), false);
    cb_multiply_gamma = toggle(tr("x8"), false);

    // Captions, ranges, default marks and label scales are the panels' own; the panels take them from here.
    auto fader = [holder](const QString& caption, int decimals, double min, double max, double value,
                          std::array<float, 3> display) {
        auto* f =
            new lv::fader_long_round(false, caption, decimals, min, max, value, display[0], display[1], display[2]);
        // The constructor takes no parent, so the holder becomes the owner here.
        f->setParent(holder);
        return f;
    };
    // The start values agree with the fallbacks in the readers below, such as 100 for the three
    // factors and 0 for the smoother. Change both together, or a missing fader will no longer act
    // like an untouched one.
    slider_factor_hue = fader(tr("Hue: %1%"), 0, 0, 100, 100, {0, 0, 0});
    slider_factor_saturation = fader(tr("Saturation: %1%"), 0, 0, 200, 100, {0, 0, 0});
    slider_factor_brightness = fader(tr("Brightness: %1%"), 0, 0, 200, 100, {0, 0, 0});
    slider_lut_before_after_blur = fader(tr("LUT Smoother: %1%"), 0, 0, 1000, 0, {0, 50, 100});
    slider_lut_before_after_strength = fader(tr("LUT Strength: %1%"), 0, 0, 100, 100, {0, 50, 100});
    slider_black_point = fader(tr("Black Point: %1"), 0, 0, 254, 16, {0, 0, 0});
    slider_white_point = fader(tr("White Point: %1"), 0, 1, 255, 235, {0, 0, 0});
    slider_constrast = fader(tr("Contrast: %1"), 2, -1000, 1000, 0, {0.5f, 1, 1.5f});
    slider_chroma = fader(tr("Chroma: %1"), 2, -1000, 1000, 0, {0, 1, 2});
    slider_luminance = fader(tr("Luminance: %1"), 2, -12500, 12500, 0, {-1, 0, 1});
    // Gamma 500 is neutral (1.00); with x8 the label spans 0.06 to 4.00. The toggle is read on every call.
    slider_gamma = new lv::fader_long_round(
        false, tr("Gamma: %1"),
        [this](float value) {
            const float x = value / 1000.0f;
            // Without x8 the label runs from 0.50 to 1.50, and position 500 gives 0.5 + 0.5 =
            // 1.00.
            if (!checked(cb_multiply_gamma))
                return x + 0.5f;
            // Two straight pieces meet at the middle, where both give 1.00: 1.875 * 0.5 + 0.0625
            // and 6 * 0 + 1. Position 250 shows about 0.53 and position 750 shows 2.50. The
            // neutral mark therefore stays put when the toggle changes.
            return x < 0.5f ? 1.875f * x + 0.0625f : 6.0f * (x - 0.5f) + 1.0f;
        },
        0, 1000, 500);
    slider_gamma->setParent(holder);
    // The start values: black 0 and white 255, with the default marks at 16 and 235. Set here, while the window
    // is built, so that the stored points read afterwards hold.
    slider_black_point->set_value(0.0f, false);
    slider_white_point->set_value(255.0f, false);
    fader_harmonize_saturation = new lv::fader_small(false, 100, 4000, 1000);
    fader_harmonize_saturation->setParent(holder);
}

// Takes a snapshot of the controls. The run and its cache key both use this method, so they read
// the controls in the same way. A field added here also has to be written in colour_match_inputs,
// or changing it would leave the old match in place.
colour_match_options MainWindow::read_colour_match_options() const
{
    colour_match_options o;
    o.mode = mode;
    o.harmonize_saturation = checked(cb_harmonize_saturation);
    o.log_conversion_on = checked(bt_eye_log_conversion);
    o.color_matching = checked(cb_before_after_color_matching);
    o.match_grey_axis = checked(cb_white_balance);
    // Lets the engine tell a missing box from one that is merely off, which the next field alone
    // cannot show.
    o.grey_keep_exists = cb_white_balance_keep_full_black_white != nullptr;
    o.grey_keep_black_white = checked_and_enabled(cb_white_balance_keep_full_black_white);
    o.neutralize = checked_and_enabled(cb_neutralize_picked_after_colors);
    o.keep_white_black = checked(cb_keep_white_black);
    o.keep_grey = checked(cb_keep_grey);
    o.saved_colors_checked = checked(rb_color_chart_saved_after_colors);
    o.stage3_fader = fader_value(fader_harmonize_saturation, 1000.0f);
    // The fader's 0 to 1000 becomes a radius of 0 to 10; 250 gives 2.5.
    o.smoothing_radius = fader_value(slider_lut_before_after_blur, 0.0f) / 100.0f;
    o.allowed_grey_adjust_diff = allowed_grey_adjust_diff;
    o.factors = pixel_difference_factors_of_this_window();
    return o;
}

// Answers for the window in instance_; while there is none, the default-constructed factors are
// returned.
pixel_difference_factors MainWindow::read_pixel_difference_factors()
{
    return instance_ ? instance_->pixel_difference_factors_of_this_window() : pixel_difference_factors{};
}

// Percent becomes a multiplier: 150 gives 1.5 and a missing fader gives 1. Hue ends at 1, the
// other two at 2.
pixel_difference_factors MainWindow::pixel_difference_factors_of_this_window() const
{
    pixel_difference_factors f;
    f.hue = fader_value(slider_factor_hue, 100.0f) / 100.0f;
    f.saturation = fader_value(slider_factor_saturation, 100.0f) / 100.0f;
    f.brightness = fader_value(slider_factor_brightness, 100.0f) / 100.0f;
    return f;
}

// The key holds addresses, so it is only good for comparison within the running program, never for
// saving.
QByteArray MainWindow::colour_match_inputs(lv::image_access_argb32 to_match_view) const
{
    // Everything a run reads besides fixed tables: the same bytes give the same LUTs. Images count by their
    // generation (a new bitmap or profile changes it), the Log Conversion LUT by the settings it was built for.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Floats take four bytes each. Doubles are narrowed too, so polygon corners that differ only
    // beyond float precision give the same key.
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    const colour_match_options o = read_colour_match_options();
    out << o.mode << o.harmonize_saturation << o.log_conversion_on << o.color_matching << o.match_grey_axis
        << o.grey_keep_exists << o.grey_keep_black_white << o.neutralize << o.keep_white_black << o.keep_grey
        << o.saved_colors_checked << o.stage3_fader << o.smoothing_radius << o.allowed_grey_adjust_diff << o.factors.hue
        << o.factors.saturation << o.factors.brightness;
    // The address tells which image is in use and the generation tells its content; a null pointer
    // writes zero for both.
    auto image_key = [&out](const lv::image_unified<lv::image_freeimage>* image) {
        out << quintptr(image) << quint64(image ? image->image.generation() : 0);
    };
    image_key(&image_before);
    image_key(image_after_in_use);
    // The view counts by its address and geometry; its pixels are not read here.
    out << quintptr(to_match_view.data) << to_match_view.width << to_match_view.height << to_match_view.extra;
    out << rect_before_after << polygon_color_chart_before << polygon_color_chart_after;
    out << color_chart_point_new::radius << free_color_point_new::radius;
    // Each list is preceded by its count, so that entries cannot pass from one list to the next
    // and still give the same bytes.
    out << quint32(color_chart_points.size());
    for (const color_chart_point_new& p : color_chart_points)
        out << p;
    out << quint32(free_color_points.size());
    for (const free_color_point_new& p : free_color_points)
        out << p;
    out << quint32(color_chart_colors.size());
    // The entries are copied as they lie in memory, so their type has to stay plain data without
    // pointers to further content.
    for (const auto& c : color_chart_colors)
        out.writeRawData(reinterpret_cast<const char*>(&c), sizeof(c));
    // The flag keeps "no log conversion LUT built yet" apart from any stored settings.
    out << lut_general_settings.has_value();
    if (lut_general_settings) {
        const log_conversion_settings& g = *lut_general_settings;
        out << g.black_point << g.white_point << g.invert_black_point << g.invert_white_point << g.contrast << g.chroma
            << g.luminance << g.gamma << g.multiply_contrast << g.multiply_chroma << g.multiply_luminance
            << g.multiply_gamma;
    }
    return bytes;
}

// Only the window's own lut_before_after is cached. Any other output is computed on every call and
// leaves the stored key alone, though the run still gets the same window members, such as the grey
// curves, by address.
void MainWindow::calc_before_after_lut(lv::image_access_argb32 to_match_view, lv::lut_rgba_variable& output)
{
    // The window's own match is kept while its inputs stay: a repaint, a pan or a zoom computes nothing.
    const bool own_output = &output == &lut_before_after;
    if (own_output && lut_before_after_inputs && *lut_before_after_inputs == colour_match_inputs(to_match_view))
        return;
    // Dropped before the run, so that a run that throws leaves no key behind and the next call
    // tries again.
    if (own_output)
        lut_before_after_inputs.reset();
    ++colour_match_runs;
    // The early return above skips this, so a kept match also keeps the warning its run ended
    // with.
    if (label_resolution_warning)
        label_resolution_warning->hide();
    // The state mostly holds pointers to window members and callbacks that capture this, so it
    // must not outlive the call.
    colour_match_state state;
    state.input.to_match = &image_before;
    state.input.reference = image_after_in_use;
    state.input.to_match_view = to_match_view;
    state.input.region = rect_before_after;
    state.input.chart_points = &color_chart_points;
    state.input.saved_colors = &color_chart_colors;
    state.input.free_points = &free_color_points;
    state.input.chart_radius = [this](int image) { return color_chart_point_radius(image); };
    state.input.free_radius = [this](int image) { return free_color_point_radius(image); };
    state.input.chart_before = polygon_color_chart_before;
    state.input.chart_after = polygon_color_chart_after;
    state.input.general_lut = &lut_general;
    state.inverse_general_lut = &lut_general_inverse;
    state.saturation_lut = &lut_saturation;
    state.red_curve = &grey_curve_0;
    state.green_curve = &grey_curve_1;
    state.blue_curve = &grey_curve_2;
    state.saturation_factor = &saturation_factor;
    state.saturation_blend_lut = &lut_saturation_blend;
    state.difference_lut = &lut_before_after_raw;
    try {
        calc_colour_match(read_colour_match_options(), state, output);
        // Taken after the run, which writes the colours it measured into the points.
        if (own_output)
            lut_before_after_inputs = colour_match_inputs(to_match_view);
    } catch (const std::exception&) {
        // A band that failed (out of memory on a huge image) leaves the match at the identity; the window goes on
        // and the user learns why the match did nothing.
        report_later(std::current_exception());
    }
    // Stands after the try block, so a mismatch noted before a failure is still shown.
    if (state.size_mismatch && label_resolution_warning)
        label_resolution_warning->show();
}

// The values are the bare fader positions; the x8 toggles travel beside them as flags and nothing
// is multiplied here. Missing faders give the start values: black 0, white 255, gamma 500.
log_conversion_settings MainWindow::read_log_conversion_settings() const
{
    log_conversion_settings s;
    s.black_point = fader_value(slider_black_point, 0.0f);
    s.white_point = fader_value(slider_white_point, 255.0f);
    s.invert_black_point = checked(cb_invert_black_point);
    s.invert_white_point = checked(cb_invert_white_point);
    s.contrast = fader_value(slider_constrast, 0.0f);
    s.chroma = fader_value(slider_chroma, 0.0f);
    s.luminance = fader_value(slider_luminance, 0.0f);
    s.gamma = fader_value(slider_gamma, 500.0f);
    s.multiply_contrast = checked(cb_multiply_contrast);
    s.multiply_chroma = checked(cb_multiply_chroma);
    s.multiply_luminance = checked(cb_multiply_luminance);
    s.multiply_gamma = checked(cb_multiply_gamma);
    return s;
}

// Rebuilds both LUTs only when the settings differ from those of the last build; the argument is
// ignored.
void MainWindow::calc_lut_general(bool)
{
    const log_conversion_settings wanted = read_log_conversion_settings();
    if (lut_general_settings && *lut_general_settings == wanted)
        return;
    calc_log_conversion_luts(wanted, lut_general, lut_general_inverse);
    // Recorded only once both LUTs are built. This also changes the key of the match, which is
    // then recomputed at its next call.
    lut_general_settings = wanted;
}

// Image 1 is the one to match and 2 or more is the Reference; 0 or less follows the view button.
// Without an image to match the radius is 1, whichever image is asked for.
float MainWindow::color_chart_point_radius(int image) const
{
    if (!image_before.image)
        return 1.0f;
    const bool to_match = image == 1 || (image <= 0 && checked(bt_image_before));
    const lv::image_unified<lv::image_freeimage>& chosen = to_match ? image_before : image_after;
    const QPolygonF& quadrilateral = to_match ? polygon_color_chart_before : polygon_color_chart_after;
    // A Reference that is not loaded is passed on as 0 by 0.
    const float width = chosen.image ? static_cast<float>(chosen.width()) : 0.0f;
    const float height = chosen.image ? static_cast<float>(chosen.height()) : 0.0f;
    return chart_point_radius_pixels(width, height, quadrilateral, color_chart_point_new::radius);
}

float MainWindow::free_color_point_radius(int image) const
{
    if (!image_before.image || !image_after.image || !bt_image_before)
        return 1.0f;
    // Any number other than 1 and 2 follows the view button here, unlike in the chart version,
    // where 3 means the Reference.
    const bool to_match = image == 1 || (image != 2 && checked(bt_image_before));
    const lv::image_unified<lv::image_freeimage>& chosen = to_match ? image_before : image_after;
    return free_point_radius_pixels(static_cast<float>(chosen.width()), static_cast<float>(chosen.height()),
                                    free_color_point_new::radius);
}
