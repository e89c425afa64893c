/*
 * Zooms, pans and paints a graphics scene, calling the owner's callbacks along the way. The mouse
 * handlers record the position and the colour under the cursor; the wheel zooms about the cursor
 * or, while the space bar is held, feeds space_wheel_callback. A fit is remembered and repeated on
 * resize until setTransform or a wheel zoom ends it. Painting goes from the background through the
 * viewport image and the scene to the magnifier, and the paint hooks run for grabs as well, since
 * a grab renders the view anew.
 */
#include "lv/views/graphics_view.h"

#include "lv/image/image_simple.h"
#include "lv/views/graphics_view_navigation.h"
#include "lv/views/paint_failure.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>
#include <exception>

namespace lv {

namespace {

QPoint event_position(const QMouseEvent* event)
{
    return QPoint(qRound(event->localPos().x()), qRound(event->localPos().y()));
}

} // namespace

void paint_view_background(QPainter& painter, const QGraphicsView& view, std::uint8_t mode, const QImage& texture,
                           const QRectF& rect)
{
    switch (mode) {
    case 0:
        painter.setBrush(QBrush(texture));
        break;
    case 1:
        painter.setBrush(QColor(255, 255, 255, 255));
        break;
    case 2:
        painter.setBrush(QColor(0, 0, 0, 255));
        break;
    default:
        painter.setBrush(Qt::NoBrush);
        break;
    }
    painter.setPen(Qt::NoPen);
    // The bounding rectangle of integer corners counts both edge pixels: corners at x = 0 and x =
    // 100 give a width of 101, so 1 is taken off.
    const QRect r = view.mapFromScene(rect).boundingRect();
    painter.drawRect(QRectF(r.x(), r.y(), r.width() - 1, r.height() - 1));
}

graphics_view::graphics_view(QGraphicsScene* scene, bool zoom_enabled_)
    : QGraphicsView(scene), zoom_enabled(zoom_enabled_), background_texture(":/gui/graphics_view/background.png")
{
    setFocusPolicy(Qt::WheelFocus);
    setAttribute(Qt::WA_MouseTracking);
}

// One flag for all views: with space pressed in one, a mouse move pans whichever view receives it.
bool& graphics_view::spacebar_pressed()
{
    static bool pressed = false;
    return pressed;
}

// One wheel notch, 120, gives 1.2 and -120 gives 0.8. A fast turn of -600 would give 0 and
// collapse the picture, and anything lower would mirror it, so results below 0.1 become 0.8; those
// above 10 become 1.2.
float graphics_view::wheel_factor(int angle_delta)
{
    float f = static_cast<float>(angle_delta / 600.0 + 1.0);
    if (f > 10)
        f = 1.2f;
    if (f < 0.1)
        f = 0.8f;
    return f;
}

// Puts the box 10 px right of and below the cursor or, on an axis where that leaves less than 100
// px, 90 px before it. In a view 800 wide, x = 650 gives 660, but x = 695 gives 605.
QPoint graphics_view::magnifier_origin(QPoint c, int width, int height)
{
    return QPoint(c.x() + 10 > width - 100 ? c.x() - 90 : c.x() + 10,
                  c.y() + 10 > height - 100 ? c.y() - 90 : c.y() + 10);
}

void graphics_view::setTransform(const QTransform& matrix, bool combine)
{
    // Ends a fit; otherwise the next resize would undo this transform.
    fit_rect_ = QRectF();
    const double before = transform().m11();
    QGraphicsView::setTransform(matrix, combine);
    const double after = transform().m11();
    if (after != before)
        emit zoom_level_changed(after);
}

void graphics_view::fit(const QRectF& rect)
{
    fitInView(rect, Qt::KeepAspectRatio);
    fit_rect_ = rect;
}

void graphics_view::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    if (!fitted())
        return;
    // fitInView works through the base class, not through setTransform above, so fit_rect_
    // survives and the callback has to report the new scale.
    fitInView(fit_rect_, Qt::KeepAspectRatio);
    if (zoom_changed_callback)
        zoom_changed_callback(static_cast<float>(transform().m11()));
}

void graphics_view::pick_color(QPoint position)
{
    // A grab paints this part of the view, hooks included, so each pick costs a small paint. An
    // empty result keeps the previous colour.
    const QImage pixel = grab(QRect(position, QSize(1, 1))).toImage();
    if (pixel.isNull() || pixel.width() < 1 || pixel.height() < 1)
        return;
    const QRgb c = pixel.pixel(0, 0);
    color_under_cursor = qRgba(qRed(c), qGreen(c), qBlue(c), 255);
}

