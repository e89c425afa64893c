/*
 * Opens the file dialogs on the top-level window and in a folder that exists, falling back to the
 * home folder. The save dialog takes its default suffix from the selected filter through
 * filter_suffix.
 */
#include "lv/shell/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QWidget>

namespace lv {

namespace {

QWidget* top_level(QWidget* parent)
{
    return parent ? parent->window() : nullptr;
}

// A folder that does not exist (a fresh installation's pictures folder, a removed drive) would open the dialog in
// the working directory.
QString existing_folder(const QString& folder)
{
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

} // namespace

QString filter_suffix(const QString& filter)
{
    const int open = filter.lastIndexOf(QLatin1Char('('));
    const int close = filter.lastIndexOf(QLatin1Char(')'));
    // The last pair of parentheses counts: "RAW (old) (*.dng *.tif)" gives "*.dng *.tif", then
    // "*.dng" and "dng". Without parentheses the whole text is read as patterns.
    const QString patterns = open >= 0 && close > open ? filter.mid(open + 1, close - open - 1) : filter;
    const QString first = patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0);
    if (!first.startsWith(QLatin1String("*.")))
        return QString();
    const QString suffix = first.mid(2);
    // A wildcard or a second dot makes the suffix unusable: "*.tar.gz" gives the empty string.
    for (const QChar c : suffix)
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[') || c == QLatin1Char('.'))
            return QString();
    return suffix;
}

QString get_save_file_name(QWidget* parent, const QString& caption, const QString& path, const QString& filters)
{
    const QFileInfo proposed(path);
    // "/home/a/out.cube" opens "/home/a" with "out.cube" filled in; an existing folder or a path
    // ending in a slash proposes no name.
    const bool is_folder = path.isEmpty() || path.endsWith(QLatin1Char('/')) || proposed.isDir();
    const QString folder = existing_folder(is_folder ? path : proposed.absolutePath());
    QFileDialog dialog(top_level(parent), caption, folder, filters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!is_folder)
        dialog.selectFile(proposed.fileName());
    // filterSelected reports only later changes, so the suffix of the initial filter is set here.
    dialog.setDefaultSuffix(filter_suffix(dialog.selectedNameFilter()));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& filter) { dialog.setDefaultSuffix(filter_suffix(filter)); });
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // With the default suffix already added, also before the dialog's question about replacing an existing file.
    return dialog.selectedFiles().value(0);
}

QString get_open_file_name(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileName(top_level(parent), caption, existing_folder(folder), filter);
}

} // namespace lv
