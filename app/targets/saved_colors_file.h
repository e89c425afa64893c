#pragma once

#include "engine/color_chart_point_new.h"

#include "lv/image/pixel.h"

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Saved chart colours (.ccsc): the colours one Reference photograph gave the points of a chart, the
// chart points, the point radius and a small JPEG of that photograph. One JSON file per entry in the
// application-data folder "color_chart_saved_colors"; its reader and writer live in saved_colors_file.cpp.

struct color_chart_saved_colors_record
{
    // The file's complete base name.
    QString name;
    // Bytes blue, green, red, alpha; one per chart point, in point order. Read colours have alpha 0.
    std::vector<lv::pixel<4, unsigned char>> colors;
    // Point radius in percent of the shortest chart edge.
    float radius = 0.0f;
    std::vector<color_chart_point_new> points;
    // The JPEG bytes of the Reference thumbnail (800 pixels on the longer side).
    QByteArray image_after;
    // Created or replaced in this run: only such entries are written.
    bool modified = false;
    // The file the entry was read from or last written to; deleting the entry deletes this file only.
    QString path;
    // Why the file could not be read (empty when it was read). Such an entry is listed but its file is
    // never overwritten: its bytes may still be recovered by hand.
    QString read_error;
};

// What only the "export_extra" form of a file carries: the Reference chart corners and each point's
// position, both as fractions of the Reference image. Written, never read.
struct saved_colors_extra
{
    std::vector<QPointF> chart_corners;
    std::vector<QPointF> point_positions;
};

// Files larger than this are refused unread: a real entry is a few hundred kilobytes.
constexpr std::int64_t saved_colors_max_file_bytes = 32 * 1024 * 1024;
// More points or colours than any chart has are refused, so a hostile file cannot allocate without bound.
constexpr int saved_colors_max_points = 4096;
// Numbers are limited to sane ranges on read: the radius (percent of the shortest chart edge), the point
// coordinates (relative to the chart; points may lie a little outside it) and the factors.
constexpr double saved_colors_max_radius = 100.0;
constexpr double saved_colors_max_coordinate = 10.0;
constexpr double saved_colors_max_factor = 100.0;
// The thumbnail is 800 pixels on its longer side; a JPEG claiming more than this is not decoded.
constexpr int saved_colors_max_thumbnail_side = 8192;

// Parses the bytes of a file into an entry named name. Values of the wrong type read as their defaults and are
// noted in warnings ("points[3].x: a string, read as 0"); a document that is not a JSON object, or arrays longer
// than a chart can be, give an entry without colours, points or image and a read_error that says what and where.
color_chart_saved_colors_record parse_saved_colors(const QByteArray& bytes, const QString& name,
                                                   QStringList* warnings = nullptr);

// Reads a file (size capped) and parses it; name = the file's complete base name, path = the file.
color_chart_saved_colors_record read_saved_colors_file(const QString& path, QStringList* warnings = nullptr);

// The file's bytes: Qt's indented JSON, keys sorted, a line break at the end. With extra the "export_extra"
// keys are added (point_positions are matched to points by index).
QByteArray saved_colors_to_json(const color_chart_saved_colors_record& entry,
                                const saved_colors_extra* extra = nullptr);

// folder + "/" + cleaned name (clean_file_name) + ".ccsc".
QString saved_colors_file_path(const QString& folder, const QString& name);

// Writes bytes whole (write_named_file), so that the old file is replaced only by a complete new one. Returns an
// empty text on success, else which file and why it was not written.
QString write_saved_colors_file(const QString& path, const QByteArray& bytes);

// Whether the bytes are a JPEG (start of image, a frame header) of at most saved_colors_max_thumbnail_side
// pixels on each side: the only thumbnails that are decoded.
bool saved_colors_thumbnail_is_jpeg(const QByteArray& bytes);

// Copies a built-in entry (a resource path) into the folder as "<base name>.ccsc" without overwriting, readable
// and writable by the owner only. Returns an empty text on success, else why it did not copy.
QString copy_builtin_saved_colors(const QString& resource_path, const QString& folder);
