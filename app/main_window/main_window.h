#pragma once

#include "engine/colour_match.h"
#include "engine/display_table.h"
#include "engine/log_conversion_lut.h"
#include "engine/preview_render.h"
#include "main_window/image_slots.h"
#include "main_window/settings_store.h"
#include "photoshop/photoshop_api.h"
#include "photoshop/photoshop_commands.h"
#include "photoshop/photoshop_waiting_overlay.h"
#include "targets/chart_template_file.h"
#include "targets/colour_targets.h"
#include "targets/saved_colors_file.h"

#include "lv/foundation/failure.h"
#include "lv/foundation/settings_key.h"
#include "lv/image/image_simple.h"
#include "lv/image/monitor_profile_helper.h"
#include "lv/shell/main_window.h"
#include "lv/shell/process_wait_progress.h"
#include "lv/widgets/button_dark_flat.h"
#include "lv/widgets/checkbox_flat.h"
#include "lv/widgets/fader_long_round.h"
#include "lv/widgets/fader_small.h"
#include "lv/widgets/lineedit.h"
#include "lv/widgets/radio.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QTransform>

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QGridLayout;
class QMimeData;
class QImage;
class QPainter;
class QScrollArea;
class QVBoxLayout;

namespace lv {
class timer;
class button_combobox;
class button_custom;
class button_dark;
class combobox;
class histogram;
class navigator_zoom_widget_2;
class panel;
class widget_image_area;
} // namespace lv

// Copies of a 32-bit view: a FreeImage image without profile or tags, and a crossbreed image.
// A view without pixels gives an empty image.
lv::image_unified<lv::image_freeimage> image_access_to_freeimage(lv::image_access_argb32 view);
lv::image_unified<lv::image_crossbreed> image_access_to_qimage(lv::image_access_argb32 view);

// Paints a header control: its icon at half size (the highlight icon under the mouse or while the
// drop-down is active, half opacity while disabled) and its caption beside it.
void draw_button_combobox(QPainter& painter, const QImage& icon, const QImage& icon_highlight, QWidget* widget);

// Fits width x height into box_width x box_height keeping the aspect; both results 0 when width and
// height are both 0 or below. Conversions truncate; a result outside the int range or not a number
// is limited to that range or 0.
void fit_into(double width, double height, double box_width, double box_height, int& result_width, int& result_height);
// A fold header's eye toggle: the inactive and active eye icons, 23 x 22, type "blank", checkable and checked,
// the icon scaled to 19 pixels wide, with its tool tip. The three panels' eyes are made alike by it.
void style_eye_toggle(lv::button_dark_flat* eye, const QString& tip);

// The one main window of the program. Its members are declared here and defined by concern in
// main_window_*.cpp: construction, events and console, rendering, display table, view panel,
// histogram, colour engine, exports. The colour-target state is its colour_target_values base, whose
// members are the window's own.
class MainWindow : public lv::main_window, public colour_target_values
{
    Q_OBJECT

public:
    // The window takes the program's settings store from start-up; without one (tools, tests) it opens its own.
    explicit MainWindow(QWidget* parent = nullptr, std::unique_ptr<settings_store> store = nullptr);
    ~MainWindow() override;

    static MainWindow* instance_;

    // Events and console (main_window_events.cpp).
    // Public: the application object hands its own events on while the window is shown.
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Console command "grey_diff": a whole number >= 0 becomes allowed_grey_adjust_diff, text that is no
    // number 0; then a render.
    void console_grey_diff(const QString& argument);
    // Console command "export_extra".
    void console_export_extra();
    // Hint appended to the Photoshop bridge's failure messages.
    QString get_ps_extra_text() const;
    // Dropped or pasted content for slot 0 (the tab shown), 1 To Match, 2 Reference, 3 Preview. Content that comes
    // while a load or save waits is taken once it has ended.
    void load_mime(const QMimeData* mime, int slot);

    // Window geometry for a primary screen of the given size: the rectangle, and whether it is
    // moved to (10, 10) instead (narrow screens).
    static QRect initial_geometry(QSize screen, bool* moved_to_corner);

