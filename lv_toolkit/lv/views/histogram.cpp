/*
 * Paints a dark frame with fixed guide lines, then hands the same painter and the frame rectangle
 * to the owner's hook, the only drawing step inside the try block.
 */
#include "lv/views/histogram.h"

#include "lv/views/paint_failure.h"

#include <QPainter>

#include <exception>

namespace lv {

histogram::histogram(QWidget* parent) : QWidget(parent) {}

histogram::~histogram() = default;

QRect histogram::frame_rect(int w, int h)
{
    // The corners are inclusive, so the frame is w - 15 wide and h - 5 high.
    return QRect(QPoint(5, 0), QPoint(w - 11, h - 6));
}

void histogram::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);

    const QRect frame = frame_rect(w, h);
    painter.setPen(QPen(QColor(20, 20, 20, 255), 1));
    painter.setBrush(QColor(36, 36, 36, 255));
    painter.drawRects(&frame, 1);

    const int middle = (h - 5) / 2;
    painter.setPen(QColor(156, 156, 156, 128));
    painter.drawLine(6, middle, w - 11, middle);

    const int d = w - 15;
    painter.setPen(QColor(102, 102, 102, 128));
    // With w = 271, d is 256, one pixel per 8-bit level, and the guides fall at x = 133, 21 and
    // 240.
    for (const int x : {5 + d / 2, 5 + d / 16, 5 + d * 235 / 256})
        painter.drawLine(x, 1, x, h - 6);

    try {
        if (paint_callback)
            paint_callback(painter, frame);
        paint_failing_ = false;
    } catch (...) {
        // The painter may be anywhere in its state stack: the safe state is painted with a fresh one.
        painter.end();
        hand_up_paint_failure(this, QColor(36, 36, 36, 255), paint_failed, paint_failing_);
    }
}

} // namespace lv
