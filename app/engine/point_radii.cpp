/*
 * Turns a radius in percent into pixels, measured against the shortest chart edge or the smaller
 * image side, so that points keep their proportion to the chart or the image at any size.
 */
#include "engine/point_radii.h"

#include <algorithm>
#include <cmath>

float chart_point_radius_pixels(float width, float height, const QPolygonF& quadrilateral, float radius_percent)
{
    const int corners = quadrilateral.size();
    if (corners < 2)
        return 1.0f;
    // Negative means that no edge has been measured yet; a length is at least 0, so the first edge
    // replaces it.
    float shortest = -1.0f;
    for (int n = 0; n < corners; ++n) {
        // C0-C1, C1-C2, ... and finally the closing edge back to C0.
        const QPointF& p = quadrilateral[n];
        const QPointF& q = quadrilateral[(n + 1) % corners];
        const float dx = static_cast<float>(double(width) * (p.x() - q.x()));
        const float dy = static_cast<float>(double(height) * (p.y() - q.y()));
        const float length = sqrtf(dx * dx + dy * dy);
        if (shortest < 0.0f || shortest > length)
            shortest = length;
    }
    return radius_percent * shortest / 100.0f;
}

float free_point_radius_pixels(float width, float height, float radius_percent)
{
    return std::min(height, width) * radius_percent / 100.0f;
}