    // The window's one report of failures (main_window_errors.cpp). Every failure the user is told of goes through
    // it: it is written to the log once and shown after the event that caused it, one box per failure (the same
    // failure again while it waits or shows is dropped). The application object hands it whatever an event threw.
    void report(const lv::failure& failure);
    // A thrown failure: out of memory (std::bad_alloc) gets the memory message, anything else its text.
    void report_later(std::exception_ptr failure);
    void report_out_of_memory();
    // The failure that the report shows for what was thrown.
    static lv::failure failure_of(std::exception_ptr thrown);
    // The report and the settings as the Photoshop commands take them (main_window_photoshop.cpp).
    photoshop_report photoshop_failures();
    photoshop_options photoshop_settings() const;
    // Failures waiting to be shown, the first one's box possibly open.
    std::vector<lv::failure> pending_reports;

    // Rendering (main_window_rendering.cpp).
    void update_image();
    // Renders target_rect (whole rows, corners inclusive) of target from source: where each target pixel
    // reads (mapping, its source_rect included) and the switches of a snapshot are the render's inputs.
    void calc_image(lv::image_access_argb32 source, lv::image_unified<lv::image_crossbreed>& target, QRect target_rect,
                    const preview_render_mapping& mapping, const preview_render_switches& switches, bool no_hatching,
                    bool copy_only, bool display_correction);
    // The image of the checked tab, as the view renders it; null when the tab has none.
    const lv::image_unified<lv::image_freeimage>* checked_tab_image() const;
    // The image the last render read (the checked tab's at that time); null before one or when it showed nothing.
    const lv::image_unified<lv::image_freeimage>* rendered_image() const { return view_source.image; }
    // Reads the switches and the strength of the pipeline from the controls (GUI thread only).
    preview_render_switches take_render_snapshot() const;
    // The paint hook of the view: re-renders when the transform changed or view_dirty is set.
    void render_trigger_paint();
    // The navigator's view change (lambda_view_change): re-renders when the visible area changed or view_dirty is set.
    void render_trigger_view_change();
    // update_image for the paint hooks: a failure is reported after the paint instead of escaping it.
    void render_guarded();

    // Display-correction table (main_window_display_table.cpp).
    void update_icc_lut();

    // View panel (main_window_view_panel.cpp).
    void setup_layout_view_and_navigator(QGridLayout* grid, QVBoxLayout* right_column);
    // The preview area loaded an image (filename empty for one without a file): the Preview slot takes it.
    void preview_image_loaded(QString filename);
    // The window's reaction to a new image in a slot: tab image, tab tip, a fresh render.
    void slot_installed(image_slot slot);
    void preview_installed();
    // A tab's click: only that tab checked, the table rebuilt, the view re-rendered.
    void select_view_tab(lv::button_custom* tab);
    void clear_point_selection();
    // The open dialog of the To Match (slot 1) or Reference (2) entry, starting in the slot's remembered folder.
    void open_image_dialog(int slot);
    void fit_view();
    // Whether fit_view fits the view to the Preview image (no other tab shown): the one view a Preview load fits.
    bool view_fits_preview() const;
    void paint_view_tab(QPainter& painter, lv::button_custom* tab, lv::button_combobox* menu,
                        const lv::image_unified<lv::image_crossbreed>& thumbnail);
    // The tab image of a w x h image: fitted into 500 x 285, 0 x 0 for an empty image.
    static QSize thumbnail_size(int width, int height);

    // Result histogram (main_window_histogram.cpp).
    void setup_layout_histogram(QVBoxLayout* right_column);
    // Renders the checked tab's image reduced with the given switches and counts it.
    void refresh_resulting_histogram(const preview_render_switches& switches);
    void paint_histogram(QPainter& painter, QRect frame) const;
    // The size the histogram renders a w x h image at.
    static QSize histogram_render_size(int width, int height);
    // Where the histogram's rendering of a w x h image reads: the whole image at the scale of that size.
    static preview_render_mapping histogram_render_mapping(int width, int height);

    // Colour-target hooks of the view (main_window_targets.cpp): the mouse edits the points and the
    // difference rectangle, the overlay draws them.
    void view_mouse_press(QMouseEvent* event);
    void view_mouse_release(QMouseEvent* event);
    void view_mouse_move(QMouseEvent* event, bool& pass_to_base);
    void view_paint_overlay(QPainter& painter);

