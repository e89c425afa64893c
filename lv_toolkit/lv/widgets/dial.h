#pragma once

#include <QDial>
#include <QImage>

#include <functional>
#include <optional>

namespace lv {

class dial_text;

// A rotary knob drawn from a sprite of 61 frames; carries a float value (the slider holds thousandths).
class dial : public QDial
{
    Q_OBJECT
public:
    dial(double minimum, double maximum, double value, float lowest, float highest, QWidget* parent = nullptr);
    dial(double minimum, double maximum, double value, QWidget* parent = nullptr);

    void setValue_float(float value);
    void set_line_edit(dial_text* text);
    // Sprite frame that shows the slider's value (0 to 60).
    int frame() const;
    float current_value() const { return value_current; }

    QImage knob_sprite;
    dial_text* line_edit = nullptr;
    float default_value = 0;
    std::optional<float> last_value_set;
    float value_current = 0;
    float lowest = 0;
    float highest = 0;
    std::function<void(float)> value_callback;
    std::function<void(QPainter&, int&, int&)> offset_callback;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace lv
