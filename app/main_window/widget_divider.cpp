/*
 * Paints one horizontal line across the top of the widget.
 */
#include "main_window/widget_divider.h"

#include <QPainter>

widget_divider::widget_divider(QWidget* parent) : QWidget(parent) {}

void widget_divider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawLine(0, 0, width(), 0);
}