    // Colour-match engine (main_window_engine.cpp).
    // Creates the controls the engine reads that no panel holds yet; the constructor calls it once.
    void init_colour_engine();
    // Recomputes the grey-axis curves, the saturation blend LUT and the colour-match LUT (output).
    void calc_before_after_lut(lv::image_access_argb32 to_match_view, lv::lut_rgba_variable& output);
    // Everything the colour match reads, as bytes that compare equal exactly when a run would give the same LUTs.
    QByteArray colour_match_inputs(lv::image_access_argb32 to_match_view) const;
    // Recomputes the Log Conversion LUT and its inverse from the panel; the argument has no effect.
    void calc_lut_general(bool unused);
    // Point radii in pixels for image 1 (To Match), 2 (Reference) or the image of the view shown.
    float color_chart_point_radius(int image) const;
    float free_color_point_radius(int image) const;
    // The controls as plain values; a control that does not exist counts as unchecked.
    colour_match_options read_colour_match_options() const;
    log_conversion_settings read_log_conversion_settings() const;
    // The global factors of Pixel Difference from the main window's faders; 1.0 without a window.
    static pixel_difference_factors read_pixel_difference_factors();
    // The same faders of this window.
    pixel_difference_factors pixel_difference_factors_of_this_window() const;

    // LUT export (main_window_exports.cpp).
    lv::lut_rgba_variable calc_lut_without_general() const;
    lv::lut_rgba_variable calc_lut_with_everything() const;
    lv::lut_rgba_variable calc_log_lut() const;
    // True when the LUT was written (false after a failure's message or a cancelled dialog).
    bool save_lut_without_general(bool quick);
    bool save_lut_with_everything(bool quick);
    void save_log_lut();
    // The chosen file path, empty when the dialog was cancelled.
    QString get_lut_save_filename(QString path, const QString& caption, bool quick);
    // Writes the LUT (values 0..1) as an ICC 4.2 input profile; false, with a warning, on failure.
    static bool save_as_icc(const lv::lut_rgba_variable& lut, const QString& description, const QString& path);
    QString stored_lut_export_path() const;

    // Entry points shared between the window's concerns.
    // Image loading (main_window_loading.cpp): a path into To Match or Reference; transient for an image
    // without a file of its own (taken from Photoshop).
    void do_load_before_image(const QString& path, bool transient);
    void do_load_after_image(const QString& path, bool transient);
    // Header panel and modes (main_window_header.cpp): 0 Pixel Difference, 1 Color Chart, 2 Free Point.
    void set_mode(int new_mode);
    // Chart templates (main_window_chart_templates.cpp): refills the template list, combo and rows.
    void color_chart_template_load();
    // Saved chart colours (main_window_saved_colors.cpp).
    void color_chart_saved_colors_load();
    void load_selected_color_chart_saved_color();
    // Saved chart colours, continued (main_window_saved_colors.cpp).
    // Reads one .ccsc file into the held entries, the combo and a row of the Reference drop-down.
    void color_chart_saved_colors_add(const QString& path, bool removable, int& unused, int& row);
    // Writes every modified entry; false when one could not be written (each failure is printed).
    bool color_chart_saved_colors_save();
    // Samples the chart colours of the Reference in use into color_chart_colors(_not_white_balanced).
    void color_chart_saved_colors_calculate();
    // Stores the chart colours, points, radius and a thumbnail under name and saves; false, with the reason
    // in why, when refused (bad or clashing name, no Reference image) or not written.
    bool color_chart_saved_colors_add(const QString& name, QString* why = nullptr);
    // Deletes the file the first entry of that name was read from and the entry, then saves.
    void color_chart_saved_colors_remove(const QString& name);
    bool color_chart_saved_colors_exists(const QString& name) const;
    // A row's click: the entry stands in for the Reference image (Alt: deleted points stay deleted).
    void apply_color_chart_saved_colors(const color_chart_saved_colors_record& entry, Qt::KeyboardModifiers modifiers);
    // A row's delete button: asks, removes and reloads.
    void delete_color_chart_saved_colors(const QString& name);
    // "Save as Template" of the Reference drop-down.
    void save_chart_colors_as_template();
    // Decodes a thumbnail (JPEG only) into image_after_saved_colors and, while the saved colours are in use,
    // makes it the Reference in use with its tab thumbnail.
    void show_saved_colors_image(const QByteArray& jpeg);
    // Connects "Save as Template"; the settings restore lists the folder.
    void setup_saved_colors();
    // Create Target panel (main_window_create_target.cpp): the per-point faders follow the selection.
    void update_color_chart_selected_point();
    // Saving a template or chart colours: true in Color Chart mode, otherwise false after telling the user.
    bool color_chart_mode_for_saving();
    // The name for a new template or chart colours; empty when cancelled.
    QString ask_color_chart_name();
    // Working-state persistence (main_window_settings.cpp).
    void load_settings();
    void save_settings();
    // A control whose state is a setting: a fader's value (fader set) or a button's checked state.
    struct control_setting
    {
        lv::settings_key<std::optional<float>, float> fader_key;
        lv::settings_key<bool> flag_key;
        lv::fader* fader = nullptr;
        QAbstractButton* button = nullptr;
        // Given back after the mode is restored, whose buttons set these checks.
        bool after_mode = false;
    };
    // The one table that load_settings and save_settings go through for the controls; a control no panel has
    // built yet is skipped, and its key stays as it was.
    std::vector<control_setting> control_settings() const;
    // Gives the controls of the table (those restored before or after the mode) their stored states.
    void load_controls(bool after_mode);

