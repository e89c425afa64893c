/*
 * Turns the JSON of a .ccsc file into a color_chart_saved_colors_record and back, limiting what it
 * reads. Reading starts in read_saved_colors_file, which caps the size and hands the bytes to
 * parse_saved_colors, which takes single values through object_reader. A refused document gives an
 * entry with only a name and read_error, while a bad single value is replaced and adds a line to
 * warnings. Writing takes two calls: saved_colors_to_json makes the bytes and
 * write_saved_colors_file stores them. The thumbnail passes through as plain bytes, so
 * saved_colors_thumbnail_is_jpeg has to be asked before it is decoded.
 */
#include "targets/saved_colors_file.h"

#include "targets/builtin_copy.h"
#include "targets/named_file.h"

#include "lv/image/jpeg_marker_walker.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace {

// The words carry their article because they go straight into a warning, as in "points[3].x: a
// string, read as 0".
const char* type_name(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Null:
        return "null";
    case QJsonValue::Bool:
        return "a boolean";
    case QJsonValue::Double:
        return "a number";
    case QJsonValue::String:
        return "a string";
    case QJsonValue::Array:
        return "an array";
    case QJsonValue::Object:
        return "an object";
    case QJsonValue::Undefined:
        break;
    }
    return "absent";
}

// Reads the members of one object; a present value of the wrong type reads as the default and is noted.
class object_reader
{
public:
    // where is the prefix of each key in a warning, such as "points[3].", and is empty for the top
    // level. warnings may be null, which drops the notes but changes no value that is read.
    object_reader(const QJsonObject& object, QString where, QStringList* warnings)
        : object_(object), where_(std::move(where)), warnings_(warnings)
    {
    }

    // A number limited to [low, high]: a hostile value (1e300 does not even fit a float) must not reach the
    // sampling loops, which it would make endless or overflow.
    float number(const char* key, float fallback, double low, double high) const
    {
        const QJsonValue v = object_.value(QLatin1String(key));
        if (v.isDouble()) {
            const double d = v.toDouble();
            // The limit is applied while the value is still a double, because narrowing 1e300 to
            // float first would be undefined. A points[0].x of 12 with the range -10 to 10 reads
            // as 10 and is noted.
            const double limited = std::clamp(d, low, high);
            if (limited != d && warnings_)
                warnings_->append(QStringLiteral("%1%2: %3 outside [%4, %5], read as %6")
                                      .arg(where_, QLatin1String(key))
                                      .arg(d)
                                      .arg(low)
                                      .arg(high)
                                      .arg(limited));
            return static_cast<float>(limited);
        }
        note(key, v, QString::number(fallback));
        return fallback;
    }
    bool boolean(const char* key, bool fallback) const
    {
        const QJsonValue v = object_.value(QLatin1String(key));
        // Only JSON true and false count: a number such as 1 reads as the fallback and is noted.
        if (v.isBool())
            return v.toBool();
        note(key, v, fallback ? QStringLiteral("true") : QStringLiteral("false"));
        return fallback;
    }
    // An integer colour component, limited to a byte.
    unsigned char component(const char* key) const
    {
        const QJsonValue v = object_.value(QLatin1String(key));
        if (v.isDouble()) {
            const double d = v.toDouble();
            // Drops the fraction, then clamps, then casts, since casting a double outside the byte
            // range is undefined. 254.9 gives 254, -3 gives 0 and 300 gives 255; unlike number(),
            // this limiting leaves no warning.
            if (std::isfinite(d))
                return static_cast<unsigned char>(std::clamp(std::trunc(d), 0.0, 255.0));
        }
        note(key, v, QStringLiteral("0"));
        return 0;
    }

private:
    void note(const char* key, const QJsonValue& v, const QString& fallback) const
    {
        // An absent key is the format's own way of asking for the default.
        if (warnings_ && !v.isUndefined())
            warnings_->append(QStringLiteral("%1%2: %3, read as %4")
                                  .arg(where_, QLatin1String(key), QLatin1String(type_name(v)), fallback));
    }

