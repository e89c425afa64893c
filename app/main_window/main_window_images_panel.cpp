/*
 * Builds the target-matching panel and brings back the two images it works on from the settings.
 * The controls act at three depths: the eye and the strength slider only mark the view dirty, the
 * blur slider and the factor faders smooth the raw match again, and the checkboxes recompute the
 * match. Most controls already exist as members when the panel is built, and are given their
 * starting state, connected and placed in a grid here. The stored images are loaded last, because
 * that step fills the path fields created during the build.
 */
#include "main_window/main_window.h"

#include "main_window/settings_keys.h"

#include "lv/foundation/timer.h"
#include "lv/lut/before_after_lut.h"
#include "lv/views/widget_image_area.h"
#include "lv/widgets/button_custom.h"
#include "lv/widgets/button_dark.h"
#include "lv/widgets/button_dark_flat.h"
#include "lv/widgets/combobox.h"
#include "lv/widgets/panel.h"
#include "lv/widgets/widget_fold.h"

#include <QGridLayout>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// One pair of opaque shades for the eye toggles and the save button, so that their icons match.
const lv::pixel_argb icon_highlight(0xFFF0F0F0);
const lv::pixel_argb icon_shadow(0xFF818885);

// The grid is returned without a parent; the caller hands it over with addLayout, which makes the
// outer grid its owner. The left margin indents options that depend on the checkbox above them.
QGridLayout* sub_grid(int left, int horizontal, int vertical)
{
    auto* grid = new QGridLayout;
    grid->setContentsMargins(left, 0, 0, 0);
    grid->setHorizontalSpacing(horizontal);
    grid->setVerticalSpacing(vertical);
    return grid;
}

} // namespace

// Gives an eye button its two icons and leaves it checked, so an area starts with its effects on.
// Connect handlers after this call if they listen to toggled, since setChecked can emit that
// signal.
void style_eye_toggle(lv::button_dark_flat* eye, const QString& tip)
{
    eye->set_multicolor_icon(QStringLiteral(":/images/icon_eye_inactive.png"), -1, -1, icon_highlight, icon_shadow);
    eye->set_checked_icon(QStringLiteral(":/images/icon_eye_active.png"), -1, -1, icon_highlight, icon_shadow);
    eye->setFixedSize(23, 22);
    eye->set_type(QStringLiteral("blank"));
    eye->setCheckable(true);
    eye->setChecked(true);
    eye->scale_icon = true;
    eye->scaled_icon_width = 19;
    eye->setToolTip(tip);
}

// Smoothing always starts from lut_before_after_raw and never from its own last result, so moving
// a slider back and forth does not add blur upon blur. The raw match itself is not changed. The
// view is marked dirty whether or not the smoothing succeeded.
void MainWindow::smooth_lut_before_after(const char* timer_name)
{
    lv::timer timer(timer_name, true);
    // The slider counts in percent: 50 becomes 0.5. Without a slider the amount is 0.
    const float amount = slider_lut_before_after_blur ? slider_lut_before_after_blur->get_value() / 100.0f : 0.0f;
    try {
        // If this throws, neither the assignment nor the reset below takes place, so the result
        // and the record of its inputs stay as they were together.
        lut_before_after = lv::update_lut_before_after_blurred(lut_before_after_raw, amount);
        // Written here, not by a run: the next render computes the match from its inputs again.
        lut_before_after_inputs.reset();
    } catch (const std::exception&) {
        // The match stays unsmoothed; the user learns why.
        report_later(std::current_exception());
    }
    mark_view_dirty();
}

