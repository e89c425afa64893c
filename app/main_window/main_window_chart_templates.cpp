/*
 * Keeps the list of color chart templates in step with the files of one folder and with the combo
 * box and popup rows that show them. Loading empties the list and rebuilds it from the folder;
 * saving writes the readable entries back and then deletes the files queued by a removal. Adding
 * and removing change the list first and leave the disk work to the save, while deleting from a
 * row ends with a fresh load. Applying a template replaces the window's chart points and radius
 * and computes the colour match again.
 */
#include "main_window/main_window.h"

#include "targets/named_file.h"

#include "lv/shell/message_box.h"
#include "lv/widgets/button_combobox.h"
#include "lv/widgets/button_dark.h"
#include "lv/widgets/combobox.h"
#include "lv/widgets/radio.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>

namespace {

// The file a held template is written to: the one it was read from, else its cleaned name in the folder.
QString file_of(const color_chart_template& chart, const QString& folder)
{
    // An entry made in memory has an empty path until its first successful save, which is why the
    // name has to decide here.
    return chart.path.isEmpty() ? folder + "/" + chart_template_file_name(chart.name) : chart.path;
}

// Empties the rows; the widgets go by deferred deletion, since the click that started the rebuild
// may come from one of them.
void clear_rows(QGridLayout* rows)
{
    // takeAt(0) shifts the remaining items down, so the loop ends when it returns null. It also
    // hands the item over to the caller, hence the delete below.
    while (QLayoutItem* item = rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deferred deletion waits for the event loop, so without hiding, the old row would
            // still be visible behind the new ones.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace

void MainWindow::color_chart_template_load()
{
    // Discards everything held in memory, including unsaved entries and queued deletions, so
    // changes must be saved before this runs.
    color_chart_templates.clear();
    color_chart_template_removed_files.clear();
    combo_color_chart_template->clear();
    if (layout_template_rows)
        clear_rows(layout_template_rows);

    const QStringList files = list_chart_template_files(location_color_chart);
    qDebug() << "Files in location_color_chart with cct extension:" << files.size();
    int unused = 0;
    // The add call increments the row before using it, so the first template lands in grid row 1.
    int row = 0;
    for (const QString& path : files)
        color_chart_template_add(path, true, unused, row);

    // Height for one row more than there are files: three files give four row heights plus 24.
    if (bt_set_colors && bt_set_colors->popup)
        bt_set_colors->popup->setFixedSize(300, (static_cast<int>(files.size()) + 1) * dropdown_row_height + 24);
}

void MainWindow::color_chart_template_add(const QString& path, bool removable, int&, int& row)
{
    // An unreadable file still gets an entry with its read_error set. The save relies on that to
    // leave the file alone, and adding under the same name relies on it to refuse.
    color_chart_template chart = read_chart_template_file(path);
    if (!chart.read_error.isEmpty())
        qWarning().noquote() << "Chart template not read:" << chart.read_error;
    color_chart_templates.push_back(chart);
    combo_color_chart_template->addItem(chart.name);

    ++row;
    // Without the popup grid the template is still in the list and the combo box; only its row is
    // left out.
    if (!layout_template_rows)
        return;
    auto* name_button = new lv::button_dark_flat(chart.name);
    name_button->setFixedHeight(30);
    name_button->set_type(QStringLiteral("blank"));
    layout_template_rows->addWidget(name_button, row, 0);
    // The lambda holds its own copy of the template, because a reference into
    // color_chart_templates would dangle once the vector grows or is cleared.
    connect(name_button, &QPushButton::clicked, this, [this, chart] { color_chart_template_apply(chart); });

    if (removable) {
        auto* delete_button = new lv::button_dark;
        delete_button->set_icon(QStringLiteral(":/images/icon_trash.png"), -1, -1, lv::pixel_argb(0xffffffffu),
                                lv::pixel_argb(0xff889993u));
        delete_button->set_type(QStringLiteral("blank"));
        delete_button->setFixedSize(18, 18);
        delete_button->scale_icon = true;
        delete_button->scaled_icon_width = 0;
        layout_template_rows->addWidget(delete_button, row, 1);
        const QString name = chart.name;
        connect(delete_button, &QPushButton::clicked, this, [this, name] { color_chart_template_delete(name); });
    }
}

// Returns one message per file that could not be written or deleted; an empty list means success.
// One failure does not stop the remaining files.
QStringList MainWindow::color_chart_template_save()
{
    QStringList problems;
    QStringList written;
    for (color_chart_template& chart : color_chart_templates) {
        const QString path = file_of(chart, location_color_chart);
        // Noted before the outcome is known, so the deletion loop also spares files that are
        // unreadable or failed to write.
        written << path;
        // A file that could not be read keeps its bytes: the user may still repair it.
        if (!chart.read_error.isEmpty())
            continue;
        QString problem;
        if (write_chart_template_file(chart, path, &problem)) {
            // Set only after a successful write; from then on the entry stays tied to this file.
            chart.path = path;
        } else {
            qWarning().noquote() << problem;
            problems << problem;
        }
    }
    for (const QString& path : std::as_const(color_chart_template_removed_files)) {
        // A queued path that a listed template uses again must survive, which is why deletion
        // comes after the writing loop. A file that is already gone counts as deleted.
        if (written.contains(path) || !QFileInfo::exists(path))
            continue;
        if (!QFile::remove(path)) {
            const QString problem = QStringLiteral("Could not delete %1").arg(path);
            qWarning().noquote() << problem;
            problems << problem;
        }
    }
    color_chart_template_removed_files.clear();
    return problems;
}

// Stores the current chart points under the name, replacing an entry of that name or appending a
// new one. Returns false, after reporting why, when the name is refused, and then neither list nor
// disk has changed.
bool MainWindow::color_chart_template_add(const QString& name)
{
    const auto found = std::find_if(color_chart_templates.begin(), color_chart_templates.end(),
                                    [&](const color_chart_template& t) { return t.name == name; });
    if (found != color_chart_templates.end() && found->write_protected) {
        report({lv::failure::level::information, tr("Can't overwrite pre defined templates"),
                tr("This is a pre defined template.\nPre defined templates can't be overwritten.\nEnter a different "
                   "name to create a custom template.")});
        return false;
    }
    if (found != color_chart_templates.end() && !found->read_error.isEmpty()) {
        report({lv::failure::level::critical, tr("Can't overwrite this template"),
                tr("The file of this template could not be read, so it is kept as it is.\nEnter a different name to "
                   "create a custom template.")});
        return false;
    }
    // The fader works in hundredths, so 250 on the fader is a radius of 2.5. Without the fader the
    // radius in use is taken.
    const float radius = fader_point_radius ? fader_point_radius->get_value() / 100.0f : color_chart_point_new::radius;
    if (found != color_chart_templates.end()) {
        found->radius = radius;
        found->points = color_chart_points;
    } else {
        const QString problem = file_name_refusal(name);
        const QString path = location_color_chart + "/" + chart_template_file_name(name);
        // Two different names can clean up to the same file name. Checking the list as well as the
        // disk also catches an entry whose file has not been written yet.
        const auto sharing =
            entry_sharing_file(color_chart_templates, name, path,
                               [this](const color_chart_template& t) { return file_of(t, location_color_chart); });
        // The first reason found wins: a refused name, then a clash with a listed template, then a
        // file already on disk.
        QString refusal = problem;
        if (refusal.isEmpty() && sharing != color_chart_templates.end())
            refusal = tr("The name \"%1\" gives the same file name as the template \"%2\".").arg(name, sharing->name);
        else if (refusal.isEmpty() && QFileInfo::exists(path))
            refusal = tr("The file %1 already exists.").arg(QFileInfo(path).fileName());
        if (!refusal.isEmpty()) {
            report({lv::failure::level::critical, tr("Can't save the template"), refusal});
            return false;
        }
        // The path stays empty, so the save derives it from the name and fills it in.
        color_chart_template chart;
        chart.name = name;
        chart.radius = radius;
        chart.points = color_chart_points;
        color_chart_templates.push_back(chart);
        combo_color_chart_template->addItem(name);
    }
    const QStringList problems = color_chart_template_save();
    if (!problems.isEmpty())
        report({lv::failure::level::warning, tr("Saving templates failed"), problems.join('\n')});
    return true;
}

void MainWindow::color_chart_template_remove(const QString& name)
{
    const auto found = std::find_if(color_chart_templates.begin(), color_chart_templates.end(),
                                    [&](const color_chart_template& t) { return t.name == name; });
    if (found != color_chart_templates.end() && found->write_protected) {
        report({lv::failure::level::information, tr("Can't delete pre defined templates"),
                tr("This is a pre defined template.\nPre defined templates can't be removed.")});
    } else if (found != color_chart_templates.end()) {
        // Only queued here; the save below deletes the file. The path must be read before erase
        // invalidates the iterator, and an empty one means no file was ever written.
        if (!found->path.isEmpty())
            color_chart_template_removed_files << found->path;
        color_chart_templates.erase(found);
    }
    const QStringList problems = color_chart_template_save();
    if (!problems.isEmpty())
        report({lv::failure::level::warning, tr("Saving templates failed"), problems.join('\n')});
}

bool MainWindow::color_chart_template_exists(const QString& name) const
{
    return std::any_of(color_chart_templates.begin(), color_chart_templates.end(),
                       [&](const color_chart_template& t) { return t.name == name; });
}

void MainWindow::color_chart_template_apply(const color_chart_template& chart)
{
    chart_corner_dragged = -1;
    // Selections are indices into the point lists, so they are dropped before the points are
    // exchanged. This happens before the check below, so a refused template also clears the
    // selection.
    color_chart_points_selected.clear();
    free_color_points_selected.clear();
    update_color_chart_selected_point();
    if (rb_color_chart_saved_after_colors && rb_color_chart_saved_after_colors->isChecked()) {
        report({lv::failure::level::critical, tr("Load a Reference Image First"),
                tr("Color Targets can't be modified while Reference Template is loaded. Load a reference image "
                   "first.")});
        return;
    }
    // The mode comes before the radius, because a change of the radius fader calls
    // set_point_radius, which picks the radius to write by the mode.
    set_mode(1);
    color_chart_points = chart.points;
    color_chart_deleted_points.clear();
    use_chart_point_radius(chart.radius);
    // Needed even though a radius change recomputes too: the fader stays silent when the new
    // radius equals the old one.
    recompute_colour_match();
}

void MainWindow::color_chart_template_delete(const QString& name)
{
    const QMessageBox::StandardButton answer = lv::message_box::question(
        this, tr("Delete Color Chart Template?"), tr("Do you really want to delete the Color Chart Template?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    // Closing the box is no consent to delete a file.
    if (answer != QMessageBox::Yes)
        return;
    color_chart_template_remove(name);
    color_chart_template_load();
}
