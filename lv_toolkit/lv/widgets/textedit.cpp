#include "lv/widgets/textedit.h"

#include "lv/widgets/style_scrollbars.h"

namespace lv {

textedit::textedit(const QString& text, QWidget* parent) : QTextEdit(text, parent)
{
    setStyleSheet("lv--textedit{    background:rgb(38,38,38);    color:rgb(198,213,210);    border: 1px solid "
                  "rgb(99,99,99);    selection-background-color:rgb(198,213,210);    selection-color: "
                  "#000;}lv--textedit:disabled{    border: 1px solid rgb(75,75,75);    background: rgb(47,47,47);    "
                  "color: rgb(100,100,100);}QToolTip{border:1px solid "
                  "rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}");
    style_scrollbars(this);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

} // namespace lv
