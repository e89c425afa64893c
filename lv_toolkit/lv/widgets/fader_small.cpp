/*
 * Shows a small horizontal fader by copying one frame from a vertical strip, with a separate strip
 * for the disabled state, and reports a position change after drawing.
 */
#include "lv/widgets/fader_small.h"

#include <QPainter>

namespace lv {

fader_small::fader_small(bool logarithmic, double min, double max, double value)
    : fader(min, max, value, logarithmic, ":/gui/fader/fader_small.png", ":/gui/fader/fader_small_disabled.png")
{
    setFixedSize(81, 12);
    setStyleSheet("QSlider{border: none;} "
                  "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}");
}

int fader_small::frame() const
{
    return static_cast<int>(position_fraction() * 120.0f);
}

void fader_small::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPoint at = start_paint(painter);
    const QImage& strip = isEnabled() ? handle_image : disabled_image;
    // Frames lie 32 px apart, so frame 60 is cut from y = 1930; a strip that did not load draws
    // nothing.
    if (!strip.isNull())
        painter.drawImage(QRect(at, QSize(81, 12)), strip, QRect(2, frame() * 32 + 10, 81, 12));
    report_change_at_once();
}

} // namespace lv
