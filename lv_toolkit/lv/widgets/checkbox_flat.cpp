/*
 * Draws a check box whose sheet hides the normal indicator, then paints a check mark over the base
 * widget. One picture is loaded for each widget and two darker copies are made from it. At paint
 * time current_image() picks one of the three by state and mark_rect() places it.
 */
#include "lv/widgets/checkbox_flat.h"

#include <QPainter>

namespace lv {

namespace {

// Works on a copy; scanLine() detaches the shared pixels, so the source keeps its colours. It
// needs four bytes per pixel and a factor from 0 to 1 to stay within a byte. Fractions are
// dropped: 201 at 0.5 gives 100.
QImage scaled_colours(const QImage& source, float factor)
{
    QImage result = source;
    for (int y = 0; y < result.height(); ++y) {
        uchar* row = result.scanLine(y);
        for (int x = 0; x < result.width(); ++x)
            for (int c = 0; c < 3; ++c) // blue, green, red; alpha stays
                row[x * 4 + c] = static_cast<uchar>(static_cast<float>(row[x * 4 + c]) * factor);
    }
    return result;
}

} // namespace

checkbox_flat::checkbox_flat(const QString& text, QWidget* parent, bool checked) : checkbox(text, parent, checked)
{
    // Replaces the sheet that the base constructor set through init().
    setStyleSheet("QCheckBox{spacing:5px;color:rgb(228,228,228);font-size:12px;font-weight:bold;}QToolTip{border:1px "
                  "solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}QCheckBox::indicator:"
                  "enabled:unchecked{image:none;}QCheckBox::indicator:enabled:checked{image:none;}QCheckBox::"
                  "indicator:!enabled:unchecked{image:none;}QCheckBox::indicator:!enabled:checked{image:none;}"
                  "QCheckBox::hover{color:rgb(248,253,250);}QCheckBox::!enabled{color:rgb(76,76,76);}");
    setChecked(checked);
    // ARGB32 provides the four-byte pixels that scaled_colours() indexes.
    image_checked = QImage(":/gui/checkbox/icon_check.png").convertToFormat(QImage::Format_ARGB32);
    image_unchecked = scaled_colours(image_checked, 0.5f);
    image_disabled = scaled_colours(image_checked, 0.3f);
}

const QImage& checkbox_flat::current_image() const
{
    if (!isEnabled())
        return image_disabled;
    return isChecked() ? image_checked : image_unchecked;
}

QRect checkbox_flat::mark_rect() const
{
    const QImage& image = current_image();
    if (image.isNull())
        return QRect();
    const double ratio = static_cast<double>(image.width()) / image.height();
    int box_width = 0;
    int box_height = 0;
    // Fits the image into 9999 by 14 with its proportions kept, so the height is normally the
    // limit: a 20 by 10 image has ratio 2 and becomes 28 by 14.
    if (ratio > 9999.0 / 14.0) {
        box_width = 9999;
        box_height = static_cast<int>(9999 / ratio);
    } else {
        box_width = static_cast<int>(14 * ratio);
        box_height = 14;
    }
    return QRect(0, height() / 2 - box_height / 2, box_width, box_height);
}

void checkbox_flat::paintEvent(QPaintEvent* event)
{
    checkbox::paintEvent(event);
    const QRect rect = mark_rect();
    if (rect.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, current_image());
}

} // namespace lv
