/*
 * Builds a button's style sheet from templates and paints prepared icon images over it. The style
 * setters store a value and call update_stylesheet, which assembles the whole sheet again. The
 * icon setters go through load_icon, which fills a slot with three images, and then install a
 * painter in icon_paint_callback. paintEvent draws the base button, the icon and paint_callback's
 * additions in that order. The installed painters hold the address of a slot, so they show
 * whatever images it has at that moment.
 */
#include "lv/widgets/button_dark.h"

#include <QButtonGroup>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <cstdlib>

namespace lv {

// Read in the constructor alone, so a change affects buttons built afterwards.
bool button_dark::enable_padding = true;

namespace {

unsigned char clamp_byte(int value)
{
    // For example, 307 becomes 255 and -20 becomes 0; a plain cast would wrap around instead.
    return static_cast<unsigned char>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// Icon images are edited byte by byte: blue, green, red, alpha.
void tint(QImage& image, const pixel_argb& colour, bool halve_alpha)
{
    // Alpha is kept, or halved from 255 to 127, so the picture's shape survives while its colours
    // are replaced. The step of 4 relies on the 32-bit format set by create_images. A null image
    // has height 0 and is left alone.
    for (int y = 0; y < image.height(); ++y) {
        uchar* p = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 4) {
            p[0] = colour.b;
            p[1] = colour.g;
            p[2] = colour.r;
            if (halve_alpha)
                p[3] = p[3] / 2;
        }
    }
}

void halve_alpha(QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        uchar* p = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 4)
            p[3] = p[3] / 2;
    }
}

} // namespace

void button_dark::img_highlighter::update()
{
    if (path.isEmpty())
        return;
    normal = std::make_unique<QImage>(path);
    highlight = std::make_unique<QImage>(path);
    disabled = std::make_unique<QImage>(path);
    create_images(normal, highlight, disabled);
    // A file that cannot be loaded gives a null image, and the width is then 0.
    width = normal->width();
}

void button_dark::img_highlighter::create_images(std::unique_ptr<QImage>& normal_image,
                                                 std::unique_ptr<QImage>& highlight_image,
                                                 std::unique_ptr<QImage>& disabled_image) const
{
    for (auto* image : {&normal_image, &highlight_image, &disabled_image}) {
        // A missing image is replaced by a null one so that the dereferences below are valid. Null
        // images skip the conversion.
        if (!*image)
            *image = std::make_unique<QImage>();
        if (!(*image)->isNull())
            **image = (*image)->convertToFormat(QImage::Format_ARGB32);
    }
    if (!multicolour) {
        tint(*normal_image, colour, false);
        tint(*highlight_image, highlight_colour, false);
        tint(*disabled_image, colour, true);
        return;
    }
    // The pixel nearest to `colour` is the reference that the highlight moves onto `highlight_colour`.
    pixel_argb reference(0xFF000000);
    // This is 3 * 255, the largest possible sum of differences. The comparison is strict, so among
    // equally near pixels the first in scan order wins.
    int best = 765;
    const QImage& source = *normal_image;
    // The break below leaves just the row; testing best here ends the scan after an exact match.
    for (int y = 0; y < source.height() && best > 0; ++y) {
        const uchar* p = source.constScanLine(y);
        for (int x = 0; x < source.width(); ++x, p += 4) {
            const int distance = std::abs(p[0] - colour.b) + std::abs(p[1] - colour.g) + std::abs(p[2] - colour.r);
            if (distance < best) {
                best = distance;
                reference.b = p[0];
                reference.g = p[1];
                reference.r = p[2];
                if (distance == 0)
                    break;
            }
        }
    }
    // With a reference of red 129, green 136, blue 133 and a highlight of 240 in each channel, the
    // shifts are blue 107, green 104, red 111. A pixel with blue 200 reaches 307 and is clamped to
    // 255. Shifting by one offset keeps the shading between pixels, apart from clamped values.
    const int shift[3] = {highlight_colour.b - reference.b, highlight_colour.g - reference.g,
                          highlight_colour.r - reference.r};
    QImage& light = *highlight_image;
    for (int y = 0; y < light.height(); ++y) {
        uchar* p = light.scanLine(y);
        for (int x = 0; x < light.width(); ++x, p += 4)
            for (int c = 0; c < 3; ++c)
                p[c] = clamp_byte(p[c] + shift[c]);
    }
    halve_alpha(*disabled_image);
}

