#pragma once

#include "targets/colour_target_editing.h"

class QGraphicsView;
class QMouseEvent;

// The image view's side of the colour-target handlers: an event with the application's state as
// plain values, and an effect's cursor and repaint applied to the view. Recomputing the match is
// the window's part of an effect.
colour_target_mouse read_colour_target_mouse(const QMouseEvent& event, const QGraphicsView& view);
void apply_colour_target_effect(QGraphicsView& view, const colour_target_effect& effect);
