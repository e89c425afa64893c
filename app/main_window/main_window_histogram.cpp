/*
 * Draws the histogram of the displayed image from a reduced rendering of it, at most 500 pixels on
 * a side. Refreshing renders the reduced image, counts its pixels and leaves normalised heights in
 * result_histogram; painting, reached through the widget's callback, only reads that array. Both
 * sides rely on the same order of four 256-value blocks: red, green, blue, then the average of the
 * three. A refresh that ends early leaves zeros behind, and painting then draws nothing.
 */
#include "main_window/main_window.h"

#include "lv/views/histogram.h"
#include "lv/views/widget_image_area.h"

#include <QPainter>
#include <QPolygonF>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// int(v) truncated, without the undefined behaviour of a value outside the int range.
int truncated(double v)
{
    // Tested first because every comparison with NaN is false, so it would pass both range checks
    // and reach the cast.
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

} // namespace

// Compares aspect ratios to find the side that limits the size, gives that side the full box
// length and derives the other. 6000 x 4000 in a 500 x 500 box has r = 1.5 > 1, so the result is
// 500 x 333, the fraction cut off.
void fit_into(double width, double height, double box_width, double box_height, int& result_width, int& result_height)
{
    if (width <= 0.0 && height <= 0.0) {
        result_width = 0;
        result_height = 0;
        return;
    }
    const double r = width / height;
    if (r > box_width / box_height) {
        result_width = truncated(box_width);
        result_height = truncated(box_width / r);
    } else {
        result_width = truncated(r * box_height);
        result_height = truncated(box_height);
    }
}

QSize MainWindow::histogram_render_size(int width, int height)
{
    if (width < 1 || height < 1)
        return QSize(0, 0);
    int w = width;
    int h = height;
    // Only larger images are reduced; smaller ones keep their own size and are never enlarged.
    if (width > 500 || height > 500)
        fit_into(width, height, 500.0, 500.0, w, h);
    // Truncation can bring the short side to zero: 10000 x 10 gives 500 x 0.5, hence 0, which is
    // raised to 1 so that the rendering still has pixels.
    return QSize(std::max(w, 1), std::max(h, 1));
}

preview_render_mapping MainWindow::histogram_render_mapping(int width, int height)
{
    preview_render_mapping mapping;
    const QSize size = histogram_render_size(width, height);
    if (size.isEmpty())
        return mapping;
    // The corner constructor of QRect takes an inclusive bottom-right point, so the -1 makes the
    // rectangle exactly width x height.
    mapping.source_rect = QRect(QPoint(0, 0), QPoint(width - 1, height - 1));
    // Source pixels per rendered pixel, taken from the longer sides, where truncation matters
    // least: 6000 / 500 = 12. An image that was not reduced gets 1.
    mapping.scale =
        static_cast<float>(static_cast<double>(std::max(width, height)) / std::max(size.width(), size.height()));
    return mapping;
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
    histogram_widget->paint_failed = [this](std::exception_ptr thrown) { report_later(thrown); };
}

void MainWindow::refresh_resulting_histogram(const preview_render_switches& switches)
{
    // Cleared before any check, so that no early return leaves the previous image's curves
    // standing.
    result_histogram.fill(0.0f);
    // What the view shows: the checked tab's image.
    const lv::image_unified<lv::image_freeimage>* source = view_source.image;
    const int w = source ? source->width() : 0;
    const int h = source ? source->height() : 0;
    const QSize size = histogram_render_size(w, h);
    // A null source gives 0 x 0 and therefore an empty size; the order of the two tests keeps
    // source from being dereferenced then.
    if (size.isEmpty() || source->bytes_per_pixel() != 4)
        return;
    // The buffer is kept between refreshes and replaced only when the size changes.
    if (histogram_render.width() != size.width() || histogram_render.height() != size.height())
        histogram_render = lv::image_unified<lv::image_crossbreed>(size.width(), size.height(), false);
    if (histogram_render.image.isNull())
        return;

    render_bands(source, histogram_render, histogram_render_mapping(w, h), switches, true, true);

    // Counted on the GUI thread: a 500-pixel image takes well under a millisecond, and no second thread is needed.
    std::array<std::uint32_t, 4 * 256> counts{};
    const QImage& image = histogram_render.image;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* p = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 4) {
            // The bytes of a pixel lie in memory as blue, green, red and a fourth that is not
            // counted.
            const unsigned b = p[0];
            const unsigned g = p[1];
            const unsigned r = p[2];
            ++counts[r];
            ++counts[256 + g];
            ++counts[512 + b];
            // The sum is at most 765, so the average stays within 0 to 255. For r = 200, g = 100,
            // b = 50 it is 350 / 3 = 116, counted at index 884.
            ++counts[768 + (r + g + b) / 3];
        }
    }
    // Each block is divided by its own largest count, so every curve peaks at 1 and heights cannot
    // be compared between channels.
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
    // QRect's right and bottom are the last pixels inside, so 1 is added to get the full extent.
    const float w = x2 - x1 + 1.0f;
    const float h = y2 - y1 + 1.0f;
    QPolygonF lines[4];
    for (int block = 0; block < 4; ++block) {
        QPolygonF& line = lines[block];
        // One starting point, two for each of the 256 values and one end point make 514.
        line.reserve(514);
        line << QPointF(x1, y2 + 1.0f);
        for (int i = 0; i < 256; ++i) {
            const float v = result_histogram[std::size_t(block * 256 + i)];
            // Lifts small counts while keeping both ends fixed: 0 stays 0 and 1 stays 1, but 0.01
            // becomes about 0.13 and 0.1 about 0.55. Without it one dominant peak would flatten
            // the rest.
            const float g = std::log10(9.0f * std::log10(9.0f * v + 1.0f) + 1.0f);
            const float y = y1 + (1.0f - g) * h;
            // Two points at the same height make each value a flat step rather than a slope to the
            // next.
            line << QPointF(x1 + static_cast<float>(i) / 256.0f * w, y)
                 << QPointF(x1 + static_cast<float>(i + 1) / 256.0f * w, y);
        }
        line << QPointF(x2 + 1.0f, y2 + 1.0f);
    }
    // Every counted pixel adds to the average block, so if that is all zero, nothing was counted
    // and no baseline is drawn.
    const bool any_grey =
        std::any_of(result_histogram.begin() + 768, result_histogram.end(), [](float v) { return v > 0.0f; });
    if (!any_grey)
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 64));
    // The translucent fill goes down first, so that the four outlines lie on top of it.
    painter.drawPolygon(lines[3], Qt::OddEvenFill);
    painter.setBrush(Qt::NoBrush);
    const QColor colours[4] = {QColor(255, 0, 0, 128), QColor(0, 255, 0, 128), QColor(0, 128, 255, 128),
                               QColor(255, 255, 255, 128)};
    for (int block = 0; block < 4; ++block) {
        painter.setPen(QPen(colours[block], 2.0));
        painter.drawPolyline(lines[block]);
    }
}
