#include "main_window/main_window.h"

#include "bench_support.h"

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
        image.load(path, false, false, true);
        image.image.convert_to_32_bits();
        benchmark::DoNotOptimize(image.image.data_ptr());
    }
}
BENCHMARK(BM_load_24mp_jpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// A 24-megapixel JPEG dropped on the To Match tab while it is shown, Pixel Difference mode against a Reference of
// the same size, until the view has rendered the first frame with the new match, on 2 workers.
void BM_drop_to_first_frame(benchmark::State& s)
{
    bench::set_workers(2);
    auto quiet = std::make_unique<bench::quiet_stdout>();
    if (qEnvironmentVariableIsSet("TQ_BENCH_VERBOSE"))
        quiet.reset();
    MainWindow window(nullptr);
    window.resize(1350, 958);
    window.show();
    QApplication::processEvents();
    window.mode = 0;
    window.do_load_after_image(jpeg_24mp(1), false);
    window.select_view_tab(window.bt_image_before);
    QApplication::processEvents();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(jpeg_24mp(0))});
    QWidget* viewport = window.preview_area->view_widget->view->viewport();
    // Two drops first: the display table of the photographs' profile is built once, not per photograph, and the
    // first large blocks of a process may wait for the system to free huge pages.
    for (int warm_up = 0; warm_up < 2; ++warm_up) {
        window.load_mime(&mime, 1);
        viewport->repaint();
    }
    for (auto _ : s) {
        window.load_mime(&mime, 1);
        viewport->repaint();
        if (window.view_dirty)
            s.SkipWithError("the view did not render");
    }
}
BENCHMARK(BM_drop_to_first_frame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace
