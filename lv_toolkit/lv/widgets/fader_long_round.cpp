/*
 * Draws a horizontal fader by hand: the caption, a mark at the default value, a rounded groove,
 * then the knob image. Both constructors end in init, which fixes the size from the caption;
 * paintEvent derives its geometry from that size and gets the text from caption_text. A moved
 * position is noticed in the paint but reported through a timer, so the owner's callback runs
 * after painting has finished.
 */
#include "lv/widgets/fader_long_round.h"

#include <QPainter>
#include <QTimer>

#include <cmath>

namespace lv {

fader_long_round::fader_long_round(bool logarithmic, const QString& caption_, int decimals_, double min, double max,
                                   double value, float display_min_, float display_mid_, float display_max_)
    : fader(min, max, value, logarithmic, ":/gui/fader/slider_knob.png"), caption(caption_), display_min(display_min_),
      display_mid(display_mid_), display_max(display_max_), decimals(decimals_)
{
    init();
}

fader_long_round::fader_long_round(bool logarithmic, const QString& caption_,
                                   const std::function<float(float)>& display_function_, double min, double max,
                                   double value)
    : fader(min, max, value, logarithmic, ":/gui/fader/slider_knob.png"), caption(caption_), decimals(2),
      display_function(display_function_)
{
    init();
}

void fader_long_round::init()
{
    // The height is settled once, while paintEvent looks at the caption again, so the caption must
    // not switch between empty and non-empty later: a height of 44 without a caption would give a
    // 39 px knob instead of 19.
    setFixedSize(258, caption.isEmpty() ? 24 : 44);
    setStyleSheet("QSlider::groove:horizontal{height: 14px; background: rgba(255,255,255,64); margin: 2px "
                  "0;}QSlider::handle:horizontal{background: rgba(127,127,127,127); width: 35px; margin: -2px "
                  "0;}QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}");
}

QString fader_long_round::caption_text() const
{
    const float value = get_value();
    float shown = value;
    // A display function takes precedence over the three display values, and equal display_min and
    // display_max turn the mapping off.
    if (display_function) {
        shown = display_function(value);
    } else if (display_min != display_max) {
        const int span = maximum() - minimum();
        const float f = span > 0 ? (value - minimum()) / static_cast<float>(span) : 0.0f;
        // Two straight pieces meet at display_mid: on a linear range of 0 to 100 with 0, 10 and
        // 100 to display, value 25 shows 5 and value 75 shows 55.
        if (f < 0.5f)
            shown = display_min + (display_mid - display_min) * 2.0f * f;
        else
            shown = display_mid + (display_max - display_mid) * 2.0f * (f - 0.5f);
    }
    QString text = caption;
    return text.replace("%1", QString::number(shown, 'f', decimals));
}

void fader_long_round::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    const int t = caption.isEmpty() ? 0 : 1;
    const int k = h - 5 - 20 * t;
    const int span = maximum() - minimum();

    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    start_paint(painter);
    if (!isEnabled())
        painter.setOpacity(0.5);

    if (t == 1) {
        QFont font = painter.font();
        font.setPixelSize(12);
        font.setWeight(75);
        painter.setFont(font);
        painter.setPen(QColor(228, 228, 228));
        painter.drawText(QRectF(0, 0, w, h), caption_text(), QTextOption());
    }

    if (span > 0) {
        // The mark sits where the knob's centre would be at the default value (on the position scale).
        const double default_position =
            is_logarithmic() && default_value > 0 ? std::log10(default_value) * 100000.0 : default_value;
        // A default halfway along the range gives 9.5 + 119.5 = 129, the middle of the 258 px.
        const int mark_x = static_cast<int>(k / 2.0 + (w - k) * (default_position - minimum()) / span);
        painter.setPen(QPen(QColor(80, 80, 80), 2));
        painter.drawLine(mark_x, t ? 17 : -3, mark_x, h);
    }

    painter.setPen(QPen(QColor(80, 80, 80), 1));
    painter.setBrush(QColor(56, 56, 56));
    painter.drawRoundedRect(QRect(1, 1 + 20 * t, w - 2, h - 7 - 20 * t), k / 2, k / 2);

    if (!handle_image.isNull()) {
        const int knob_x = static_cast<int>((w - k) * position_fraction());
        painter.drawImage(QRect(knob_x, 20 * t, k, k), handle_image);
    }

    if (QSlider::value() != reported_value && value_changed_callback) {
        const float value = get_value();
        // The value is captured now and passed on a millisecond later; having this as context
        // cancels the call if the fader is destroyed first.
        QTimer::singleShot(1, this, [this, value] {
            if (value_changed_callback)
                value_changed_callback(value);
        });
    }
    // Updated at once, so a repaint before the timer fires does not queue the same change again.
    reported_value = QSlider::value();
}

} // namespace lv
