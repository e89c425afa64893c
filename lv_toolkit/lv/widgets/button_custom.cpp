/*
 * Hands painting and drops over to callbacks held by the owner. The base paintEvent is not called,
 * so the text and the style sheet's border image stay undrawn, and without paint_callback nothing
 * is painted.
 */
#include "lv/widgets/button_custom.h"

#include <QDragEnterEvent>
#include <QPainter>

namespace lv {

button_custom::button_custom(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setFocusPolicy(Qt::NoFocus);
    QSizePolicy policy = sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Minimum);
    policy.setVerticalPolicy(QSizePolicy::Minimum);
    policy.setWidthForHeight(true);
    setSizePolicy(policy);
    setStyleSheet("QPushButton{color:rgb(198,213,210);border-style:none;border-width:3px;border-image:url(:/gui/button/"
                  "blank_normal.png) 3 stretch;}QPushButton::hover{color:#f0f0f0;}QToolTip{border:1px solid "
                  "rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}");
}

void button_custom::paintEvent(QPaintEvent*)
{
    if (!paint_callback)
        return;
    QPainter painter(this);
    paint_callback(painter);
}

void button_custom::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt delivers a drop only after the drag enter was accepted, so dropEvent depends on this,
    // whatever data is dragged.
    event->acceptProposedAction();
}

void button_custom::dropEvent(QDropEvent* event)
{
    if (drop_callback)
        drop_callback(event);
    else
        QWidget::dropEvent(event);
}

} // namespace lv
