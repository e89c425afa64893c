#include "targets/chart_template_file.h"

#include "targets/builtin_copy.h"
#include "targets/named_file.h"

#include <QDir>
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

// A number narrowed to float; a value of another type, or one that does not fit a float, is the default.
float number_or(const QJsonValue& value, float fallback)
{
    if (!value.isDouble())
        return fallback;
    const auto narrowed = static_cast<float>(value.toDouble());
    return std::isfinite(narrowed) ? narrowed : fallback;
}

bool bool_or(const QJsonValue& value, bool fallback)
{
    return value.isBool() ? value.toBool() : fallback;
}

color_chart_point_new point_from_json(const QJsonValue& element)
{
    color_chart_point_new point;
    point.version = 1;
    point.color_before = {0, 0, 0};
    point.color_after = {0, 0, 0};
    const QJsonObject o = element.toObject();
    point.x = number_or(o.value(QLatin1String("x")), 0.0f);
    point.y = number_or(o.value(QLatin1String("y")), 0.0f);
    point.white_balance = bool_or(o.value(QLatin1String("white_balance")), false);
    point.factor_hue = number_or(o.value(QLatin1String("factor_hue")), 1.0f);
    point.factor_saturation = number_or(o.value(QLatin1String("factor_saturation")), 1.0f);
    point.factor_brightness = number_or(o.value(QLatin1String("factor_brightness")), 1.0f);
    return point;
}

} // namespace

QByteArray chart_template_to_json(const color_chart_template& chart)
{
    QJsonArray points;
    for (const color_chart_point_new& p : chart.points) {
        QJsonObject o;
        o.insert(QLatin1String("x"), static_cast<double>(p.x));
        o.insert(QLatin1String("y"), static_cast<double>(p.y));
        o.insert(QLatin1String("white_balance"), p.white_balance);
        o.insert(QLatin1String("factor_hue"), static_cast<double>(p.factor_hue));
        o.insert(QLatin1String("factor_saturation"), static_cast<double>(p.factor_saturation));
        o.insert(QLatin1String("factor_brightness"), static_cast<double>(p.factor_brightness));
        points.append(o);
    }
    QJsonObject top;
    top.insert(QLatin1String("write_protected"), chart.write_protected);
    top.insert(QLatin1String("radius"), static_cast<double>(chart.radius));
    top.insert(QLatin1String("points"), points);
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

color_chart_template chart_template_from_json(const QByteArray& bytes, const QString& name, QString* error)
{
    color_chart_template chart;
    chart.name = name;
    QString problem;
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError) {
        problem = QStringLiteral("not JSON at %1: %2").arg(line_and_column(bytes, parse.offset), parse.errorString());
    } else if (!document.isObject()) {
        problem = QStringLiteral("the top level is not a JSON object");
    } else {
        const QJsonObject top = document.object();
        const QJsonArray points = top.value(QLatin1String("points")).toArray();
        if (points.size() > chart_template_max_points) {
            problem = QStringLiteral("\"points\" has %1 elements, at most %2 are read")
                          .arg(points.size())
                          .arg(chart_template_max_points);
        } else {
            chart.write_protected = bool_or(top.value(QLatin1String("write_protected")), false);
            chart.radius = number_or(top.value(QLatin1String("radius")), 0.0f);
            chart.points.reserve(static_cast<std::size_t>(points.size()));
            for (const QJsonValue& element : points)
                chart.points.push_back(point_from_json(element));
        }
    }
    if (error)
        *error = problem;
    return chart;
}

color_chart_template read_chart_template_file(const QString& path)
{
    const QString name = QFileInfo(path).completeBaseName();
    QFile file(path);
    QString problem;
    color_chart_template chart;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = QStringLiteral("cannot be opened (%1)").arg(file.errorString());
    } else if (file.size() > chart_template_max_file_size) {
        problem = QStringLiteral("is %1 bytes, more than the %2 a template may have")
                      .arg(file.size())
                      .arg(chart_template_max_file_size);
    } else {
        // Read no more than the cap even when the file grows meanwhile.
        const QByteArray bytes = file.read(chart_template_max_file_size + 1);
        if (bytes.size() > chart_template_max_file_size)
            problem = QStringLiteral("is more than %1 bytes").arg(chart_template_max_file_size);
        else
            chart = chart_template_from_json(bytes, name, &problem);
    }
    if (!problem.isEmpty()) {
        chart = color_chart_template();
        chart.read_error = path + ": " + problem;
    }
    chart.name = name;
    chart.path = path;
    return chart;
}

bool write_chart_template_file(const color_chart_template& chart, const QString& path, QString* error)
{
    const QString problem = write_named_file(path, chart_template_to_json(chart));
    if (error)
        *error = problem;
    return problem.isEmpty();
}

QString chart_template_file_name(const QString& name)
{
    return clean_file_name(name) + QStringLiteral(".cct");
}

QStringList list_chart_template_files(const QString& folder)
{
    const QFileInfoList found = QDir(folder).entryInfoList({QStringLiteral("*.cct")}, QDir::Files, QDir::NoSort);
    std::vector<QFileInfo> files(found.begin(), found.end());
    std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return QString::compare(a.fileName(), b.fileName(), Qt::CaseSensitive) < 0;
    });
    QStringList paths;
    for (const QFileInfo& info : files)
        paths << info.absoluteFilePath();
    return paths;
}

QStringList builtin_chart_template_files()
{
    return list_chart_template_files(QStringLiteral(":/color_charts"));
}

bool install_builtin_chart_template(const QString& resource_path, const QString& folder, QString* error)
{
    return copy_builtin_file(resource_path, folder + "/" + QFileInfo(resource_path).fileName(),
                             chart_template_max_file_size, error);
}
