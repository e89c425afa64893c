#pragma once

#include <QLabel>

#include <functional>

namespace lv {

// A label that can be painted entirely by its owner.
class label : public QLabel
{
public:
    explicit label(const QString& text = QString(), QWidget* parent = nullptr);

    std::function<void(QPainter&)> paint_callback;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace lv
