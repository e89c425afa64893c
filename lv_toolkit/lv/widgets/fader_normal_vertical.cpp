/*
 * Shows a vertical fader by copying one frame out of a horizontal strip of images, chosen by the
 * position, and then reports any change to the owner from within the paint.
 */
#include "lv/widgets/fader_normal_vertical.h"

#include <QPainter>

namespace lv {

fader_normal_vertical::fader_normal_vertical(double min, double max, double value, bool logarithmic, bool center_mark)
    : fader(min, max, value, logarithmic,
            QString(":/gui/fader/fader_normal_%1center_mark_vertical.png").arg(center_mark ? "" : "no_"))
{
    setOrientation(Qt::Vertical);
    setFixedSize(22, 230);
    setStyleSheet("QSlider::groove:vertical{ width:14px;background:rgba(255,255,255, 64);margin:  0px   2px 0px   "
                  "0px;}QSlider::handle:vertical{height:35px;background:rgba(127,127,127,127);margin:  0px  -2px 0px "
                  "  0px;}");
}

int fader_normal_vertical::frame() const
{
    return static_cast<int>(position_fraction() * 120.0f);
}

void fader_normal_vertical::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPoint at = start_paint(painter);
    if (!isEnabled())
        painter.setOpacity(0.5);
    // Frames lie 40 px apart and the part shown starts 9 px in and 10 px down: halfway, frame 60
    // is cut from x = 2409.
    if (!handle_image.isNull())
        painter.drawImage(QRect(at, QSize(22, 230)), handle_image, QRect(frame() * 40 + 9, 10, 22, 230));
    report_change_at_once();
}

} // namespace lv
