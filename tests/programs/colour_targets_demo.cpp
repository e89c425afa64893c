// Shows a photographed colour chart in an image view with the colour-target editing installed, for
// looking at the overlay by eye: drag the corners, click points, Shift-drag a band, hold the tools.
// Arguments: [window width] [window height].
#include "app/main_window/colour_target_view_harness.h"

#include "engine/calc_before_after_lut_1_changed_colors.h"

#include <QPainter>
#include <QRandomGenerator>

#include <cmath>

namespace {

// A 6 x 4 patch chart seen at an angle on a dark desk, with a little sensor noise.
QImage chart_photograph(const QPolygonF& corners, QSize size)
{
    QImage photo(size, QImage::Format_ARGB32);
    photo.fill(QColor(38, 34, 30));
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::Antialiasing);
    QTransform to_photo;
    QPolygonF unit({QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)});
    QPolygonF pixels;
    for (const QPointF& c : corners)
        pixels << QPointF(c.x() * size.width(), c.y() * size.height());
    QTransform::quadToQuad(unit, pixels, to_photo);
    painter.setTransform(to_photo);
    painter.fillRect(QRectF(-0.03, -0.04, 1.06, 1.08), QColor(20, 20, 20));
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 6; ++column) {
            const float hue = float(column + 6 * row) / 18.0f;
            const QColor patch = row == 3 ? QColor::fromHsvF(0, 0, 0.95 - column * 0.17)
                                          : QColor::fromHsvF(std::fmod(hue, 1.0f), 0.65, 0.8);
            painter.fillRect(QRectF((column + 0.1) / 6.0, (row + 0.1) / 4.0, 0.8 / 6.0, 0.8 / 4.0), patch);
        }
    painter.end();
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int n = int(random.bounded(9)) - 4;
            auto c = [n](int v) { return std::clamp(v + n, 0, 255); };
            line[x] = qRgb(c(qRed(line[x])), c(qGreen(line[x])), c(qBlue(line[x])));
        }
    }
    return photo;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QSize window(argc > 2 ? QString(argv[1]).toInt() : 1035, argc > 2 ? QString(argv[2]).toInt() : 700);
    const QPolygonF chart({QPointF(0.18, 0.2), QPointF(0.8, 0.14), QPointF(0.84, 0.78), QPointF(0.2, 0.84)});
    real_view v(chart_photograph(chart, QSize(1200, 800)), window);
    v.values.polygon_color_chart_before = v.values.polygon_color_chart_after = chart;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 6; ++column)
            v.values.color_chart_points.push_back(
                new_chart_point((column + 0.5f) / 6.0f, (row + 0.5f) / 4.0f, row == 3));
    v.values.color_chart_points_selected = {7};
    v.state.chart_point_radius = 14.0f;

    // The colours the match measures: here the same photograph serves as both images.
    lv::image_unified<lv::image_freeimage> photo(v.image.width(), v.image.height(), false);
    const lv::image_access_argb32 pixels = photo.image.to_image_access_argb32();
    for (int y = 0; y < v.image.height(); ++y)
        for (int x = 0; x < v.image.width(); ++x)
            pixels.at(x, y) = lv::pixel_argb(v.image.pixel(x, y));
    changed_colors_input input;
    input.pixel_difference = false;
    input.color_chart = true;
    input.to_match = input.reference = &photo;
    input.to_match_view = pixels;
    input.chart_points = &v.values.color_chart_points;
    input.free_points = &v.values.free_color_points;
    input.chart_radius = [](int) { return 14.0f; };
    input.chart_before = input.chart_after = chart;
    calc_before_after_lut_1_changed_colors(input);

    v.widget->setWindowTitle("Colour targets");
    v.widget->show();
    v.widget->fit_image(true);
    return app.exec();
}
