#include "engine/point_radii.h"

#include <gtest/gtest.h>

TEST(point_radii, pixels_from_percentages)
{
    // A 2000 x 1000 image with a chart whose shortest edge is 400 pixels (vertical, 0.4 of 1000).
    const QPolygonF chart({QPointF(0.1, 0.1), QPointF(0.6, 0.1), QPointF(0.6, 0.5), QPointF(0.1, 0.5)});
    EXPECT_FLOAT_EQ(chart_point_radius_pixels(2000, 1000, chart, 2.0f), 8.0f);
    // The closing edge counts too.
    const QPolygonF skewed({QPointF(0.0, 0.0), QPointF(1.0, 0.0), QPointF(1.0, 1.0), QPointF(0.0, 0.1)});
    EXPECT_FLOAT_EQ(chart_point_radius_pixels(1000, 1000, skewed, 10.0f), 10.0f);
    EXPECT_FLOAT_EQ(chart_point_radius_pixels(1000, 1000, QPolygonF(), 2.0f), 1.0f);
    EXPECT_FLOAT_EQ(free_point_radius_pixels(6000, 4000, 2.0f), 80.0f);
    EXPECT_FLOAT_EQ(free_point_radius_pixels(300, 900, 1.5f), 4.5f);
}
