/*
 * Builds a graphics view on a scene with a single item, with an optional bar of three button rows
 * above it. Zoom has no field of its own: it is the horizontal scale (m11) of the view's
 * transform, which fitting and set_zoom_level change and get_zoom_level reads. set_image and
 * set_extent switch what the item stands for, and fit_image then takes its size from whichever of
 * the two is in force.
 */
#include "lv/views/view_widget.h"

#include "lv/views/graphics_view.h"
#include "lv/views/scene_image.h"
#include "lv/widgets/style_scrollbars.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace lv {

view_widget::view_widget(QWidget* parent, bool buttons_enabled_) : QWidget(parent), buttons_enabled(buttons_enabled_)
{
    main_layout = new QVBoxLayout;
    main_layout->setContentsMargins(0, 0, 0, 0);
    main_layout->setSpacing(0);
    setLayout(main_layout);

    // The item starts on these two empty images. set_image swaps only the item's pointer, so the
    // destructor frees this pair whatever the item shows by then.
    image_storage = new QImage;
    underlay_storage = new QImage;
    item = new scene_image(image_storage, underlay_storage);

    scene = new QGraphicsScene(this);
    scene->addItem(item);

    view = new graphics_view(nullptr, true);
    view->setObjectName("view");
    view->setScene(scene);
    view->setDragMode(QGraphicsView::ScrollHandDrag);
    view->setFrameStyle(0);
    style_scrollbars(view);

    setStyleSheet("border:none;");

    if (buttons_enabled) {
        auto* bar = new QWidget;
        bar->setObjectName("buttons");
        bar->setStyleSheet("#buttons{background-color:rgb(14,14,14);}");
        auto* bar_layout = new QHBoxLayout(bar);
        bar_layout->setContentsMargins(14, 6, 14, 6);
        bar_layout->setSpacing(0);
        main_layout->addWidget(bar, 0);
        for (int i = 0; i < 3; ++i) {
            button_rows[i] = new QHBoxLayout;
            button_rows[i]->setContentsMargins(0, 0, 0, 0);
            button_rows[i]->setSpacing(6);
        }
        // The stretches push the left row's buttons left, hold the centre ones in the middle and
        // push the right ones right; the insert positions in add_button count on them.
        button_rows[slot_left]->addStretch();
        button_rows[slot_center]->addStretch();
        button_rows[slot_center]->addStretch();
        button_rows[slot_right]->addStretch();
        for (QHBoxLayout* row : button_rows)
            bar_layout->addLayout(row);
    }

    set_background_grayscale(0);
    // The view was created without a parent; adding it to the installed layout makes it a child of
    // this widget, which then destroys it.
    main_layout->addWidget(view, 1);
}

view_widget::~view_widget()
{
    // The item leaves the scene before the scene (a child) is destroyed, and the images after the item.
    if (scene)
        scene->removeItem(item);
    delete item;
    delete image_storage;
    delete underlay_storage;
}

void view_widget::fit_image(bool fit)
{
    // An empty image has no aspect ratio: fitting it would divide by zero, so sizes stay as they are.
    const QSize size = item->image ? item->image->size() : item->extent;
    if (size.isEmpty())
        return;
    const QRectF r(QPointF(0, 0), QSizeF(size));
    const QList<QGraphicsView*> views = scene->views();
    if (views.isEmpty())
        return;
    // Index 0 is expected to be `view`, attached in the constructor. A second view on the same
    // scene is fitted whole below, whatever `fit` says.
    if (fit && views[0] == view)
        view->fit(r);
    else if (fit)
        views[0]->fitInView(r, Qt::KeepAspectRatio);
    views[0]->setSceneRect(r);
    views[0]->update();
    if (views.size() >= 2) {
        views[1]->fitInView(r, Qt::KeepAspectRatio);
        views[1]->setSceneRect(r);
        views[1]->update();
    }
    // Read after any fitting, so the callback gets the resulting zoom; it also runs when `fit` is
    // false.
    if (view->zoom_changed_callback)
        view->zoom_changed_callback(static_cast<float>(view->transform().m11()));
}

float view_widget::get_zoom_level() const
{
    return static_cast<float>(view->transform().m11());
}

void view_widget::set_zoom_level(float zoom)
{
    // A zero, negative or non-finite scale would collapse the view; such a zoom is refused.
    if (!(std::isfinite(zoom) && zoom > 0))
        return;
    QTransform t = view->transform();
    if (t.m11() == zoom)
        return;
    // Only the two scale factors change. A zoom of 2 shows one image pixel as 2 x 2 view pixels.
    // zoom_changed_callback is not called from here.
    t.setMatrix(zoom, t.m12(), t.m13(), t.m21(), zoom, t.m23(), t.m31(), t.m32(), t.m33());
    view->setTransform(t);
}

void view_widget::set_image(QImage* image, bool fit)
{
    item->prepareGeometryChange(); // the bounding rectangle follows the image's size
    item->image = image;
    item->update();
    if (fit)
        fit_image(true);
}

void view_widget::set_extent(QSize size)
{
    item->prepareGeometryChange();
    // With a null image the item's bounding rectangle comes from `extent`.
    item->image = nullptr;
    item->extent = size;
    item->update();
}

void view_widget::set_background_grayscale(float grey)
{
    const QString level = QString::number(static_cast<int>(grey));
    // Replaces this widget's whole style sheet, so one set on it earlier is lost. The grey is
    // truncated: 127.9 gives rgb(127,127,127). The selector matches the object name given to the
    // view in the constructor.
    setStyleSheet(QString("#view{" + style + "background:rgb(%1,%1,%1);" + "}").arg(level));
}

void view_widget::add_button(QPushButton* button, button_slot slot)
{
    if (!buttons_enabled) {
        std::fputs("This view_widget has buttons disabled... you can't do this.\n", stderr);
        return;
    }
    switch (slot) {
    case slot_center:
        // The last entry is the closing stretch, so the button goes just before it: with two
        // stretches and one button, count() is 3 and the next button lands at index 2.
        button_rows[slot_center]->insertWidget(button_rows[slot_center]->count() - 1, button, 0);
        break;
    case slot_right:
        // This row's stretch comes first, so buttons are simply appended.
        button_rows[slot_right]->insertWidget(button_rows[slot_right]->count(), button, 0);
        break;
    default:
        button_rows[slot_left]->insertWidget(button_rows[slot_left]->count() - 1, button, 0);
        break;
    }
}

void view_widget::dragEnterEvent(QDragEnterEvent* event)
{
    event->acceptProposedAction();
}

void view_widget::dropEvent(QDropEvent* event)
{
    if (drop_callback)
        drop_callback(event);
    else
        QWidget::dropEvent(event);
}

} // namespace lv
