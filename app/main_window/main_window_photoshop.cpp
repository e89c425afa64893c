/*
 * Connects the window's buttons and LUT calculations to Photoshop. Three methods send a LUT and
 * three fetch an image, and each passes the same window, overlay, settings and failure handlers to
 * a shared command, together with a callback for the part that differs. setup_photoshop_controls
 * has to run before them, because it creates the waiting overlay they hand over.
 */
#include "main_window/main_window.h"

#include "main_window/settings_keys.h"

#include "photoshop/photoshop_commands.h"

#include "lv/lut/lut_rgba_variable.h"
#include "lv/views/widget_image_area.h"
#include "lv/widgets/button_custom.h"

void MainWindow::setup_photoshop_controls()
{
    waiting_overlay = new lv::photoshop_waiting_overlay(true, this);
    waiting_overlay->set_text_top(tr("Waiting for Photoshop"));
    // The overlay takes the size the window has at this moment.
    waiting_overlay->setFixedSize(size());
    waiting_overlay->hide();

    connect(bt_after_from_photoshop, &QPushButton::clicked, this, [this] { get_after_image_from_photoshop(); });
    connect(bt_before_from_photoshop, &QPushButton::clicked, this, [this] { get_before_image_from_photoshop(); });
    connect(bt_preview_from_photoshop, &QPushButton::clicked, this, [this] { get_preview_image_from_photoshop(); });
}

// Read anew for each command, so a changed setting counts from the next transfer on.
photoshop_options MainWindow::photoshop_settings() const
{
    return {read_setting(settings, settings_keys::photoshop_version),
            read_setting(settings, settings_keys::photoshop_transfer_full_res)};
}

// Two ways back to the user: a described failure goes to report, a caught exception to
// report_later. Both handlers hold the window's pointer, so the window must outlive the command.
photoshop_report MainWindow::photoshop_failures()
{
    return {[this](const lv::failure& failure) { report(failure); },
            [this](std::exception_ptr thrown) { report_later(thrown); }};
}

void MainWindow::send_log_lut_to_photoshop()
{
    // The LUT is passed as a function, so it is calculated when the command calls for it and not
    // while the arguments are put together.
    photoshop_send_lut_command(
        this, waiting_overlay, photoshop, photoshop_settings(), photoshop_lut::log_conversion,
        [this] { return calc_log_lut(); }, photoshop_failures());
}

void MainWindow::send_color_match_lut_to_photoshop()
{
    photoshop_send_lut_command(
        this, waiting_overlay, photoshop, photoshop_settings(), photoshop_lut::color_match,
        [this] { return calc_lut_without_general(); }, photoshop_failures());
}

void MainWindow::send_combined_lut_to_photoshop()
{
    photoshop_send_lut_command(
        this, waiting_overlay, photoshop, photoshop_settings(), photoshop_lut::combined,
        [this] { return calc_lut_with_everything(); }, photoshop_failures());
}

void MainWindow::get_after_image_from_photoshop()
{
    // The callback's result tells the command whether the fetched file could be loaded. The
    // Reference goes to image number 2, the image to match to number 1.
    photoshop_fetch_image_command(
        this, waiting_overlay, photoshop, photoshop_settings(), photoshop_image_target::reference, app_data_dir,
        [this](const QString& path) { return load_image_file(2, path, true); }, photoshop_failures());
}

void MainWindow::get_before_image_from_photoshop()
{
    photoshop_fetch_image_command(
        this, waiting_overlay, photoshop, photoshop_settings(), photoshop_image_target::to_match, app_data_dir,
        [this](const QString& path) { return load_image_file(1, path, true); }, photoshop_failures());
}

void MainWindow::get_preview_image_from_photoshop()
{
    photoshop_fetch_image_command(
        this, waiting_overlay, photoshop, photoshop_settings(), photoshop_image_target::preview, app_data_dir,
        [this](const QString& path) {
            // The image has no file of its own: the next start takes the copy.
            if (!load_preview_without_file(path))
                return false;
            // Reached only after a successful load: a failed one keeps the stored last image, the
            // tool tip and the point selection.
            write_setting(settings, settings_keys::settings_file_last_image, QString());
            bt_image_preview->setToolTip(QString());
            clear_point_selection();
            return true;
        },
        photoshop_failures());
}
