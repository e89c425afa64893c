#pragma once

#include "lv/foundation/failure.h"

#include <QGraphicsView>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRectF>
#include <QTransform>

#include <cstdint>
#include <functional>

class QDragEnterEvent;
class QDropEvent;
class QFocusEvent;
class QGraphicsScene;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QPaintEvent;
class QResizeEvent;
class QWheelEvent;

namespace lv {

class graphics_view_navigation;

// The toolkit's image view: wheel zoom about the cursor, panning while the space bar is held, colour picking,
// a magnifier beside the cursor and a checkerboard (or white or black) background. Users add behaviour through
// the public std::function hooks; an empty hook is skipped.
class graphics_view : public QGraphicsView
{
    Q_OBJECT
public:
    graphics_view(QGraphicsScene* scene, bool zoom_enabled);

    // Emits zoom_level_changed when the horizontal scale changes (the base scale() does not come here). A zoom set
    // here ends the fit.
    void setTransform(const QTransform& matrix, bool combine = false);

    // Fits `rect` into the view keeping its aspect ratio, and keeps it fitted when the view is resized (the window
    // or the layout around the view changes) until the user zooms.
    void fit(const QRectF& rect);
    bool fitted() const { return !fit_rect_.isEmpty(); }

    // The process-wide space-bar flag, shared by all views.
    static bool& spacebar_pressed();

    // Step factor of one wheel event: delta / 600 + 1, with the out-of-range values replaced.
    static float wheel_factor(int angle_delta);
    // Top-left corner of the magnifier for a cursor at c in a view of the given size.
    static QPoint magnifier_origin(QPoint c, int width, int height);

    QRgb color_under_cursor = 0xFF000000;
    bool zoom_enabled = false;
    bool magnifier_enabled = false;
    QPoint cursor_position;
    std::function<QPixmap()> magnifier_pixmap_callback;
    std::function<void(QDropEvent*)> drop_callback;
    QPixmap magnifier_grab;
    QColor magnifier_color;
    std::function<void(float)> zoom_changed_callback;
    std::function<void(int, int)> space_drag_callback;
    std::function<void(float)> space_wheel_callback;
    std::function<void(bool)> right_button_callback;
    std::function<QRectF()> background_rect_callback;
    std::function<void()> mouse_any_callback;
    QPoint press_position;
    std::function<void(QMouseEvent*)> mouse_press_callback;
    std::function<void(QMouseEvent*)> mouse_release_callback;
    std::function<void(QMouseEvent*)> mouse_click_callback;
    std::function<void(QMouseEvent*, bool&)> mouse_move_callback;
    std::function<void(QPainter&)> paint_before_callback;
    std::function<void(QPainter&)> paint_after_callback;
    // What a paint hook throws: the view paints a plain background and hands it here (to the log without one).
    exception_sink paint_failed;
    graphics_view_navigation* navigation = nullptr;
    std::uint8_t background_mode = 0;
    QImage background_texture;
    const QImage* viewport_image = nullptr;
    QPoint last_mouse_position;

signals:
    void zoom_level_changed(double new_zoom);
    void focus_out(QFocusEvent* event);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void pick_color(QPoint position);
    void paint_view(QPaintEvent* event);
    void paint_magnifier();

    QRectF fit_rect_;
    bool paint_failing_ = false;
};

// Fills `rect` (scene coordinates, mapped through `view`) with the background brush of `mode`: 0 the texture,
// 1 white, 2 black, other values no brush. Shared by the view and its navigation view.
void paint_view_background(QPainter& painter, const QGraphicsView& view, std::uint8_t mode, const QImage& texture,
                           const QRectF& rect);

} // namespace lv
