/*
 * Keeps three things in step: the list of entries in memory, the files in the folder, and the rows
 * and combo box that show them. Loading empties list and widgets and fills them from the folder
 * again, and both storing and deleting end with such a reload. Applying an entry replaces the
 * current points, colours and Reference image together and then recomputes the match. The colour
 * lists run parallel to the list of points, so code that changes one has to change the others at
 * the same index.
 */
#include "main_window/main_window.h"

#include "main_window/settings_keys.h"

#include "targets/colour_targets.h"
#include "targets/named_file.h"

#include "lv/shell/message_box.h"
#include "lv/widgets/button_combobox.h"
#include "lv/widgets/button_custom.h"
#include "lv/widgets/button_dark.h"
#include "lv/widgets/combobox.h"

#include <QApplication>
#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

// Saved chart colours: entries read from the folder, listed as rows of the Reference tab's "+" drop-down,
// applied in place of a Reference image, stored from the current Reference and deleted.

namespace {

// Relative chart coordinates (u, v) in the Reference quadrilateral, in relative image coordinates.
QPointF reference_position(const QPolygonF& quadrilateral, double u, double v)
{
    // Blends the four corners: (0, 0) gives corner 0, (1, 0) corner 1, (1, 1) corner 2 and (0, 1)
    // corner 3, while (0.5, 0.5) gives their mean. The corners therefore have to run around the
    // chart in this order.
    const QPolygonF q = checked_chart_quadrilateral(quadrilateral);
    return (1.0 - v) * ((1.0 - u) * q[0] + u * q[1]) + v * (u * q[2] + (1.0 - u) * q[3]);
}

// The JPEG bytes of an image scaled so that its longer side is 800 pixels; empty when it cannot be encoded.
QByteArray encode_thumbnail(const lv::image_unified<lv::image_freeimage>& image)
{
    // Divides by the height, so the image must have pixels; the caller tests this with has_pixels.
    const double q = static_cast<double>(image.width()) / image.height();
    // 6000 x 4000 gives a ratio of 1.5 and 800 x 533; 1000 x 2000 gives 0.5 and 400 x 800. The
    // lower limit of 1 keeps a very narrow image from shrinking to nothing.
    const int w = q > 1.0 ? 800 : std::max(1, static_cast<int>(q * 800.0));
    const int h = q > 1.0 ? std::max(1, static_cast<int>(800.0 / q)) : 800;
    const lv::image_unified<lv::image_crossbreed> scaled = image.scaled_fast(w, h).image.to_crossbreed();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPG");
    writer.setQuality(50);
    if (!writer.write(scaled.image)) {
        qWarning().noquote() << "Could not encode the Reference thumbnail:" << writer.errorString();
        // The caller stores the empty bytes as they are: the entry then has its colours but no
        // picture.
        return QByteArray();
    }
    return bytes;
}

bool has_pixels(const lv::image_unified<lv::image_freeimage>* image)
{
    return image && image->image && image->width() > 0 && image->height() > 0;
}

} // namespace

void MainWindow::setup_saved_colors()
{
    // The folder is listed once at start-up, by the settings restore.
    connect(bt_after_save_as_template, &QPushButton::clicked, this, [this] { save_chart_colors_as_template(); });
}

