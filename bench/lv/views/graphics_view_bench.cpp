#include "lv/views/graphics_view.h"
#include "lv/views/view_widget.h"

#include <QApplication>
#include <QImage>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// A 6000 x 4000 (24-megapixel) ARGB32 image with detail everywhere, as the image area shows a loaded photograph.
const QImage& photo()
{
    static const QImage image = [] {
        QImage q(6000, 4000, QImage::Format_ARGB32);
        for (int y = 0; y < q.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(q.scanLine(y));
            for (int x = 0; x < q.width(); ++x)
                row[x] = qRgb((x * 7) & 255, (y * 5) & 255, ((x ^ y) * 3) & 255);
        }
        return q;
    }();
    return image;
}

void wheel(lv::graphics_view* view, int delta)
{
    const QPointF at(view->viewport()->width() * 0.4, view->viewport()->height() * 0.6);
    QWheelEvent event(at, QPointF(view->viewport()->mapToGlobal(at.toPoint())), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &event);
}

// The benchmark's loop: one wheel notch and the repaint of the viewport it causes. The steps alternate in and out
// so the zoom stays at its start.
void zoom_steps(benchmark::State& state, lv::graphics_view* view)
{
    QImage target(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    bool in = true;
    for (auto _ : state) {
        wheel(view, in ? 120 : -100); // x1.2, then x0.8333: back where it started
        in = !in;
        view->viewport()->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}

// One wheel notch and the repaint of a 1600 x 1000 viewport it causes, starting from the fitted view (range 0) or
// from 1:1 (range 1).
void bm_zoom_step_repaint(benchmark::State& state)
{
    QImage image = photo();
    lv::view_widget widget(nullptr, false);
    widget.resize(1600, 1000);
    widget.set_image(&image, false);
    widget.show();
    QApplication::processEvents();
    widget.fit_image(true);
    if (state.range(0) == 1)
        widget.set_zoom_level(1.0f);
    lv::graphics_view* view = widget.view;
    zoom_steps(state, view);
    state.counters["zoom"] = view->transform().m11();
}
BENCHMARK(bm_zoom_step_repaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same repaint when the owner draws the visible part itself (viewport image over a transparent placeholder),
// as the main window's preview does.
void bm_zoom_step_repaint_viewport_image(benchmark::State& state)
{
    QImage placeholder(6000, 4000, QImage::Format_ARGB32);
    placeholder.fill(Qt::transparent);
    lv::view_widget widget(nullptr, false);
    widget.resize(1600, 1000);
    widget.set_image(&placeholder, false);
    widget.show();
    QApplication::processEvents();
    widget.fit_image(true);
    lv::graphics_view* view = widget.view;
    const QImage rendered = photo().copy(0, 0, view->viewport()->width(), view->viewport()->height());
    view->viewport_image = &rendered;
    zoom_steps(state, view);
}
BENCHMARK(bm_zoom_step_repaint_viewport_image)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
