/*
 * Runs transfers with Photoshop on the GUI thread, one at a time. A command shows the waiting
 * overlay, returns to its caller and does its work later from a zero timer. That work gets or
 * makes the driver, then either computes, resamples and sends a LUT, or fetches an image, checks
 * it, hands it to the window's loader and keeps a copy. A transfer that fails is told through the
 * failure sink, an exception through the thrown sink.
 */
#include "photoshop/photoshop_commands.h"

#include "lv/foundation/write_file_whole.h"
#include "lv/lut/lut_rgba_variable.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace {

// Must equal the edge length that photoshop_api::apply_lut accepts, otherwise it refuses what
// send_lut_to_photoshop gives it.
constexpr unsigned transfer_edge = 17;

// GUI thread only: set from a command's start until its deferred work has finished.
bool command_in_progress = false;

// The fixed context lets these free functions find their texts among the translations of
// MainWindow.
QString tr(const char* text)
{
    return QCoreApplication::translate("MainWindow", text);
}

// A decoded image proves the file complete before it may replace anything. Only a regular file within the limit
// is opened: a pipe would block the window on its first read, and a huge file would fill the memory.
bool decodes(const QString& path)
{
    const QFileInfo file(path);
    if (!file.isFile() || file.size() > photoshop_image_limit_bytes) {
        qWarning().noquote() << "The fetched image" << path << "is no regular file of at most"
                             << photoshop_image_limit_bytes << "bytes";
        return false;
    }
    QImageReader reader(path);
    // The format is told from the bytes, and the file name's suffix is ignored.
    reader.setDecideFormatFromContent(true);
    return !reader.read().isNull();
}

// Replaces the copy by the file's bytes written whole, so a reader never sees half a file. Empty when it did,
// else why not.
QString replace_copy(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return tr("Could not read \"%1\": %2.").arg(QDir::toNativeSeparators(source), in.errorString());
    // The whole file passes through memory. Its size is bounded because fetch_image_from_photoshop
    // gets here only after decodes has refused files over the limit.
    return lv::write_file_whole(target, in.readAll()).message();
}

} // namespace

QString photoshop_automation_hint()
{
#ifdef Q_OS_MACOS
    return tr("\n\nPlease also check in \"System Settings\" → \"Privacy & Security\" → \"Automation\" that "
              "Tonequill.app is allowed to control Photoshop.");
#else
    // Here the transfers go through the stand-in program of the script host, not through a system setting.
    const QString host = qEnvironmentVariable("TONEQUILL_PHOTOSHOP_HOST");
    // A variable set to an empty text counts as not set.
    if (host.isEmpty())
        return tr("\n\nOn Linux the transfers with Photoshop go through the program named by the environment "
                  "variable TONEQUILL_PHOTOSHOP_HOST, which is not set.");
    return tr("\n\nOn Linux the transfers with Photoshop go through the program named by the environment "
              "variable TONEQUILL_PHOTOSHOP_HOST, \"%1\", which could not be started or gave no answer.")
        .arg(QDir::toNativeSeparators(host));
#endif
}

QString photoshop_command_text(photoshop_lut lut)
{
    // Without a default label a compiler can warn about an enumerator that is not handled, and the
    // return after the switch still covers whatever falls through.
    switch (lut) {
    case photoshop_lut::log_conversion:
        return tr("Sending Log Conversion LUT to Photoshop");
    case photoshop_lut::color_match:
        return tr("Sending Color Match LUT to Photoshop");
    case photoshop_lut::combined:
        break;
    }
    return tr("Sending Combined LUT to Photoshop");
}

QString photoshop_command_text(photoshop_image_target target)
{
    switch (target) {
    case photoshop_image_target::reference:
        return tr("Loading reference image from Photoshop");
    case photoshop_image_target::to_match:
        return tr("Loading image to match from Photoshop");
    case photoshop_image_target::preview:
        break;
    }
    return tr("Loading preview image from Photoshop");
}

