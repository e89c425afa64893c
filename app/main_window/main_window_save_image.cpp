/*
 * Saves the processed picture to a file the user names. save_image asks for the name, then
 * save_rendered_image renders in full size, converts the result, adds the colour profile of the
 * shown image and writes the file. Errors are collected as text and reported only after the wait
 * has ended; a save the user cancelled ends without a message.
 */
#include "main_window/main_window.h"

#include "main_window/dialog_saving.h"
#include "main_window/image_file_steps.h"
#include "main_window/settings_keys.h"
#include "main_window/settings_values.h"

#include "lv/foundation/process_wait.h"
#include "lv/foundation/timer.h"
#include "lv/image/freeimage_file_extensions.h"
#include "lv/shell/file_dialogs.h"
#include "lv/shell/wait_cursor.h"
#include "lv/views/widget_image_area.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <new>

void MainWindow::save_image()
{
    if (!preview_area)
        return;
    // baseName stops at the first dot: "beach.raw.tif" proposes "beach".
    const QString base = QFileInfo(images[image_slot::preview].file).baseName();
    // The stored start names a file ("dummy.file") until the first save: its folder is where the dialog opens.
    const QFileInfo start(dir_save);
    const QString folder = start.isDir() ? dir_save : start.absolutePath();
    const QString file = lv::get_save_file_name(this, tr("Save Image"), QDir(folder).filePath(base),
                                                lv::freeimage_file_extensions::save_filter_normal(true));
    if (file.isEmpty())
        return;
    save_rendered_image(file);
}

// True means that the image was written, even if its metadata was not; that case only brings a
// warning.
bool MainWindow::save_rendered_image(const QString& path)
{
    lv::timer timer("save_image", true);
    // Remembered before the outcome is known, so a failed save also moves the next dialog to this
    // folder.
    dir_save = QFileInfo(path).absolutePath();

    bool saved = false;
    bool cancelled = false;
    QString error, metadata_failure;
    {
        // The save is one wait for the user: after the delay its waits (ExifTool writing the tags) show the progress
        // window naming the file, whose Cancel abandons the save and leaves the file as it was.
        const lv::process_wait wait(path, lv::wait_activity::saving);
        // Notes whether the wait counted as cancelled from the start. Such a failure is not taken
        // for the user's cancel below and is still reported.
        const bool refused = wait.cancelled();
        lv::wait_cursor busy;
        dialog_saving saving(this);
        saving.setWindowModality(Qt::ApplicationModal);
        QApplication::processEvents();
        timer.add_step("dialog");

        try {
            const lv::image_unified<lv::image_crossbreed> rendered = render_full_size(false, &timer);
            timer.add_step("calculation");
            QApplication::processEvents();

            lv::image_unified<lv::image_freeimage> image = lv::to_image_unified_freeimage(rendered);
            // The rendered image is built from new pixels, so the profile is taken over from the
            // image of the checked tab.
            if (const lv::image_unified<lv::image_freeimage>* source = checked_tab_image())
                image.image.set_icc_profile(source->image.get_icc_profile_handle());
            const QString suffix = QFileInfo(path).suffix().toLower();
            // Only the two JPEG endings read the quality setting, and "PHOTO.JPG" counts too
            // because the suffix is in lower case; other formats get -1.
            const int quality = suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")
                                    ? read_setting(settings, settings_keys::settings_jpeg_quality)
                                    : -1;
            saved = save_image_replacing(image, path, quality, &error, &metadata_failure);
        } catch (const std::bad_alloc&) {
            error = tr("there is not enough memory for it");
        }
        // Has to be asked while the wait still exists. A save that succeeded stays a success even
        // if Cancel was pressed late.
        cancelled = !saved && !refused && wait.cancelled();
        timer.add_step("save");
    }
    if (cancelled)
        return false;
    // The block above has closed, so the wait cursor and the saving dialog are gone before a
    // message appears.
    if (!saved)
        report({lv::failure::level::critical, tr("Could not save image"),
                tr("The image could not be saved as \"%1\": %2.").arg(QDir::toNativeSeparators(path), error)});
    else if (!metadata_failure.isEmpty())
        report({lv::failure::level::warning, tr("Image saved without its metadata"),
                tr("The image was saved as \"%1\", but %2.").arg(QDir::toNativeSeparators(path), metadata_failure)});
    return saved;
}
