/*
 * Turns values into integer slider positions for the faders derived from it and tells the owner
 * about changes through callbacks. set_value and the mouse handlers run the callbacks directly,
 * while a derived paint routine can call start_paint first and report_change_at_once last, so that
 * a drag is reported from the next paint. reported_value holds the last position reported that
 * way, and also keeps a silent set_value from being announced.
 */
#include "lv/widgets/fader.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace lv {

fader::fader(double min, double max, double value, bool logarithmic, const QString& handle_image)
    : fader(min, max, value, logarithmic, handle_image, QString())
{
}

fader::fader(double min, double max, double value, bool logarithmic_, const QString& handle_image_,
             const QString& disabled_image_)
    : QSlider(Qt::Horizontal), default_value(value), reported_value(static_cast<int>(value)), logarithmic(logarithmic_)
{
    if (!handle_image_.isEmpty())
        handle_image = QImage(handle_image_);
    if (!disabled_image_.isEmpty())
        disabled_image = QImage(disabled_image_);
    setFocusPolicy(Qt::NoFocus);
    // Logarithmic positions are hundred-thousandths of a decade: a range of 1 to 100 becomes 0 to
    // 200000, so min and max have to be above zero.
    if (logarithmic)
        setRange(static_cast<int>(std::log10(min) * 100000.0), static_cast<int>(std::log10(max) * 100000.0));
    else
        setRange(static_cast<int>(min), static_cast<int>(max));
    set_value(static_cast<float>(value), true);
}

float fader::get_value() const
{
    if (logarithmic)
        return static_cast<float>(std::pow(10.0, QSlider::value() / 100000.0));
    return static_cast<float>(QSlider::value());
}

void fader::set_value(float value, bool notify)
{
    if (logarithmic) {
        const double lowest = std::pow(10.0, minimum() / 100000.0);
        const double highest = std::pow(10.0, maximum() / 100000.0);
        // NaN and non-positive values fail these tests too, so log10 below always has a valid argument.
        if (!(value >= lowest && value <= highest))
            return;
        // Values that round to the same whole number count as unchanged here, so nothing moves and
        // no callback runs.
        if (std::lround(value) == std::lround(get_value()))
            return;
        setValue(static_cast<int>(std::log10(value) * 100000.0f));
    } else {
        if (!std::isfinite(value))
            return;
        if (QSlider::value() == static_cast<int>(std::trunc(static_cast<double>(value))))
            return;
        // Clamping changes value itself, so the callback below gets the clamped number: 120 on a
        // range of 0 to 100 is reported as 100.
        if (value < minimum())
            value = static_cast<float>(minimum());
        else
            value = std::min(value, static_cast<float>(maximum()));
        setValue(static_cast<int>(value));
    }
    if (notify) {
        if (value_changed_callback)
            value_changed_callback(value);
    } else {
        // A silent change is marked as reported, or the next paint would announce it.
        reported_value = QSlider::value();
    }
}

QPoint fader::start_paint(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    int x = 0;
    int y = 0;
    if (paint_callback)
        paint_callback(painter, x, y);
    return QPoint(x, y);
}

float fader::position_fraction() const
{
    const int span = maximum() - minimum();
    if (span <= 0)
        return 0.0f;
    return static_cast<float>(QSlider::value() - minimum()) / static_cast<float>(span);
}

void fader::report_change_at_once()
{
    if (QSlider::value() != reported_value && value_changed_callback)
        value_changed_callback(get_value());
    reported_value = QSlider::value();
}

void fader::mousePressEvent(QMouseEvent* event)
{
    QSlider::mousePressEvent(event);
    if (press_callback)
        press_callback(get_value());
}

void fader::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        if (left_release_callback)
            left_release_callback(get_value());
    } else if (event->button() == Qt::RightButton) {
        if (right_release_callback)
            right_release_callback(*event);
        else
            set_value(static_cast<float>(default_value), true);
    }
    // These two run for whichever button was released, after any reset above, so they see the
    // restored value.
    if (release_callback)
        release_callback(get_value());
    if (value_changed_callback)
        value_changed_callback(get_value());
    emit sliderReleased();
    QSlider::mouseReleaseEvent(event);
}

// The empty wheel and key handlers keep QSlider from moving the position on its own.
void fader::wheelEvent(QWheelEvent*) {}

void fader::keyPressEvent(QKeyEvent*) {}

void fader::keyReleaseEvent(QKeyEvent*) {}

} // namespace lv
