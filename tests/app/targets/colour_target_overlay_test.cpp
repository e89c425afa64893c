#include "targets/colour_target_overlay.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

const QColor background(128, 128, 128);

// Paints the overlay of a 400 x 300 To Match image viewed unscaled onto a grey 400 x 300 viewport.
struct overlay : ::testing::Test
{
    colour_target_values values;
    colour_target_values& targets = values;
    colour_target_view view;
    Qt::KeyboardModifiers keys = Qt::NoModifier;
    QPoint cursor;

    overlay()
    {
        view.to_match_size = QSize(400, 300);
        view.reference_size = QSize(400, 300);
        view.chart_point_radius = 20.0f;
        view.free_point_radius = 20.0f;
    }

    QImage paint()
    {
        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(background);
        QPainter painter(&image);
        color_target_paint(painter, targets, view, keys, cursor);
        return image;
    }
};

::testing::AssertionResult colour_at(const QImage& image, int x, int y, const QColor& expected)
{
    const QColor got = image.pixelColor(x, y);
    if (std::abs(got.red() - expected.red()) <= 2 && std::abs(got.green() - expected.green()) <= 2 &&
        std::abs(got.blue() - expected.blue()) <= 2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << got.red() << "," << got.green() << ","
                                         << got.blue() << ", expected " << expected.red() << "," << expected.green()
                                         << "," << expected.blue();
}

TEST_F(overlay, difference_rect_white_red_black)
{
    view.mode = 0;
    values.rect_before_after = QRectF(0.25, 0.25, 0.5, 0.5); // 100..300 x 75..225
    const QImage image = paint();
    EXPECT_TRUE(colour_at(image, 100, 150, Qt::white));
    EXPECT_TRUE(colour_at(image, 98, 150, Qt::red));
    EXPECT_TRUE(colour_at(image, 96, 150, Qt::black));
    EXPECT_TRUE(colour_at(image, 200, 224, Qt::white));
    EXPECT_TRUE(colour_at(image, 200, 227, Qt::red));
    EXPECT_TRUE(colour_at(image, 150, 150, background));
    // Drawn also with the markers hidden; zoomed, the rectangle follows the view.
    view.show_markers = false;
    view.viewport_transform = QTransform(0.5, 0, 0, 0.5, 20, 10);
    const QImage zoomed = paint();
    EXPECT_TRUE(colour_at(zoomed, 70, 60, Qt::white));
    EXPECT_TRUE(colour_at(zoomed, 100, 150, background));
}

TEST_F(overlay, chart_quadrilateral_corners_and_points)
{
    // The default square: corners (100, 75), (300, 75), (300, 225), (100, 225).
    values.color_chart_points = {new_chart_point(0.5f, 0.5f, false), new_chart_point(0.25f, 0.5f, true)};
    values.color_chart_points[0].color_after = {10, 200, 30};
    values.color_chart_points[0].color_before = {250, 0, 250};
    QImage image = paint();
    // Edges black under white, the closing edge (corner 3 to 0) dark grey.
    EXPECT_TRUE(colour_at(image, 200, 73, Qt::black));
    EXPECT_TRUE(colour_at(image, 200, 75, Qt::white));
    EXPECT_TRUE(colour_at(image, 98, 150, QColor(64, 64, 64)));
    // Corner 0: dark ring of radius 5 inside a white ring of radius 7.
    EXPECT_TRUE(colour_at(image, 104, 66, background));
    EXPECT_TRUE(colour_at(image, 100, 75 - 5, QColor(64, 64, 64)));
    EXPECT_TRUE(colour_at(image, 100, 75 - 7, Qt::white));
    // Point 0 at (200, 150), box 180..220: the Reference colour while To Match is viewed, a light
    // middle ring and a dark inner ring.
    EXPECT_TRUE(colour_at(image, 185, 150, QColor(10, 200, 30)));
    EXPECT_TRUE(colour_at(image, 177, 150, QColor(224, 224, 224)));
    EXPECT_TRUE(colour_at(image, 180, 150, QColor(32, 32, 32)));
    EXPECT_TRUE(colour_at(image, 200, 150, background));
    // A grey point (point 1 at (150, 150)) never computed: a black colour ring.
    EXPECT_TRUE(colour_at(image, 135, 150, Qt::black));

    // Selected: thicker rings, white and black.
    values.color_chart_points_selected = {0};
    image = paint();
    EXPECT_TRUE(colour_at(image, 175, 150, Qt::white));
    EXPECT_TRUE(colour_at(image, 180, 150, Qt::black));
    EXPECT_TRUE(colour_at(image, 185, 150, QColor(10, 200, 30)));

    // Reference view: the To Match colour; the picked corner is drawn larger.
    view.tab_to_match = false;
    view.tab_reference = true;
    values.chart_corner_dragged = 0;
    image = paint();
    EXPECT_TRUE(colour_at(image, 185, 150, QColor(250, 0, 250)));
    EXPECT_TRUE(colour_at(image, 100, 75 - 9, QColor(64, 64, 64)));
    EXPECT_TRUE(colour_at(image, 100, 75 - 11, Qt::white));

    // While saved chart colours stand in for the Reference image it shows no chart.
    view.saved_colors = true;
    image = paint();
    EXPECT_TRUE(colour_at(image, 185, 150, background));
    EXPECT_TRUE(colour_at(image, 200, 75, background));
}

TEST_F(overlay, blink_enlarges_and_reddens_the_points)
{
    view.chart_point_radius = 8.0f; // box 192..208 normally
    values.color_chart_points = {new_chart_point(0.5f, 0.5f, false)};
    EXPECT_TRUE(colour_at(paint(), 177, 150, background));
    view.blink = true;
    const QImage image = paint();
    EXPECT_TRUE(colour_at(image, 177, 150, QColor(224, 0, 0)));
    EXPECT_TRUE(colour_at(image, 180, 150, QColor(0, 0, 32)));
}

TEST_F(overlay, free_points_of_the_viewed_image)
{
    view.mode = 2;
    free_color_point_new pair = new_free_point(0.5f, 0.5f, false);
    pair.x_after = 0.25f;
    pair.color_after = {0, 0, 255};
    pair.color_before = {255, 255, 0};
    values.free_color_points = {pair};
    values.free_color_points_selected = {0};
    QImage image = paint();
    EXPECT_TRUE(colour_at(image, 185, 150, QColor(0, 0, 255)));
    EXPECT_TRUE(colour_at(image, 180, 150, QColor(64, 64, 64)));
    view.tab_to_match = false;
    view.tab_reference = true;
    image = paint();
    EXPECT_TRUE(colour_at(image, 85, 150, QColor(255, 255, 0)));
    EXPECT_TRUE(colour_at(image, 185, 150, background));
    // Markers hidden: no points.
    view.show_markers = false;
    EXPECT_TRUE(colour_at(paint(), 85, 150, background));
}

TEST_F(overlay, selection_band_and_other_tabs)
{
    view.mode = 0;
    values.rect_before_after = QRectF(0.5, 0.5, 0.1, 0.1);
    values.selection_origin = QPoint(60, 50);
    cursor = QPoint(10, 10);
    EXPECT_TRUE(colour_at(paint(), 35, 10, background)); // no modifier held
    keys = Qt::ShiftModifier;
    QImage image = paint();
    EXPECT_TRUE(colour_at(image, 35, 10, Qt::white));
    EXPECT_TRUE(colour_at(image, 35, 8, Qt::black));
    EXPECT_TRUE(colour_at(image, 60, 30, Qt::white));

    // The Preview or LUT tab: nothing at all, not even the band.
    view.tab_to_match = false;
    image = paint();
    QImage blank(400, 300, QImage::Format_ARGB32_Premultiplied);
    blank.fill(background);
    EXPECT_EQ(image, blank);
}

TEST(overlay_geometry, corner_edge_line_meets_the_rings)
{
    struct row
    {
        float x1, y1, x2, y2;
        bool a1, a2;
        QLineF expected;
    };
    const row rows[] = {
        {0, 0, 100, 0, false, false, {7, 0, 93, 0}},
        {0, 0, 100, 0, true, false, {11, 0, 93, 0}},
        {0, 100, 0, 0, false, true, {0, 93, 0, 11}},
        {0, 0, 30, 40, false, false, {4.2, 5.6, 25.8, 34.4}},
    };
    for (const row& r : rows) {
        const QLineF line = corner_edge_line(r.x1, r.y1, r.x2, r.y2, r.a1, r.a2);
        EXPECT_NEAR(line.x1(), r.expected.x1(), 1e-4);
        EXPECT_NEAR(line.y1(), r.expected.y1(), 1e-4);
        EXPECT_NEAR(line.x2(), r.expected.x2(), 1e-4);
        EXPECT_NEAR(line.y2(), r.expected.y2(), 1e-4);
    }
}

} // namespace
