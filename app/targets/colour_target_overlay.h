#pragma once

#include "targets/colour_targets.h"

#include <QLineF>
#include <QPoint>

class QPainter;

// The edge between two corners in view coordinates, shortened at each end to meet the corner's
// outer ring (radius 11 at an active corner, 7 otherwise).
QLineF corner_edge_line(float x1, float y1, float x2, float y2, bool active1, bool active2);

// Draws the colour targets over the image in view coordinates: the difference rectangle, the chart
// quadrilateral with its corners and points, the free points, and the selection band while Shift or
// Control is held (keyboard_modifiers and cursor: the application's, the cursor in view
// coordinates). Draws nothing unless the To Match or the Reference image is viewed.
void color_target_paint(QPainter& painter, const colour_target_values& targets, const colour_target_view& view,
                        Qt::KeyboardModifiers keyboard_modifiers, const QPoint& cursor);
