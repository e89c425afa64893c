/*
 * Turns the window's current matching and general adjustments into a LUT and writes it as 3dl,
 * cube, icc or mga. Each save method fills a lut_export and hands it to run_lut_export, which does
 * the shared work: it mentions hidden areas, settles the file name, computes, picks the writer by
 * file suffix and reports a failure. A successful export stores its folder and type in the
 * settings, and the next export starts from them. The calc methods read the window and change
 * nothing in it.
 */
#include "main_window/main_window.h"

#include "main_window/settings_keys.h"

#include "lut_files/exported_luts.h"
#include "lut_files/lut_3dl.h"
#include "lut_files/lut_cube.h"
#include "lut_files/lut_icc.h"
#include "lut_files/lut_mga.h"

#include "lv/shell/file_dialogs.h"
#include "lv/shell/message_box.h"
#include "lv/shell/wait_cursor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <functional>

bool MainWindow::save_as_icc(const lv::lut_rgba_variable& lut, const QString& description, const QString& path)
{
    return write_icc_profile(lut, description, path);
}

namespace {

// A button that does not exist counts as hidden, the same as one that is unchecked.
bool shown(const QAbstractButton* eye)
{
    return eye && eye->isChecked();
}

// Collects pointers into the window, not copies, so the result must be used while the window lives
// and before its curves or LUTs change; the callers pass it straight to the calculation.
exported_match_inputs read_export_match(const MainWindow& window)
{
    exported_match_inputs match;
    match.red_curve = &window.grey_curve_0;
    match.green_curve = &window.grey_curve_1;
    match.blue_curve = &window.grey_curve_2;
    if (window.cb_harmonize_saturation && window.cb_harmonize_saturation->isChecked())
        match.saturation_blend = &window.lut_saturation_blend;
    match.colour_match = &window.lut_before_after;
    match.strength =
        window.slider_lut_before_after_strength ? window.slider_lut_before_after_strength->get_value() : 100.0f;
    return match;
}

// The name loses its folder and ends at the first dot: "/shots/day.01.tif" gives "day". A missing
// field gives an empty name.
QString base_name(const lv::lineedit* field)
{
    return field ? QFileInfo(field->text()).baseName() : QString();
}

const char* const lut_export_types[] = {"3dl", "cube", "icc", "mga"};

QString lut_export_filter(const QString& type)
{
    if (type == "cube")
        return QStringLiteral("Cube (*.cube)");
    if (type == "mga")
        return QStringLiteral("MGA (*.mga)");
    if (type == "3dl")
        return QStringLiteral("3DL (*.3dl)");
    if (type == "icc")
        return QStringLiteral("ICC (*.icc)");
    return QString();
}

// The folder the export proposes. A fresh installation's standard pictures folder need not exist yet: it is made,
// or the home folder stands in. Any other remembered folder stays as it is, so that a missing one is reported.
QString lut_export_folder(const QString& remembered)
{
    // Both paths are cleaned so that the comparison below works on equal spellings: a remembered
    // "/home/u/Pictures/" and a standard "/home/u/Pictures" count as the same folder.
    const QString pictures = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    const QString folder = remembered.isEmpty() ? pictures : QDir::cleanPath(remembered);
    if (folder == pictures && !QDir(folder).exists() && !QDir().mkpath(folder))
        return QDir::homePath();
    return folder;
}

struct lut_export
{
    QString default_name;
    QString caption;
    QString error_title;
    bool combined = false; // hidden effects stay hidden in the export
    // Called only after a file name is settled, so a cancelled dialog costs no calculation.
    std::function<lv::lut_rgba_variable()> compute;
};

// True when the LUT was written.
bool run_lut_export(MainWindow& window, const lut_export& e, bool quick)
{
    // One hidden area is enough for the message, and quick exports show it too. It does not change
    // the LUT: whether hidden areas count is decided inside compute.
    if (!shown(window.bt_eye_log_conversion) || !shown(window.bt_eye_target_matching)) {
        if (e.combined)
            lv::message_box::information(
                &window, MainWindow::tr("Hidden Effects are not Ignored"),
                MainWindow::tr("The effect of the Log Conversion or Target Matching area is currently hidden (eye "
                               "icon).\nThe exported LUT will be exported as is with these effects disabled."),
                QMessageBox::Ok);
        else
            lv::message_box::information(
                &window, MainWindow::tr("Hidden Effects are Ignored"),
                MainWindow::tr("The effect of the Log Conversion or Target Matching area is currently hidden (eye "
                               "icon).\nThe exported LUT ignores this and is exported with the effect on."),
                QMessageBox::Ok);
    }

    const QString path = QDir(lut_export_folder(window.last_lut_export_path)).filePath(e.default_name);
    const QString file = window.get_lut_save_filename(path, e.caption, quick);
    if (file.isEmpty())
        return false;
    // Lower case makes "Look.CUBE" pick the cube writer. A suffix outside the four below writes
    // nothing, leaves written false and ends in the error report.
    const QString suffix = QFileInfo(file).suffix().toLower();

    lv::wait_cursor busy;
    const lv::lut_rgba_variable lut = e.compute();
    const QString program = QCoreApplication::applicationName();
    const QString author = read_setting(window.settings, settings_keys::settings_author);
    bool written = false;
    if (suffix == "cube") {
        written = write_cube_lut(lut, file, 32, program.toStdString(), author);
    } else if (suffix == "mga") {
        std::string title;
        written = write_mga_lut(lut, file, program.toStdString(), author, title);
    } else if (suffix == "3dl") {
        written = write_3dl_lut(lut, file, program, author);
    } else if (suffix == "icc") {
        written = MainWindow::save_as_icc(lut, e.default_name, file);
    }

    // Released here rather than at the end of the function, so that the error message does not
    // appear under a wait cursor.
    busy.release();
    if (written) {
        // Member and setting change together: this function reads the member,
        // stored_lut_export_path the setting. A failed export changes neither.
        window.last_lut_export_path = QFileInfo(file).absolutePath();
        // On the disk at once, as before the window's own shutdown.
        write_setting(window.settings, settings_keys::last_lut_export_path, window.last_lut_export_path);
        write_setting(window.settings, settings_keys::last_lut_export_type, suffix);
        window.settings.sync();
    } else {
        window.report({lv::failure::level::critical, e.error_title,
                       MainWindow::tr("Could not export \"%1\" as LUT of type %2. You may not have permission to "
                                      "write to that directory.")
                           .arg(file, suffix)});
    }
    return written;
}

} // namespace

