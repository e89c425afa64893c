/*
 * Shows a button as one of two background images, chosen by its check state. The image exists only
 * in the style sheet, so the sheet is rebuilt on construction, press and release, and the paint
 * handler catches state changes that arrive by another route.
 */
#include "lv/widgets/button_toggle_switch.h"

#include <QMouseEvent>

namespace lv {

button_toggle_switch::button_toggle_switch(const QString& unchecked_image, const QString& checked_image,
                                           bool toggle_on_press_, QWidget* parent)
    : button_toggle(QString(), nullptr, false, parent), unchecked_image_path(unchecked_image),
      checked_image_path(checked_image), toggle_on_press(toggle_on_press_)
{
    highlight_follows_checked = false;
    setStyleSheet(sheet_for_state());
}

QString button_toggle_switch::sheet_for_state() const
{
    return "QPushButton{background-image:url(" + (isChecked() ? checked_image_path : unchecked_image_path) +
           ");}QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}";
}

void button_toggle_switch::mousePressEvent(QMouseEvent* event)
{
    const bool was_checked = isChecked();
    button_toggle::mousePressEvent(event);
    repaint();
    setStyleSheet(sheet_for_state());
    // was_checked was read before the base handler ran, so it holds the state from before the
    // press. With toggle_on_press set, a left press on a checked button does not toggle here.
    if (toggle_on_press && !(event->button() == Qt::LeftButton && was_checked))
        toggle();
}

void button_toggle_switch::mouseReleaseEvent(QMouseEvent* event)
{
    button_toggle::mouseReleaseEvent(event);
    repaint();
    setStyleSheet(sheet_for_state());
}

void button_toggle_switch::paintEvent(QPaintEvent* event)
{
    button_toggle::paintEvent(event);
    const QString sheet = sheet_for_state();
    // Setting a sheet causes another paint, so the comparison is what ends the cycle.
    if (sheet != styleSheet())
        setStyleSheet(sheet);
}

} // namespace lv
