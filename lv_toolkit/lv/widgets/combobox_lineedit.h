#pragma once

#include <QLineEdit>

namespace lv {

// A line edit that selects its whole text when it gets the focus (the edit field of an editable combo box).
class combobox_lineedit : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* event) override;
};

} // namespace lv
