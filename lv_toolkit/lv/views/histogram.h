#pragma once

#include "lv/foundation/failure.h"

#include <QRect>
#include <QWidget>

#include <functional>

class QPainter;
class QPaintEvent;

namespace lv {

// The frame of a histogram display: a dark box with a middle line and guides at the 8-bit levels 16, 128 and 235.
// The owner draws the curves inside the frame through `paint_callback`.
class histogram : public QWidget
{
    Q_OBJECT
public:
    explicit histogram(QWidget* parent);
    ~histogram() override;

    // The frame rectangle of a widget of w x h.
    static QRect frame_rect(int w, int h);

    std::function<void(QPainter&, QRect)> paint_callback;
    // What a paint hook throws: the view paints a plain background and hands it here (to the log without one).
    exception_sink paint_failed;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool paint_failing_ = false;
};

} // namespace lv
