#include "main_window/main_window.h"

#include "main_window/settings_keys.h"

#include "lv/foundation/process_wait.h"
#include "lv/foundation/timer.h"
#include "lv/image/pending_exif_tags.h"
#include "lv/shell/wait_cursor.h"
#include "lv/views/widget_image_area.h"
#include "lv/widgets/button_custom.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <iostream>
#include <memory>
#include <new>

namespace {

// Long enough for the first frame of a new image to be drawn before ExifTool starts.
constexpr int exif_read_delay_ms = 1000;

QString folder_of(const QString& path)
{
    return QFileInfo(path).absolutePath() + "/";
}

} // namespace

lv::image_unified<lv::image_crossbreed> MainWindow::make_thumbnail(const lv::image_unified<lv::image_freeimage>& image)
{
    const QSize size = thumbnail_size(image.width(), image.height());
    if (size.isEmpty() || !image.image)
        return {};
    // Reduced first and converted second: the same nearest-neighbour pixels, without a full-size copy.
    lv::image_unified<lv::image_crossbreed> thumbnail =
        image.scaled_fast(size.width(), size.height()).image.to_crossbreed();
    thumbnail.exif = image.exif;
    thumbnail.exif_pending = image.exif_pending;
    thumbnail.is_jpeg = image.is_jpeg;
    thumbnail.is_tiff = image.is_tiff;
    thumbnail.is_raw = image.is_raw;
    return thumbnail;
}

bool MainWindow::decode_image_file(const QString& path, lv::image_unified<lv::image_freeimage>& decoded,
                                   bool show_message, lv::image_freeimage* replaced, QString* failure)
{
    lv::wait_cursor busy;
    QString reason;
    try {
        const QFileInfo file(path);
        // Checked before anything opens it: a pipe or a device would block the window on its first read.
        if (!file.exists()) {
            reason = tr("The file does not exist.");
        } else if (!file.isFile()) {
            reason = tr("It is not a regular file.");
        } else {
            decoded.non_d50 = non_d50;
            decoded.keep_32_bits = true;
            decoded.load(path, false, false, true);
            if (!decoded.image || decoded.width() <= 0 || decoded.height() <= 0) {
                reason = decoded.image.load_error();
            } else {
                decoded.image.convert_to_32_bits();
                if (decoded.bytes_per_pixel() != 4)
                    reason = tr("The image could not be converted to 8 bits per channel.");
                else if (!replaced ||
                         !lv::same_profile_content(replaced->get_icc_profile(), decoded.image.get_icc_profile()) ||
                         !decoded.image.adopt_transforms(*replaced))
                    decoded.image.create_transform(display_profile);
            }
        }
    } catch (const std::bad_alloc&) {
        reason = tr("There is not enough memory for this image.");
    } catch (const std::exception& e) {
        reason = QString::fromLocal8Bit(e.what());
    }
    const bool ok = decoded.image && decoded.bytes_per_pixel() == 4 && reason.isEmpty();
    busy.release();
    // The user ended the load: nothing to say, and the image stays empty with the mark of the cancel.
    if (!ok && decoded.image.load_cancelled())
        return false;
    if (ok) {
        // The file's full metadata (for a later save) is read once the image is on screen, not before.
        if (decoded.exif_pending)
            QTimer::singleShot(exif_read_delay_ms, this, [pending = decoded.exif_pending] { pending->start(); });
        // A truncated or damaged file loads as far as it goes; the user learns that the rest is not from the file.
        if (show_message && !decoded.image.load_warning().isEmpty())
            report({lv::failure::level::warning, tr("Image truncated or damaged"),
                    tr("The file \"%1\" was not read whole.").arg(QDir::toNativeSeparators(path)) + "\n\n" +
                        decoded.image.load_warning()});
        // Without the tags the load waited for, the picture is shown as stored and in the profile its pixels give.
        if (show_message && !decoded.tags_failure.isEmpty())
            report({lv::failure::level::warning, tr("Image tags not read"),
                    tr("The tags of \"%1\" could not be read: %2. Its orientation and colour profile were not taken "
                       "from them.")
                        .arg(QDir::toNativeSeparators(path), decoded.tags_failure)});
        return true;
    }
    decoded = lv::image_unified<lv::image_freeimage>();
    if (failure)
        *failure = reason;
    if (show_message) {
        QString text = tr("The file \"%1\" could not be read as an image.").arg(QDir::toNativeSeparators(path));
        if (!reason.isEmpty())
            text += "\n\n" + reason;
        report({lv::failure::level::critical, tr("Could not load image"), text});
    }
    return false;
}

