/*
 * Makes a label behave like a link. With the hover option on, entering and leaving swap the style
 * sheet between underlined and plain text. A press stores its keyboard modifiers before clicked()
 * is emitted, so a directly connected slot can read them through modifiers().
 */
#include "lv/widgets/clickable_label.h"

#include <QMouseEvent>

namespace lv {

clickable_label::clickable_label(const QString& text, bool underline_on_hover_, QWidget* parent)
    : QLabel(text, parent), underline_on_hover(underline_on_hover_)
{
    apply_style(false);
    if (underline_on_hover) {
        setMouseTracking(true);
        setCursor(Qt::PointingHandCursor);
    }
}

void clickable_label::apply_style(bool underline)
{
    setStyleSheet(QString("QLabel { text-decoration: %1; }QToolTip { border:1px solid "
                          "rgb(99,99,99);background-image:none;background-color:rgb(47,47,47); }")
                      .arg(underline ? "underline" : "none"));
}

void clickable_label::enterEvent(QEvent* event)
{
    QLabel::enterEvent(event);
    if (underline_on_hover)
        apply_style(true);
}

void clickable_label::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    if (underline_on_hover)
        apply_style(false);
}

void clickable_label::mousePressEvent(QMouseEvent* event)
{
    press_modifiers = static_cast<int>(event->modifiers());
    if (event->button() == Qt::LeftButton)
        emit clicked();
}

void clickable_label::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // The modifiers last only from press to release; a slot that runs after the release reads 0.
    press_modifiers = 0;
}

} // namespace lv
