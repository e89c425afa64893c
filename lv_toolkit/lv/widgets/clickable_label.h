#pragma once

#include <QLabel>

namespace lv {

// A label that acts as a link: emits clicked() on a left press, optionally underlined while hovered.
class clickable_label : public QLabel
{
    Q_OBJECT
public:
    explicit clickable_label(const QString& text = QString(), bool underline_on_hover = false,
                             QWidget* parent = nullptr);

    void apply_style(bool underline);
    int modifiers() const { return press_modifiers; }

signals:
    void clicked();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool underline_on_hover = false;
    int press_modifiers = 0;
};

} // namespace lv
