/*
 * Draws one borrowed image over an optional underlay stretched to the image's size, and hands
 * mouse presses to a callback before the default handling.
 */
#include "lv/views/scene_image.h"

#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QPainter>

namespace lv {

scene_image::scene_image(QImage* image_, QImage* underlay_) : underlay(underlay_), image(image_) {}

scene_image::~scene_image() = default;

QRectF scene_image::boundingRect() const
{
    if (!image)
        return extent.isEmpty() ? QRectF(0, 0, 1, 1) : QRectF(QPointF(0, 0), QSizeF(extent));
    return QRectF(0, 0, image->width(), image->height());
}

void scene_image::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    // An empty image has nothing to show (and a 0 x 0 source would only draw garbage scaling).
    if (!image || image->isNull())
        return;
    const QRectF target(0, 0, image->width(), image->height());
    if (underlay && !underlay->isNull())
        painter->drawImage(target, *underlay, QRectF(underlay->rect()));
    // Truncated to whole units: a scale of 0.5 on an image 101 pixels wide gives 50.
    const int w = static_cast<int>(scale * image->width());
    const int h = static_cast<int>(scale * image->height());
    painter->drawImage(QRectF(offset.x(), offset.y(), w, h), *image, QRectF(image->rect()));
}

void scene_image::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (press_callback)
        press_callback(event);
    // The item sets no movable or selectable flag, so the base handler ignores the press and
    // leaves it to the view's hand drag.
    QGraphicsItem::mousePressEvent(event);
}

} // namespace lv
