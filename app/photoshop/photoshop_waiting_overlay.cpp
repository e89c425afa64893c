/*
 * Paints a translucent black sheet with two texts and a row of dots stepped by a timer. The text
 * setters and the timer's step change the stored state and call repaint, which on a visible widget
 * paints at once instead of waiting for the event loop. Hiding stops the timer and showing starts
 * it again.
 */
#include "photoshop/photoshop_waiting_overlay.h"

#include <QFontMetrics>
#include <QPainter>

namespace lv {

photoshop_waiting_overlay::text_layout photoshop_waiting_overlay::layout_for(QSize size, int top_text_width)
{
    const int w = size.width();
    const int h = size.height();
    const int cx = w / 2;
    const int cy = h / 2;
    const int tw = top_text_width;
    // The dots get their own box from the upper text's right edge, so the text keeps its place as
    // they grow. For 400 x 300 and a text width of 100, the text spans x 150 to 250, the dots
    // start at 250, and the lower text starts at y 155.
    return {QRect(cx - tw / 2, 0, tw, cy - 5), QRect(cx + tw / 2, 0, tw, cy - 5), QRect(0, cy + 5, w, cy - 5)};
}

photoshop_waiting_overlay::photoshop_waiting_overlay(bool animation, QWidget* parent)
    : QWidget(parent), animation_(animation)
{
    if (animation_) {
        timer_.setInterval(dot_interval_ms);
        connect(&timer_, &QTimer::timeout, this, &photoshop_waiting_overlay::step_dots);
        timer_.start();
    }
}

void photoshop_waiting_overlay::set_text_top(const QString& text)
{
    text_top_ = text;
    dot_count_ = 0;
    repaint();
}

void photoshop_waiting_overlay::set_text_bot(const QString& text)
{
    text_bot_ = text;
    repaint();
}

void photoshop_waiting_overlay::step_dots()
{
    if (text_top_.isEmpty())
        return;
    // The count is used before it advances, so from 0 the steps show none, one, two, three and
    // then none again.
    dots_ = QString(dot_count_, QLatin1Char('.'));
    dot_count_ = (dot_count_ + 1) % 4;
    repaint();
}

QFont photoshop_waiting_overlay::large_font() const
{
    QFont large = font();
    large.setPointSize(18);
    return large;
}

void photoshop_waiting_overlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(0.6);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::black);
    painter.drawRect(0, 0, width(), height());

    painter.setOpacity(1.0);
    painter.setPen(QColor(198, 213, 210));
    // Kept before the large font is set, for the lower text drawn last.
    const QFont small = painter.font();
    const QFont large = large_font();
    painter.setFont(large);
    const text_layout layout = layout_for(size(), QFontMetrics(large).horizontalAdvance(text_top_));
    painter.drawText(layout.top, Qt::AlignBottom | Qt::AlignHCenter, text_top_);
    painter.drawText(layout.dots, Qt::AlignBottom | Qt::AlignLeft, dots_);
    painter.setFont(small);
    painter.drawText(layout.bottom, Qt::AlignTop | Qt::AlignHCenter, text_bot_);
}

void photoshop_waiting_overlay::showEvent(QShowEvent* event)
{
    dot_count_ = 0;
    // The constructor may have left the timer running; starting it again would restart its
    // interval.
    if (animation_ && !timer_.isActive())
        timer_.start();
    QWidget::showEvent(event);
}

void photoshop_waiting_overlay::hideEvent(QHideEvent* event)
{
    if (timer_.isActive())
        timer_.stop();
    QWidget::hideEvent(event);
}

} // namespace lv
