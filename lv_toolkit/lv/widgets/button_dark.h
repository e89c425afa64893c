#pragma once

#include "lv/image/pixel.h"

#include <QImage>
#include <QPushButton>
#include <QString>

#include <functional>
#include <memory>

class QDropEvent;
class QMouseEvent;
class QPainter;

namespace lv {

// The dark push button: a style sheet assembled from templates (border-image set, text alignment, extra padding,
// text colour) and an optional icon prepared from a resource image for the normal, hovered and disabled states.
class button_dark : public QPushButton
{
    Q_OBJECT
public:
    // One icon slot: the resource image, tinted (the image as an alpha mask) or kept in its own colours.
    class img_highlighter
    {
    public:
        pixel_argb colour{0xFF000000};
        pixel_argb highlight_colour{0xFF000000};
        QString path;
        std::unique_ptr<QImage> normal;
        std::unique_ptr<QImage> highlight;
        std::unique_ptr<QImage> disabled;
        int width = 0;
        bool multicolour = false;

        // Reloads the three images from the path and rebuilds them; nothing while the path is empty.
        void update();
        // Turns three copies of the icon file into the normal, highlight and disabled images.
        void create_images(std::unique_ptr<QImage>& normal_image, std::unique_ptr<QImage>& highlight_image,
                           std::unique_ptr<QImage>& disabled_image) const;
        // The painter of this slot at (x, y), -1 centring on that axis; it reads the images when it runs.
        std::function<void(QPainter&, QPushButton*)> get_custom_paint_ex(int x, int y);
    };

    explicit button_dark(QWidget* parent = nullptr);
    explicit button_dark(const QString& text, QWidget* parent = nullptr);

    void set_type(const QString& type);
    void set_text_align(const QString& align);
    void set_style(bool checked_frame, bool checked_border, bool highlight_checked_icon, bool pressed_border);
    void set_extra_padding(int pixels);
    void set_text_color(const pixel_argb& colour);
    void reset_text_color();
    void update_stylesheet();

    void set_icon(const QString& path, int x = -1, int y = -1, const pixel_argb& highlight = pixel_argb(0xFFF0F0F0),
                  const pixel_argb& colour = pixel_argb(0xFF818885));
    void set_multicolor_icon(const QString& path, int x = -1, int y = -1,
                             const pixel_argb& highlight = pixel_argb(0xFFF0F0F0),
                             const pixel_argb& colour = pixel_argb(0xFF818885));
    void set_checked_icon(const QString& path, int x = -1, int y = -1,
                          const pixel_argb& highlight = pixel_argb(0xFFF0F0F0),
                          const pixel_argb& colour = pixel_argb(0xFF818885));
    void set_multicolor_checked_icon(const QString& path, int x = -1, int y = -1,
                                     const pixel_argb& highlight = pixel_argb(0xFFF0F0F0),
                                     const pixel_argb& colour = pixel_argb(0xFF818885));
    void set_pressed_icon(const QString& path, int x = -1, int y = -1,
                          const pixel_argb& highlight = pixel_argb(0xFFF0F0F0),
                          const pixel_argb& colour = pixel_argb(0xFF818885));
    void set_multicolor_pressed_icon(const QString& path, int x = -1, int y = -1,
                                     const pixel_argb& highlight = pixel_argb(0xFFF0F0F0),
                                     const pixel_argb& colour = pixel_argb(0xFF818885));

    void adjust_width_to_icon(int margin_left, int margin_right);
    int modifiers() const { return press_modifiers; }

    const QString& type() const { return type_; }
    bool get_checked_frame() const { return checked_frame; }
    bool get_highlight_checked_icon() const { return highlight_checked_icon; }
    bool get_checked_border() const { return checked_border; }
    bool get_pressed_border() const { return pressed_border; }

    static bool enable_padding;

    img_highlighter icon;
    img_highlighter icon_checked;
    img_highlighter icon_pressed;

    bool uncheck_in_exclusive_group = false;
    bool momentary_check = false;
    std::function<void(QPainter&)> paint_callback;
    std::function<void(QPainter&, QPushButton*)> icon_paint_callback;
    std::function<void(QDropEvent*)> drop_callback;
    std::function<void(QMouseEvent*)> mouse_release_callback;
    bool scale_icon = false;
    int scaled_icon_width = 0;
    bool paint_base = true;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    QString base_template;
    QString disabled_sheet = "QPushButton::disabled{color:rgba(129,136,133,50%);}";
    QString disabled_colour_template = "QPushButton::disabled{color:rgba(%1,%2,%3,50%);}";
    QString checked_template = "QPushButton::checked{border-style:none;border-width:3px;border-image:url(:/gui/"
                               "button/%1_pressed.png) 3 stretch;}";
    QString pressed_template = "QPushButton::pressed{border-style:none;border-width:3px;border-image:url(:/gui/"
                               "button/%1_pressed.png) 3 stretch;}";
    QString padding_template = "padding-left: %1px; padding-right: %1px;";

private:
    void load_icon(img_highlighter& slot, const QString& path, const pixel_argb& highlight, const pixel_argb& colour);
    // Loads the slot's icon and paints it instead of the normal one while the button is in the state `shown` asks.
    void set_state_icon(img_highlighter& slot, bool (QAbstractButton::*shown)() const, const QString& path, int x,
                        int y, const pixel_argb& highlight, const pixel_argb& colour);

    QString initial_type = "dark";
    QString initial_text_alignment = "center";
    QString type_ = "dark";
    QString text_alignment = "center";
    bool checked_frame = false;
    bool highlight_checked_icon = true;
    bool checked_border = true;
    bool pressed_border = true;
    int extra_padding = 0;
    pixel_argb text_colour{0xFF000000};
    bool custom_text_colour = false;
    int press_modifiers = 0;
};

} // namespace lv
