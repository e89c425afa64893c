#pragma once

#include <QPushButton>

#include <functional>

namespace lv {

// A bare push button that paints only what its paint callback draws.
class button_custom : public QPushButton
{
    Q_OBJECT
public:
    explicit button_custom(const QString& text = QString(), QWidget* parent = nullptr);

    std::function<void(QPainter&)> paint_callback;
    std::function<void(QDropEvent*)> drop_callback;

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

} // namespace lv
