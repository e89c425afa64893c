#pragma once

#include "engine/colour_match.h"
#include "engine/log_conversion_lut.h"

#include "lv/widgets/button_dark_flat.h"
#include "lv/widgets/checkbox_flat.h"
#include "lv/widgets/fader_long_round.h"
#include "lv/widgets/fader_small.h"
#include "lv/widgets/lineedit.h"
#include "lv/widgets/radio.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMainWindow>
#include <QPolygonF>
#include <QRectF>
#include <QString>

// The one main window of the program. Its members are declared here and defined by
// concern in main_window_*.cpp.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    static MainWindow* instance_;

    // Start-up, events, log console.
    // Public: the application object hands its own events on while the window is shown.
    bool event(QEvent* event) override;
    // Console command "grey_diff": a whole number >= 0 becomes allowed_grey_adjust_diff.
    void console_grey_diff(const QString& argument);
    // Console command "export_extra".
    void console_export_extra();
    int allowed_grey_adjust_diff = 2;
    bool export_extra = false;

    // Colour-match engine: state and members.
    // Creates the engine state and the controls it reads; the constructor calls it once.
    void init_colour_engine();
    // Recomputes the grey-axis curves, the saturation blend LUT and the colour-match LUT (output)
    // from the images, the mode, the points and the options.
    void calc_before_after_lut(lv::image_access_argb32 to_match_view, lv::lut_rgba_variable& output);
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

    int mode = 0;                                        // 0 Pixel Difference, 1 Color Chart, 2 Free Point
    lv::image_unified<lv::image_freeimage> image_before; // To Match
    lv::image_unified<lv::image_freeimage> image_after;  // Reference
    QLabel* label_resolution_warning = nullptr;
    QRectF pixel_difference_region{0.0, 0.0, 1.0, 1.0};
    QAbstractButton* bt_image_before = nullptr;
    lv::checkbox_flat* cb_white_balance = nullptr;
    lv::checkbox_flat* cb_white_balance_keep_full_black_white = nullptr;
    lv::checkbox_flat* cb_neutralize_picked_after_colors = nullptr;
    lv::checkbox_flat* cb_harmonize_saturation = nullptr;
    lv::checkbox_flat* cb_before_after_color_matching = nullptr;
    lv::checkbox_flat* cb_keep_white_black = nullptr;
    lv::checkbox_flat* cb_keep_grey = nullptr;
    lv::radio* rb_color_chart_saved_after_colors = nullptr;
    QAbstractButton* bt_log_conversion_eye = nullptr;
    QAbstractButton* bt_target_matching_eye = nullptr;
    lv::fader_long_round* slider_factor_hue = nullptr;
    lv::fader_long_round* slider_factor_saturation = nullptr;
    lv::fader_long_round* slider_factor_brightness = nullptr;
    lv::fader_long_round* slider_lut_before_after_blur = nullptr;
    lv::fader_long_round* slider_lut_before_after_strength = nullptr;
    lv::fader_small* slider_saturation_harmonization = nullptr;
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
    lv::lut_rgba_variable lut_general{32, false};
    lv::lut_rgba_variable lut_general_inverse{32, false};
    lv::lut_rgba_variable lut_saturation{32, true};
    lv::lut_rgba_variable lut_saturation_blend{32, true};
    lv::lut_rgba_variable lut_before_after_difference{32, false};
    lv::lut_rgba_variable lut_before_after{32, false};
    std::vector<unsigned char> grey_adjust_red_before = std::vector<unsigned char>(256);
    std::vector<unsigned char> grey_adjust_green_before = std::vector<unsigned char>(256);
    std::vector<unsigned char> grey_adjust_blue_before = std::vector<unsigned char>(256);
    float saturation_factor = 1.0f;
    std::vector<color_chart_point_new> color_chart_points;
    std::vector<free_color_point_new> free_color_points;
    // Bytes blue, green, red, alpha; one per chart point.
    std::vector<lv::pixel<4, unsigned char>> color_chart_saved_colors;
    QPolygonF polygon_color_chart_before;
    QPolygonF polygon_color_chart_after;

    // LUT export.
    // The exported variants: new LUTs with values 0..1 and the general LUT's edge length.
    lv::lut_rgba_variable calc_lut_without_general() const;
    lv::lut_rgba_variable calc_lut_with_everything() const;
    lv::lut_rgba_variable calc_log_lut() const;
    // The Export LUT commands; the quick form writes into the remembered folder without a dialog.
    void save_lut_without_general(bool quick);
    void save_lut_with_everything(bool quick);
    void save_log_lut();
    // The chosen file path, empty when the dialog was cancelled.
    QString get_lut_save_filename(QString path, const QString& caption, bool quick);
    // Writes the LUT (values 0..1) as an ICC 4.2 input profile; false, with a warning, on failure.
    static bool save_as_icc(const lv::lut_rgba_variable& lut, const QString& description, const QString& path);
    // Folder of the last successful export ("last_lut_export_path").
    QString last_lut_export_path = stored_lut_export_path();
    static QString stored_lut_export_path();
    // Path fields of the To Match and Reference images; exports are named after their files.
    lv::lineedit* lineedit_before_file = nullptr;
    lv::lineedit* lineedit_after_file = nullptr;
};