    // Image loading (main_window_loading.cpp).
    // Steps both images to the previous or next image file of their folders, as A and D do; the argument has no
    // effect.
    void before_after_previous_files(bool repeated);
    void before_after_next_files(bool repeated);
    // The tab image of an image: fitted into 500 x 285 (nearest neighbour), with its tags and flags; empty for
    // an empty image.
    static lv::image_unified<lv::image_crossbreed> make_thumbnail(const lv::image_unified<lv::image_freeimage>& image);
    // Decodes a file into a 32-bit image with its transform towards display_profile. False, after a message box
    // when show_message is set, when the file is missing, cannot be decoded or does not fit into memory. replaced:
    // the image the decoded one is to replace, whose transforms are taken over when its profile is the same.
    // failure receives the reason when it is set. A load the user cancelled is false without a message, decoded
    // empty and marked (load_cancelled).
    bool decode_image_file(const QString& path, lv::image_unified<lv::image_freeimage>& decoded, bool show_message,
                           lv::image_freeimage* replaced = nullptr, QString* failure = nullptr);
    // The slot a drop or paste goes to: 1, 2 or 3, or 0 when it is refused (LUT Visualisation, no tab, above 3).
    int resolve_mime_target(int target) const;
    // Loads a file into slot 1 To Match or 2 Reference; false, with a message and nothing changed, when it
    // cannot be read.
    bool load_image_file(int slot, const QString& path, bool transient);
    // Slot 1 To Match or 2 Reference takes the image, its tab image, the file (empty for none) as path and tab tip.
    // reference_follows: a new Reference becomes the one in use, with its tab image (false while saved chart colours
    // stand in and are to stay).
    void put_into_slot(int slot, lv::image_unified<lv::image_freeimage>&& image, const QString& file,
                       bool reference_follows = true);
    // The one way a file's image gets into slot 1 or 2: decode_image_file, then put_into_slot with file as the
    // remembered path (empty for a transient file); the path field shows path, the slot's key remembers file.
    // False, after the message, with the slot as it was when the file cannot be had.
    bool install_image_file(int slot, const QString& path, const QString& file, bool reference_follows = true);
    // Loads a file that is not the Preview's own (a Photoshop transfer, the working copy) through the preview area:
    // the Preview then has no file; one that cannot be read leaves the area's current file as it was.
    bool load_preview_without_file(const QString& path);
    // The message for content dropped or pasted into the LUT Visualisation.
    void refuse_lut_visualisation_content();
    // Whether the next render of the view recomputes the colour match (it does whenever the view shows an image).
    bool render_recomputes_match() const;
    // Marks the preview stale and repaints it, so that the next paint re-renders.
    void mark_view_dirty();

    // Log Conversion panel (main_window_log_panel.cpp).
    void setup_layout_general_color_manipulation(QVBoxLayout* column);
    // The reset button: x8 toggles off, the faders at their neutral values, rendered at once.
    void reset_log_conversion();
    // The label scales of contrast, chroma and luminance for the state of their x8 toggles.
    void update_log_label_scales();

    // Target Matching panel (main_window_images_panel.cpp).
    void setup_layout_images(QVBoxLayout* column);
    // Re-derives lut_before_after from lut_before_after_raw with the LUT Smoother's amount and marks the
    // view dirty; the Smoother and the per-point faders use it. The step is timed under timer_name.
    void smooth_lut_before_after(const char* timer_name);
    // Loads the To Match and Reference images kept from the last run, with their tab images.
    void load_stored_images();