// Must run once the member controls exist, since most are used here without a null check. Starting
// states are set before the signals are connected; otherwise each setChecked(true) could start a
// recomputation while the panel is half built and no image is loaded.
void MainWindow::setup_layout_images(QVBoxLayout* column)
{
    auto* fold = new lv::widget_fold(tr("Target Matching"), nullptr, 300, true);
    fold->set_alternate_button_design();
    panel_target_matching = new lv::panel(fold, false);
    column->addSpacing(12);
    column->addWidget(panel_target_matching);
    panel_target_matching->setStyleSheet(QString());

    lv::button_dark_flat* eye = bt_eye_target_matching;
    style_eye_toggle(eye, tr("Disables the effects of this area.\nHotkey: W"));
    fold->insert_into_header_after_stretch(eye, 0);
    // Listens to clicked, which setChecked does not emit, so a change made by code does not run
    // this handler.
    connect(eye, &QPushButton::clicked, this, [this] {
        // The other eye follows this one, not the reverse. It is looked up at the moment of the
        // click, so it may be created after this panel, or not at all.
        if (bt_eye_create_target)
            bt_eye_create_target->setChecked(bt_eye_target_matching->isChecked());
        mark_view_dirty();
    });

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 10, 0, 20);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);

    // Holders of the two paths; never shown.
    if (!lineedit_after_file)
        lineedit_after_file = new lv::lineedit(this);
    if (!lineedit_before_file)
        lineedit_before_file = new lv::lineedit(this);
    lineedit_after_file->hide();
    lineedit_before_file->hide();

    // Strength needs neither a new match nor new smoothing, so asking for a redraw is enough.
    slider_lut_before_after_strength->value_changed_callback = [this](float) { mark_view_dirty(); };
    slider_lut_before_after_strength->setToolTip(tr("Makes the effect of the LUT weaker or stronger."));
    grid->addWidget(slider_lut_before_after_strength, 0, 1);
    slider_lut_before_after_blur->value_changed_callback = [this](float) {
        smooth_lut_before_after("slider_lut_before_after_blur changed");
    };
    slider_lut_before_after_blur->setToolTip(
        tr("Makes the LUT smoother to reduce artifacts.\nMight smooth out very specific but intended color changes."));
    grid->addWidget(slider_lut_before_after_blur, 1, 1);
    grid->addItem(new QSpacerItem(4, 4), 2, 1);

    // For boxes whose only effect is on the match. Passing the window as context ends the
    // connection when the window is destroyed. The lambda itself may go out of scope, as the
    // connected slot captures only the window.
    auto recompute_on_toggle = [this](lv::checkbox_flat* box) {
        connect(box, &QAbstractButton::toggled, this, [this] { recompute_colour_match(); });
    };

    // The widgets collected in mode_point_widgets and mode_factor_faders are added in the course
    // of the build, so both lists have their entries from here before apply_mode_layout is first
    // called.
    mode_point_widgets.push_back(cb_white_balance);
    cb_white_balance->setToolTip(
        tr("Matches the grey axis of the selected neutral tones to the reference image.\nWhen using color charts that "
           "consist mainly of neutral tones and highly saturated colors,\nthis option leads to better results with the "
           "Tonequill algorithm. This function is also\nstrongly recommended when working with flat log material. This "
           "function is only available\nin color chart and free point mode."));
    cb_white_balance->setChecked(true);
    // The two dependent boxes are disabled, not unchecked, when this one goes off. Their choices
    // survive and apply again when it is switched back on.
    connect(cb_white_balance, &QAbstractButton::toggled, this, [this](bool on) {
        recompute_colour_match();
        cb_white_balance_keep_full_black_white->setEnabled(on);
        cb_neutralize_picked_after_colors->setEnabled(on);
    });
    grid->addWidget(cb_white_balance, 3, 1);

    QGridLayout* grey_options = sub_grid(20, 0, 10);
    mode_point_widgets.push_back(cb_white_balance_keep_full_black_white);
    cb_white_balance_keep_full_black_white->setToolTip(
        tr("Disabled: The difference between the darkest and brightest neutral values in the image to be matched "
           "and\nthe reference image is extrapolated. This gives more natural results, but can cause "
           "clipping.\nEnabled: The values 0 and 255 are added to the selected neutrals if they are not present in "
           "the images.\nThis prevents the grey axis stabilization from running into clipping.\nCaution: We do not "
           "recommend using this function if your reference image is lower in contrast than your\n\"To Match\" "
           "image, because in that case this function may cause color changes in the very saturated colors."));
    // Checked before recompute_on_toggle connects it, so setting the default starts no
    // recomputation.
    cb_white_balance_keep_full_black_white->setChecked(true);
    recompute_on_toggle(cb_white_balance_keep_full_black_white);
    grey_options->addWidget(cb_white_balance_keep_full_black_white, 0, 0);
    mode_point_widgets.push_back(cb_neutralize_picked_after_colors);
    cb_neutralize_picked_after_colors->setToolTip(
        tr("Selected neutral colors are mathematically desaturated in the reference image.\nThis option is "
           "recommended for natural color reproduction (e.g. in product photography)."));
    // This option is given no starting state here, unlike the other white balance boxes.
    recompute_on_toggle(cb_neutralize_picked_after_colors);
    grey_options->addWidget(cb_neutralize_picked_after_colors, 1, 0);
    grid->addLayout(grey_options, 4, 1);

    QGridLayout* saturation_options = sub_grid(0, 5, 5);
    cb_harmonize_saturation->setToolTip(
        tr("This function raises the overall saturation to the level of the reference image.\nThis function is "
           "recommended if the image to be matched is in a flat log color space so\nthat the Tonequill algorithm "
           "provides the best results."));
    cb_harmonize_saturation->setChecked(true);
    recompute_on_toggle(cb_harmonize_saturation);
    saturation_options->addWidget(cb_harmonize_saturation, 0, 0);
    grid->addLayout(saturation_options, 5, 1);
    // Never moved: the saturation stage reads its value, 1000.
    fader_harmonize_saturation->hide();

    cb_before_after_color_matching->setToolTip(
        tr("Lumenvale' proprietary Tonequill technology exactly matches the color values\nin the image to be matched "
           "to the color values in the reference image. Due to the unique\n3D interpolation, very few color values "
           "are required to match the entire image."));
    cb_before_after_color_matching->setChecked(true);
    // The two options below need both this box and a mode other than 0: in mode 0 they are
    // disabled here even when the box is switched on. The mode is read at each toggle, not when
    // the panel is built.
    connect(cb_before_after_color_matching, &QAbstractButton::toggled, this, [this](bool on) {
        recompute_colour_match();
        cb_keep_white_black->setEnabled(on && mode != 0);
        cb_keep_grey->setEnabled(on && mode != 0);
    });
    grid->addWidget(cb_before_after_color_matching, 6, 1);

    QGridLayout* interpolation_options = sub_grid(20, 0, 10);
    mode_point_widgets.push_back(cb_keep_white_black);
    cb_keep_white_black->setToolTip(
        tr("Adds 0 and 255 to the Tonequill algorithm if these values are not present.\nThis prevents clipping, but "
           "in some cases leads to more unnatural results."));
    recompute_on_toggle(cb_keep_white_black);
    interpolation_options->addWidget(cb_keep_white_black, 0, 0);
    mode_point_widgets.push_back(cb_keep_grey);
    cb_keep_grey->setToolTip(
        tr("If you want to achieve neutral colors or reasonably natural colors from another camera in the\nreference "
           "image (especially when using multi-level white balance), this function is recommended.\nIf, on the other "
           "hand, the reference image contains a distinctive color look, it may be desired\nthat 3D Interpolation "
           "tints the neutral colors. Then this option should not be selected."));
    recompute_on_toggle(cb_keep_grey);
    interpolation_options->addWidget(cb_keep_grey, 2, 0);
    grid->addLayout(interpolation_options, 7, 1);

    // A factor change re-smooths the match; the rendering that follows recomputes it with the new factors.
    struct factor
    {
        lv::fader_long_round* fader;
        const char* timer_name;
        QString tip;
    };
    // This table is local and gone when the function returns, so nothing that outlives the call
    // may refer to its entries.
    const factor factors[] = {
        {slider_factor_hue, "slider_factor_hue",
         tr("With the hue slider you can increase or decrease the hue change between the image to be matched and the "
            "reference image.")},
        {slider_factor_saturation, "slider_factor_saturation",
         tr("With the saturation slider you can increase or decrease the saturation change between the image to be "
            "matched and the reference image.")},
        {slider_factor_brightness, "slider_factor_luminance",
         tr("With the brightness slider you can increase or decrease the brightness change between the image to be "
            "matched and the reference image.")},
    };
    // The three faders take rows 8, 9 and 10; the radio buttons below are placed from row 11, so
    // another fader here means moving them down.
    int row = 8;
    for (const factor& f : factors) {
        // The pointer is copied for the callback, which runs long after the table has gone. It
        // stays valid because it points to a string literal; capturing f by reference would
        // dangle.
        const char* name = f.timer_name;
        f.fader->value_changed_callback = [this, name](float) { smooth_lut_before_after(name); };
        f.fader->setToolTip(f.tip);
        grid->addWidget(f.fader, row++, 1);
        mode_factor_faders.push_back(f.fader);
    }
    // Spare height goes to the last fader row instead of being spread over all the rows.
    grid->setRowStretch(10, 1);

    // The first of two calls: this one comes before the fold has its content, the second, with
    // true, after the stored images are in place.
    apply_mode_layout(false);

    combo_color_chart_template->setMinimumWidth(100);
    // An index of -1 leaves the box without a selected entry, so no template appears to be loaded
    // at the start.
    combo_color_chart_template->setCurrentIndex(-1);
    combo_color_chart_template->setToolTip(
        tr("Load a color chart template.\nPressing enter or clicking the save button saves a custom template."));
    combo_color_chart_saved_colors->setMinimumWidth(100);
    combo_color_chart_saved_colors->setCurrentIndex(-1);
    combo_color_chart_saved_colors->setToolTip(
        tr("Load saved colors of a color chart in the reference image.\nPressing enter or clicking the save button "
           "saves the current reference colors."));
    // Both radios in one parent, so that checking one unchecks the other.
    grid->addWidget(rb_color_chart_after_image, 11, 1);
    grid->addWidget(rb_color_chart_saved_after_colors, 12, 1);
    // An existing button is kept; a new one belongs to the window and starts hidden, and is not
    // placed in this grid.
    if (!bt_save_saved_colors) {
        bt_save_saved_colors = new lv::button_dark(this);
        bt_save_saved_colors->set_icon(QStringLiteral(":/images/icon_save.png"), -1, -1, icon_highlight, icon_shadow);
        bt_save_saved_colors->setFixedSize(23, 22);
        bt_save_saved_colors->setToolTip(tr("Add saved colors"));
        bt_save_saved_colors->hide();
    }

    fold->set_content_layout(grid);
    // Hidden explicitly, so they do not appear along with the fold's content when that is shown.
    // Code can still check them while hidden, as loading a reference image does.
    rb_color_chart_after_image->hide();
    rb_color_chart_saved_after_colors->hide();

    // Runs after the path fields are created and before the final layout call, which therefore
    // sees the images already in their slots.
    load_stored_images();
    apply_mode_layout(true);
}