QString photoshop_image_copy_name(photoshop_image_target target)
{
    // The reference goes under "after" and the image to match under "before". Exchanging the names
    // would swap the two copies kept for the next start.
    switch (target) {
    case photoshop_image_target::reference:
        return QStringLiteral("image_after_data.png");
    case photoshop_image_target::to_match:
        return QStringLiteral("image_before_data.png");
    case photoshop_image_target::preview:
        break;
    }
    return QStringLiteral("image_preview_data.png");
}

std::shared_ptr<lv::photoshop_waiting_overlay::auto_hider> show_waiting_overlay(lv::photoshop_waiting_overlay* overlay,
                                                                                const QString& text)
{
    if (overlay != nullptr)
        overlay->set_text_bot(text);
    // Shared, so that the timer's callable can carry the token and be copied without creating a
    // second auto_hider.
    auto token = std::make_shared<lv::photoshop_waiting_overlay::auto_hider>(overlay);
    if (overlay != nullptr) {
        overlay->show();
        overlay->raise();
    }
    // The overlay has to be painted now, because the transfer that follows blocks the event loop.
    // This call also delivers waiting input, so code that was not expected may run before it
    // returns.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    return token;
}

bool start_photoshop_command(QObject* context, lv::photoshop_waiting_overlay* overlay, const QString& text,
                             std::function<void()> work, lv::exception_sink thrown)
{
    if (command_in_progress) {
        qWarning() << "A Photoshop transfer is still in progress";
        return false;
    }
    // Set before the overlay is shown: show_waiting_overlay processes events, and a click among
    // them could otherwise start a second command.
    command_in_progress = true;
    auto token = show_waiting_overlay(overlay, text);
    // Cleared when the callable is destroyed, whether it ran or its context went first.
    auto release = std::shared_ptr<void>(nullptr, [](void*) { command_in_progress = false; });
    // The zero delay lets the caller return to the event loop before the work starts. If context
    // is destroyed first, the work never runs. The body does not use token and release; they are
    // captured so that they live exactly as long as the callable.
    QTimer::singleShot(0, Qt::PreciseTimer, context,
                       [token, release, work = std::move(work), thrown = std::move(thrown)] {
                           // Qt does not support exceptions thrown through its event loop, so
                           // whatever work throws is caught here and passed on as an
                           // exception_ptr.
                           try {
                               work();
                           } catch (...) {
                               if (thrown)
                                   thrown(std::current_exception());
                           }
                       });
    // Says that the work was scheduled, not that the transfer succeeded; the result comes later
    // through the sinks.
    return true;
}

bool photoshop_command_in_progress()
{
    return command_in_progress;
}

lv::photoshop_api& photoshop_driver(std::unique_ptr<lv::photoshop_api>& driver, const QString& version)
{
    // The version counts only in the call that makes the driver. Later calls return the same
    // object, and with it the same temporary folder.
    if (!driver)
        driver = std::make_unique<lv::photoshop_api>(version, false);
    return *driver;
}

lv::lut_rgba_variable resample_lut(const lv::lut_rgba_variable& source, unsigned edge)
{
    lv::lut_rgba_variable result(edge, false);
    // The edge must be at least 2, since an edge of 1 makes this 0 and the positions 0/0. For edge
    // 17 it is 16, so index 4 reads the source at 0.25 and index 16 at exactly 1.
    const float last = float(edge - 1);
    for (unsigned i = 0; i < edge; ++i)
        for (unsigned j = 0; j < edge; ++j)
            for (unsigned k = 0; k < edge; ++k) {
                lv::lut_rgba_variable::entry value =
                    source.interpolate(float(i) / last, float(j) / last, float(k) / last);
                // The driver takes values from 0 to 1, so a LUT that overshoots is cut off at both
                // ends: 1.2 becomes 1 and -0.1 becomes 0.
                value.blue = std::clamp(value.blue, 0.0f, 1.0f);
                value.green = std::clamp(value.green, 0.0f, 1.0f);
                value.red = std::clamp(value.red, 0.0f, 1.0f);
                result.at(i, j, k) = value;
            }
    return result;
}

