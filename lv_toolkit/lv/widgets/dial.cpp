/*
 * Keeps a float value beside a QDial whose integer position holds thousandths. Changes go through
 * setValue_float(), which moves the slider, writes the bound text field and calls the value
 * callback. Slider movement reaches it from paintEvent(), which reads the position back.
 */
#include "lv/widgets/dial.h"

#include "lv/widgets/dial_text.h"

#include <QMouseEvent>
#include <QPainter>

namespace lv {

dial::dial(double minimum, double maximum, double value, float lowest_, float highest_, QWidget* parent)
    : QDial(parent), knob_sprite(":/gui/poti/gui.png"), default_value(static_cast<float>(value)), lowest(lowest_),
      highest(highest_)
{
    // The range must be set before the first value, because the slider clamps its position to it.
    setRange(static_cast<int>(minimum * 1000), static_cast<int>(maximum * 1000));
    setFocusPolicy(Qt::NoFocus);
    setValue_float(static_cast<float>(value));
    setStyleSheet("QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}");
}

dial::dial(double minimum, double maximum, double value, QWidget* parent)
    : dial(minimum, maximum, value, static_cast<float>(minimum), static_cast<float>(maximum), parent)
{
}

void dial::setValue_float(float v)
{
    // Values outside lowest to highest are dropped, not clamped, and the negated test also refuses
    // NaN. Dropping a repeat keeps each paint from calling the callback again.
    if ((last_value_set && *last_value_set == v) || !(v >= lowest && v <= highest))
        return;
    setValue(static_cast<int>(1000 * v));
    value_current = v;
    if (line_edit) {
        // Larger numbers get fewer decimals: 9.5 is written as 9.50, 42.5 as 42.5 and 150 as 150.
        const int decimals = v < 10 ? 2 : (v < 100 ? 1 : 0);
        QString text = line_edit->format;
        line_edit->setText(text.replace("%1", QString::number(v, 'f', decimals)));
    }
    if (value_callback)
        value_callback(v);
    last_value_set = v;
}

void dial::set_line_edit(dial_text* text)
{
    line_edit = text;
    if (text)
        text->bound_dial = this;
    setValue_float(default_value);
}

int dial::frame() const
{
    const float span = maximum() / 1000.0f - minimum() / 1000.0f;
    if (!(span > 0))
        return 0;
    const float f = (value() / 1000.0f - minimum() / 1000.0f) / span;
    // The fraction is cut off: with a range of 0 to 2000, position 500 gives 0.25 and frame 15.
    return static_cast<int>(60 * f);
}

void dial::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    int x = 0;
    int y = 0;
    if (offset_callback)
        offset_callback(painter, x, y);
    // Frames are stacked 69 px apart in the sprite, so frame 15 is read from y = 17 + 69 * 15 =
    // 1052.
    if (!knob_sprite.isNull())
        painter.drawImage(QRect(x, y, 33, 40), knob_sprite, QRect(18, 17 + 69 * frame(), 33, 40));
    const float thousandths = value_current * 1000;
    if (thousandths >= minimum() && thousandths <= maximum())
        setValue_float(value() / 1000.0f);
}

void dial::mouseMoveEvent(QMouseEvent* event)
{
    QDial::mouseMoveEvent(event);
}

void dial::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::RightButton)
        return;
    setValue_float(default_value);
    QDial::mouseReleaseEvent(event);
}

void dial::wheelEvent(QWheelEvent*) {}

} // namespace lv