std::function<void(QPainter&, QPushButton*)> button_dark::img_highlighter::get_custom_paint_ex(int x, int y)
{
    // Capturing this ties the callback to the slot's lifetime: the slot must stay at its address
    // for as long as the callback can run.
    return [this, x, y](QPainter& painter, QPushButton* push_button) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // A painter must never throw: a foreign button just gets no icon.
        auto* button = qobject_cast<button_dark*>(push_button);
        if (!button || !normal)
            return;
        const QImage* image = normal.get();
        // Disabled takes precedence over hover and checked, so a disabled button under the mouse
        // stays dimmed.
        if (!button->isEnabled())
            image = disabled.get();
        else if (button->underMouse() ||
                 (button->get_highlight_checked_icon() && button->isCheckable() && button->isChecked()))
            image = highlight.get();
        const int w = button->width();
        const int h = button->height();
        if (image && !image->isNull()) {
            if (!button->scale_icon) {
                // A 16 pixel wide icon centred in a 40 pixel wide button starts at 12. The two
                // scaled branches below ignore x and y.
                const int left = x == -1 ? (w - normal->width()) / 2 : x;
                const int top = y == -1 ? (h - normal->height()) / 2 : y;
                painter.drawImage(QPoint(left, top), *image);
            } else if (button->scaled_icon_width < 1) {
                painter.drawImage(QRect(0, 0, w, h), *image);
            } else if (w > 0) {
                const int box_w = button->scaled_icon_width;
                // The box takes the button's proportions, not the image's. For an 80 by 40 button
                // and a box width of 20, the height is 10 and the corner is at (30, 15). The test
                // for w > 0 prevents a division by zero.
                const int box_h = static_cast<int>(
                    std::round(static_cast<float>(h) * static_cast<float>(box_w) / static_cast<float>(w)));
                painter.drawImage(QRect(w / 2 - box_w / 2, h / 2 - box_h / 2, box_w, box_h), *image);
            }
        }
        // A null image skips the icon but not this frame.
        if (button->get_checked_frame() && button->isCheckable() && button->isChecked()) {
            painter.setPen(QPen(QColor(129, 136, 133), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRect(0, 0, w, h));
        }
    };
}

button_dark::button_dark(QWidget* parent) : button_dark(QString(), parent) {}

button_dark::button_dark(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    // %1 stands for the image set, %2 for the alignment and %3 for the declarations that
    // update_stylesheet computes. Derived classes assign their own template after this constructor
    // has run and must then rebuild the sheet.
    base_template = "QPushButton{color:rgb(198,213,210);border-style:none;border-width:3px;border-image:url(:/gui/"
                    "button/%1_normal.png) 3 stretch;text-align:%2;%3;background:transparent;";
    if (enable_padding)
        base_template += "padding: 0.25em 1em;";
    base_template += "}QPushButton::hover{color:#f0f0f0;}QToolTip{border:1px solid "
                     "rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}";
    type_ = initial_type;
    text_alignment = initial_text_alignment;
    update_stylesheet();
    setFocusPolicy(Qt::NoFocus);
}

