/*
 * Carries the window's state between runs: load_settings reads it from the settings store into
 * members and controls, and save_settings writes it back. Both walk the table built by
 * control_settings, so a fader or button listed there is loaded and saved alike. Loading depends
 * on its order: libraries first, then points, the mode, the polygons and a second pass over the
 * controls. When the last session is to be reopened, a flag in global storage cuts saving down to
 * the output folder until finish_session_restore removes it. Images without a file are kept as
 * working copies.
 */
#include "main_window/main_window.h"

#include "main_window/image_file_steps.h"
#include "main_window/settings_keys.h"
#include "main_window/settings_values.h"

#include "engine/color_point_meta_types.h"

#include "lv/foundation/global_storage.h"
#include "lv/views/navigator_zoom_widget_2.h"
#include "lv/views/widget_image_area.h"
#include "lv/widgets/button_custom.h"
#include "lv/widgets/combobox.h"

#include <QDir>
#include <QStandardPaths>
#include <QTimer>

#include <iostream>

namespace {

using flag_store = lv::global_storage<std::string, bool>;
// Key under which load_settings raises the flag, save_settings looks it up and
// finish_session_restore takes it away; the three must use the same string.
const std::string restore_flag = "lc_dont_save_settings";

// Controls that no panel has created yet are skipped, and their keys stay as they were.
void load_fader(const settings_store& settings, const settings_keys::fader_key& key, lv::fader* fader)
{
    if (!fader)
        return;
    // The fader refuses what is not finite and clamps to its range.
    if (const std::optional<float> value = read_setting(settings, key))
        fader->set_value(*value, true);
}

// An absent key leaves the button in the state it was built with. setChecked emits toggled when
// the state changes but never clicked, so handlers bound to clicked do not run here.
void load_checked(const settings_store& settings, const settings_keys::flag_key& key, QAbstractButton* button)
{
    if (button && holds_setting(settings, key))
        button->setChecked(read_setting(settings, key));
}

// A fader that does not exist writes nothing, so the value stored by an earlier run survives.
void save_fader(settings_store& settings, const settings_keys::fader_key& key, const lv::fader* fader)
{
    if (fader)
        write_setting(settings, key, fader->get_value());
}

void save_checked(settings_store& settings, const settings_keys::flag_key& key, const QAbstractButton* button)
{
    if (button)
        write_setting(settings, key, button->isChecked());
}

// A failed write is only reported on stderr: nothing is returned, and save_settings goes on with
// the remaining images.
void save_copy(const lv::image_unified<lv::image_freeimage>& image, const QString& path)
{
    // An empty image writes nothing, and the copy of an earlier run stays.
    if (!image.image || image.width() <= 0 || image.height() <= 0)
        return;
    QString error;
    if (!save_image_replacing(image, path, -1, &error))
        std::cerr << "Could not keep the working image in " << path.toStdString() << ": " << error.toStdString()
                  << std::endl;
}

} // namespace

// Builds the table anew on each call from the control pointers as they stand, so a control created
// later appears in the next call. An entry fills one key and one pointer, and the other pair stays
// empty. To make another plain fader or button persistent, add a line here.
std::vector<MainWindow::control_setting> MainWindow::control_settings() const
{
    namespace keys = settings_keys;
    auto fader = [](const settings_keys::fader_key& key, lv::fader* control) {
        return control_setting{key, {}, control, nullptr};
    };
    auto flag = [](const settings_keys::flag_key& key, QAbstractButton* control) {
        return control_setting{{}, key, nullptr, control};
    };
    // Sets the fifth member, which the two helpers above leave at its default. These entries wait
    // for the load_controls pass that follows the mode switch.
    auto flag_after_mode = [](const settings_keys::flag_key& key, QAbstractButton* control) {
        return control_setting{{}, key, nullptr, control, true};
    };
    return {
        fader(keys::slider_black_point, slider_black_point),
        fader(keys::slider_white_point, slider_white_point),
        flag(keys::cb_invert_black_point, cb_invert_black_point),
        flag(keys::cb_invert_white_point, cb_invert_white_point),
        fader(keys::slider_constrast, slider_constrast),
        fader(keys::slider_chroma, slider_chroma),
        fader(keys::slider_luminance, slider_luminance),
        fader(keys::slider_gamma, slider_gamma),
        flag(keys::cb_multiply_chroma, cb_multiply_chroma),
        flag(keys::cb_multiply_contrast, cb_multiply_contrast),
        flag(keys::cb_multiply_gamma, cb_multiply_gamma),
        flag(keys::cb_multiply_luminance, cb_multiply_luminance),
        fader(keys::slider_lut_before_after_strength, slider_lut_before_after_strength),
        fader(keys::slider_lut_before_after_blur, slider_lut_before_after_blur),
        fader(keys::slider_factor_hue, slider_factor_hue),
        fader(keys::slider_factor_saturation, slider_factor_saturation),
        fader(keys::slider_factor_brightness, slider_factor_brightness),
        flag(keys::rb_color_chart_after_image, rb_color_chart_after_image),
        flag_after_mode(keys::cb_white_balance, cb_white_balance),
        flag_after_mode(keys::cb_white_balance_keep_full_black_white, cb_white_balance_keep_full_black_white),
        flag_after_mode(keys::cb_keep_white_black, cb_keep_white_black),
        flag_after_mode(keys::cb_neutralize_picked_after_colors, cb_neutralize_picked_after_colors),
        flag_after_mode(keys::cb_keep_grey, cb_keep_grey),
        flag_after_mode(keys::cb_harmonize_saturation, cb_harmonize_saturation),
        flag_after_mode(keys::cb_before_after_color_matching, cb_before_after_color_matching),
    };
}

