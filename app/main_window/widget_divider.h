#pragma once

#include <QWidget>

class QPaintEvent;

// A thin separator: one line along the top edge in the painter's default pen. No panel uses it yet.
class widget_divider : public QWidget
{
    Q_OBJECT

public:
    explicit widget_divider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
