#pragma once

#include <QComboBox>
#include <QPointer>
#include <QVBoxLayout>

#include <functional>

namespace lv {

// A combo box used as a small drop-down button: painted by a callback, it opens a panel of arbitrary widgets
// (`popup`) below itself instead of a list.
class button_combobox : public QComboBox
{
    Q_OBJECT
public:
    class combo_box_widget : public QWidget
    {
    public:
        combo_box_widget(button_combobox* owner, int width, int height, QWidget* parent);

        QVBoxLayout* box_layout = nullptr;
    };

    button_combobox(const QString& title, int popup_width, int popup_height, QWidget* popup_parent,
                    QWidget* parent = nullptr);
    ~button_combobox() override;

    void showPopup() override;

    std::function<void(QPainter&)> paint_callback;
    QString title;
    bool active = false;
    // The panel lives in another parent (the window, so it can float over other panels); guarded because that
    // parent may delete it first.
    QPointer<combo_box_widget> popup;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace lv