// Restores each slot in three steps: choose a path, decode it, install the result with the
// remembered name. Both slots are installed even when decoding fails, unlike install_image_file,
// which leaves a slot untouched then.
void MainWindow::load_stored_images()
{
    struct stored_slot
    {
        // A reference, not a copy: it is bound to a key object in settings_keys, which has to
        // outlive the table.
        const settings_keys::text_key& key;
        image_slot slot;
        lv::lineedit* field;
    };
    const stored_slot stored[] = {
        {settings_keys::image_before, image_slot::to_match, lineedit_before_file},
        {settings_keys::image_after, image_slot::reference, lineedit_after_file},
    };
    for (const stored_slot& s : stored) {
        // An image from a file comes back from that file, under its name; one without a file (pasted, from
        // Photoshop) from its working copy, still without a file, so that nothing steps from or names the copy.
        const QString file = read_setting(settings, s.key);
        // The setting decides, not whether the file can be read: with a stored name that file is
        // tried and the working copy is not used in its place; only an empty setting leads to the
        // working copy.
        const QString path = file.isEmpty() ? images[s.slot].working_copy : file;
        // Nothing is shown here: a stored file that has gone leaves the image empty and keeps its name.
        lv::image_unified<lv::image_freeimage> decoded;
        // The result is ignored on purpose. On failure decode_image_file resets decoded to an
        // empty image, so what is installed next is either whole or empty.
        decode_image_file(path, decoded, false);
        // The original setting is passed, not path, so an image read from its working copy is
        // installed with an empty file name.
        images.install(s.slot, std::move(decoded), file);
        // Read after the install, so that the number recorded is that of the image now in the
        // slot.
        if (file.isEmpty())
            images[s.slot].copy_generation = images.generation(s.slot);
        if (s.field)
            s.field->setText(file);
    }
    // Makes the loaded reference the one in use and builds its thumbnail from that same image, so
    // the two agree. If the stored file could not be read, make_thumbnail returns an empty
    // thumbnail.
    image_after_in_use = &image_after;
    thumbnail_after = make_thumbnail(*image_after_in_use);
}
