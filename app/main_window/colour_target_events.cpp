#include "main_window/colour_target_events.h"

#include <QApplication>
#include <QCursor>
#include <QGraphicsView>
#include <QMouseEvent>

colour_target_mouse read_colour_target_mouse(const QMouseEvent& event, const QGraphicsView& view)
{
    colour_target_mouse mouse;
    mouse.position = event.localPos();
    mouse.button = event.button();
    mouse.buttons = event.buttons();
    mouse.modifiers = event.modifiers();
    mouse.keyboard_modifiers = QApplication::keyboardModifiers();
    mouse.mouse_buttons = QApplication::mouseButtons();
    mouse.cursor = view.viewport()->mapFromGlobal(QCursor::pos());
    return mouse;
}

void apply_colour_target_effect(QGraphicsView& view, const colour_target_effect& effect)
{
    if (effect.cursor)
        view.viewport()->setCursor(*effect.cursor);
    else if (effect.unset_cursor)
        view.viewport()->unsetCursor();
    // Deferred: handlers may run inside the view's own event handling.
    if (effect.repaint || effect.recompute)
        view.viewport()->update();
}
