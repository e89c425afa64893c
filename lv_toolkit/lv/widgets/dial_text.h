#pragma once

#include <QLineEdit>

namespace lv {

class dial;

// A numeric text field bound to a dial: the dial takes its value when the field loses the focus.
class dial_text : public QLineEdit
{
    Q_OBJECT
public:
    dial_text(double minimum, double maximum, QString format);

    dial* bound_dial = nullptr;
    QString format;

public slots:
    void text_changed(QString text);

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};

} // namespace lv
