#pragma once

#include "lv/foundation/failure.h"

#include <QWidget>

#include <functional>

class QHBoxLayout;
class QPainter;
class QPaintEvent;

namespace lv {

class button_dark_flat;
class graphics_view_navigation;
class view_widget;

// The navigator panel under a view: title, overview, Fit and 1:1. Owners insert their own header buttons at index 2.
class navigator_zoom_widget_2 : public QWidget
{
    Q_OBJECT
public:
    navigator_zoom_widget_2(lv::view_widget* view_widget, QWidget* parent);
    ~navigator_zoom_widget_2() override;

    // Click the Fit and 1:1 buttons, so that their handlers run.
    void zoom_to_fit();
    void zoom_to_100_percent();

    graphics_view_navigation* navigation_view = nullptr;
    button_dark_flat* button_one_to_one = nullptr;
    button_dark_flat* button_fit = nullptr;
    lv::view_widget* view_widget = nullptr;
    std::function<void(float)> zoom_changed_callback;
    std::function<void(QPainter&)> paint_callback;
    // What a paint hook throws: the view paints a plain background and hands it here (to the log without one).
    exception_sink paint_failed;
    QHBoxLayout* header_layout = nullptr;

signals:
    void view_changed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool paint_failing_ = false;
};

} // namespace lv
