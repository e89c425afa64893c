/*
 * Hands a typed number to the bound dial when editing ends. Return or Enter gives up the focus,
 * and the loss of focus calls text_changed(), which parses the text and sets the dial.
 */
#include "lv/widgets/dial_text.h"

#include "lv/widgets/dial.h"

#include <QDoubleValidator>
#include <QKeyEvent>

namespace lv {

dial_text::dial_text(double minimum, double maximum, QString format_) : format(format_)
{
    connect(this, &QLineEdit::textEdited, this, &dial_text::text_changed);
    setValidator(new QDoubleValidator(minimum, maximum, 0, this));
}

void dial_text::text_changed(QString text)
{
    if (validator())
        validator()->fixup(text);
    bool ok = false;
    const double number = text.toDouble(&ok);
    // Edits made while the field has the focus do not move the dial. Text that is not a number
    // selects the dial's default.
    if (bound_dial && !hasFocus())
        bound_dial->setValue_float(ok ? static_cast<float>(number) : bound_dial->default_value);
}

void dial_text::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    text_changed(text());
}

void dial_text::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        clearFocus();
    QWidget::keyReleaseEvent(event);
}

} // namespace lv
