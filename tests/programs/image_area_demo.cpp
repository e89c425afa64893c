// Demo window: an image area with its button bar, the navigator panel beside it and a histogram frame with the
// luminance histogram of the loaded image. The area shows an inverted rendering; the eye (or the right mouse button
// on the view) shows the loaded image itself.
//   image_area_demo [IMAGE] [--screenshot OUT.png]
#include "lv/widgets/button_dark.h"
#include "lv/views/graphics_view.h"
#include "lv/views/histogram.h"
#include "lv/views/navigator_zoom_widget_2.h"
#include "lv/views/view_widget.h"
#include "lv/views/widget_image_area.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// A colourful test card used when no file is given.
QImage test_card()
{
    QImage image(1600, 1000, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double u = double(x) / image.width();
            const double v = double(y) / image.height();
            row[x] = qRgb(int(255 * u), int(255 * v), int(255 * (0.5 + 0.5 * std::sin(12 * u + 7 * v))));
        }
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(800, 500), 380, 380);
    p.setPen(QPen(Qt::black, 4));
    for (int k = 0; k < 1600; k += 100)
        p.drawLine(k, 0, k, 1000);
    return image;
}

std::array<int, 256> luminance_histogram(const QImage& image)
{
    std::array<int, 256> bins{};
    if (image.isNull())
        return bins;
    const int step = std::max(1, int(std::sqrt(double(image.width()) * image.height() / 250000.0)));
    for (int y = 0; y < image.height(); y += step) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += step)
            ++bins[qGray(row[x])];
    }
    return bins;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QString image_path;
    QString screenshot;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--screenshot" && i + 1 < args.size())
            screenshot = args[++i];
        else
            image_path = args[i];
    }

    QWidget window;
    window.setWindowTitle("Image area demo");
    window.setStyleSheet("QWidget{background-color:rgb(47,47,47);color:rgb(198,213,210);}");
    auto* columns = new QHBoxLayout(&window);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    auto* area = new lv::widget_image_area(&window, false, false, false);
    columns->addWidget(area, 1);

    auto* side = new QVBoxLayout;
    side->setContentsMargins(4, 4, 4, 4);
    columns->addLayout(side);
    auto* navigator = new lv::navigator_zoom_widget_2(area->view_widget, &window);
    side->addWidget(navigator);
    auto* histogram = new lv::histogram(&window);
    histogram->setFixedSize(298, 70);
    side->addWidget(histogram);
    side->addStretch(1);

    std::array<int, 256> bins{};
    histogram->paint_callback = [&bins](QPainter& p, QRect frame) {
        const int top = *std::max_element(bins.begin(), bins.end());
        if (top == 0)
            return;
        QPainterPath path;
        path.moveTo(frame.left(), frame.bottom());
        for (int i = 0; i < 256; ++i) {
            const double x = frame.left() + (frame.width() - 1) * i / 255.0;
            const double y = frame.bottom() - (frame.height() - 2) * double(bins[i]) / top;
            path.lineTo(x, y);
        }
        path.lineTo(frame.right(), frame.bottom());
        p.setPen(QPen(QColor(198, 213, 210, 200), 1));
        p.setBrush(QColor(198, 213, 210, 60));
        p.drawPath(path);
    };

    // The owner's rendering, made before the area shows it: the loaded image inverted, shown while the eye is open.
    QObject::connect(area, &lv::widget_image_area::signal_image_load, [&](const QString&) {
        QImage inverted = area->display_loaded.image;
        inverted.detach();
        inverted.invertPixels(QImage::InvertRgb);
        area->render_view = lv::image_unified<lv::image_crossbreed>(inverted);
        bins = luminance_histogram(area->display_loaded.image);
        histogram->update();
    });
    QObject::connect(navigator, &lv::navigator_zoom_widget_2::view_changed, area, [area] { area->update(); });

    window.resize(1200, 700);
    window.show();
    if (image_path.isEmpty())
        area->load_image(test_card());
    else
        area->load_image(image_path);

    if (!screenshot.isEmpty()) {
        QTimer::singleShot(800, [&] {
            // Zoom in two notches about a point of the view, then take the picture.
            for (int i = 0; i < 2; ++i) {
                QWheelEvent wheel(QPointF(300, 250), QPointF(300, 250), QPoint(), QPoint(0, 120), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(area->view_widget->view->viewport(), &wheel);
            }
            QApplication::processEvents();
            window.grab().save(screenshot);
            app.quit();
        });
    }
    return app.exec();
}