// Loads one half of the table; the caller runs it once with false and once with true. Saving
// ignores this split and takes the table in one go.
void MainWindow::load_controls(bool after_mode)
{
    for (const control_setting& control : control_settings()) {
        if (control.after_mode != after_mode)
            continue;
        // A fader entry whose control is not created yet has a null fader and lands in the else
        // branch. Its button is null too, so load_checked returns without touching the empty key.
        if (control.fader)
            load_fader(settings, control.fader_key, control.fader);
        else
            load_checked(settings, control.flag_key, control.button);
    }
}

// Returns true when the folder had to be replaced, not when it was valid. Only the member changes
// here; the store gets the new path with the next save_settings.
bool MainWindow::validate_settings()
{
    if (QDir(dir_save).exists())
        return false;
    dir_save = settings_keys::dir_save.default_value();
    return true;
}

void MainWindow::load_settings()
{
    // The stored point lists need their stream operators; registering twice does no harm.
    register_color_point_meta_types();

    namespace keys = settings_keys;
    dir_save = read_setting(settings, keys::dir_save);
    // The LUT export appends a separator and a file name: its start is a folder.
    last_lut_export_path = read_setting(settings, keys::last_lut_export_path);

    load_controls(false);
    // Without the check, an absent key would replace the rectangle the window already has.
    if (holds_setting(settings, keys::rect_before_after))
        rect_before_after = read_setting(settings, keys::rect_before_after);

    if (combo_color_chart_template && holds_setting(settings, keys::combo_color_chart_template))
        combo_color_chart_template->setCurrentText(read_setting(settings, keys::combo_color_chart_template));
    // The saved choice travels through the combo itself: it is set here, read back as text just
    // before the reload and set once more afterwards. With no stored key, the text the combo
    // already shows takes the same route.
    if (combo_color_chart_saved_colors && holds_setting(settings, keys::combo_color_chart_saved_colors))
        combo_color_chart_saved_colors->setCurrentText(read_setting(settings, keys::combo_color_chart_saved_colors));

    // The radius is a static member, so one value holds for all chart points. An empty optional
    // keeps the present radius.
    if (const auto radius = read_setting(settings, keys::slider_color_chart_radius))
        color_chart_point_new::radius = *radius;
    if (const auto radius = read_setting(settings, keys::slider_free_color_point_radius))
        free_color_point_new::radius = *radius;

    // Reloading the libraries refills both combos; the stored choices are given back afterwards.
    const QString saved_colors_text =
        combo_color_chart_saved_colors ? combo_color_chart_saved_colors->currentText() : "";
    color_chart_template_load();
    color_chart_saved_colors_load();
    if (combo_color_chart_saved_colors)
        combo_color_chart_saved_colors->setCurrentText(saved_colors_text);
    if (combo_color_chart_template && holds_setting(settings, keys::combo_color_chart_template))
        combo_color_chart_template->setCurrentText(read_setting(settings, keys::combo_color_chart_template));
    load_selected_color_chart_saved_color();

    // Cleared first, so that an absent key means no deleted points instead of those left from
    // before.
    color_chart_deleted_points.clear();
    if (holds_setting(settings, keys::color_chart_points))
        color_chart_points = read_setting(settings, keys::color_chart_points);
    if (holds_setting(settings, keys::free_color_points))
        free_color_points = read_setting(settings, keys::free_color_points);
    color_chart_saved_after_colors_name = read_setting(settings, keys::color_chart_saved_after_colors_name);
    // Must follow the loading of color_chart_points, because the decoder is given the size of that
    // list.
    if (holds_setting(settings, keys::color_chart_deleted_points))
        color_chart_deleted_points = deleted_points_from_json(read_setting(settings, keys::color_chart_deleted_points),
                                                              color_chart_points.size());

    if (rb_color_chart_saved_after_colors && holds_setting(settings, keys::rb_color_chart_saved_after_colors)) {
        const bool saved_colors = read_setting(settings, keys::rb_color_chart_saved_after_colors);
        // As setChecked emits no clicked signal, the tooltip, the image in use and the thumbnail
        // are set by hand below.
        rb_color_chart_saved_after_colors->setChecked(saved_colors);
        if (saved_colors) {
            if (bt_image_after)
                bt_image_after->setToolTip(color_chart_saved_after_colors_name);
            // Keeps the address, not a copy, so later changes to image_after_saved_colors show
            // through this pointer.
            image_after_in_use = &image_after_saved_colors;
            const QSize size = thumbnail_size(image_after_saved_colors.width(), image_after_saved_colors.height());
            thumbnail_after =
                size.isEmpty()
                    ? lv::image_unified<lv::image_crossbreed>(500, 285, true)
                    : image_after_saved_colors.scaled_fast(size.width(), size.height()).image.to_crossbreed();
        }
    }

    int stored_mode = read_setting(settings, keys::mode);
    // Saved chart colours stand in for the Reference only in Color Chart mode; a stored pair that says otherwise
    // would stop the start at the mode buttons' refusal.
    if (rb_color_chart_saved_after_colors && rb_color_chart_saved_after_colors->isChecked())
        stored_mode = 1;
    // With saved chart colours checked, a stored mode of 2 arrives here as 1. The clicks below go
    // by the member mode, not by stored_mode, so they follow what set_mode leaves there.
    set_mode(stored_mode);
    if (mode == 0 && bt_mode_pixel_difference)
        bt_mode_pixel_difference->click();
    if (mode == 1 && bt_mode_color_chart)
        bt_mode_color_chart->click();
    if (mode == 2 && bt_mode_free_point)
        bt_mode_free_point->click();

    // Read after the mode clicks, so the stored polygons have the last word over whatever those
    // clicks set.
    if (holds_setting(settings, keys::polygon_color_chart_before))
        polygon_color_chart_before = read_setting(settings, keys::polygon_color_chart_before);
    if (holds_setting(settings, keys::polygon_color_chart_after))
        polygon_color_chart_after = read_setting(settings, keys::polygon_color_chart_after);
    // Second pass, for the entries marked after_mode; their stored states likewise override what
    // the mode switch did to them.
    load_controls(true);

    // The view tabs are one choice: stored states that check none or several of them are left out.
    const std::pair<const settings_keys::flag_key&, lv::button_custom*> tabs[] = {
        {keys::bt_image_preview, bt_image_preview},
        {keys::bt_image_before, bt_image_before},
        {keys::bt_image_after, bt_image_after},
        {keys::bt_image_lut, bt_image_lut}};
    int stored_checked = 0;
    bool all_stored = true;
    for (const auto& [key, tab] : tabs) {
        // One missing key or one missing button is enough to leave all four tabs as they are.
        all_stored = all_stored && tab && holds_setting(settings, key);
        stored_checked += read_setting(settings, key) ? 1 : 0;
    }
    // Stored states true, false, false, false count 1 and are applied; two checked tabs count 2
    // and are ignored.
    if (all_stored && stored_checked == 1)
        for (const auto& [key, tab] : tabs)
            tab->setChecked(read_setting(settings, key));

    if (!read_setting(settings, keys::settings_reopen))
        return;
    // Raised before the image is loaded, so a save that happens during the restore returns early.
    // holds_restore_flag records that this window raised the flag.
    flag_store::set(restore_flag, true);
    holds_restore_flag = true;
    if (preview_area) {
        const QString last = read_setting(settings, keys::settings_file_last_image);
        // A missing file loads nothing and leaves the area as it was. The working copy stands for an image without
        // a file, and stays without one.
        if (!last.isEmpty()) {
            preview_area->load_image(last);
        } else if (load_preview_without_file(images[image_slot::preview].working_copy)) {
            // Marks the working copy as current. If the generation is 4 after loading, both
            // numbers are 4 and save_settings does not write the same image again. It must come
            // after the load to pick up the final generation.
            images[image_slot::preview].copy_generation = images.generation(image_slot::preview);
            bt_image_preview->setToolTip(QString());
        }
    }
    // Lets the event loop run before the restore ends. With this as context, the call is dropped
    // if the window is destroyed first.
    QTimer::singleShot(100, this, [this] { finish_session_restore(); });
}