bool send_lut_to_photoshop(const lv::failure_sink& report, lv::photoshop_api& driver, const lv::lut_rgba_variable& lut)
{
    // Resampled whatever its edge length, so the driver's size check passes for any source.
    if (driver.apply_lut(resample_lut(lut, transfer_edge)))
        return true;
    // The driver's false does not tell a missing script, a profile that could not be built and a
    // failed run apart, so one text with the hint serves them all.
    report({lv::failure::level::warning, tr("Sending LUT to Adobe Photoshop failed"),
            tr("Failed to send the LUT to Adobe Photoshop.\nPlease make sure Photoshop is running and a document is "
               "open.%1")
                .arg(photoshop_automation_hint())});
    return false;
}

bool fetch_image_from_photoshop(const lv::failure_sink& report, lv::photoshop_api& driver, bool full_resolution,
                                photoshop_image_target target, const QString& application_data_folder,
                                const std::function<bool(const QString&)>& load)
{
    const QString path = driver.save_active_layer(full_resolution ? lv::photoshop_api::ImageResolution::full
                                                                  : lv::photoshop_api::ImageResolution::reduced);
    // The empty path is tested first, so a failed export does not also log a warning about a file
    // that was never named.
    if (path.isEmpty() || !decodes(path)) {
        // The driver leaves its file to the caller, so a file that is refused has to be removed
        // here as well.
        if (!path.isEmpty())
            QFile::remove(path);
        report({lv::failure::level::information, tr("Loading from Adobe Photoshop failed"),
                tr("Failed to load an image/layer from Adobe Photoshop.\nPlease make sure Adobe Photoshop is running "
                   "and a document is open.%1")
                    .arg(photoshop_automation_hint())});
        return false;
    }

    qDebug("PS saved image at: '%s'.", path.toUtf8().constData());
    // Only an image the window took (its loader said why not otherwise) replaces the working copy.
    const bool loaded = load(path);
    if (loaded) {
        // The folder and the name are joined without a separator, so application_data_folder must
        // end in one.
        const QString why = replace_copy(path, application_data_folder + photoshop_image_copy_name(target));
        // A failed copy is only a warning and loaded stays true, because the window already shows
        // the new image.
        if (!why.isEmpty())
            report({lv::failure::level::warning, tr("Keeping the image from Adobe Photoshop failed"),
                    tr("The image from Adobe Photoshop is loaded, but its copy for the next start could not be "
                       "saved.\n\n%1")
                        .arg(why)});
    }
    // Comes after the copy, which still reads from this file.
    QFile::remove(path);
    return loaded;
}

bool photoshop_send_lut_command(QWidget* window, lv::photoshop_waiting_overlay* overlay,
                                std::unique_ptr<lv::photoshop_api>& driver, const photoshop_options& options,
                                photoshop_lut lut, std::function<lv::lut_rgba_variable()> compute_lut,
                                photoshop_report report)
{
    // The driver is captured by reference and used after this function has returned, so the
    // pointer must live at least as long as window, the timer's context. The options are copied,
    // and compute_lut runs only in the deferred work, when the overlay is already up.
    return start_photoshop_command(
        window, overlay, photoshop_command_text(lut),
        [&driver, options, compute_lut = std::move(compute_lut), failure = report.failure] {
            lv::photoshop_api& api = photoshop_driver(driver, options.version);
            send_lut_to_photoshop(failure, api, compute_lut());
        },
        std::move(report.thrown));
}

bool photoshop_fetch_image_command(QWidget* window, lv::photoshop_waiting_overlay* overlay,
                                   std::unique_ptr<lv::photoshop_api>& driver, const photoshop_options& options,
                                   photoshop_image_target target, const QString& application_data_folder,
                                   std::function<bool(const QString&)> load, photoshop_report report)
{
    // The folder is captured by value because the caller's string may be gone when the timer
    // fires. The loader's answer does not reach this function's caller, who learns only whether
    // the command was started.
    return start_photoshop_command(
        window, overlay, photoshop_command_text(target),
        [&driver, options, target, application_data_folder, load = std::move(load), failure = report.failure] {
            lv::photoshop_api& api = photoshop_driver(driver, options.version);
            fetch_image_from_photoshop(failure, api, options.full_resolution, target, application_data_folder, load);
        },
        std::move(report.thrown));
}