bool MainWindow::install_image_file(int slot, const QString& path, const QString& file, bool reference_follows)
{
    // Decoded into a temporary: a file that cannot be read changes neither the image nor its remembered path.
    const bool before = slot == 1;
    lv::image_unified<lv::image_freeimage> decoded;
    if (!decode_image_file(path, decoded, true, before ? &image_before.image : &image_after.image))
        return false;
    lv::wait_cursor busy;
    put_into_slot(slot, std::move(decoded), file, reference_follows);
    // A transient image still shows where it came from.
    if (lv::lineedit* field = before ? lineedit_before_file : lineedit_after_file)
        field->setText(path);
    write_setting(settings, before ? settings_keys::image_before : settings_keys::image_after, file);
    return true;
}

bool MainWindow::load_image_file(int slot, const QString& path, bool transient)
{
    lv::timer timer("load_image_file", true);
    const bool before = slot == 1;
    if (!install_image_file(slot, path, transient ? QString() : path))
        return false;
    timer.add_step("decode");
    lv::wait_cursor busy;

    if (!before) {
        rb_color_chart_after_image->setChecked(true);
        for (lv::button_dark_flat* tool : {bt_add_color_points, bt_add_grey_points, bt_delete_points})
            if (tool)
                tool->setEnabled(true);
    }
    if (!transient)
        write_setting(settings, before ? settings_keys::path_image_before : settings_keys::path_image_after,
                      folder_of(path));
    timer.add_step("swap");
    if (!render_recomputes_match())
        calc_before_after_lut(image_before.image.to_image_access_argb32(), lut_before_after);
    if (before)
        clear_point_selection();
    view_dirty = true;
    update_icc_lut();
    timer.add_step("update_icc_lut");
    preview_area->update();
    return true;
}

void MainWindow::do_load_before_image(const QString& path, bool transient)
{
    load_image_file(1, path, transient);
}

void MainWindow::do_load_after_image(const QString& path, bool transient)
{
    load_image_file(2, path, transient);
}

bool MainWindow::load_preview_without_file(const QString& path)
{
    // A temporary transfer or the working copy is no place to step from: a file that cannot be read leaves the
    // area's current file as it was, a loaded one leaves it none.
    const QString folder = preview_area->folder;
    const QString name = preview_area->file_name;
    if (!preview_area->load_image(path)) {
        preview_area->folder = folder;
        preview_area->file_name = name;
        return false;
    }
    preview_area->file_name.clear();
    images[image_slot::preview].file.clear();
    return true;
}

bool MainWindow::render_recomputes_match() const
{
    // The sources update_image renders from; with one of them the next render computes the match itself, and
    // computing it at the load as well would double the wait for the first frame.
    // A view that is not shown is not painted, and the exports read the match as it is.
    if (!preview_area || !navigator || !preview_area->isVisible() || isMinimized())
        return false;
    auto usable = [](const lv::image_unified<lv::image_freeimage>* image) {
        return image && image->image && image->bytes_per_pixel() == 4 && image->width() > 0 && image->height() > 0;
    };
    if (bt_image_preview->isChecked() && usable(&image_preview))
        return true;
    if (bt_image_before->isChecked())
        return usable(&image_before);
    if (bt_image_after->isChecked())
        return usable(image_after_in_use);
    return bt_image_lut->isChecked();
}

void MainWindow::put_into_slot(int slot, lv::image_unified<lv::image_freeimage>&& image, const QString& file,
                               bool reference_follows)
{
    reference_follows_install = reference_follows;
    images.install(slot == 1 ? image_slot::to_match : image_slot::reference, std::move(image), file);
    reference_follows_install = true;
}

void MainWindow::slot_installed(image_slot slot)
{
    const image_slot_state& state = images[slot];
    switch (slot) {
    case image_slot::to_match:
        thumbnail_before = make_thumbnail(image_before);
        bt_image_before->setToolTip(state.file);
        bt_image_before->update();
        break;
    case image_slot::reference:
        if (reference_follows_install) {
            image_after_in_use = &image_after;
            thumbnail_after = make_thumbnail(image_after);
        }
        bt_image_after->setToolTip(state.file);
        bt_image_after->update();
        break;
    case image_slot::preview:
        preview_installed();
        return;
    }
    view_dirty = true;
    if (preview_area)
        preview_area->update();
}

int MainWindow::resolve_mime_target(int target) const
{
    if (target > 3)
        return 0;
    if (target >= 1)
        return target;
    if (bt_image_before->isChecked())
        return 1;
    if (bt_image_after->isChecked())
        return 2;
    if (bt_image_preview->isChecked())
        return 3;
    return 0;
}

