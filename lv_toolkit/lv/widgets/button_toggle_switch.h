#pragma once

#include "lv/widgets/button_toggle.h"

namespace lv {

// A toggle that shows one of two background images.
class button_toggle_switch : public button_toggle
{
    Q_OBJECT
public:
    button_toggle_switch(const QString& unchecked_image, const QString& checked_image, bool toggle_on_press = false,
                         QWidget* parent = nullptr);

    // The sheet for the current check state.
    QString sheet_for_state() const;

    QString unchecked_image_path;
    QString checked_image_path;
    bool toggle_on_press = false;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace lv
