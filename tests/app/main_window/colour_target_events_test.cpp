#include "app/main_window/colour_target_view_harness.h"

#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Shows the view at zoom 0.9, centred on the image: the whole image and a margin around it.
void show(real_view& v)
{
    v.widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v.widget.get()));
    v.view->QGraphicsView::setTransform(QTransform::fromScale(0.9, 0.9));
    v.view->centerOn(300, 200);
}

TEST(colour_target_events, chart_editing_with_real_mouse_events)
{
    real_view v;
    show(v);
    // Corner 0 of the default square at image (150, 100), dragged to (60, 40) and then past the
    // image's top-left corner; the view does not pan meanwhile.
    const int h = v.view->horizontalScrollBar()->value();
    v.press(v.at(QPointF(151, 101)));
    EXPECT_EQ(v.values.chart_corner_dragged, 0);
    v.move(v.at(QPointF(60, 40)));
    EXPECT_NEAR(v.values.polygon_color_chart_before[0].x(), 0.1, 0.01);
    EXPECT_NEAR(v.values.polygon_color_chart_before[0].y(), 0.1, 0.01);
    v.move(v.at(QPointF(-30, -30)));
    EXPECT_EQ(v.values.polygon_color_chart_before[0], QPointF(0, 0));
    v.release(v.at(QPointF(-30, -30)));
    EXPECT_EQ(v.recomputes, 2);
    EXPECT_EQ(v.view->horizontalScrollBar()->value(), h);
    // The picked corner is drawn where it now is: a white outer ring of radius 11 at (0, 0).
    EXPECT_GE(v.shown(v.at(QPointF(0, 0)) + QPoint(0, 11)).lightness(), 240);

    // Adding with the colour tool, then click selection, then a Shift band over both points.
    v.state.add_color_points = true;
    v.press(v.at(QPointF(300, 200)));
    v.release(v.at(QPointF(300, 200)));
    v.press(v.at(QPointF(400, 250)));
    v.release(v.at(QPointF(400, 250)));
    ASSERT_EQ(v.values.color_chart_points.size(), 2u);
    EXPECT_EQ(v.recomputes, 4);
    v.state.add_color_points = false;
    v.press(v.at(QPointF(302, 199)));
    v.release(v.at(QPointF(302, 199)));
    EXPECT_EQ(v.values.color_chart_points_selected, std::vector<int>{0});
    // Dragging the selected point moves it to the search's result for the cursor; the view does not
    // pan.
    v.press(v.at(QPointF(302, 199)));
    v.move(v.at(QPointF(250, 150)));
    v.release(v.at(QPointF(250, 150)));
    const QPointF cursor = v.view->mapToScene(v.at(QPointF(250, 150)));
    EXPECT_EQ(QPointF(v.values.color_chart_points[0].x, v.values.color_chart_points[0].y),
              chart_image_to_relative(v.targets, v.current(), float(cursor.x()), float(cursor.y())));
    EXPECT_EQ(v.view->horizontalScrollBar()->value(), h);

    v.press(v.at(QPointF(200, 100)), Qt::ShiftModifier);
    v.move(v.at(QPointF(450, 300)));
    // The band is drawn while Shift is held.
    EXPECT_EQ(v.shown(v.at(QPointF(330, 100))), QColor(Qt::white));
    v.release(v.at(QPointF(450, 300)), Qt::ShiftModifier);
    EXPECT_EQ(v.values.color_chart_points_selected, std::vector<int>{1});
}

TEST(colour_target_events, difference_rect_edges_with_real_mouse_events)
{
    real_view v;
    show(v);
    v.state.mode = 0;
    v.values.rect_before_after = QRectF(0.25, 0.25, 0.5, 0.5); // image 150..450 x 100..300
    v.view->viewport()->update();
    // Hovering the right edge shows the horizontal resize cursor; away from the edges the view's own.
    v.move(v.at(QPointF(450, 200)) + QPoint(3, 0));
    EXPECT_EQ(v.view->viewport()->cursor().shape(), Qt::SizeHorCursor);
    v.press(v.at(QPointF(450, 200)) + QPoint(3, 0));
    EXPECT_TRUE(v.values.rect_grab_right);
    v.move(v.at(QPointF(540, 200)) + QPoint(3, 0));
    v.release(v.at(QPointF(540, 200)) + QPoint(3, 0));
    EXPECT_NEAR(v.values.rect_before_after.right(), 0.9, 0.005);
    EXPECT_NEAR(v.values.rect_before_after.left(), 0.25, 1e-9);
    v.move(v.at(QPointF(300, 200)));
    EXPECT_FALSE(v.values.rect_grab_right);
    EXPECT_NE(v.view->viewport()->cursor().shape(), Qt::SizeHorCursor);
    // The rectangle is drawn white inside red inside black.
    const QPoint left_edge = v.at(QPointF(150, 200));
    EXPECT_EQ(v.shown(left_edge), QColor(Qt::white));
    EXPECT_EQ(v.shown(left_edge - QPoint(2, 0)), QColor(Qt::red));
    EXPECT_EQ(v.shown(left_edge - QPoint(4, 0)), QColor(Qt::black));
}

} // namespace