// Rebuilds the list, the combo box and the rows from the files. Entries that exist only in memory
// are dropped, so changes have to be written before this is called.
void MainWindow::color_chart_saved_colors_load()
{
    color_chart_saved_colors.clear();
    combo_color_chart_saved_colors->clear();
    if (layout_saved_colors_rows) {
        // A click on one of these rows can start the rebuild: the widgets go by deferred deletion.
        while (QLayoutItem* item = layout_saved_colors_rows->takeAt(0)) {
            if (QWidget* widget = item->widget()) {
                widget->hide();
                widget->deleteLater();
            }
            // takeAt hands the layout item over to the caller, and deleting it leaves its widget
            // alone, which is why the widget is dealt with separately.
            delete item;
        }
    }
    const QFileInfoList files =
        QDir(location_color_chart_saved_colors)
            .entryInfoList(QStringList{QStringLiteral("*.ccsc")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    qDebug() << "Files in location_color_chart with ccsc extension:" << files.size();
    // The counter is raised before a row is placed, so the first file lands in grid row 1.
    int unused = 0;
    int row = 0;
    for (const QFileInfo& file : files)
        color_chart_saved_colors_add(file.absoluteFilePath(), true, unused, row);
    // The height allows for three rows more than there are files: ten files give 13 rows plus 24
    // pixels.
    if (menu_image_after && menu_image_after->popup)
        menu_image_after->popup->setFixedSize(300, (int(files.size()) + 3) * dropdown_row_height + 24);
    // Leaves the combo box without a chosen entry after the refill.
    combo_color_chart_saved_colors->setCurrentText(QString());
    combo_color_chart_saved_colors->setCurrentIndex(-1);
}

// Reads one file and adds it to the list, the combo box and, if there is a layout for them, the
// rows. A file that cannot be read still becomes an entry with its read_error set: its name stays
// taken, and storing under that name is refused.
void MainWindow::color_chart_saved_colors_add(const QString& path, bool removable, int&, int& row)
{
    QStringList warnings;
    color_chart_saved_colors_record entry = read_saved_colors_file(path, &warnings);
    if (!entry.read_error.isEmpty())
        qWarning().noquote() << "Saved color chart" << path << "could not be read:" << entry.read_error;
    for (const QString& warning : warnings)
        qWarning().noquote() << path + ":" << warning;
    color_chart_saved_colors.push_back(entry);
    combo_color_chart_saved_colors->addItem(entry.name);

    ++row;
    if (!layout_saved_colors_rows)
        return;
    auto* name_button = new lv::button_dark_flat(entry.name);
    name_button->set_type(QStringLiteral("blank"));
    name_button->setFixedHeight(dropdown_row_height);
    name_button->setToolTip(
        tr("Hold the ALT key while clicking to load the template without restoring deleted points.\nOnly works when "
           "the original point number is identical to prevent accidentally mixing up color charts."));
    layout_saved_colors_rows->addWidget(name_button, row, 0);
    // The handler holds its own copy of the entry. A reference into the list would dangle as soon
    // as a reload clears it.
    connect(name_button, &QPushButton::clicked, this,
            [this, entry] { apply_color_chart_saved_colors(entry, QApplication::keyboardModifiers()); });
    if (removable) {
        auto* delete_button = new lv::button_dark();
        delete_button->set_icon(QStringLiteral(":/images/icon_trash.png"), -1, -1, lv::pixel_argb(0xffffffff),
                                lv::pixel_argb(0xff889993));
        delete_button->set_type(QStringLiteral("blank"));
        delete_button->setFixedSize(18, 18);
        delete_button->scale_icon = true;
        layout_saved_colors_rows->addWidget(delete_button, row, 1);
        // Only the name is kept; the entry is looked up again at the click, when the list may have
        // been rebuilt.
        const QString name = entry.name;
        connect(delete_button, &QPushButton::clicked, this, [this, name] { delete_color_chart_saved_colors(name); });
    }
}

// Writes the entries marked as modified. One that fails is logged and the loop goes on, so a
// single bad file does not hold up the rest; the result is false as soon as one of them failed.
bool MainWindow::color_chart_saved_colors_save()
{
    bool all_written = true;
    for (color_chart_saved_colors_record& entry : color_chart_saved_colors) {
        if (!entry.modified)
            continue;
        saved_colors_extra extra;
        // With export_extra on, the file also receives the corners and each point's place in the
        // Reference image. Both come from the present quadrilateral, not from one stored with the
        // entry.
        if (export_extra) {
            for (const QPointF& corner : checked_chart_quadrilateral(polygon_color_chart_after))
                extra.chart_corners.push_back(corner);
            for (const color_chart_point_new& p : entry.points)
                extra.point_positions.push_back(reference_position(polygon_color_chart_after, p.x, p.y));
        }
        const QString path = saved_colors_file_path(location_color_chart_saved_colors, entry.name);
        const QString error =
            write_saved_colors_file(path, saved_colors_to_json(entry, export_extra ? &extra : nullptr));
        if (!error.isEmpty()) {
            qWarning().noquote() << error;
            all_written = false;
            continue;
        }
        // color_chart_saved_colors_remove deletes only the file named here, so an entry without a
        // path would leave its file behind.
        entry.path = QFileInfo(path).absoluteFilePath();
    }
    return all_written;
}

// Samples the Reference image around each chart point and fills two lists, one with the measured
// colours and one in which points marked for white balance may be turned grey. Both get one entry
// per point, even without a usable image, so their indexes keep matching color_chart_points.
void MainWindow::color_chart_saved_colors_calculate()
{
    color_chart_colors.clear();
    color_chart_colors_not_white_balanced.clear();
    float r = color_chart_point_radius(2);
    // A degenerate chart must not turn into a sampling square without end.
    if (!std::isfinite(r) || r < 0.0f)
        r = 0.0f;
    r = std::min(r, 1024.0f);
    // The side of the sampling square in whole pixels: a radius of 3 gives 7 and thus 49 pixels, a
    // radius of 2.6 gives 6. With the limit of 1024 above, the side ends at 2049.
    const int g = static_cast<int>(2.0f * r + 1.0f);
    const float area = static_cast<float>(g * g);
    const lv::image_unified<lv::image_freeimage>* image = image_after_in_use;
    const bool empty = !image || !image->image || image->image.size() == 0 || image->image.bytes_per_pixel() != 4;
    const float w = empty ? 0.0f : static_cast<float>(image->width());
    const float h = empty ? 0.0f : static_cast<float>(image->height());
    // The button has to be enabled as well as checked; a checked but disabled one has no effect.
    const bool multi_level_wb = cb_neutralize_picked_after_colors && cb_neutralize_picked_after_colors->isChecked() &&
                                cb_neutralize_picked_after_colors->isEnabled();
    for (const color_chart_point_new& point : color_chart_points) {
        lv::pixel<4, unsigned char> average;
        if (!empty) {
            const QPointF p = reference_position(polygon_color_chart_after, point.x, point.y);
            // The upper left corner of the square: at a width of 1000, a position of 0.25 and a
            // radius of 3 it starts at 247 and reaches 253, with 250 in the middle.
            const int x0 = static_cast<int>(w * static_cast<float>(p.x()) - r);
            const int y0 = static_cast<int>(h * static_cast<float>(p.y()) - r);
            std::uint64_t sum[3] = {0, 0, 0};
            for (int y = y0; y < y0 + g; ++y) {
                for (int x = x0; x < x0 + g; ++x) {
                    const lv::pixel_argb& px = image->image.get(x, y);
                    // The order is blue, green, red, and the averages below keep it.
                    sum[0] += px.b;
                    sum[1] += px.g;
                    sum[2] += px.r;
                }
            }
            // The conversion cuts off the fraction: a mean of 127.9 becomes 127.
            for (int c = 0; c < 3; ++c)
                average.c[c] = static_cast<unsigned char>(std::clamp(static_cast<float>(sum[c]) / area, 0.0f, 255.0f));
            average.c[3] = 255;
        }
        // Stored before the grey step, so this list keeps the measured colour.
        color_chart_colors_not_white_balanced.push_back(average);
        // All three channels take their rounded mean: 90, 100 and 111 become 100.
        if (multi_level_wb && point.white_balance) {
            const auto grey = static_cast<unsigned char>(
                std::lroundf((static_cast<float>(average.c[0]) + average.c[1] + average.c[2]) / 3.0f));
            average.c[0] = average.c[1] = average.c[2] = grey;
        }
        color_chart_colors.push_back(average);
    }
}

// Stores the current chart under a name, as a new entry or in place of one with the same name. The
// refusals for the name and for a missing image come before the list is touched. Only a failed
// write comes later, and then the entry is already in the list; save_chart_colors_as_template
// reloads afterwards and so drops it.
bool MainWindow::color_chart_saved_colors_add(const QString& name, QString* why)
{
    // Returns false itself, so a refusal is one return statement. The caller may pass null when
    // the reason does not matter.
    const auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    const QString problem = file_name_refusal(name);
    if (!problem.isEmpty())
        return refuse(problem);
    const QString path = QFileInfo(saved_colors_file_path(location_color_chart_saved_colors, name)).absoluteFilePath();
    auto existing = std::find_if(color_chart_saved_colors.begin(), color_chart_saved_colors.end(),
                                 [&name](const color_chart_saved_colors_record& e) { return e.name == name; });
    if (existing != color_chart_saved_colors.end() && !existing->read_error.isEmpty())
        return refuse(tr("The saved color chart \"%1\" could not be read (%2); its file is kept as it is. Choose "
                         "another name.")
                          .arg(name, existing->read_error));
    // Different names can lead to the same file name, and storing the second would overwrite the
    // first one's file. Each other entry is compared by the path it came from or, if it has none
    // yet, by the path its name would give.
    const auto sharing =
        entry_sharing_file(color_chart_saved_colors, name, path, [this](const color_chart_saved_colors_record& other) {
            return other.path.isEmpty()
                       ? QFileInfo(saved_colors_file_path(location_color_chart_saved_colors, other.name))
                             .absoluteFilePath()
                       : other.path;
        });
    if (sharing != color_chart_saved_colors.end())
        return refuse(
            tr("The names \"%1\" and \"%2\" give the same file name. Choose another name.").arg(name, sharing->name));

    // While an entry stands in for the Reference image its colours are stored as they are: sampling its small
    // JPEG again would change them.
    const bool keep_saved = rb_color_chart_saved_after_colors->isChecked() &&
                            color_chart_colors_not_white_balanced.size() == color_chart_points.size() &&
                            !color_chart_points.empty();
    if (!keep_saved && !has_pixels(image_after_in_use))
        return refuse(tr("There is no Reference image to take the chart colors from. Load a Reference image first."));

    color_chart_saved_colors_record entry;
    // The JPEG bytes are stored again as they came, so saving under a new name does not encode the
    // picture a second time.
    if (keep_saved) {
        entry.colors = color_chart_colors_not_white_balanced;
        entry.image_after = saved_colors_jpeg_in_use;
    } else {
        // Samples afresh, which also replaces the colour lists the window is using now.
        color_chart_saved_colors_calculate();
        entry.colors = color_chart_colors_not_white_balanced;
        entry.image_after = encode_thumbnail(*image_after_in_use);
    }
    entry.name = name;
    // The fader counts in hundredths: 50 is stored as 0.5. Without the fader the shared default
    // radius is used.
    entry.radius = fader_point_radius ? fader_point_radius->get_value() / 100.0f : color_chart_point_new::radius;
    entry.points = color_chart_points;
    entry.modified = true;
    if (existing != color_chart_saved_colors.end()) {
        // The new record replaces the whole old one, so the path is carried over first to keep the
        // entry tied to its file.
        entry.path = existing->path;
        *existing = entry;
    } else {
        // push_back may move the list in memory: the iterators found above must not be used after
        // this.
        color_chart_saved_colors.push_back(entry);
        combo_color_chart_saved_colors->addItem(name);
    }
    if (!color_chart_saved_colors_save())
        return refuse(tr("The file \"%1\" could not be written.").arg(QDir::toNativeSeparators(path)));
    return true;
}

// Removes an entry and its file. An unknown name removes nothing, but modified entries are still
// written at the end.
void MainWindow::color_chart_saved_colors_remove(const QString& name)
{
    const auto found = std::find_if(color_chart_saved_colors.begin(), color_chart_saved_colors.end(),
                                    [&name](const color_chart_saved_colors_record& e) { return e.name == name; });
    if (found != color_chart_saved_colors.end()) {
        // Only the file the entry came from, and only inside the folder: never a file another name cleans to.
        const QFileInfo file(found->path);
        // The conditions stand in order, so the file is removed only when the entry has a path,
        // its folder is the right one and the file exists. Canonical paths resolve links and "..",
        // so two spellings of the same folder compare as equal. The warning follows only when the
        // removal itself failed.
        if (!found->path.isEmpty() &&
            QFileInfo(file.absolutePath()).canonicalFilePath() ==
                QFileInfo(location_color_chart_saved_colors).canonicalFilePath() &&
            file.exists() && !QFile::remove(file.absoluteFilePath()))
            qWarning().noquote() << "Could not delete" << file.absoluteFilePath();
        // The entry goes even if its file could not be deleted; the next reload then lists it
        // again.
        color_chart_saved_colors.erase(found);
    }
    color_chart_saved_colors_save();
}

bool MainWindow::color_chart_saved_colors_exists(const QString& name) const
{
    // Names must match exactly: "Chart" and "chart" are two entries.
    return std::any_of(color_chart_saved_colors.begin(), color_chart_saved_colors.end(),
                       [&name](const color_chart_saved_colors_record& e) { return e.name == name; });
}

// Makes the entry's picture ready and, if saved colours are in use, puts it in the place of the
// Reference image. Bytes that are no usable thumbnail leave an empty image.
void MainWindow::show_saved_colors_image(const QByteArray& jpeg)
{
    image_after_saved_colors = lv::image_unified<lv::image_freeimage>();
    // Kept unchanged, and even when nothing can be decoded, so that storing the chart under
    // another name can write the same bytes.
    saved_colors_jpeg_in_use = jpeg;
    // Only a JPEG of thumbnail size is decoded: the bytes come from a file anyone may have written.
    if (saved_colors_thumbnail_is_jpeg(jpeg)) {
        image_after_saved_colors.image.loadFromData(jpeg, {});
        // The pixels must be 32 bits deep, as the sampling and rendering code tests for four bytes
        // per pixel. If the decoding or the conversion fails, a fresh empty image replaces
        // whatever was left.
        if (image_after_saved_colors.image && image_after_saved_colors.image.convert_to_32_bits())
            image_after_saved_colors.image.create_transform(display_profile);
        else
            image_after_saved_colors = lv::image_unified<lv::image_freeimage>();
    } else if (!jpeg.isEmpty()) {
        qWarning() << "The saved color chart's image is not a JPEG thumbnail; it is not shown.";
    }
    // Without the saved colours in use the image is only prepared; the current Reference, its
    // thumbnail and the display table stay as they are.
    if (!rb_color_chart_saved_after_colors->isChecked())
        return;
    // A pointer to the member: the next entry shown replaces the image in place and the pointer
    // stays valid.
    image_after_in_use = &image_after_saved_colors;
    const QSize size = thumbnail_size(image_after_saved_colors.width(), image_after_saved_colors.height());
    // An image without a size gets a substitute thumbnail of 500 x 285.
    if (size.isEmpty())
        thumbnail_after = lv::image_unified<lv::image_crossbreed>(500, 285, true);
    else
        thumbnail_after = image_after_saved_colors.image.to_crossbreed().scaled_fast(size.width(), size.height());
    if (bt_image_after)
        bt_image_after->update();
    update_icc_lut();
}

// Makes a saved entry the current chart. A plain click restores the full set of points; with ALT
// held, the points deleted before are taken out of the loaded entry as well.
void MainWindow::apply_color_chart_saved_colors(const color_chart_saved_colors_record& entry,
                                                Qt::KeyboardModifiers modifiers)
{
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    // With ALT the entry must have as many points as the chart had before any were deleted: 20
    // left and 4 deleted match an entry of 24. The test stands before the first change, so a
    // refusal leaves the current chart untouched.
    if (alt && color_chart_points.size() + color_chart_deleted_points.size() != entry.points.size()) {
        report({lv::failure::level::critical, tr("Wrong Color Chart"),
                tr("Loading a saved color chart while holding the ALT key loads it without restoring intentionally "
                   "deleted points.\nYou are trying to load a different color chart which doesn't make sense.")});
        return;
    }
    // The selection goes while the old points are still in place, before the list is replaced
    // below.
    clear_point_selection();
    update_color_chart_selected_point();

    // Must be checked before show_saved_colors_image runs, which otherwise returns without using
    // the picture.
    rb_color_chart_saved_after_colors->setChecked(true);
    if (bt_image_after)
        bt_image_after->setToolTip(entry.name);
    color_chart_saved_after_colors_name = entry.name;
    set_mode(1);
    for (QWidget* tool : {static_cast<QWidget*>(bt_add_color_points), static_cast<QWidget*>(bt_add_grey_points)})
        if (tool)
            tool->setEnabled(false);

    // An entry holds a single list, the colours before white balancing, so both lists start out
    // equal.
    color_chart_colors = entry.colors;
    color_chart_colors_not_white_balanced = entry.colors;
    color_chart_points = entry.points;
    if (alt) {
        // Each index applies to the list as the earlier removals left it: 2 followed by 2 takes
        // out the entry's points 2 and 3. The same index is removed from all three lists to keep
        // them parallel.
        for (const std::size_t index : color_chart_deleted_points) {
            if (index < color_chart_points.size())
                color_chart_points.erase(color_chart_points.begin() + std::ptrdiff_t(index));
            if (index < color_chart_colors.size())
                color_chart_colors.erase(color_chart_colors.begin() + std::ptrdiff_t(index));
            if (index < color_chart_colors_not_white_balanced.size())
                color_chart_colors_not_white_balanced.erase(color_chart_colors_not_white_balanced.begin() +
                                                            std::ptrdiff_t(index));
        }
    } else {
        // All points of the entry are back, so the record of deleted ones no longer applies.
        color_chart_deleted_points.clear();
    }
    use_chart_point_radius(entry.radius);
    show_saved_colors_image(entry.image_after);
    combo_color_chart_saved_colors->setCurrentText(entry.name);
    // Comes last, when points, colours, radius and Reference image all belong to the new entry.
    recompute_colour_match();
}

void MainWindow::delete_color_chart_saved_colors(const QString& name)
{
    const QMessageBox::StandardButton answer = lv::message_box::question(
        this, tr("Delete Saved Colors?"), tr("Do you really want to delete the color chart saved colors?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    // Only a Yes deletes: a box closed without an answer keeps the file.
    if (answer != QMessageBox::Yes)
        return;
    // The removal also writes entries still marked as modified, so the reload, which knows only
    // the files, does not lose them.
    color_chart_saved_colors_remove(name);
    color_chart_saved_colors_load();
}

// Asks for a name and stores the current chart under it. Whether there are colours to store is
// tested first, with the same conditions as in color_chart_saved_colors_add, so that nobody types
// a name in vain.
void MainWindow::save_chart_colors_as_template()
{
    if (!color_chart_mode_for_saving())
        return;
    const bool saved_in_use = rb_color_chart_saved_after_colors->isChecked() && !color_chart_points.empty() &&
                              color_chart_colors_not_white_balanced.size() == color_chart_points.size();
    if (!saved_in_use && !has_pixels(image_after_in_use)) {
        report({lv::failure::level::critical, tr("No Reference Image Loaded"),
                tr("There is no Reference image to take the chart colors from. Load a Reference image first.")});
        return;
    }
    const QString name = ask_color_chart_name();
    if (name.isEmpty())
        return;
    QString why;
    if (!color_chart_saved_colors_add(name, &why))
        report({lv::failure::level::warning, tr("Could Not Save the Color Chart Colors"), why});
    // Runs after a failure too, so the list shows what is in the folder and not an entry that
    // could not be written.
    color_chart_saved_colors_load();
}

void MainWindow::load_selected_color_chart_saved_color()
{
    const QString name = combo_color_chart_saved_colors->currentText();
    const auto found = std::find_if(color_chart_saved_colors.begin(), color_chart_saved_colors.end(),
                                    [&name](const color_chart_saved_colors_record& e) { return e.name == name; });
    if (found != color_chart_saved_colors.end()) {
        const color_chart_saved_colors_record entry = *found;
        // A different number of points means that the chosen chart template no longer fits, so its
        // combo box is cleared.
        if (entry.points.size() != color_chart_points.size()) {
            combo_color_chart_template->setCurrentIndex(-1);
            combo_color_chart_template->setCurrentText(QString());
        }
        color_chart_colors = entry.colors;
        color_chart_colors_not_white_balanced = entry.colors;
        color_chart_points = entry.points;
        use_chart_point_radius(entry.radius);
        show_saved_colors_image(entry.image_after);
    }
    // The lists written at the last shutdown win over the entry's.
    if (holds_setting(settings, settings_keys::color_chart_colors))
        color_chart_colors = read_setting(settings, settings_keys::color_chart_colors);
    // Each list has its own key and is replaced only if that key is present, so one may come from
    // the settings and the other from the entry.
    if (holds_setting(settings, settings_keys::color_chart_colors_not_white_balanced))
        color_chart_colors_not_white_balanced =
            read_setting(settings, settings_keys::color_chart_colors_not_white_balanced);
    // Runs even when no entry has the name, since the settings alone may have changed the colours.
    recompute_colour_match();
}
