#pragma once

#include "photoshop/photoshop_api.h"
#include "photoshop/photoshop_waiting_overlay.h"

#include "lv/foundation/failure.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class QObject;
class QWidget;

namespace lv {
class lut_rgba_variable;
}

// The six Photoshop commands of the main window, on plain values so that each main-window member is a
// single call. A command shows the waiting overlay, lets the event loop paint it and does the blocking
// transfer from a zero-delay timer on the GUI thread; the overlay hides when the transfer has finished. A failure
// goes to the window's report, which shows it after the transfer.

// Where a command's failures go: those it words itself, and whatever the transfer threw.
struct photoshop_report
{
    lv::failure_sink failure;
    lv::exception_sink thrown;
};

enum class photoshop_lut
{
    log_conversion,
    color_match,
    combined,
};

enum class photoshop_image_target
{
    reference,
    to_match,
    preview,
};

// The hint that ends every Photoshop failure message: where the transfers are allowed or reached on this system.
QString photoshop_automation_hint();

// The overlay's lower text while the command runs.
QString photoshop_command_text(photoshop_lut lut);
QString photoshop_command_text(photoshop_image_target target);

// The name of the application-data copy that a fetched image replaces.
QString photoshop_image_copy_name(photoshop_image_target target);

// Sets the overlay's lower text, shows it and lets it paint; the token hides it when the last copy goes.
std::shared_ptr<lv::photoshop_waiting_overlay::auto_hider> show_waiting_overlay(lv::photoshop_waiting_overlay* overlay,
                                                                                const QString& text);

// Shows the overlay with the text and runs the work from a zero-delay timer in the context (the main
// window); what the work throws goes to `thrown`. Refused with false while another command is still in progress.
bool start_photoshop_command(QObject* context, lv::photoshop_waiting_overlay* overlay, const QString& text,
                             std::function<void()> work, lv::exception_sink thrown);
bool photoshop_command_in_progress();

// The settings a command runs with (photoshop_settings_keys.h), read by the window when the command starts.
struct photoshop_options
{
    QString version;
    bool full_resolution = false;
};

// The driver, created on first use with the stored Photoshop version.
lv::photoshop_api& photoshop_driver(std::unique_ptr<lv::photoshop_api>& driver, const QString& version);

// A LUT of the edge sampled trilinearly from the source at the grid points, colours held within
// 0..1; untitled.
lv::lut_rgba_variable resample_lut(const lv::lut_rgba_variable& source, unsigned edge);

// Sends the LUT (values 0..1, any edge) resampled to edge 17; a failure is reported as a warning.
bool send_lut_to_photoshop(const lv::failure_sink& report, lv::photoshop_api& driver, const lv::lut_rgba_variable& lut);

// The largest image file taken from Photoshop (1 GiB); a larger one is refused unread.
constexpr qint64 photoshop_image_limit_bytes = qint64(1) << 30;

// Fetches the active Photoshop document or its selected layers (reduced unless full_resolution). Only a regular file
// within photoshop_image_limit_bytes that decodes is handed to `load`; when `load` accepts it (true), it replaces the
// application-data copy in the folder (ending with a separator). A file that does not decode is reported as
// information; one that `load` refuses (it tells the user why) leaves the copy as it was; a copy that could not be
// replaced is reported as a warning with the writer's reason. True when the image was loaded.
bool fetch_image_from_photoshop(const lv::failure_sink& report, lv::photoshop_api& driver, bool full_resolution,
                                photoshop_image_target target, const QString& application_data_folder,
                                const std::function<bool(const QString&)>& load);

// The complete commands: overlay, driver on first use, transfer, messages.
bool photoshop_send_lut_command(QWidget* window, lv::photoshop_waiting_overlay* overlay,
                                std::unique_ptr<lv::photoshop_api>& driver, const photoshop_options& options,
                                photoshop_lut lut, std::function<lv::lut_rgba_variable()> compute_lut,
                                photoshop_report report);
bool photoshop_fetch_image_command(QWidget* window, lv::photoshop_waiting_overlay* overlay,
                                   std::unique_ptr<lv::photoshop_api>& driver, const photoshop_options& options,
                                   photoshop_image_target target, const QString& application_data_folder,
                                   std::function<bool(const QString&)> load, photoshop_report report);