    // Header panel and modes (main_window_header.cpp).
    // Builds the header bar in row 0 of the window's grid; leaves mode 0 until the settings restore the mode.
    void setup_layout_header(QGridLayout* grid);
    // The Mode drop-down's entries. Free Point and Pixel Difference are refused while saved chart colours
    // stand in for the Reference.
    void choose_color_chart_mode();
    void choose_free_point_mode();
    void choose_pixel_difference_mode();
    // True, after the critical message, when saved chart colours stand in for the Reference.
    bool refuse_mode_change_for_saved_colors();
    // Free Point (2) or Pixel Difference (0) with the Reference image in use; false when refused.
    bool choose_mode_with_reference_image(int new_mode);
    // Point layout: the point widgets enabled and the factor faders hidden; pixel layout: the reverse.
    void apply_mode_layout(bool point_layout);
    // The Reference tab's thumbnail from the Reference image in use.
    void rebuild_after_thumbnail();
    void recompute_after_mode_change();
    // The view's hand-scrolling drag and the image item's own cursor, after a point tool was on.
    void reset_view_tool();
    // Create/Modify: the Create Target panel in place of Target Matching and Log Conversion, point tools off.
    void show_create_target_panels(bool create_target);
    void open_settings_dialog();
    // The colour space for images whose profile is not D50 ("d50_fallback_profile": "srgb" or "adobe"), read at
    // construction and after the settings dialog.
    void apply_d50_fallback_profile();
    // How every load of the window treats a profile without a D50 illuminant: kept as it is (the fallback is the
    // setting d50_fallback_profile, applied by apply_d50_fallback_profile).
    lv::non_d50_options non_d50{true, 0};
    void show_about_dialog();
    // The about box's shortcut help as HTML, before and after the key-name replacements of the platform.
    static QString shortcut_help_text();
    static QString shortcut_help_for_platform(QString html);

    // Photoshop commands (main_window_photoshop.cpp).
    // The waiting overlay and the view tabs' "Get Image or Layer from Photoshop" entries.
    void setup_photoshop_controls();
    void send_log_lut_to_photoshop();
    void send_color_match_lut_to_photoshop();
    void send_combined_lut_to_photoshop();
    void get_after_image_from_photoshop();
    void get_before_image_from_photoshop();
    void get_preview_image_from_photoshop();

    // Persistence, shortcuts and the image save (main_window_settings.cpp, main_window_shortcuts.cpp,
    // main_window_save_image.cpp).
    // Resets dir_save to the Pictures folder when nothing exists at its path; true when it did.
    bool validate_settings();
    // First step of the start-up restore chain: saving is allowed again, the view fitted and rendered.
    void finish_session_restore();
    void setup_shortcuts();
    // The rendered image of the checked tab at full size, without hatching, onto the clipboard.
    void copy_rendered_image_to_clipboard();
    // Steps the To Match and Reference images (or the Preview image) through their folders.
    void step_image_pair(int step);
    void step_preview_image(int step);
    void zoom_one_to_one_at_cursor();
    void print_color_at_mouse_position();
    // The preview area's save: asks for a file and writes the rendered image there.
    void save_image();
    // Writes the rendered image of the checked tab at full size; false, after telling the user, when it fails.
    bool save_rendered_image(const QString& path);
    // The image of the preview area rendered at full size with the LUTs and no hatching; display_correction maps
    // it through the display table while the ICC toggle is on.
    // The steps are recorded on timer when one is given.
    lv::image_unified<lv::image_crossbreed> render_full_size(bool display_correction, lv::timer* timer = nullptr);
    // Set while this window holds the start-up flag that blocks saving.
    bool holds_restore_flag = false;

