#include "main_window/main_window.h"

#include "bench_support.h"
#include "window_load.h"

#include "lv/views/graphics_view.h"
#include "lv/views/view_widget.h"
#include "lv/views/widget_image_area.h"
#include "lv/widgets/button_custom.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>

namespace {

constexpr int width_24mp = 6000;
constexpr int height_24mp = 4000;

// A 24-megapixel JPEG of smooth gradients with fine noise, like a photograph; made once per run.
const QString& jpeg_24mp(int variant)
{
    static QTemporaryDir dir;
    static QString paths[2];
    QString& path = paths[variant];
    if (path.isEmpty()) {
        QImage image(width_24mp, height_24mp, QImage::Format_RGB32);
        std::mt19937 rng(7u + unsigned(variant));
        std::uniform_int_distribution<int> noise(-6, 6);
        auto clamp = [](int v) { return std::min(255, std::max(0, v)); };
        for (int y = 0; y < height_24mp; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width_24mp; ++x)
                row[x] = qRgb(clamp(x * 255 / width_24mp + noise(rng) + variant * 20),
                              clamp(y * 255 / height_24mp + noise(rng)),
                              clamp(128 + int(100 * std::sin(x * 0.003 + y * 0.002)) + noise(rng) - variant * 15));
        }
        path = dir.filePath(QStringLiteral("photo%1.jpg").arg(variant));
        image.save(path, "JPEG", 92);
    }
    return path;
}

// The load alone: decode, 32 bits, display transform.
void BM_load_24mp_jpeg(benchmark::State& s)
{
    bench::set_workers(2);
    bench::quiet_stdout quiet;
    const QString& path = jpeg_24mp(0);
    // One load first: the first large block of a process may wait for the system to free huge pages.
    lv::image_unified<lv::image_freeimage>().load(path, false, false, true);
    for (auto _ : s) {
        lv::image_unified<lv::image_freeimage> image;
        bench::load_as_the_window(image, path);
        benchmark::DoNotOptimize(image.image.data_ptr());
    }
}
BENCHMARK(BM_load_24mp_jpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// A main window in Pixel Difference mode showing the To Match tab, with a Reference of the same size as the
// photographs dropped, on 2 workers, after the warm-up drops.
struct drop_fixture
{
    const bench::own_settings own;
    MainWindow window{nullptr};
    QMimeData mime;
    QWidget* viewport = nullptr;

    drop_fixture()
    {
        bench::set_workers(2);
        window.resize(1350, 958);
        window.show();
        QApplication::processEvents();
        window.mode = 0;
        window.do_load_after_image(jpeg_24mp(1), false);
        window.select_view_tab(window.bt_image_before);
        QApplication::processEvents();
        mime.setUrls({QUrl::fromLocalFile(jpeg_24mp(0))});
        viewport = window.preview_area->view_widget->view->viewport();
        // Two drops first: the display table of the photographs' profile is built once, not per photograph, and
        // the first large blocks of a process may wait for the system to free huge pages.
        for (int warm_up = 0; warm_up < 2; ++warm_up) {
            drop();
            settle();
        }
    }

    // A drop on the To Match tab until the view has rendered the first frame with the new match.
    bool drop()
    {
        window.load_mime(&mime, 1);
        viewport->repaint();
        return !window.view_dirty;
    }

    // The paints the render asks for once the first frame is there (histogram, navigator, panels): they follow
    // the frame and are not timed, and are not left over for the next drop's wait for ExifTool either.
    void settle() { QApplication::processEvents(); }
};

// A 24-megapixel JPEG dropped on the To Match tab while it is shown, until the view has rendered the first frame
// with the new match.
void BM_drop_to_first_frame(benchmark::State& s)
{
    auto quiet = std::make_unique<bench::quiet_stdout>();
    if (qEnvironmentVariableIsSet("TQ_BENCH_VERBOSE"))
        quiet.reset();
    drop_fixture f;
    for (auto _ : s) {
        if (!f.drop())
            s.SkipWithError("the view did not render");
        s.PauseTiming();
        f.settle();
        s.ResumeTiming();
    }
}
BENCHMARK(BM_drop_to_first_frame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// What a drop costs beyond the load alone: each iteration times a load and a drop of the same file one after the
// other, so that a busy machine slows both alike; the time is the drop's minus the load's.
void BM_drop_beyond_load(benchmark::State& s)
{
    bench::quiet_stdout quiet;
    drop_fixture f;
    using clock = std::chrono::steady_clock;
    double loads = 0.0, drops = 0.0;
    for (auto _ : s) {
        f.settle();
        const clock::time_point start = clock::now();
        {
            lv::image_unified<lv::image_freeimage> image;
            image.load(jpeg_24mp(0), false, false, true);
            image.image.convert_to_32_bits();
            benchmark::DoNotOptimize(image.image.data_ptr());
        }
        const clock::time_point loaded = clock::now();
        if (!f.drop())
            s.SkipWithError("the view did not render");
        const clock::time_point dropped = clock::now();
        const double load = std::chrono::duration<double>(loaded - start).count();
        const double drop = std::chrono::duration<double>(dropped - loaded).count();
        loads += load;
        drops += drop;
        s.SetIterationTime(drop - load);
    }
    s.counters["load_ms"] = benchmark::Counter(loads * 1000.0 / double(s.iterations()));
    s.counters["drop_ms"] = benchmark::Counter(drops * 1000.0 / double(s.iterations()));
}
BENCHMARK(BM_drop_beyond_load)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

} // namespace
