/*
 * Draws through the owner's paint callback when one is set, replacing QLabel's own painting
 * altogether, and otherwise paints as a plain QLabel.
 */
#include "lv/widgets/label.h"

#include <QPainter>

namespace lv {

label::label(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setStyleSheet("QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}");
}

void label::paintEvent(QPaintEvent* event)
{
    if (!paint_callback) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    paint_callback(painter);
}

} // namespace lv