void graphics_view::mousePressEvent(QMouseEvent* event)
{
    const QPoint position = event_position(event);
    pick_color(position);
    last_mouse_position = position;
    if (event->button() == Qt::RightButton && right_button_callback)
        right_button_callback(true);
    QGraphicsView::mousePressEvent(event);
    if (mouse_press_callback)
        mouse_press_callback(event);
    if (mouse_any_callback)
        mouse_any_callback();
    press_position = position;
}

void graphics_view::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint position = event_position(event);
    pick_color(position);
    if (event->button() == Qt::RightButton && right_button_callback)
        right_button_callback(false);
    QGraphicsView::mouseReleaseEvent(event);
    if (mouse_release_callback)
        mouse_release_callback(event);
    // A click is a release within 9 px of the press, horizontal and vertical distance added: 5 + 4
    // counts, 5 + 5 does not.
    if (std::abs(press_position.x() - position.x()) + std::abs(press_position.y() - position.y()) <= 9 &&
        mouse_click_callback)
        mouse_click_callback(event);
    if (mouse_any_callback)
        mouse_any_callback();
}

void graphics_view::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint position = event_position(event);
    cursor_position = mapFromGlobal(QCursor::pos());
    // Both corners belong to a QRect, so this takes 5 by 5 pixels, which the magnifier's grid
    // relies on.
    magnifier_grab = grab(QRect(cursor_position - QPoint(2, 2), cursor_position + QPoint(2, 2)));
    if (magnifier_enabled)
        update();

    // Panning needs no mouse button and takes the whole move: the move callbacks and the base
    // handler are skipped. Dividing by the scale turns pixels into scene units, so 20 px at scale
    // 2 give 10, or 1 with Shift.
    if (spacebar_pressed()) {
        const float m11 = static_cast<float>(transform().m11());
        float dx = (last_mouse_position.x() - position.x()) / m11;
        float dy = (last_mouse_position.y() - position.y()) / m11;
        if (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) {
            dx /= 10;
            dy /= 10;
        }
        // A zero or non-finite scale would make the offsets meaningless; skip the drag then.
        if (space_drag_callback && std::isfinite(dx) && std::isfinite(dy))
            space_drag_callback(static_cast<int>(dx), static_cast<int>(dy));
        update();
        last_mouse_position = position;
        return;
    }

    pick_color(position);
    bool pass_to_base = true;
    if (mouse_move_callback)
        mouse_move_callback(event, pass_to_base);
    if (mouse_any_callback)
        mouse_any_callback();
    if (pass_to_base)
        QGraphicsView::mouseMoveEvent(event);
    last_mouse_position = position;
}

void graphics_view::wheelEvent(QWheelEvent* event)
{
    const float f = wheel_factor(event->angleDelta().y());
    if (spacebar_pressed()) {
        if (space_wheel_callback)
            space_wheel_callback(f);
        return;
    }
    if (!zoom_enabled)
        return;

    fit_rect_ = QRectF();
    // Keeps the scene point under the cursor in place: s is that point, q is where scaling has
    // moved it, and the view is centred anew by q - p. In a view 800 wide without scroll bars, p.x
    // = 600 and q.x = 640 give c.x = 440, which brings the point back by 40 px.
    const QPoint p(qRound(event->position().x()), qRound(event->position().y()));
    const QPointF s = mapToScene(p);
    scale(f, f);
    const QPoint q = mapFromScene(s);
    const int d_x = verticalScrollBar()->isVisible() ? 5 : 0;
    const int d_y = horizontalScrollBar()->isVisible() ? 5 : 0;
    const QPoint c(width() / 2 + q.x() - p.x() - d_x, height() / 2 + q.y() - p.y() - d_y);
    centerOn(mapToScene(c));

    // Limits the scale to the range 0.01 to 10 and keeps the other matrix entries: 9 times 1.2 is
    // 10.8 and becomes 10. A negative scale resets to the identity. As `before` is read after
    // scale(), the signal reports only such a correction, while the callback hears of every wheel
    // zoom.
    const double before = transform().m11();
    const float z = static_cast<float>(before);
    QTransform t = transform();
    bool replaced = true;
    if (z < 0)
        t = QTransform();
    else if (z < 0.01f)
        t.setMatrix(0.01, t.m12(), t.m13(), t.m21(), 0.01, t.m23(), t.m31(), t.m32(), t.m33());
    else if (z > 10)
        t.setMatrix(10.0, t.m12(), t.m13(), t.m21(), 10.0, t.m23(), t.m31(), t.m32(), t.m33());
    else
        replaced = false;
    if (replaced) {
        QGraphicsView::setTransform(t, false);
        if (transform().m11() != before)
            emit zoom_level_changed(transform().m11());
    }
    if (zoom_changed_callback)
        zoom_changed_callback(static_cast<float>(transform().m11()));
}

