/*
 * Makes a combo box act as a button that toggles a separate panel. Qt calls showPopup on a press,
 * and that shows a hidden panel or hides a visible one. Drawing is left to paint_callback.
 */
#include "lv/widgets/button_combobox.h"

#include <QPainter>

namespace lv {

button_combobox::combo_box_widget::combo_box_widget(button_combobox*, int width, int height, QWidget* parent)
    : QWidget(parent)
{
    hide();
    setFixedSize(width, height);
    setStyleSheet("background-color:rgb(47,47,47);border:1px solid rgb(146,152,148);font-size:16px;");
    box_layout = new QVBoxLayout(this);
    box_layout->setContentsMargins(10, 10, 10, 10);
    box_layout->setSpacing(0);
}

button_combobox::button_combobox(const QString& title_, int popup_width, int popup_height, QWidget* popup_parent,
                                 QWidget* parent)
    : QComboBox(parent), title(title_), popup(new combo_box_widget(this, popup_width, popup_height, popup_parent))
{
    setFocusPolicy(Qt::WheelFocus);
}

button_combobox::~button_combobox()
{
    // The pointer is null if the panel's other parent deleted it first, and deleting null does
    // nothing.
    delete popup.data();
}

void button_combobox::showPopup()
{
    QComboBox::showPopup();
    // A set active flag makes one call skip the toggle.
    if (active) {
        active = false;
        update();
        return;
    }
    if (popup) {
        if (popup->isHidden()) {
            // These are window coordinates, so they fit a panel parented to that window. A 24
            // pixel high button gives an offset of 23, overlapping its last row.
            popup->move(mapTo(window(), QPoint(0, height() - 1)));
            popup->show();
            popup->raise();
        } else {
            popup->hide();
            hidePopup();
            update();
        }
    }
    update();
}

void button_combobox::mousePressEvent(QMouseEvent* event)
{
    QComboBox::mousePressEvent(event);
    emit clicked();
    update();
}

void button_combobox::paintEvent(QPaintEvent*)
{
    if (!paint_callback)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paint_callback(painter);
}

} // namespace lv
