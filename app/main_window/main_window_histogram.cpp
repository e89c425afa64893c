#include "main_window/main_window.h"

#include "lv/views/histogram.h"
#include "lv/views/widget_image_area.h"

#include <QPainter>
#include <QPolygonF>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

QSize MainWindow::histogram_render_size(int width, int height)
{
    if (width < 1 || height < 1)
        return QSize(0, 0);
    int w = width;
    int h = height;
    if (width > 500 || height > 500) {
        const double x = static_cast<double>(width) / height;
        if (x > 1.0) {
            w = 500;
            h = static_cast<int>(500.0 / x);
        } else {
            w = static_cast<int>(500.0 * x);
            h = 500;
        }
    }
    return QSize(std::max(w, 1), std::max(h, 1));
}

void MainWindow::setup_layout_histogram(QVBoxLayout* right_column)
{
    auto* container = new QWidget;
    container->setFixedSize(310, 90);
    right_column->addWidget(container);
    histogram_widget = new lv::histogram(container);
    histogram_widget->setFixedSize(298, 70);
    histogram_widget->move(10, 10);
    histogram_widget->paint_callback = [this](QPainter& painter, QRect frame) { paint_histogram(painter, frame); };
}

void MainWindow::refresh_resulting_histogram()
{
    result_histogram.fill(0.0f);
    const lv::image_unified<lv::image_freeimage>& source = preview_area->loaded_image;
    const int w = source.width();
    const int h = source.height();
    const QSize size = histogram_render_size(w, h);
    if (size.isEmpty() || source.bytes_per_pixel() != 4)
        return;
    if (histogram_render.width() != size.width() || histogram_render.height() != size.height())
        histogram_render = lv::image_unified<lv::image_crossbreed>(size.width(), size.height(), false);
    if (histogram_render.image.isNull())
        return;

    render_source_rect = QRect(QPoint(0, 0), QPoint(w - 1, h - 1));
    render_scale = static_cast<float>(static_cast<double>(std::max(w, h)) / std::max(size.width(), size.height()));
    render_offset = {0.0f, 0.0f};
    render_bands(histogram_render, true, true);

    // Counted on the GUI thread: a 500-pixel image takes well under a millisecond, and no second thread is needed.
    std::array<std::uint32_t, 4 * 256> counts{};
    const QImage& image = histogram_render.image;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* p = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 4) {
            const unsigned b = p[0];
            const unsigned g = p[1];
            const unsigned r = p[2];
            ++counts[r];
            ++counts[256 + g];
            ++counts[512 + b];
            ++counts[768 + (r + g + b) / 3];
        }
    }
    for (int block = 0; block < 4; ++block) {
        const auto first = counts.begin() + block * 256;
        const std::uint32_t largest = *std::max_element(first, first + 256);
        if (largest == 0)
            continue;
        for (int i = 0; i < 256; ++i)
            result_histogram[std::size_t(block * 256 + i)] =
                static_cast<float>(counts[std::size_t(block * 256 + i)]) / static_cast<float>(largest);
    }
}

void MainWindow::paint_histogram(QPainter& painter, QRect frame) const
{
    const float x1 = static_cast<float>(frame.left());
    const float y1 = static_cast<float>(frame.top());
    const float x2 = static_cast<float>(frame.right());
    const float y2 = static_cast<float>(frame.bottom());
    const float w = x2 - x1 + 1.0f;
    const float h = y2 - y1 + 1.0f;
    QPolygonF lines[4];
    for (int block = 0; block < 4; ++block) {
        QPolygonF& line = lines[block];
        line.reserve(514);
        line << QPointF(x1, y2 + 1.0f);
        for (int i = 0; i < 256; ++i) {
            const float v = result_histogram[std::size_t(block * 256 + i)];
            const float g = std::log10(9.0f * std::log10(9.0f * v + 1.0f) + 1.0f);
            const float y = y1 + (1.0f - g) * h;
            line << QPointF(x1 + static_cast<float>(i) / 256.0f * w, y)
                 << QPointF(x1 + static_cast<float>(i + 1) / 256.0f * w, y);
        }
        line << QPointF(x2 + 1.0f, y2 + 1.0f);
    }
    const bool any_grey =
        std::any_of(result_histogram.begin() + 768, result_histogram.end(), [](float v) { return v > 0.0f; });
    if (!any_grey)
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 64));
    painter.drawPolygon(lines[3], Qt::OddEvenFill);
    painter.setBrush(Qt::NoBrush);
    const QColor colours[4] = {QColor(255, 0, 0, 128), QColor(0, 255, 0, 128), QColor(0, 128, 255, 128),
                               QColor(255, 255, 255, 128)};
    for (int block = 0; block < 4; ++block) {
        painter.setPen(QPen(colours[block], 2.0));
        painter.drawPolyline(lines[block]);
    }
}
