#include "main_window/main_window.h"
#include "main_window/settings_file_check.h"

#include "engine/color_point_meta_types.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <cstdint>
#include <memory>

namespace {

// The settings file of a session: the main window's whole state as it writes it when it closes (a colour chart of
// 24 points, free points, the chart's frame), and the keys the dialogs write. Kept in a folder of its own, never
// in the user's settings.
const QString& session_settings_file()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
        // The window also writes copies of its images into the data folder.
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath("data")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(folder.filePath("cache")));
        QCoreApplication::setOrganizationName("Lumenvale");
        QCoreApplication::setApplicationName("Tonequill");
        register_color_point_meta_types();
        {
            auto window = std::make_unique<MainWindow>(nullptr);
            const QDeadlineTimer restored(10000);
            while (window->holds_restore_flag && !restored.hasExpired()) {
                QCoreApplication::processEvents();
                QThread::msleep(5);
            }
            window->color_chart_points.resize(24);
            for (int i = 0; i < 24; ++i) {
                window->color_chart_points[i].x = float(i % 6) / 6.0f;
                window->color_chart_points[i].y = float(i / 6) / 4.0f;
                window->color_chart_points[i].color_before = {std::uint8_t(i * 10), std::uint8_t(255 - i * 10), 128};
            }
            window->free_color_points.resize(4);
            window->polygon_color_chart_before = QPolygonF({{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}});
            window->dir_save = "/home/user/Pictures/graded";
        }
        QSettings settings;
        settings.setValue("settings_author", QString("A. Author"));
        settings.setValue("last_lut_export_path", QString("/home/user/LUTs/"));
        settings.setValue("last_lut_export_type", QString("cube"));
        settings.setValue("last_image_load_path", QString("/home/user/Pictures"));
        settings.setValue("view_background_color", 96.0);
        return settings.fileName();
    }();
    return path;
}

settings_check_options real_program(const QString& record_path)
{
    settings_check_options options;
    options.program = QStringLiteral(TQ_PROGRAM);
    options.record_path = record_path;
    return options;
}

// Every start with a file that changed: the program started again to read it.
void BM_settings_check_changed_file(benchmark::State& s)
{
    const QString& path = session_settings_file();
    for (auto _ : s) {
        if (!settings_file_is_sound(path, real_program(QString()))) {
            s.SkipWithError("the settings file was found damaged");
            break;
        }
    }
    s.counters["file_bytes"] = double(QFileInfo(path).size());
}
BENCHMARK(BM_settings_check_changed_file)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Every start with the file of the last sound check: its hash against the record, no child.
void BM_settings_check_unchanged_file(benchmark::State& s)
{
    const QString& path = session_settings_file();
    QTemporaryDir cache;
    const settings_check_options options = real_program(cache.filePath("settings_check"));
    settings_file_is_sound(path, options);
    for (auto _ : s) {
        if (!settings_file_is_sound(path, options)) {
            s.SkipWithError("the settings file was found damaged");
            break;
        }
    }
    s.counters["file_bytes"] = double(QFileInfo(path).size());
}
BENCHMARK(BM_settings_check_unchanged_file)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
