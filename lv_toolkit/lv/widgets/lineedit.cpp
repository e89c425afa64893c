/*
 * Styles a line edit through a single style sheet, built from border_colour when the constructor
 * runs and rebuilt at each update_style call.
 */
#include "lv/widgets/lineedit.h"

namespace lv {

lineedit::lineedit(QWidget* parent) : lineedit(QString(), parent) {}

lineedit::lineedit(const QString& text, QWidget* parent) : QLineEdit(text, parent)
{
    border_colour = default_border_colour;
    setAttribute(Qt::WA_MacShowFocusRect, false);
    update_style();
}

void lineedit::update_style()
{
    const QString rgb =
        QString("%1,%2,%3").arg(border_colour.red()).arg(border_colour.green()).arg(border_colour.blue());
    // Qt type selectors spell the :: of a namespace as --, so lv--lineedit matches lv::lineedit.
    // Only the enabled border takes the colour; the disabled one stays 75,75,75.
    setStyleSheet(QString("lv--lineedit{    background:rgb(38,38,38);    color:rgb(198,213,210);    border: 1px solid "
                          "rgb(%1);    selection-background-color:rgb(198,213,210);    selection-color: "
                          "#000;}lv--lineedit:disabled{    border: 1px solid rgb(75,75,75);    background: "
                          "rgb(47,47,47);    color: rgb(100,100,100);}QToolTip{border:1px solid "
                          "rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}")
                      .arg(rgb));
}

} // namespace lv