void button_dark::update_stylesheet()
{
    QString sheet = base_template;
    if (checked_border)
        sheet += checked_template;
    if (pressed_border)
        sheet += pressed_template;
    // Replacing fills every occurrence, including those in the checked and pressed templates, and
    // leaves a template without the marker unchanged.
    sheet.replace("%1", type_).replace("%2", text_alignment);
    QString extra;
    if (extra_padding != 0)
        extra = QString(padding_template).replace("%1", QString::number(extra_padding));
    if (!custom_text_colour) {
        sheet += disabled_sheet;
    } else {
        // In the default template %3 follows the first colour in the same rule, and the later
        // declaration wins, so this colour overrides it. The separate hover rule keeps its own.
        extra += QString("color:rgba(%1,%2,%3,%4);")
                     .arg(text_colour.r)
                     .arg(text_colour.g)
                     .arg(text_colour.b)
                     .arg(text_colour.a);
        sheet += QString(disabled_colour_template).arg(text_colour.r).arg(text_colour.g).arg(text_colour.b);
    }
    // Padding and text colour enter the sheet through this marker, so a base_template without it
    // ignores both.
    sheet.replace("%3", extra);
    setStyleSheet(sheet);
}

void button_dark::set_type(const QString& type)
{
    type_ = type;
    update_stylesheet();
}

void button_dark::set_text_align(const QString& align)
{
    text_alignment = align;
    update_stylesheet();
}

// Replaces all four flags at once. The two border flags decide which templates join the sheet,
// while the other two are read by the icon painter.
void button_dark::set_style(bool checked_frame_, bool checked_border_, bool highlight_checked_icon_,
                            bool pressed_border_)
{
    checked_frame = checked_frame_;
    checked_border = checked_border_;
    highlight_checked_icon = highlight_checked_icon_;
    pressed_border = pressed_border_;
    update_stylesheet();
}

void button_dark::set_extra_padding(int pixels)
{
    extra_padding = pixels;
    update_stylesheet();
}

void button_dark::set_text_color(const pixel_argb& colour)
{
    text_colour = colour;
    custom_text_colour = true;
    update_stylesheet();
}

void button_dark::reset_text_color()
{
    custom_text_colour = false;
    update_stylesheet();
}

void button_dark::load_icon(img_highlighter& slot, const QString& path, const pixel_argb& highlight,
                            const pixel_argb& colour)
{
    slot.highlight_colour = highlight;
    slot.colour = colour;
    // The path still names the previous file here, so this recolours the current icon using the
    // colours just stored. That result stays in the slot when the new path is empty.
    slot.update();
    // A missing file is only logged: the images loaded below are then null, and the painter draws
    // no icon.
    if (!QFile::exists(path))
        qDebug().noquote() << "Can't open icon" << path;
    slot.path = path;
    if (!path.isEmpty()) {
        slot.normal = std::make_unique<QImage>(path);
        slot.highlight = std::make_unique<QImage>(path);
        slot.disabled = std::make_unique<QImage>(path);
        slot.create_images(slot.normal, slot.highlight, slot.disabled);
        slot.width = slot.normal->width();
    }
}

void button_dark::set_icon(const QString& path, int x, int y, const pixel_argb& highlight, const pixel_argb& colour)
{
    load_icon(icon, path, highlight, colour);
    // This replaces any state-dependent painter, so set_checked_icon or set_pressed_icon has to
    // come after set_icon to take effect.
    icon_paint_callback = icon.get_custom_paint_ex(x, y);
    update();
}

void button_dark::set_multicolor_icon(const QString& path, int x, int y, const pixel_argb& highlight,
                                      const pixel_argb& colour)
{
    // Must be set before loading, because create_images chooses between tinting and shifting by
    // it. A later set_icon does not clear it.
    icon.multicolour = true;
    icon.update();
    set_icon(path, x, y, highlight, colour);
}

void button_dark::set_state_icon(img_highlighter& slot, bool (QAbstractButton::*shown)() const, const QString& path,
                                 int x, int y, const pixel_argb& highlight, const pixel_argb& colour)
{
    load_icon(slot, path, highlight, colour);
    // The normal icon gets a new painter at this x and y too, so both pictures share one position.
    // Since the callback is replaced as a whole, checked and pressed icons do not combine: the
    // last one set wins.
    auto normal_painter = icon.get_custom_paint_ex(x, y);
    auto state_painter = slot.get_custom_paint_ex(x, y);
    icon_paint_callback = [normal_painter, state_painter, shown](QPainter& painter, QPushButton* button) {
        if (button && (button->*shown)())
            state_painter(painter, button);
        else
            normal_painter(painter, button);
    };
}

