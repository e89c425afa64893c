#pragma once

#include <QPolygonF>

// The chart point radius in pixels: radius_percent of the shortest edge of the chart
// quadrilateral (relative corners) on an image of the given size. 1.0 for a quadrilateral
// without an edge.
float chart_point_radius_pixels(float width, float height, const QPolygonF& quadrilateral, float radius_percent);

// The free point radius in pixels: radius_percent of the smaller side of the image.
float free_point_radius_pixels(float width, float height, float radius_percent);