    QJsonObject object_;
    QString where_;
    QStringList* warnings_;
};

// The entry that stands for a refused file: colours, points and image stay empty. path is empty
// too, until read_saved_colors_file fills it in.
color_chart_saved_colors_record failed(const QString& name, const QString& error)
{
    color_chart_saved_colors_record entry;
    entry.name = name;
    entry.read_error = error;
    return entry;
}

// Writes one point under the keys that parse_saved_colors reads back. Widening a float to double
// is exact, so the number narrows to the same float on reading. position may be null, and then
// image_x and image_y are left out altogether.
QJsonObject point_object(const color_chart_point_new& p, const QPointF* position)
{
    QJsonObject o;
    o.insert(QStringLiteral("x"), double(p.x));
    o.insert(QStringLiteral("y"), double(p.y));
    o.insert(QStringLiteral("white_balance"), p.white_balance);
    o.insert(QStringLiteral("factor_hue"), double(p.factor_hue));
    o.insert(QStringLiteral("factor_saturation"), double(p.factor_saturation));
    o.insert(QStringLiteral("factor_brightness"), double(p.factor_brightness));
    if (position) {
        o.insert(QStringLiteral("image_x"), position->x());
        o.insert(QStringLiteral("image_y"), position->y());
    }
    return o;
}

} // namespace

