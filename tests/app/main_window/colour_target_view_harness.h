#pragma once

#include "main_window/colour_target_events.h"
#include "targets/colour_target_overlay.h"

#include "lv/views/graphics_view.h"
#include "lv/views/view_widget.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QTest>
#include <QWindow>

#include <memory>
#include <utility>

// The colour-target handlers installed in a real image view the way the main window installs them,
// on a view of a To Match image (600 x 400 grey unless given).
struct real_view
{
    QImage image;
    std::unique_ptr<lv::view_widget> widget;
    lv::graphics_view* view = nullptr;
    colour_target_values values;
    colour_target_values& targets = values;
    colour_target_view state;
    int recomputes = 0;

    explicit real_view(QImage shown = grey_image(), QSize size = QSize(700, 500)) : image(std::move(shown))
    {
        lv::graphics_view::spacebar_pressed() = false;
        widget = std::make_unique<lv::view_widget>(nullptr, false);
        widget->resize(size);
        widget->set_image(&image, false);
        view = widget->view;
        view->setDragMode(QGraphicsView::ScrollHandDrag);
        state.to_match_size = state.reference_size = image.size();
        state.chart_point_radius = state.free_point_radius = 10.0f;
        view->mouse_press_callback = [this](QMouseEvent* e) {
            handle(color_target_press(targets, current(), read_colour_target_mouse(*e, *view)));
        };
        view->mouse_release_callback = [this](QMouseEvent* e) {
            handle(color_target_release(targets, current(), read_colour_target_mouse(*e, *view)));
        };
        view->mouse_move_callback = [this](QMouseEvent* e, bool& pass) {
            const colour_target_effect effect =
                color_target_move(targets, current(), read_colour_target_mouse(*e, *view));
            pass = effect.pass_to_view;
            handle(effect);
        };
        view->paint_after_callback = [this](QPainter& painter) {
            color_target_paint(painter, targets, current(), QApplication::keyboardModifiers(),
                               view->viewport()->mapFromGlobal(QCursor::pos()));
        };
    }

    static QImage grey_image()
    {
        QImage grey(600, 400, QImage::Format_ARGB32);
        grey.fill(QColor(100, 100, 100));
        return grey;
    }

    colour_target_view current()
    {
        state.viewport_transform = view->viewportTransform();
        return state;
    }
    void handle(const colour_target_effect& effect)
    {
        apply_colour_target_effect(*view, effect);
        if (effect.recompute)
            ++recomputes;
    }

    // View position of an image position.
    QPoint at(QPointF scene) const { return view->mapFromScene(scene); }
    QPoint in_window(QPoint viewport) const { return view->viewport()->mapTo(widget.get(), viewport); }
    QWindow* window() const { return widget->windowHandle(); }

    void press(QPoint viewport, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QCursor::setPos(view->viewport()->mapToGlobal(viewport));
        QApplication::processEvents();
        QTest::mousePress(window(), Qt::LeftButton, modifiers, in_window(viewport));
    }
    // Moves the cursor like the user: a platform move with the buttons and modifiers held.
    void move(QPoint viewport)
    {
        QCursor::setPos(view->viewport()->mapToGlobal(viewport));
        QApplication::processEvents();
    }
    void release(QPoint viewport, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseRelease(window(), Qt::LeftButton, modifiers, in_window(viewport));
    }
    QColor shown(QPoint viewport) { return view->viewport()->grab().toImage().pixelColor(viewport); }
};
