#pragma once

#include <QComboBox>

namespace lv {

// The dark combo box; emits clicked() after every mouse release and can leave the wheel to its parent.
class combobox : public QComboBox
{
    Q_OBJECT
public:
    explicit combobox(bool ignore_wheel = true, QWidget* parent = nullptr);

    static const char* const sheet;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool ignore_wheel = true;
};

} // namespace lv
