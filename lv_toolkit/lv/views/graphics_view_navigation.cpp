/*
 * Draws a small second view of the main view's scene, frames the part the main view shows, and
 * recentres the main view on a click or drag. Each paint draws the background, the scene items and
 * then the frame, whose position is read from the main view at that moment. Calls go through the
 * raw view pointer, but only after view_guard has shown that the main view still exists.
 */
#include "lv/views/graphics_view_navigation.h"

#include "lv/views/graphics_view.h"
#include "lv/views/paint_failure.h"

#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <exception>

namespace lv {

graphics_view_navigation::graphics_view_navigation(graphics_view* view_, bool fixed_size_)
    : QGraphicsView(view_->scene()), view(view_), background_texture(":/gui/graphics_view/background.png"),
      fixed_size(fixed_size_), view_guard(view_)
{
    view->navigation = this;
    if (fixed_size)
        setFixedSize(240, 150);
}

graphics_view_navigation::~graphics_view_navigation()
{
    // A navigation view created later may have taken the slot, so it is cleared only while it
    // still points here. The guard is null once the main view is gone.
    if (view_guard && view_guard->navigation == this)
        view_guard->navigation = nullptr;
}

QSize graphics_view_navigation::size_for(double w, double h)
{
    // Also an empty (or NaN-sized) scene keeps the default size rather than dividing by zero.
    if (!(w > 0) || !(h >= 0) || !std::isfinite(w) || !std::isfinite(h))
        return QSize(240, 150);
    // The width is brought to 240 first, then both sides shrink if the height exceeds 150. A 480 x
    // 240 scene gives 240 x 120; 480 x 600 gives 240 x 300 and then 120 x 150.
    const float k = static_cast<float>(w) / 240;
    float width = static_cast<float>(w) / k;
    float height = static_cast<float>(h) / k;
    if (height > 150) {
        const float k2 = height / 150;
        width = width / k2;
        height = height / k2;
    }
    return QSize(static_cast<int>(width), static_cast<int>(height));
}

void graphics_view_navigation::adjust_size()
{
    if (fixed_size)
        return;
    const QRectF r = scene()->itemsBoundingRect();
    const QSize size = size_for(r.width(), r.height());
    // This runs during painting and a resize causes another paint, so the size is set only when it
    // differs.
    if (size != this->size())
        setFixedSize(size);
}

void graphics_view_navigation::set_style_sheet(const QString& s)
{
    style = s.trimmed();
    // The closing semicolon separates the style's last declaration from the background-color that
    // update_stylesheet appends.
    if (!style.endsWith(";"))
        style += ";";
    update_stylesheet();
}

void graphics_view_navigation::set_background_color(const QColor& colour)
{
    background_color = colour;
    update_stylesheet();
}

void graphics_view_navigation::update_stylesheet()
{
    setStyleSheet(style + QString("background-color: rgba(%1, %2, %3, %4);")
                              .arg(background_color.red())
                              .arg(background_color.green())
                              .arg(background_color.blue())
                              .arg(background_color.alpha()));
}

void graphics_view_navigation::fit()
{
    if (!scene())
        return;
    adjust_size();
    fitInView(scene()->itemsBoundingRect(), Qt::IgnoreAspectRatio);
}

void graphics_view_navigation::mousePressEvent(QMouseEvent* event)
{
    QGraphicsView::mousePressEvent(event);
    if (view_guard)
        view->centerOn(mapToScene(event->pos()));
}

void graphics_view_navigation::mouseMoveEvent(QMouseEvent* event)
{
    QGraphicsView::mouseMoveEvent(event);
    if (view_guard && event->buttons() != Qt::NoButton)
        view->centerOn(mapToScene(event->pos()));
}

void graphics_view_navigation::paintEvent(QPaintEvent* event)
{
    try {
        paint_navigation(event);
        paint_failing_ = false;
    } catch (...) {
        // The painters are locals of paint_navigation, so unwinding has already ended them here.
        hand_up_paint_failure(viewport(), background_color, paint_failed, paint_failing_);
    }
}

void graphics_view_navigation::paint_navigation(QPaintEvent* event)
{
    if (!scene())
        return;
    adjust_size();

    QRect v;
    if (view_guard) {
        // The inset rectangle goes from main view pixels to scene coordinates, then to pixels of
        // this view.
        const QRect visible(QPoint(2, 2), QPoint(view->width() - 9, view->height() - 19));
        const QRectF in_scene = view->mapToScene(visible).boundingRect();
        v = mapFromScene(in_scene).boundingRect();
    }
    {
        // The inner block ends this painter before the base paintEvent opens its own on the same
        // viewport.
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QRectF rect = view_guard && view->background_rect_callback ? view->background_rect_callback()
                                                                         : scene()->itemsBoundingRect();
        paint_view_background(painter, *this, background_mode, background_texture, rect);
        if (viewport_image)
            painter.drawImage(QPoint(0, 0), *viewport_image);
    }
    QGraphicsView::paintEvent(event);
    if (view_guard) {
        QPainter painter(viewport());
        painter.setPen(QPen(QColor(0, 0, 0, 150), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(v);
        painter.setPen(QPen(QColor(255, 255, 255, 150), 2));
        painter.drawRect(v.adjusted(-2, -2, 2, 2));
    }
}

} // namespace lv