color_chart_saved_colors_record parse_saved_colors(const QByteArray& bytes, const QString& name, QStringList* warnings)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return failed(
            name, QStringLiteral("not JSON at %1: %2").arg(line_and_column(bytes, error.offset), error.errorString()));
    // Valid JSON can still have an array at the top, which the parse error check lets through.
    if (!document.isObject())
        return failed(name, QStringLiteral("the top level is not a JSON object"));
    const QJsonObject top = document.object();

    const QJsonValue colors = top.value(QLatin1String("colors"));
    const QJsonValue points = top.value(QLatin1String("points"));
    // Both lengths are checked before either array is converted, so the reserve calls below stay
    // bounded by saved_colors_max_points: 4096 elements pass, 4097 refuse the whole file. A value
    // that is no array passes here and is noted further down.
    for (const auto& [key, value] : {std::pair<const char*, QJsonValue>{"colors", colors}, {"points", points}}) {
        if (value.isArray() && value.toArray().size() > saved_colors_max_points)
            return failed(name, QStringLiteral("\"%1\" has %2 elements, more than the %3 a chart can have")
                                    .arg(QLatin1String(key))
                                    .arg(value.toArray().size())
                                    .arg(saved_colors_max_points));
    }

    // From here on nothing refuses the file: each bad value gets a replacement and a warning.
    color_chart_saved_colors_record entry;
    entry.name = name;
    const object_reader top_reader(top, QString(), warnings);
    entry.radius = top_reader.number("radius", 0.0f, 0.0, saved_colors_max_radius);

    if (colors.isArray()) {
        const QJsonArray array = colors.toArray();
        entry.colors.reserve(static_cast<std::size_t>(array.size()));
        for (int i = 0; i < array.size(); ++i) {
            lv::pixel<4, unsigned char> c;
            if (array[i].isObject()) {
                const object_reader r(array[i].toObject(), QStringLiteral("colors[%1].").arg(i), warnings);
                // The bytes are stored blue first, so "r" goes to index 2 and "b" to index 0;
                // saved_colors_to_json must use the same order. The format has no alpha key.
                c.c[2] = r.component("r");
                c.c[1] = r.component("g");
                c.c[0] = r.component("b");
            } else if (warnings) {
                warnings->append(
                    QStringLiteral("colors[%1]: %2, read as black").arg(i).arg(QLatin1String(type_name(array[i]))));
            }
            // A bad element is still added, as black, so that later colours keep their index and
            // go on matching their points.
            entry.colors.push_back(c);
        }
    } else if (warnings && !colors.isUndefined()) {
        warnings->append(QStringLiteral("colors: %1, read as no colours").arg(QLatin1String(type_name(colors))));
    }

    if (points.isArray()) {
        const QJsonArray array = points.toArray();
        entry.points.reserve(static_cast<std::size_t>(array.size()));
        for (int i = 0; i < array.size(); ++i) {
            color_chart_point_new p;
            // The colours are not part of the format; a read point starts black.
            p.version = 1;
            // toObject() on anything but an object gives an empty one, in which every key is
            // absent and therefore read without a note. A bad element thus adds a single warning
            // below instead of one for each key.
            const object_reader r(array[i].toObject(), QStringLiteral("points[%1].").arg(i), warnings);
            if (!array[i].isObject() && warnings)
                warnings->append(QStringLiteral("points[%1]: %2, read with all defaults")
                                     .arg(i)
                                     .arg(QLatin1String(type_name(array[i]))));
            p.x = r.number("x", 0.0f, -saved_colors_max_coordinate, saved_colors_max_coordinate);
            p.y = r.number("y", 0.0f, -saved_colors_max_coordinate, saved_colors_max_coordinate);
            p.white_balance = r.boolean("white_balance", false);
            // The three factors default to 1 when absent, not to 0 as the coordinates do, and are
            // limited to 0 to 100.
            p.factor_hue = r.number("factor_hue", 1.0f, 0.0, saved_colors_max_factor);
            p.factor_saturation = r.number("factor_saturation", 1.0f, 0.0, saved_colors_max_factor);
            p.factor_brightness = r.number("factor_brightness", 1.0f, 0.0, saved_colors_max_factor);
            entry.points.push_back(p);
        }
    } else if (warnings && !points.isUndefined()) {
        warnings->append(QStringLiteral("points: %1, read as no points").arg(QLatin1String(type_name(points))));
    }

    // fromHex skips characters that are not hex digits, so damaged text gives different bytes
    // rather than an error. An absent key leaves the image empty without a warning.
    const QJsonValue image = top.value(QLatin1String("image_after"));
    if (image.isString())
        entry.image_after = QByteArray::fromHex(image.toString().toUtf8());
    else if (warnings && !image.isUndefined())
        warnings->append(QStringLiteral("image_after: %1, read as no image").arg(QLatin1String(type_name(image))));
    return entry;
}

color_chart_saved_colors_record read_saved_colors_file(const QString& path, QStringList* warnings)
{
    const QFileInfo info(path);
    // Only the last suffix is cut off: "wall.v2.ccsc" gives "wall.v2".
    const QString name = info.completeBaseName();
    color_chart_saved_colors_record entry;
    QFile file(path);
    // A missing file has size 0 here, so it passes this test and is reported by the failing open
    // below.
    if (info.size() > saved_colors_max_file_bytes) {
        entry = failed(name, QStringLiteral("%1 bytes, more than the %2 a saved color chart can have")
                                 .arg(info.size())
                                 .arg(saved_colors_max_file_bytes));
    } else if (!file.open(QIODevice::ReadOnly)) {
        entry = failed(name, QStringLiteral("cannot be opened: %1").arg(file.errorString()));
    } else {
        // Read at most one byte past the cap, in case the file grew after the size check.
        const QByteArray bytes = file.read(saved_colors_max_file_bytes + 1);
        // A file of exactly the cap is still parsed. The message can give only the limit, since
        // reading stopped one byte past it and the full size is unknown.
        if (bytes.size() > saved_colors_max_file_bytes)
            entry = failed(name, QStringLiteral("more than %1 bytes").arg(saved_colors_max_file_bytes));
        else
            entry = parse_saved_colors(bytes, name, warnings);
    }
    // Set last because each branch above replaces the whole entry; a refused file keeps its path
    // as well.
    entry.path = info.absoluteFilePath();
    return entry;
}

