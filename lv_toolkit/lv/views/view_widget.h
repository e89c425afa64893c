#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

class QDragEnterEvent;
class QDropEvent;
class QGraphicsScene;
class QHBoxLayout;
class QImage;
class QPushButton;
class QVBoxLayout;

namespace lv {

class graphics_view;
class scene_image;

// An image view packaged with its scene and single item: fitting, zoom, background grey and an optional bar of
// small buttons above the view.
class view_widget : public QWidget
{
    Q_OBJECT
public:
    enum button_slot
    {
        slot_left = 0,
        slot_center = 1,
        slot_right = 2
    };

    view_widget(QWidget* parent, bool buttons_enabled);
    ~view_widget() override;

    // Fits the view to the image when `fit`; always resets the scene rectangles and refits the navigation view.
    void fit_image(bool fit);
    float get_zoom_level() const;
    void set_zoom_level(float zoom);
    // The item shows `image` (owned by the caller, who keeps it alive while it is shown).
    void set_image(QImage* image, bool fit);
    // The item shows no image but takes the place of one of `size`, for a view that draws its viewport image.
    void set_extent(QSize size);
    void set_background_grayscale(float grey);
    void add_button(QPushButton* button, button_slot slot);

    QImage* underlay_storage = nullptr;
    QImage* image_storage = nullptr;
    bool buttons_enabled = false;
    QVBoxLayout* main_layout = nullptr;
    QHBoxLayout* button_rows[3] = {nullptr, nullptr, nullptr};
    graphics_view* view = nullptr;
    QGraphicsScene* scene = nullptr;
    QString style = "border:none;";
    scene_image* item = nullptr;
    std::function<void(QDropEvent*)> drop_callback;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

} // namespace lv
