#pragma once

#include <QColor>
#include <QLineEdit>

namespace lv {

// The dark line edit; its border colour can be changed (call update_style afterwards).
class lineedit : public QLineEdit
{
    Q_OBJECT
public:
    explicit lineedit(QWidget* parent = nullptr);
    explicit lineedit(const QString& text, QWidget* parent = nullptr);

    void update_style();

    QColor default_border_colour{99, 99, 99};
    QColor border_colour{99, 99, 99};
};

} // namespace lv
