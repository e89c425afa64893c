#pragma once

#include "lv/views/widget_image_area.h"

class QMouseEvent;

// An image area that hands mouse events straight to QWidget.
class cc_widget_image_area : public lv::widget_image_area
{
    Q_OBJECT
public:
    cc_widget_image_area(QWidget* parent, bool render_in_viewport, bool loaded_only, bool no_buttons);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};
