/*
 * Styles a check box through one style sheet that init() builds and sets. The constructor passes
 * no images and a fully transparent black fill, which selects the built-in indicator pictures.
 * Calling init() again replaces the whole sheet, for example with custom images or a colour
 * swatch.
 */
#include "lv/widgets/checkbox.h"

namespace lv {

checkbox::checkbox(const QString& text, QWidget* parent, bool checked) : QCheckBox(text, parent)
{
    init(4, QColor(0, 0, 0, 0), QString(), QString(), QColor(198, 213, 210));
    setChecked(checked);
}

// The indicator is chosen in this order: two custom images, a checked image alone, the built-in
// pictures, a swatch of the fill. An unchecked image given alone is not used, and the fill then
// decides.
void checkbox::init(int spacing, const QColor& fill, const QString& checked_image, const QString& unchecked_image,
                    const QColor& text_colour)
{
    // Each arg() call fills the lowest marker left, so the calls must follow the numbers. The
    // indicator rules reuse %2 and up, so they are filled separately and appended afterwards.
    QString sheet = QString("QCheckBox{spacing:%1px;color:rgb(%2,%3,%4);margin: 2px 0px 2px 2px;}"
                            "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,"
                            "47,47);}")
                        .arg(spacing)
                        .arg(text_colour.red())
                        .arg(text_colour.green())
                        .arg(text_colour.blue());
    if (!checked_image.isEmpty() && !unchecked_image.isEmpty()) {
        // Both states take up the same space, so the text does not shift on a click: 14 px plus
        // two 1 px borders and 10 px plus two 3 px borders both make 16 px.
        QString piece =
            "QCheckBox::indicator:enabled:unchecked{image:url(%3);border:1px solid "
            "rgb(99,99,99);width:14px;height:14px;}QCheckBox::indicator:enabled:checked{image:url(%2);border:3px "
            "solid rgb(255,255,255);width:10px;height:10px;}QCheckBox::indicator:!enabled:unchecked{image:url(%3);"
            "border:1px solid rgb(99,99,99);width:14px;height:14px;}QCheckBox::indicator:!enabled:checked{image:url(%"
            "2);border:3px solid rgb(255,255,255);width:10px;height:10px;}";
        sheet += piece.replace("%2", checked_image).replace("%3", unchecked_image);
    } else if (!checked_image.isEmpty()) {
        QString piece = "QCheckBox::indicator:enabled:unchecked{image:url(:/gui/checkbox/unchecked.png);}"
                        "QCheckBox::indicator:enabled:checked{image:url(%2);border:3px solid "
                        "rgb(255,255,255);width:10px;height:10px;}QCheckBox::indicator:!enabled:unchecked{image:url(:/"
                        "gui/checkbox/disabled_unchecked.png);}QCheckBox::indicator:!enabled:checked{image:url(%2);"
                        "border:3px solid rgb(255,255,255);width:10px;height:10px;}";
        sheet += piece.replace("%2", checked_image);
    } else if (fill.red() == 0 && fill.green() == 0 && fill.blue() == 0 && fill.alpha() == 0) {
        // A fill counts as absent only when all four components are 0. Opaque black, with alpha
        // 255, goes on to the swatch branch.
        sheet += "QCheckBox::indicator:enabled:unchecked{image:url(:/gui/checkbox/unchecked.png);}"
                 "QCheckBox::indicator:enabled:checked{image:url(:/gui/checkbox/checked.png);}"
                 "QCheckBox::indicator:!enabled:unchecked{image:url(:/gui/checkbox/disabled_unchecked.png);}"
                 "QCheckBox::indicator:!enabled:checked{image:url(:/gui/checkbox/disabled_checked.png);}";
    } else {
        QString piece = "QCheckBox::indicator:unchecked{background-color:rgba(%2,%3,%4,%5);border:1px solid "
                        "rgb(99,99,99);width:14px;height:14px;}QCheckBox::indicator:checked{background-color:rgba(%2,"
                        "%3,%4,%5);border:3px solid rgb(255,255,255);width:10px;height:10px;}";
        sheet += piece.replace("%2", QString::number(fill.red()))
                     .replace("%3", QString::number(fill.green()))
                     .replace("%4", QString::number(fill.blue()))
                     .replace("%5", QString::number(fill.alpha()));
    }
    setStyleSheet(sheet);
}

} // namespace lv
