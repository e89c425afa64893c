/*
 * Recomputes the geometry of the placed widgets at the start of each paint, then lets the paint
 * handlers draw. Each mouse event goes to the QWidget implementation first and then to the
 * handlers of its own map.
 */
#include "lv/widgets/qt_hybrid.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

void qt_hybrid::apply_placements()
{
    const float w = static_cast<float>(width());
    const float h = static_cast<float>(height());
    for (const placement& p : placements) {
        if (!p.widget)
            continue;
        int pw = std::max(static_cast<int>(p.width_factor * w + p.width_base),
                          static_cast<int>(p.minimum_width_factor * w + p.minimum_width_base));
        // The maximum is applied last and wins over the minimum; with base and factor both 0 there
        // is no limit. At w = 200, factor 0.5 and base 10 give 110, a minimum of 120 raises it to
        // 120, and a maximum of 100 cuts it to 100.
        if (p.maximum_width_base > 0 || p.maximum_width_factor > 0)
            pw = std::min(pw, static_cast<int>(p.maximum_width_factor * w + p.maximum_width_base));
        int ph = std::max(static_cast<int>(p.height_factor * h + p.height_base),
                          static_cast<int>(p.minimum_height_factor * h + p.minimum_height_base));
        if (p.maximum_height_base > 0 || p.maximum_height_factor > 0)
            ph = std::min(ph, static_cast<int>(p.maximum_height_factor * h + p.maximum_height_base));
        // The anchor shifts by a share of the widget's own size: w = 400, x_factor 0.5, pw = 100
        // and x_anchor -0.5 give 200 - 50 = 150, which is centred.
        const int x = static_cast<int>(p.x_factor * w + p.x_offset) + static_cast<int>(pw * p.x_anchor);
        const int y = static_cast<int>(p.y_factor * h + p.y_offset) + static_cast<int>(ph * p.y_anchor);
        p.widget->setGeometry(x, y, pw, ph);
        // setGeometry is bounded by the fixed size from the previous pass, so this call is what
        // lets a new size take effect.
        p.widget->setFixedSize(std::max(0, pw), std::max(0, ph));
    }
}

void qt_hybrid::paintEvent(QPaintEvent* event)
{
    apply_placements();
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    dispatch<QPainter&>(paint_handlers, painter);
}

void qt_hybrid::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    dispatch<QMouseEvent*>(press_handlers, event);
}

void qt_hybrid::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    dispatch<QMouseEvent*>(release_handlers, event);
}

void qt_hybrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The QWidget implementation calls mousePressEvent, so the press handlers run before the
    // double-click ones.
    QWidget::mouseDoubleClickEvent(event);
    dispatch<QMouseEvent*>(double_click_handlers, event);
}

void qt_hybrid::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    dispatch<QMouseEvent*>(move_handlers, event);
}
