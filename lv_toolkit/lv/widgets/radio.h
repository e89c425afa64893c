#pragma once

#include <QRadioButton>
#include <QString>

namespace lv {

// The dark radio button with round indicator images from ":/gui/radio/".
class radio : public QRadioButton
{
    Q_OBJECT
public:
    explicit radio(const QString& text = QString(), QWidget* parent = nullptr);

    // Sets the sheet with the current spacing.
    void init();

    int spacing = 4;
};

} // namespace lv