lv::lut_rgba_variable MainWindow::calc_lut_without_general() const
{
    return calc_color_match_lut(read_export_match(*this), lut_general.edge_length());
}

lv::lut_rgba_variable MainWindow::calc_lut_with_everything() const
{
    // Hidden areas are passed on as such, which is why this export sets combined and shows the
    // other message.
    return calc_combined_lut(lut_general, read_export_match(*this), shown(bt_eye_log_conversion),
                             shown(bt_eye_target_matching));
}

lv::lut_rgba_variable MainWindow::calc_log_lut() const
{
    return calc_log_conversion_lut(lut_general);
}

QString MainWindow::stored_lut_export_path() const
{
    return read_setting(settings, settings_keys::last_lut_export_path);
}

// With quick set there is no dialog: "/luts/a_b" and a stored type "cube" give "/luts/a_b.cube".
// Otherwise the dialog's result is returned, and an empty one makes run_lut_export stop without an
// error.
QString MainWindow::get_lut_save_filename(QString path, const QString& caption, bool quick)
{
    const QString type = read_setting(settings, settings_keys::last_lut_export_type);
    if (quick)
        return path + "." + type;
    // The last used type goes first and the rest follow in table order: "icc" gives ICC, 3DL,
    // Cube, MGA.
    QStringList filters{lut_export_filter(type)};
    for (const char* other : lut_export_types)
        if (type != other)
            filters << lut_export_filter(other);
    return lv::get_save_file_name(this, caption, path, filters.join(";;"));
}

bool MainWindow::save_lut_without_general(bool quick)
{
    lut_export e;
    // "day1.tif" and "ref.png" propose "day1_ref"; the suffix is left out because quick mode
    // appends one.
    e.default_name = base_name(lineedit_before_file) + "_" + base_name(lineedit_after_file);
    e.caption = tr("Export LUT without general color modifications as");
    e.error_title = tr("Could not export Lut");
    e.compute = [this] { return calc_lut_without_general(); };
    return run_lut_export(*this, e, quick);
}

bool MainWindow::save_lut_with_everything(bool quick)
{
    lut_export e;
    e.default_name = base_name(lineedit_before_file) + "_" + base_name(lineedit_after_file);
    e.caption = tr("Export LUT with general color modifications as");
    e.error_title = tr("Could not export filter as Lut");
    e.combined = true;
    e.compute = [this] { return calc_lut_with_everything(); };
    return run_lut_export(*this, e, quick);
}

void MainWindow::save_log_lut()
{
    lut_export e;
    e.default_name = QStringLiteral("general color manipulations");
    e.caption = tr("Export as");
    e.error_title = tr("Could not export filter as Lut");
    e.compute = [this] { return calc_log_conversion_lut(lut_general); };
    run_lut_export(*this, e, false);
}
