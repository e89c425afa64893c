#pragma once

#include <QGraphicsItem>
#include <QPoint>
#include <QRectF>
#include <QSize>

#include <functional>

class QGraphicsSceneMouseEvent;
class QImage;
class QPainter;
class QStyleOptionGraphicsItem;

namespace lv {

// The single item of an image view's scene: one image (and an optional underlay) in scene coordinates, one scene
// unit per image pixel, so that the view transform is the zoom. Owns neither image.
class scene_image : public QGraphicsItem
{
public:
    // `image` (its size is read) and `underlay` may be null.
    scene_image(QImage* image, QImage* underlay);
    ~scene_image() override;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    // Called by the owner before it points the item at an image of another size.
    using QGraphicsItem::prepareGeometryChange;

    QImage* underlay = nullptr;
    QImage* image = nullptr;
    // Without an image, the item stands for an image of this size and draws nothing (the view's viewport image
    // shows the content); an empty size gives the 1 x 1 item of an empty view.
    QSize extent;
    float scale = 1.0f;
    QPoint offset;
    std::function<void(QGraphicsSceneMouseEvent*)> press_callback;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
};

} // namespace lv
