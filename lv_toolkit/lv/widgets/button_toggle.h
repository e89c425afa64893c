#pragma once

#include <QPushButton>

#include <list>
#include <memory>

namespace lv {

// A checkable button in a shared group in which at most one (or, with keep_one_checked, exactly one) button is
// checked; draws a light frame while highlighted.
class button_toggle : public QPushButton
{
    Q_OBJECT
public:
    using group_type = std::list<button_toggle*>;

    // Joins `group` (a new group of its own when null); each button's toggled signal checks the group's integrity.
    explicit button_toggle(const QString& text = QString(), std::shared_ptr<group_type> group = nullptr,
                           bool keep_one_checked = false, QWidget* parent = nullptr);
    ~button_toggle() override;

    void setChecked(bool checked);

    std::shared_ptr<group_type> group;
    bool keep_one_checked = false;
    bool checked_at_last_paint = false;
    QRect highlight_rectangle;
    bool highlighted = false;
    bool highlight_follows_checked = true;

public slots:
    void group_integrity_check();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool another_checked() const;
};

} // namespace lv