void MainWindow::refuse_lut_visualisation_content()
{
    report({lv::failure::level::critical, tr("Can't paste or drop into the LUT visualization"),
            tr("An image can't be pasted or dropped into the LUT visualisation.\nSelect a different viewing mode "
               "first to specify which image you want to replace.")});
}

void MainWindow::load_mime(const QMimeData* mime, int target)
{
    if (!mime)
        return;
    // Inside a wait a load would be refused, and an image put in at once would be replaced when the waiting load
    // ends: what the user dropped comes after it, as dropped.
    if (lv::process_wait::open()) {
        auto held = std::make_shared<QMimeData>();
        if (mime->hasUrls())
            held->setUrls(mime->urls());
        if (mime->hasImage())
            held->setImageData(mime->imageData());
        std::cout << "The drop is taken once the work in progress has ended." << std::endl;
        lv::process_wait::after_waits(this, [this, held, target] { load_mime(held.get(), target); });
        return;
    }
    const int slot = resolve_mime_target(target);
    if (mime->hasUrls()) {
        const QList<QUrl> urls = mime->urls();
        // Only the first URL counts, and only a local file.
        if (urls.isEmpty() || !urls.first().isLocalFile())
            return;
        const QString path = urls.first().toLocalFile();
        if (path.isEmpty())
            return;
        bool loaded = true;
        if (slot == 3) {
            lv::image_unified<lv::image_freeimage> probe;
            if (!QFileInfo(path).isFile()) {
                loaded = decode_image_file(path, probe, true);
            } else {
                // The area keeps its image and file when the file cannot be decoded (it shows its own message).
                bool emitted = false;
                const QMetaObject::Connection seen = connect(preview_area, &lv::widget_image_area::signal_image_load,
                                                             this, [&emitted] { emitted = true; });
                preview_area->load_image(path);
                disconnect(seen);
                loaded = emitted;
            }
            if (loaded) {
                write_setting(settings, settings_keys::settings_file_last_image,
                              preview_area->folder + "/" + preview_area->file_name);
                bt_image_preview->setToolTip(path);
            }
        } else if (slot == 1 || slot == 2) {
            loaded = load_image_file(slot, path, false);
        } else {
            refuse_lut_visualisation_content();
        }
        if (!loaded)
            return;
        view_dirty = true;
        clear_point_selection();
        return;
    }
    if (!mime->hasImage())
        return;

    if (slot == 0) {
        refuse_lut_visualisation_content();
        view_dirty = true;
        update_image();
        return;
    }
    // Clipboard and dropped images arrive in any format and any size: one that cannot be had in memory is
    // refused, and the slot keeps its image.
    lv::image_unified<lv::image_freeimage> pasted;
    try {
        const QImage data = qvariant_cast<QImage>(mime->imageData());
        if (data.isNull())
            return;
        const QImage argb = data.convertToFormat(QImage::Format_ARGB32, Qt::ColorOnly);
        if (!argb.isNull())
            pasted = lv::to_image_unified_freeimage(argb);
    } catch (const std::bad_alloc&) {
        pasted = lv::image_unified<lv::image_freeimage>();
    }
    if (!pasted.image || pasted.width() <= 0) {
        report({lv::failure::level::critical, tr("Could not paste image"),
                tr("The image is too large: there is not enough memory for it.")});
        return;
    }

    if (slot == 3) {
        pasted.image.set_icc_profile(display_profile_preview);
        // Through the area, which the Preview slot takes it from (without a file, so that nothing steps from it).
        preview_area->load_image(std::move(pasted));
        write_setting(settings, settings_keys::settings_file_last_image, QString());
    } else {
        const bool before = slot == 1;
        if (!before)
            rb_color_chart_after_image->setChecked(true);
        put_into_slot(slot, std::move(pasted), QString());
        write_setting(settings, before ? settings_keys::image_before : settings_keys::image_after, QString());
        if (before && !render_recomputes_match())
            calc_before_after_lut(image_before.image.to_image_access_argb32(), lut_before_after);
        // A pasted image has no profile: the display table of its tab becomes neutral.
        update_icc_lut();
    }
    view_dirty = true;
    update_image();
}

// The pair steps as D and A step it: both images by the same number of places.
void MainWindow::before_after_previous_files(bool)
{
    step_image_pair(-1);
}

void MainWindow::before_after_next_files(bool)
{
    step_image_pair(1);
}