void button_dark::set_checked_icon(const QString& path, int x, int y, const pixel_argb& highlight,
                                   const pixel_argb& colour)
{
    set_state_icon(icon_checked, &QAbstractButton::isChecked, path, x, y, highlight, colour);
    checked_border = false;
    update();
}

void button_dark::set_multicolor_checked_icon(const QString& path, int x, int y, const pixel_argb& highlight,
                                              const pixel_argb& colour)
{
    icon_checked.multicolour = true;
    set_checked_icon(path, x, y, highlight, colour);
}

void button_dark::set_pressed_icon(const QString& path, int x, int y, const pixel_argb& highlight,
                                   const pixel_argb& colour)
{
    set_state_icon(icon_pressed, &QAbstractButton::isDown, path, x, y, highlight, colour);
    update();
}

void button_dark::set_multicolor_pressed_icon(const QString& path, int x, int y, const pixel_argb& highlight,
                                              const pixel_argb& colour)
{
    icon_pressed.multicolour = true;
    set_pressed_icon(path, x, y, highlight, colour);
}

void button_dark::adjust_width_to_icon(int margin_left, int margin_right)
{
    // Uses the width of the normal icon as loaded so far, so call it after set_icon. Margins of 4
    // and 4 with a 16 pixel icon fix the width at 24.
    setFixedWidth(margin_left + margin_right + icon.width);
}

void button_dark::mousePressEvent(QMouseEvent* event)
{
    // Stored before anything can emit a signal, so handlers run by the press can already read
    // modifiers().
    press_modifiers = static_cast<int>(event->modifiers());
    if (isCheckable() && momentary_check && (event->button() == Qt::RightButton || event->button() == Qt::LeftButton)) {
        // The left button checks until release, while the right button toggles and the state
        // stays. Skipping the base handler means the button does not go down, so no pressed or
        // clicked signal follows; toggled still reports a change.
        setChecked(event->button() == Qt::RightButton ? !isChecked() : true);
        return;
    }
    QPushButton::mousePressEvent(event);
}

void button_dark::mouseReleaseEvent(QMouseEvent* event)
{
    QButtonGroup* button_group = group();
    if (button_group && button_group->exclusive() && uncheck_in_exclusive_group &&
        button_group->checkedButton() == this && isChecked()) {
        // Qt refuses to uncheck the checked button of an exclusive group, so exclusivity is lifted
        // for the release and restored afterwards. A first click on an unchecked button does not
        // come here, as it is not yet checked at release; a second click does, and unchecks it.
        button_group->setExclusive(false);
        QPushButton::mouseReleaseEvent(event);
        setChecked(false);
        button_group->setExclusive(true);
        if (mouse_release_callback)
            mouse_release_callback(event);
        return;
    }
    // Unchecking comes before the callback, which therefore sees the released state. Here the
    // callback also runs before the base handler emits clicked; in the group branch above it runs
    // after.
    if (isCheckable() && isChecked() && momentary_check && event->button() == Qt::LeftButton)
        setChecked(false);
    if (mouse_release_callback)
        mouse_release_callback(event);
    QPushButton::mouseReleaseEvent(event);
    // Cleared after the base handler, so that clicked handlers can still read the modifiers.
    press_modifiers = 0;
}

void button_dark::paintEvent(QPaintEvent* event)
{
    if (paint_base)
        QPushButton::paintEvent(event);
    // Opened after the base paint has finished, because a widget can have just one active painter.
    // With paint_base off, the background and text are missing and only the callbacks draw.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (icon_paint_callback)
        icon_paint_callback(painter, this);
    if (paint_callback)
        paint_callback(painter);
}

void button_dark::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepts a drag whatever it carries, so drop_callback has to check the data itself.
    event->acceptProposedAction();
}

void button_dark::dropEvent(QDropEvent* event)
{
    if (drop_callback)
        drop_callback(event);
    else
        QWidget::dropEvent(event);
}

} // namespace lv