    // Chart templates (main_window_chart_templates.cpp).
    // Reads one .cct file and appends the template, a combo item and a row (row counts the rows).
    void color_chart_template_add(const QString& path, bool removable, int& unused, int& row);
    // Writes every held template to its file and deletes the files of removed templates; a file
    // that could not be read is never rewritten. Returns the problems, each also printed.
    QStringList color_chart_template_save();
    // Stores the current chart points and radius under the name and saves; false when refused.
    bool color_chart_template_add(const QString& name);
    void color_chart_template_remove(const QString& name);
    bool color_chart_template_exists(const QString& name) const;
    // The row actions: apply a template to the chart, and ask and delete one.
    void color_chart_template_apply(const color_chart_template& chart);
    void color_chart_template_delete(const QString& name);
    // The held templates in listing order.
    std::vector<color_chart_template> color_chart_templates;
    // Files of templates removed since the last save: the only files a save deletes.
    QStringList color_chart_template_removed_files;
    // The last texts typed into the template and saved-colours combos; the point reset clears both.
    QString chart_template_text;
    QString saved_colors_text;

    // Create Target panel (main_window_create_target.cpp).
    void setup_layout_create_target(QVBoxLayout* column);
    // The colour-match LUT from the To Match image, then view_dirty and update_image.
    void recompute_colour_match();
    // The window's colour-target state, for the target model's functions.
    colour_target_values& colour_target_refs() { return *this; }
    const colour_target_values& colour_target_refs() const { return *this; }
    // The panel's handlers.
    void delete_all_color_points();
    void sync_target_matching_eye();
    void set_point_radius(float value);
    // A chart point radius (of a template or saved colours) through the radius fader, with its notification, or
    // directly while there is none.
    void use_chart_point_radius(float radius);
    void toggle_add_grey_points(bool checked);
    void toggle_add_color_points(bool checked);
    void toggle_delete_points(bool checked);
    void save_chart_template();
    void toggle_chart_markers();
    void rotate_chart();
    void set_point_hue_factor(float value);
    void set_point_saturation_factor(float value);
    void set_point_brightness_factor(float value);

    // Working state.
    int mode = 1; // 0 Pixel Difference, 1 Color Chart, 2 Free Point
    int allowed_grey_adjust_diff = 2;
    bool export_extra = false;
    bool view_dirty = false;
    bool points_blink_phase = false;
    QTimer timer_blink;
    QPoint mouse_pos;
    QString color_chart_saved_after_colors_name;
    QString location_color_chart;
    QString location_color_chart_saved_colors;
    QString app_data_dir;
    QString dir_save;
    // How the GUI thread waits for the decoder and ExifTool while this window lives: with its events running and a
    // progress window with Cancel for a long load.
    std::unique_ptr<lv::process_wait_progress> load_progress;
    lv::process_wait_handler* wait_handler_before = nullptr;
    // The program's settings, before the members that start from a stored value.
    std::unique_ptr<settings_store> settings_owner;
    settings_store& settings;
    // Folder of the last successful export ("last_lut_export_path").
    QString last_lut_export_path = stored_lut_export_path();
    // The To Match, Reference and Preview images with their files; the members below name its slots.
    image_slots images;
    QString& image_before_file = images[image_slot::to_match].file;
    QString& image_after_file = images[image_slot::reference].file;
    float saturation_factor = 1.0f;
    // Red, green, blue and grey, 256 bins each, every block scaled to its largest bin.
    std::array<float, 4 * 256> result_histogram{};
    int dropdown_row_height = 30;
    lv::image_unified<lv::image_freeimage>& image_preview = images[image_slot::preview].image;
    lv::image_unified<lv::image_freeimage>& image_before = images[image_slot::to_match].image; // To Match
    lv::image_unified<lv::image_freeimage>& image_after = images[image_slot::reference].image; // Reference
    lv::image_unified<lv::image_freeimage> image_after_saved_colors;
    lv::image_unified<lv::image_freeimage>* image_after_in_use = &image_after;
    lv::image_unified<lv::image_freeimage> lut_cube_image;
    lv::image_unified<lv::image_crossbreed> thumbnail_before;
    lv::image_unified<lv::image_crossbreed> thumbnail_after;
    lv::image_unified<lv::image_crossbreed> thumbnail_preview;
    lv::image_unified<lv::image_crossbreed> thumbnail_lut_source;
    lv::image_unified<lv::image_crossbreed> thumbnail_lut;
    lv::lut_rgba_variable lut_general{32, false};
    lv::lut_rgba_variable lut_general_inverse{32, false};
    // The Log Conversion settings the two LUTs above were last built for: the same settings need no rebuild.
    std::optional<log_conversion_settings> lut_general_settings;
    // The inputs lut_before_after was last computed from (colour_match_inputs): the same inputs need no new run.
    std::optional<QByteArray> lut_before_after_inputs;
    // Runs of the colour match so far.
    std::uint64_t colour_match_runs = 0;
    lv::lut_rgba_variable lut_saturation{17, false};
    lv::lut_rgba_variable lut_saturation_blend{32, false};
    lv::lut_rgba_variable lut_before_after_raw{32, false};
    lv::lut_rgba_variable lut_before_after{32, false};
    std::vector<unsigned char> grey_curve_0 = std::vector<unsigned char>(256);
    std::vector<unsigned char> grey_curve_1 = std::vector<unsigned char>(256);
    std::vector<unsigned char> grey_curve_2 = std::vector<unsigned char>(256);
    lv::monitor_profile_helper display_profile_reader;
    lv::monitor_profile_helper display_profile_reader_preview;
    // Little CMS profile handles; display_profile is closed by the destructor.
    void* display_profile = nullptr;
    void* display_profile_preview = nullptr;
    // The display-correction table: entry i holds the display colour of colour i = red << 16 | green << 8 | blue,
    // its rows filled by the renders that read them. Empty while the shown image needs no correction (no transform,
    // or one that changes no colour).
    display_table all_colors;
    // The Photoshop driver, created on first use by the Photoshop commands.
    std::unique_ptr<lv::photoshop_api> photoshop;
    // Covers the window during Photoshop transfers; the window keeps it at its own size.
    lv::photoshop_waiting_overlay* waiting_overlay = nullptr;
    std::function<void()> lambda_view_change;