// Ends the restore in steps: the flag falls and the view is fitted after about 100 ms, the image
// is updated at about 150 ms, and the view is fitted again at about 200 ms. From the first step
// on, save_settings writes everything.
void MainWindow::finish_session_restore()
{
    flag_store::remove(restore_flag);
    holds_restore_flag = false;
    if (navigator)
        navigator->zoom_to_fit();
    QTimer::singleShot(50, this, [this] {
        update_image();
        QTimer::singleShot(50, this, [this] {
            // The navigator's view_changed already reaches lambda_view_change (connected with the view panel).
            if (navigator)
                navigator->zoom_to_fit();
        });
    });
}

void MainWindow::save_settings()
{
    namespace keys = settings_keys;
    // Written ahead of the flag check, so a changed output folder is kept even when saving stops
    // there.
    write_setting(settings, keys::dir_save, dir_save);
    // While a session is being restored, the controls and images may not hold their final state
    // yet; writing them now would overwrite the stored session. An absent flag reads as false.
    if (flag_store::get(restore_flag, false)) {
        settings.sync();
        return;
    }

    // An empty path is handled by the loop at the end, which clears this key and keeps a working
    // copy instead.
    if (!images[image_slot::preview].file.isEmpty())
        write_setting(settings, keys::settings_file_last_image, images[image_slot::preview].file);

    for (const control_setting& control : control_settings()) {
        if (control.fader)
            save_fader(settings, control.fader_key, control.fader);
        else
            save_checked(settings, control.flag_key, control.button);
    }
    write_setting(settings, keys::rect_before_after, rect_before_after);

    write_setting(settings, keys::color_chart_points, color_chart_points);
    write_setting(settings, keys::free_color_points, free_color_points);
    write_setting(settings, keys::color_chart_colors, color_chart_colors);
    write_setting(settings, keys::color_chart_colors_not_white_balanced, color_chart_colors_not_white_balanced);
    // Stored as JSON apart from the points; loading decodes it against the size of the point list
    // written above, so the two belong together.
    write_setting(settings, keys::color_chart_deleted_points, deleted_points_to_json(color_chart_deleted_points));

    write_setting(settings, keys::slider_color_chart_radius, color_chart_point_new::radius);
    write_setting(settings, keys::slider_free_color_point_radius, free_color_point_new::radius);
    save_checked(settings, keys::rb_color_chart_saved_after_colors, rb_color_chart_saved_after_colors);
    write_setting(settings, keys::color_chart_saved_after_colors_name, color_chart_saved_after_colors_name);
    if (combo_color_chart_template)
        write_setting(settings, keys::combo_color_chart_template, combo_color_chart_template->currentText());
    if (combo_color_chart_saved_colors)
        write_setting(settings, keys::combo_color_chart_saved_colors, combo_color_chart_saved_colors->currentText());
    write_setting(settings, keys::mode, mode);
    write_setting(settings, keys::polygon_color_chart_before, polygon_color_chart_before);
    write_setting(settings, keys::polygon_color_chart_after, polygon_color_chart_after);
    // The four tab states are stored singly, and load_settings accepts them only if exactly one is
    // checked.
    save_checked(settings, keys::bt_image_preview, bt_image_preview);
    save_checked(settings, keys::bt_image_before, bt_image_before);
    save_checked(settings, keys::bt_image_after, bt_image_after);
    save_checked(settings, keys::bt_image_lut, bt_image_lut);
    write_setting(settings, keys::window_geometry, saveGeometry());

    // An image without a file of its own (pasted, or from Photoshop) is kept as a copy; one from a file keeps its
    // path in the settings instead.
    const std::pair<const settings_keys::text_key&, image_slot> kept[] = {
        {keys::image_before, image_slot::to_match},
        {keys::image_after, image_slot::reference},
        {keys::settings_file_last_image, image_slot::preview}};
    for (const auto& [key, slot] : kept)
        if (images[slot].file.isEmpty()) {
            // The emptied path is what sends the next load_settings to the preview's working copy
            // instead of a file.
            write_setting(settings, key, QString());
            // Writes the copy only when the image has changed since: generation 7 against
            // copy_generation 5 writes, 7 against 7 skips.
            if (images.generation(slot) != images[slot].copy_generation)
                save_copy(images[slot].image, images[slot].working_copy);
        }
    settings.sync();
}
