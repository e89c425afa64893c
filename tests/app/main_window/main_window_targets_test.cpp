#include "main_window/main_window.h"

#include "lv/image/image_simple.h"
#include "lv/views/graphics_view.h"
#include "lv/views/view_widget.h"
#include "lv/views/widget_image_area.h"
#include "lv/widgets/button_custom.h"
#include "lv/widgets/fader_long_round.h"

#include <QApplication>
#include <QCursor>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace {

// The real window with a 600 x 400 grey To Match image, its view at zoom 0.9 centred on the image.
class main_window_targets : public testing::Test
{
protected:
    void SetUp() override
    {
        lv::graphics_view::spacebar_pressed() = false;
        window = std::make_unique<MainWindow>(nullptr);
        // The chart is edited in Color Chart mode (the settings restore chooses the start mode).
        window->set_mode(1);
        window->resize(1300, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->image_before = lv::image_unified<lv::image_freeimage>(600, 400, false);
        const lv::image_access_argb32 pixels = window->image_before.image.to_image_access_argb32();
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 600; ++x)
                pixels.at(x, y) = lv::pixel_argb(0xFF646464u);
        window->select_view_tab(window->bt_image_before);
        QApplication::processEvents();
        view = window->preview_area->view_widget->view;
        view->setDragMode(QGraphicsView::ScrollHandDrag);
        view->QGraphicsView::setTransform(QTransform::fromScale(0.9, 0.9));
        view->centerOn(300, 200);
        QApplication::processEvents();
    }
    void TearDown() override { window.reset(); }

    QPoint at(QPointF scene) const { return view->mapFromScene(scene); }
    QPoint in_window(QPoint viewport) const { return view->viewport()->mapTo(window.get(), viewport); }
    // Press, cursor moves (platform moves with the button held) and release, like the user.
    void drag(const std::vector<QPointF>& path)
    {
        QCursor::setPos(view->viewport()->mapToGlobal(at(path.front())));
        QApplication::processEvents();
        QTest::mousePress(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, in_window(at(path.front())));
        for (const QPointF& p : path) {
            QCursor::setPos(view->viewport()->mapToGlobal(at(p)));
            QApplication::processEvents();
        }
        QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, in_window(at(path.back())));
        QApplication::processEvents();
    }
    // Runs f and counts the renders it caused.
    template <typename F> int renders_of(F f)
    {
        std::ostringstream out;
        std::streambuf* old = std::cout.rdbuf(out.rdbuf());
        f();
        std::cout.rdbuf(old);
        const std::string text = out.str();
        int n = 0;
        for (std::size_t p = text.find("<- update_image"); p != std::string::npos;
             p = text.find("<- update_image", p + 1))
            ++n;
        return n;
    }
    QImage shown() { return view->viewport()->grab().toImage(); }

    std::unique_ptr<MainWindow> window;
    lv::graphics_view* view = nullptr;
};

TEST_F(main_window_targets, corner_drag_on_to_match_moves_the_chart_and_recomputes)
{
    ASSERT_TRUE(window->bt_image_before->isChecked());
    const QPolygonF reference = window->polygon_color_chart_after;
    // Corner 0 of the default square at image (150, 100) dragged to (60, 40).
    const int renders = renders_of([&] { drag({QPointF(151, 101), QPointF(100, 70), QPointF(60, 40)}); });
    EXPECT_NEAR(window->polygon_color_chart_before[0].x(), 0.1, 0.01);
    EXPECT_NEAR(window->polygon_color_chart_before[0].y(), 0.1, 0.01);
    EXPECT_EQ(window->polygon_color_chart_before[2], QPointF(0.75, 0.75));
    EXPECT_EQ(window->polygon_color_chart_after, reference);
    EXPECT_EQ(window->chart_corner_dragged, 0);
    EXPECT_GE(renders, 1);
    // The overlay draws the picked corner where it now is: a white outer ring of radius 11.
    EXPECT_GE(shown().pixelColor(at(QPointF(60, 40)) + QPoint(0, 11)).lightness(), 240);
}

TEST_F(main_window_targets, click_selects_a_point_and_shows_its_factors_in_the_point_faders)
{
    lv::fader_long_round** members[3] = {&window->fader_point_hue, &window->fader_point_saturation,
                                         &window->fader_point_brightness};
    int notified = 0;
    for (int n = 0; n < 3; ++n) {
        auto* fader = new lv::fader_long_round(false, "%1", 0, 0, 200, 100, 0, 100, 200);
        fader->setParent(window.get());
        fader->value_changed_callback = [&](float) { ++notified; };
        *members[n] = fader;
    }
    color_chart_point_new point;
    point.factor_hue = 0.5f;
    point.factor_saturation = 1.5f;
    point.factor_brightness = 0.25f;
    window->color_chart_points = {point};
    // The point sits at the square's centre, image (300, 200).
    drag({QPointF(301, 199)});
    EXPECT_EQ(window->color_chart_points_selected, std::vector<int>{0});
    EXPECT_FLOAT_EQ(window->fader_point_hue->get_value(), 50.0f);
    EXPECT_FLOAT_EQ(window->fader_point_saturation->get_value(), 150.0f);
    EXPECT_FLOAT_EQ(window->fader_point_brightness->get_value(), 25.0f);
    EXPECT_TRUE(window->fader_point_hue->isEnabled());
    EXPECT_EQ(notified, 0);

    // A click on empty image clears the selection and disables the faders, keeping their values.
    drag({QPointF(500, 350)});
    EXPECT_TRUE(window->color_chart_points_selected.empty());
    EXPECT_FALSE(window->fader_point_hue->isEnabled());
    EXPECT_FLOAT_EQ(window->fader_point_hue->get_value(), 50.0f);
}

TEST_F(main_window_targets, preview_tab_neither_edits_nor_draws)
{
    window->image_preview = window->image_before;
    window->select_view_tab(window->bt_image_preview);
    QApplication::processEvents();
    view->QGraphicsView::setTransform(QTransform::fromScale(0.9, 0.9));
    view->centerOn(300, 200);
    QApplication::processEvents();
    const QImage before = shown();
    // Where the corner ring would be drawn, the Preview shows only the image.
    EXPECT_EQ(before.pixelColor(at(QPointF(150, 100)) + QPoint(0, 7)), before.pixelColor(at(QPointF(200, 150))));
    const QPolygonF chart = window->polygon_color_chart_before;
    drag({QPointF(151, 101), QPointF(60, 40)});
    EXPECT_EQ(window->polygon_color_chart_before, chart);
    EXPECT_EQ(window->chart_corner_dragged, -1);
}

} // namespace