void graphics_view::keyPressEvent(QKeyEvent* event)
{
    // A held key can send repeated presses and releases; without the auto-repeat test, such a
    // release would stop the panning while the key is still down.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat())
        spacebar_pressed() = true;
    QGraphicsView::keyPressEvent(event);
}

void graphics_view::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat())
        spacebar_pressed() = false;
    QGraphicsView::keyReleaseEvent(event);
}

void graphics_view::focusOutEvent(QFocusEvent* event)
{
    // The space release goes to whichever widget has the focus then; a view that lost the focus would never see
    // it and every view would stay stuck in panning.
    spacebar_pressed() = false;
    emit focus_out(event);
}

void graphics_view::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        spacebar_pressed() = false;
    QGraphicsView::changeEvent(event);
}

void graphics_view::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Paints again without the magnifier, which paint_magnifier leaves out once the cursor is
    // outside.
    update();
}

void graphics_view::paintEvent(QPaintEvent* event)
{
    // A throw from a hook must not unwind through Qt's paint machinery.
    try {
        paint_view(event);
        paint_failing_ = false;
    } catch (...) {
        hand_up_paint_failure(viewport(), Qt::black, paint_failed, paint_failing_);
    }
}

void graphics_view::paint_view(QPaintEvent* event)
{
    if (!scene())
        return;
    {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing, true);
        if (paint_before_callback)
            paint_before_callback(painter);
        const QRectF rect = background_rect_callback ? background_rect_callback() : scene()->itemsBoundingRect();
        paint_view_background(painter, *this, background_mode, background_texture, rect);
        if (viewport_image)
            painter.drawImage(QPoint(0, 0), *viewport_image);
    } // closed before the scene is drawn: a widget takes one painter at a time
    QGraphicsView::paintEvent(event);
    if (paint_after_callback) {
        QPainter painter(viewport());
        paint_after_callback(painter);
    }
    paint_magnifier();
    if (navigation)
        navigation->update();
}

void graphics_view::paint_magnifier()
{
    const QPoint c = mapFromGlobal(QCursor::pos());
    const int w = width();
    const int h = height();
    if (!magnifier_enabled || c.x() < 0 || c.x() > w || c.y() < 0 || c.y() > h)
        return;
    const QPoint t = magnifier_origin(c, w, h);
    QPainter painter(viewport());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 255));
    painter.drawRoundedRect(QRectF(t.x(), t.y(), 74, 74), 10, 10, Qt::AbsoluteSize);

    const QPixmap source = magnifier_pixmap_callback ? magnifier_pixmap_callback() : magnifier_grab;
    if (!source.isNull()) {
        const image_unified<image_crossbreed> pixels(source.toImage().convertToFormat(QImage::Format_ARGB32));
        const QRgb average = pixels.average_color();
        magnifier_color = QColor(qRed(average), qGreen(average), qBlue(average), 255);
    }
    painter.setPen(QPen(magnifier_color, 5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(t.x() + 5, t.y() + 5, 64, 64), 5, 5, Qt::AbsoluteSize);
    painter.drawPixmap(QRectF(t.x() + 10, t.y() + 10, 55, 55), source, QRectF(source.rect()));

    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(0, 0, 0, 255), 1));
    // The 55 px picture shows the 5 grabbed pixels per side at 11 px each. Each line covers the
    // last pixel of a cell: the first cell spans 10 to 20, the last 54 to 64.
    for (int k = 20; k <= 64; k += 11) {
        painter.drawLine(t.x() + k, t.y() + 10, t.x() + k, t.y() + 64);
        painter.drawLine(t.x() + 10, t.y() + k, t.x() + 64, t.y() + k);
    }
}

void graphics_view::dragEnterEvent(QDragEnterEvent* event)
{
    // With a callback set, a drag is accepted whatever it carries; the callback gets to judge the
    // data only on the drop.
    if (drop_callback)
        event->acceptProposedAction();
    else
        QGraphicsView::dragEnterEvent(event);
}

void graphics_view::dropEvent(QDropEvent* event)
{
    if (drop_callback)
        drop_callback(event);
    else
        QGraphicsView::dropEvent(event);
}

} // namespace lv
