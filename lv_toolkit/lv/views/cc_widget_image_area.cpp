/*
 * Mouse presses, releases and moves skip lv::widget_image_area's handlers and run QWidget's, which
 * ignore the event, so that Qt offers it to the parent widget.
 */
#include "lv/views/cc_widget_image_area.h"

#include <QMouseEvent>

cc_widget_image_area::cc_widget_image_area(QWidget* parent, bool render_in_viewport, bool loaded_only, bool no_buttons)
    : lv::widget_image_area(parent, render_in_viewport, loaded_only, no_buttons)
{
}

void cc_widget_image_area::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
}

void cc_widget_image_area::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
}

void cc_widget_image_area::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
}
