/*
 * Gives a push button a highlight that lasts 200 ms after a mouse release. With a valid
 * highlight_rectangle the highlight is a painted frame; otherwise it is a change of border and
 * margin in the style sheet, which deaktivate_highlight reverts when the timer fires.
 * merge_properties replaces values in place, so repeated clicks do not make the sheet grow.
 */
#include "lv/widgets/button.h"

#include <QPainter>
#include <QTimer>

namespace lv {

void button::merge_properties(QWidget* widget, QString properties)
{
    if (!widget || properties.isEmpty())
        return;
    // The loop needs a semicolon after the last property: without one, indexOf would give -1,
    // `start` would return to 0 and the loop would never end.
    if (!properties.endsWith(';'))
        properties += ';';
    QString sheet = widget->styleSheet();
    int start = 0;
    while (start < properties.size()) {
        const int end = properties.indexOf(';', start);
        const QString property = properties.mid(start, end - start + 1);
        start = end + 1;
        const int colon = property.indexOf(':');
        const QString name = colon < 0 ? property.left(property.size() - 1) : property.left(colon);
        const int at = sheet.indexOf(name + ":");
        if (at < 0) {
            sheet += property;
            continue;
        }
        const int stop = sheet.indexOf(';', at);
        // A last declaration without a semicolon is replaced up to the end of the sheet.
        const int length = stop < 0 ? sheet.size() - at : stop - at + 1;
        if (sheet.mid(at, length) != property)
            sheet.replace(at, length, property);
    }
    widget->setStyleSheet(sheet);
}

button::button(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    merge_properties(this, "border:none;margin:2px 2px 2px 2px;");
    setFocusPolicy(Qt::NoFocus);
}

button::button(QWidget* parent, QRect rect) : button(QString(), parent)
{
    // A 20 x 20 rectangle at (0, 0) becomes 17 x 17 at (4, 4). A default QRect stays invalid,
    // which selects the style sheet highlight.
    highlight_rectangle = rect.adjusted(4, 4, 1, 1);
}

void button::mouseReleaseEvent(QMouseEvent*)
{
    if (!highlight_rectangle.isValid())
        merge_properties(this, "margin:0px 0px 0px 0px;border:2px solid rgb(222,222,222);");
    QTimer::singleShot(200, this, &button::deaktivate_highlight);
    // The push button's own release handling does not run, so lift the button here or it stays drawn pressed.
    setDown(false);
    highlighted = true;
    // Paints at once, so the highlight is visible before the slots of clicked run.
    repaint();
    emit clicked(false);
    emit released();
    emit toggled(isChecked());
}

void button::deaktivate_highlight()
{
    if (!highlight_rectangle.isValid())
        merge_properties(this, "border:none;margin:2px 2px 2px 2px;");
    highlighted = false;
    repaint();
}

void button::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    if (!highlight_rectangle.isValid() || !highlighted)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(222, 222, 222), 2));
    painter.drawRect(highlight_rectangle);
}

} // namespace lv