// The name, path, modified and read_error members are not written: on reading, the name and path
// come from the file itself. The order of the insert calls does not matter, because QJsonObject
// keeps its keys sorted.
QByteArray saved_colors_to_json(const color_chart_saved_colors_record& entry, const saved_colors_extra* extra)
{
    QJsonObject top;
    QJsonArray colors;
    for (const lv::pixel<4, unsigned char>& c : entry.colors) {
        QJsonObject o;
        o.insert(QStringLiteral("r"), int(c.c[2]));
        o.insert(QStringLiteral("g"), int(c.c[1]));
        o.insert(QStringLiteral("b"), int(c.c[0]));
        colors.append(o);
    }
    top.insert(QStringLiteral("colors"), colors);
    // Hex takes two characters for each byte, so a 100 kB thumbnail adds 200 kB to the file.
    top.insert(QStringLiteral("image_after"), QString::fromLatin1(entry.image_after.toHex()));
    QJsonArray points;
    for (std::size_t i = 0; i < entry.points.size(); ++i) {
        // With fewer positions than points, the points past the end are written without one;
        // surplus positions are ignored.
        const QPointF* position = extra && i < extra->point_positions.size() ? &extra->point_positions[i] : nullptr;
        points.append(point_object(entry.points[i], position));
    }
    top.insert(QStringLiteral("points"), points);
    top.insert(QStringLiteral("radius"), double(entry.radius));
    if (extra) {
        QJsonArray corners;
        for (const QPointF& corner : extra->chart_corners) {
            QJsonObject o;
            o.insert(QStringLiteral("x"), corner.x());
            o.insert(QStringLiteral("y"), corner.y());
            corners.append(o);
        }
        top.insert(QStringLiteral("color_chart"), corners);
    }
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

QString saved_colors_file_path(const QString& folder, const QString& name)
{
    // The folder is joined outside arg(), so a % in it is left alone. Cleaning can make two names
    // equal: "a:b" and "ab" both give "ab.ccsc", which is the case entry_sharing_file looks for.
    return folder + QStringLiteral("/%1.ccsc").arg(clean_file_name(name));
}

QString write_saved_colors_file(const QString& path, const QByteArray& bytes)
{
    return write_named_file(path, bytes);
}

bool saved_colors_thumbnail_is_jpeg(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto size = static_cast<std::size_t>(bytes.size());
    // The first two bytes are the place of the start of image marker, so the third must be the
    // 0xFF that opens the next marker. The size test comes first, to keep data[2] inside the
    // bytes.
    if (size < 3 || data[2] != 0xFF)
        return false;
    // The size comes from the frame header alone, reached through segments libjpeg would read the same way; a
    // thumbnail with junk between its segments is refused.
    lv::jpeg_marker_walker walker(data, size);
    const std::optional<lv::jpeg_marker_walker::segment> frame = walker.first_frame();
    if (!frame || walker.junk_bytes() != 0)
        return false;
    // A frame header's payload starts with the sample precision, then height and width, each with
    // the high byte first: 0x03 0x20 is 3 * 256 + 32 = 800.
    const int height = (frame->payload[1] << 8) | frame->payload[2];
    const int width = (frame->payload[3] << 8) | frame->payload[4];
    return width <= saved_colors_max_thumbnail_side && height <= saved_colors_max_thumbnail_side;
}

QString copy_builtin_saved_colors(const QString& resource_path, const QString& folder)
{
    // The resource's own base name is used as it stands, without clean_file_name.
    const QString target = folder + QStringLiteral("/%1.ccsc").arg(QFileInfo(resource_path).completeBaseName());
    QString error;
    // The outcome reaches the caller through error alone, which starts out empty.
    copy_builtin_file(resource_path, target, saved_colors_max_file_bytes, &error);
    return error;
}
