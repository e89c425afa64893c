#include "engine/colour_match.h"
#include "engine/point_radii.h"
#include "targets/colour_target_editing.h"
#include "targets/colour_target_overlay.h"

#include "bench_support.h"
// The engine fixture the tests use too (tests/).
#include "colour_match_tables.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <string>

// A corner drag on a 24-megapixel image with a 140-point chart: the overlay repaint of one frame
// and, for every mouse move, the move handler with the colour match it triggers (two workers).
namespace {

using image = lv::image_unified<lv::image_freeimage>;

constexpr int image_width = 6000;
constexpr int image_height = 4000;

// Smooth colour ramps with a little hashed noise: averages differ from point to point.
image chart_photo(std::uint32_t seed)
{
    image result(image_width, image_height, false);
    const lv::image_access_argb32 view = result.image.to_image_access_argb32();
    for (int y = 0; y < image_height; ++y) {
        lv::pixel_argb* row = view.row(y);
        for (int x = 0; x < image_width; ++x) {
            std::uint32_t h = (std::uint32_t(x) * 73856093u) ^ (std::uint32_t(y) * 19349663u) ^ seed;
            h ^= h >> 13;
            const std::uint32_t noise = h & 7u;
            const std::uint32_t r = (std::uint32_t(x) * 200u / image_width + noise) & 255u;
            const std::uint32_t g = (std::uint32_t(y) * 200u / image_height + noise) & 255u;
            const std::uint32_t b = ((std::uint32_t(x + y) * 120u) / (image_width + image_height) + 60u) & 255u;
            row[x] = lv::pixel_argb(0xff000000u | r << 16 | g << 8 | b);
        }
    }
    return result;
}

// The window's colour targets: a chart of 14 x 10 points fitted into both images.
struct chart_session
{
    colour_target_values values;
    colour_target_values& targets = values;
    colour_target_view view;

    chart_session()
    {
        values.polygon_color_chart_before =
            QPolygonF({QPointF(0.1, 0.12), QPointF(0.88, 0.1), QPointF(0.9, 0.86), QPointF(0.12, 0.9)});
        values.polygon_color_chart_after = values.polygon_color_chart_before;
        for (int n = 0; n < 140; ++n)
            values.color_chart_points.push_back(
                new_chart_point((float(n % 14) + 0.5f) / 14.0f, (float(n / 14) + 0.5f) / 10.0f, n % 14 == 0));
        values.color_chart_points_selected = {3, 17, 40};
        view.to_match_size = view.reference_size = QSize(image_width, image_height);
        // The default window's view (about 1035 x 700) fitted to the image.
        const double zoom = 1035.0 / image_width;
        view.viewport_transform = QTransform(zoom, 0, 0, zoom, 0, (700 - image_height * zoom) / 2);
        view.chart_point_radius =
            chart_point_radius_pixels(image_width, image_height, values.polygon_color_chart_before, 2.0f);
    }
};

void BM_overlay_repaint(benchmark::State& s)
{
    chart_session session;
    QImage viewport(1035, 700, QImage::Format_ARGB32_Premultiplied);
    viewport.fill(QColor(47, 47, 47));
    for (auto _ : s) {
        QPainter painter(&viewport);
        color_target_paint(painter, session.targets, session.view, Qt::NoModifier, QPoint());
    }
}
BENCHMARK(BM_overlay_repaint)->Unit(benchmark::kMillisecond)->UseRealTime();

struct match_engine : colour_match_tables
{
    image to_match = chart_photo(1);
    image reference = chart_photo(2);

    void run(chart_session& session)
    {
        colour_match_state state;
        state.input.to_match = &to_match;
        state.input.reference = &reference;
        state.input.to_match_view = to_match.image.to_image_access_argb32();
        state.input.chart_points = &session.values.color_chart_points;
        state.input.saved_colors = &session.values.color_chart_colors;
        state.input.free_points = &session.values.free_color_points;
        state.input.chart_radius = [&](int n) {
            return chart_point_radius_pixels(
                image_width, image_height,
                n == 1 ? session.values.polygon_color_chart_before : session.values.polygon_color_chart_after, 2.0f);
        };
        state.input.free_radius = [](int) { return 40.0f; };
        state.input.chart_before = session.values.polygon_color_chart_before;
        state.input.chart_after = session.values.polygon_color_chart_after;
        colour_match_options options;
        options.mode = 1;
        colour_match_tables::run(options, state);
    }
};

void BM_corner_drag_step(benchmark::State& s)
{
    bench::set_workers(2);
    static match_engine engine;
    chart_session session;
    // Pick corner 2, then move it back and forth by a few view pixels.
    const QPointF corner = session.view.viewport_transform.map(QPointF(0.9 * image_width, 0.86 * image_height));
    colour_target_mouse mouse;
    mouse.position = corner;
    mouse.button = Qt::LeftButton;
    mouse.buttons = mouse.mouse_buttons = Qt::LeftButton;
    color_target_press(session.targets, session.view, mouse);
    if (session.values.chart_corner_dragged != 2) {
        s.SkipWithError("corner not picked");
        return;
    }
    mouse.button = Qt::NoButton;
    int n = 0;
    for (auto _ : s) {
        mouse.position = corner + QPointF((n++ % 5) - 2, 0);
        const colour_target_effect effect = color_target_move(session.targets, session.view, mouse);
        if (effect.recompute)
            engine.run(session);
    }
}
BENCHMARK(BM_corner_drag_step)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