    // Widgets (owned by their Qt parents).
    lv::widget_image_area* preview_area = nullptr;
    lv::button_custom* bt_image_after = nullptr;
    lv::button_custom* bt_image_before = nullptr;
    lv::button_custom* bt_image_preview = nullptr;
    lv::button_custom* bt_image_lut = nullptr;
    lv::button_combobox* menu_image_after = nullptr;
    lv::button_combobox* menu_image_before = nullptr;
    lv::button_combobox* menu_image_preview = nullptr;
    lv::button_dark_flat* bt_after_load_file = nullptr;
    lv::button_dark_flat* bt_after_from_photoshop = nullptr;
    lv::button_dark_flat* bt_after_save_as_template = nullptr;
    lv::button_dark_flat* bt_before_load_file = nullptr;
    lv::button_dark_flat* bt_before_from_photoshop = nullptr;
    lv::button_dark_flat* bt_preview_load_file = nullptr;
    lv::button_dark_flat* bt_preview_from_photoshop = nullptr;
    QGridLayout* layout_saved_colors_rows = nullptr;
    // The saved chart colours of the folder, in listing order.
    std::vector<color_chart_saved_colors_record> color_chart_saved_colors;
    // The thumbnail bytes of the entry applied last, kept as they are for storing it again.
    QByteArray saved_colors_jpeg_in_use;
    lv::navigator_zoom_widget_2* navigator = nullptr;
    lv::button_dark_flat* bt_hatching = nullptr;
    lv::button_dark_flat* bt_icc = nullptr;
    QLabel* label_resolution_warning = nullptr;
    lv::button_dark_flat* bt_mode_color_chart = nullptr;
    lv::button_dark_flat* bt_mode_free_point = nullptr;
    lv::button_dark_flat* bt_mode_pixel_difference = nullptr;
    lv::button_dark_flat* bt_export_log_lut = nullptr;
    lv::button_dark_flat* bt_export_color_match_lut = nullptr;
    lv::button_dark_flat* bt_export_combined_lut = nullptr;
    lv::button_dark_flat* bt_photoshop_log_lut = nullptr;
    lv::button_dark_flat* bt_photoshop_color_match_lut = nullptr;
    lv::button_dark_flat* bt_photoshop_combined_lut = nullptr;
    lv::button_combobox* bt_set_colors = nullptr;
    QGridLayout* layout_template_rows = nullptr;
    lv::histogram* histogram_widget = nullptr;
    lv::panel* panel_log_conversion = nullptr;
    lv::button_dark_flat* bt_eye_log_conversion = nullptr;
    lv::fader_long_round* slider_black_point = nullptr;
    lv::fader_long_round* slider_white_point = nullptr;
    lv::fader_long_round* slider_constrast = nullptr;
    lv::fader_long_round* slider_chroma = nullptr;
    lv::fader_long_round* slider_luminance = nullptr;
    lv::fader_long_round* slider_gamma = nullptr;
    lv::button_dark_flat* cb_invert_black_point = nullptr;
    lv::button_dark_flat* cb_invert_white_point = nullptr;
    lv::button_dark_flat* cb_multiply_contrast = nullptr;
    lv::button_dark_flat* cb_multiply_chroma = nullptr;
    lv::button_dark_flat* cb_multiply_luminance = nullptr;
    lv::button_dark_flat* cb_multiply_gamma = nullptr;
    lv::panel* panel_target_matching = nullptr;
    lv::button_dark_flat* bt_eye_target_matching = nullptr;
    lv::fader_long_round* slider_lut_before_after_strength = nullptr;
    lv::fader_long_round* slider_lut_before_after_blur = nullptr;
    lv::checkbox_flat* cb_white_balance = nullptr;
    lv::checkbox_flat* cb_white_balance_keep_full_black_white = nullptr;
    lv::checkbox_flat* cb_neutralize_picked_after_colors = nullptr;
    lv::checkbox_flat* cb_harmonize_saturation = nullptr;
    lv::checkbox_flat* cb_before_after_color_matching = nullptr;
    lv::checkbox_flat* cb_keep_white_black = nullptr;
    lv::checkbox_flat* cb_keep_grey = nullptr;
    lv::fader_small* fader_harmonize_saturation = nullptr;
    lv::fader_long_round* slider_factor_hue = nullptr;
    lv::fader_long_round* slider_factor_saturation = nullptr;
    lv::fader_long_round* slider_factor_brightness = nullptr;
    lv::combobox* combo_color_chart_template = nullptr;
    lv::combobox* combo_color_chart_saved_colors = nullptr;
    lv::button_dark* bt_save_saved_colors = nullptr;
    lv::radio* rb_color_chart_after_image = nullptr;
    lv::radio* rb_color_chart_saved_after_colors = nullptr;
    lv::lineedit* lineedit_before_file = nullptr;
    lv::lineedit* lineedit_after_file = nullptr;
    std::vector<QWidget*> mode_point_widgets;
    std::vector<QWidget*> mode_factor_faders;
    lv::panel* panel_create_target = nullptr;
    lv::button_dark_flat* bt_eye_create_target = nullptr;
    lv::fader_long_round* fader_point_radius = nullptr;
    lv::button_dark_flat* bt_add_color_points = nullptr;
    lv::button_dark_flat* bt_add_grey_points = nullptr;
    lv::button_dark_flat* bt_delete_points = nullptr;
    lv::button_dark_flat* bt_show_chart_markers = nullptr;
    lv::button_dark_flat* bt_rotate_chart = nullptr;
    lv::button_dark_flat* bt_save_template = nullptr;
    lv::fader_long_round* fader_point_hue = nullptr;
    lv::fader_long_round* fader_point_saturation = nullptr;
    lv::fader_long_round* fader_point_brightness = nullptr;
    QScrollArea* scroll_area_right = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Renders target from the image in row bands; the switches are taken on the GUI thread before the bands start.
    void render_bands(const lv::image_unified<lv::image_freeimage>* from,
                      lv::image_unified<lv::image_crossbreed>& target, const preview_render_mapping& mapping,
                      const preview_render_switches& switches, bool no_hatching, bool display_correction);
    // Whether a Reference put into its slot becomes the one in use (false while saved chart colours stay).
    bool reference_follows_install = true;
    // Set while update_image runs, so that a repaint it causes cannot start it again.
    bool updating_image = false;
    // The visible area and the viewport transform the triggers saw last.
    QRect old_visible_area;
    QTransform last_view_transform;
    bool last_view_transform_set = false;
    // The profile pair (image profile and target, by content) the display table was last made for, to skip making
    // it again; no table while the pair leaves every colour as it is.
    std::vector<unsigned char> icc_lut_profile_key;
    // What the last render read: the checked tab's image itself (never a copy that another road loads into), with
    // the generation and size it had, so that a new image is told from a repaint and the view keeps its place.
    struct rendered_source
    {
        const lv::image_unified<lv::image_freeimage>* image = nullptr;
        std::uint64_t generation = 0;
        int width = 0;
        int height = 0;
    };
    rendered_source view_source;
    // The reduced image the histogram counts.
    lv::image_unified<lv::image_crossbreed> histogram_render;
};
