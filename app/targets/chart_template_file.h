#pragma once

#include "engine/color_chart_point_new.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// One colour chart template: where the patches of a chart lie inside the chart quadrilateral.
struct color_chart_template
{
    // The file's complete base name.
    QString name;
    // Neither overwritten nor removed from the program.
    bool write_protected = false;
    // Point radius in percent of the shortest chart-quadrilateral edge.
    float radius = 0.0f;
    // Relative chart coordinates and factors; the colours are not stored.
    std::vector<color_chart_point_new> points;
    // The file it was read from; empty until it is first written.
    QString path;
    // Why its file could not be read as a template (empty when it could). Such a template is listed
    // without points, but its file is never rewritten, so the user's bytes survive a later save.
    QString read_error;
};

// Files larger than this are not read: a template of a few hundred points is a few tens of kilobytes.
constexpr std::int64_t chart_template_max_file_size = 4 * 1024 * 1024;
// Arrays longer than this are refused (no chart has more than a few hundred patches).
constexpr int chart_template_max_points = 10000;

// The indented JSON of Qt's writer: keys sorted, floats widened to double, a line break at the end.
QByteArray chart_template_to_json(const color_chart_template& chart);

// The template of a file's bytes under the given name. A missing key or a value of another type
// reads as that key's default; text that is not a JSON object, or a points array over the limit,
// gives a template without points and sets `error` to what went wrong and where.
color_chart_template chart_template_from_json(const QByteArray& bytes, const QString& name, QString* error);

// Reads one file (at most chart_template_max_file_size bytes): name, path, and read_error with the
// path, what and where when it is not a readable template.
color_chart_template read_chart_template_file(const QString& path);

// Writes whole (write_named_file), so the old file is replaced only by a complete new one; false with
// which file and why in `error` when it was not written.
bool write_chart_template_file(const color_chart_template& chart, const QString& path, QString* error);

// The file name of a template name: its cleaned name (clean_file_name) with ".cct" appended. The
// name rules of a new template are check_file_name's.
QString chart_template_file_name(const QString& name);

// The "*.cct" files of a folder (any case of the suffix, links to files included, hidden files
// left out), absolute paths sorted by file name in case-sensitive character order.
QStringList list_chart_template_files(const QString& folder);

// The built-in templates compiled into the program (":/color_charts/*.cct"), sorted by name.
QStringList builtin_chart_template_files();

// Copies a built-in template into the folder under its own file name without overwriting, readable
// and writable by the owner only; false with the reason in `error` when the file exists or the copy
// fails (nothing is left half-written).
bool install_builtin_chart_template(const QString& resource_path, const QString& folder, QString* error);
