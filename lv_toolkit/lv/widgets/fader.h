#pragma once

#include <QImage>
#include <QPoint>
#include <QSlider>
#include <QString>

#include <functional>

class QMouseEvent;
class QPainter;

namespace lv {

// The toolkit's slider: an optional logarithmic scale (position = 100000 x log10(value)), a default value
// that a right click restores, and hooks through which the owner learns of presses, releases and changes.
class fader : public QSlider
{
    Q_OBJECT
public:
    fader(double min, double max, double value, bool logarithmic, const QString& handle_image);
    fader(double min, double max, double value, bool logarithmic, const QString& handle_image,
          const QString& disabled_image);

    // Moves the fader to `value` (ignored outside a logarithmic range, clamped on a linear one).
    void set_value(float value, bool notify = true);
    // The position for a linear fader, 10^(position / 100000) for a logarithmic one.
    float get_value() const;
    bool is_logarithmic() const { return logarithmic; }

    QImage handle_image;
    QImage disabled_image;
    double default_value = 0;
    int reported_value = 0;

    std::function<void(QPainter&, int&, int&)> paint_callback;
    std::function<void(float)> value_changed_callback;
    std::function<void(float)> left_release_callback;
    std::function<void(float)> press_callback;
    std::function<void(float)> release_callback;
    std::function<void(QMouseEvent&)> right_release_callback;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

    // Readies a paint of the fader (antialiased, the owner's paint callback run) and returns where the handle goes:
    // the origin, or where the callback moved it.
    QPoint start_paint(QPainter& painter);
    // Fraction of the range the position stands at, 0 for an empty range.
    float position_fraction() const;
    // Compares the position with the last reported one and reports a change (used at the end of painting).
    void report_change_at_once();

private:
    bool logarithmic = false;
};

} // namespace lv
