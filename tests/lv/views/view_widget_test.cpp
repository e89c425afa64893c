/*
 * Checks the image view, its small navigation view and the panel that joins them, mostly on real
 * windows, because fitting depends on the laid-out size of the viewport. The view holds scene and
 * zoom; the navigation attaches itself to it, mirrors its scene and recentres it on a click. The
 * tests follow zoom reports through callbacks and signals, and cover empty images, refused zoom
 * values and the case where the main view is destroyed before its navigation.
 */
#include "lv/views/view_widget.h"

#include "lv/widgets/button_dark_flat.h"
#include "lv/views/graphics_view.h"
#include "lv/views/graphics_view_navigation.h"
#include "lv/views/navigator_zoom_widget_2.h"
#include "lv/views/scene_image.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// The contents of a button row: button texts, "|" for a stretch.
QStringList row_contents(QHBoxLayout* row)
{
    // Items are read in layout order. An item that is neither a QPushButton nor a spacer adds
    // nothing to the list, so an unexpected widget would not show up here.
    QStringList items;
    for (int i = 0; i < row->count(); ++i) {
        QLayoutItem* item = row->itemAt(i);
        if (auto* button = qobject_cast<QPushButton*>(item->widget()))
            items << button->text();
        else if (item->spacerItem())
            items << "|";
    }
    return items;
}

TEST(view_widget, background_grey_sheet)
{
    // The grey is cut to a whole number, not rounded: 127.9 gives 127.
    const std::vector<std::pair<float, QString>> cases = {
        {0.0f, "#view{border:none;background:rgb(0,0,0);}"},
        {127.9f, "#view{border:none;background:rgb(127,127,127);}"},
        {255.0f, "#view{border:none;background:rgb(255,255,255);}"},
    };
    lv::view_widget widget(nullptr, false);
    EXPECT_EQ(widget.styleSheet(), cases[0].second); // the constructor sets grey 0
    EXPECT_EQ(widget.view->objectName(), "view");
    for (const auto& [grey, sheet] : cases) {
        widget.set_background_grayscale(grey);
        EXPECT_EQ(widget.styleSheet(), sheet);
    }
}

TEST(view_widget, buttons_fill_their_rows)
{
    lv::view_widget widget(nullptr, true);
    auto* w = new QPushButton("w");
    auto* x = new QPushButton("x");
    auto* y = new QPushButton("y");
    auto* z = new QPushButton("z");
    widget.add_button(w, lv::view_widget::slot_left);
    widget.add_button(x, lv::view_widget::slot_center);
    widget.add_button(y, lv::view_widget::slot_center);
    widget.add_button(z, lv::view_widget::slot_right);
    EXPECT_EQ(row_contents(widget.button_rows[0]), QStringList({"w", "|"}));
    // The stretch decides the alignment: after the buttons it pushes them left, before them right,
    // and on both sides it centres them. Buttons of one slot keep the order in which they were
    // added.
    EXPECT_EQ(row_contents(widget.button_rows[1]), QStringList({"|", "x", "y", "|"}));
    EXPECT_EQ(row_contents(widget.button_rows[2]), QStringList({"|", "z"}));

    lv::view_widget bare(nullptr, false);
    QPushButton ignored("ignored");
    testing::internal::CaptureStderr();
    bare.add_button(&ignored, lv::view_widget::slot_left);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "This view_widget has buttons disabled... you can't do this.\n");
    // The refused button gets no parent, so it still belongs to its caller.
    EXPECT_EQ(ignored.parent(), nullptr);
    EXPECT_EQ(bare.button_rows[0], nullptr);
}

// The widget and the navigation work on the image by pointer. Reverse destruction takes the
// navigation first, then the widget, and the image last.
struct navigated_view
{
    QImage image;
    lv::view_widget widget{nullptr, false};
    std::unique_ptr<lv::graphics_view_navigation> navigation;

    navigated_view(int w, int h, bool fixed) : image(w, h, QImage::Format_ARGB32)
    {
        image.fill(0xFF808080);
        widget.resize(500, 400);
        navigation = std::make_unique<lv::graphics_view_navigation>(widget.view, fixed);
        widget.set_image(&image, false);
        widget.show();
        // Waits until the window is on screen, so that later fits work with the final viewport
        // size. It is an EXPECT because the ASSERT macros return from the function, which does not
        // compile in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
    }
};

TEST(view_widget, fit_fits_the_view_and_always_the_navigation)
{
    navigated_view v(2000, 1000, true);
    // Sets the scale through the base class, past the view's own zoom handling. The callback is
    // attached afterwards, so the 3.0 in the report comes from fit_image(false).
    v.widget.view->QGraphicsView::setTransform(QTransform::fromScale(3, 3));
    std::vector<float> reported;
    v.widget.view->zoom_changed_callback = [&reported](float z) { reported.push_back(z); };

    v.widget.fit_image(false);
    EXPECT_EQ(v.widget.get_zoom_level(), 3.0f); // kept
    EXPECT_EQ(v.widget.view->sceneRect(), QRectF(0, 0, 2000, 1000));
    EXPECT_EQ(v.navigation->sceneRect(), QRectF(0, 0, 2000, 1000));
    // The width is the limit: 240 / 2000 = 0.12, at which the 1000 rows need 120 of the 150
    // pixels.
    EXPECT_NEAR(v.navigation->transform().m11(), 240.0 / 2000, 0.01); // whole image in 240 x 150

    v.widget.fit_image(true);
    const float fitted = v.widget.get_zoom_level();
    // The 500 wide widget would show 2000 columns at 0.25 at most; borders and margins take a
    // little of that, hence a range and not one value.
    EXPECT_LT(fitted, 0.25f);
    EXPECT_GT(fitted, 0.2f);
    EXPECT_EQ(reported, (std::vector<float>{3.0f, fitted}));
}

TEST(view_widget, empty_image_leaves_sizes_as_they_are)
{
    QImage empty;
    lv::view_widget widget(nullptr, false);
    widget.resize(300, 200);
    lv::graphics_view_navigation navigation(widget.view, false);
    widget.view->QGraphicsView::setTransform(QTransform::fromScale(2, 2));
    int reported = 0;
    widget.view->zoom_changed_callback = [&reported](float) { ++reported; };
    // Both calls ask for a fit, but with no image or an empty one there is nothing to fit to: the
    // zoom stays at 2 and no report is made.
    widget.set_image(nullptr, true);
    widget.set_image(&empty, true);
    EXPECT_EQ(widget.get_zoom_level(), 2.0f);
    EXPECT_EQ(reported, 0);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    navigation.grab();
    EXPECT_EQ(navigation.size(), QSize(240, 150));
    // A NaN size gives the full 240 x 150 instead of reaching the conversion to whole pixels.
    EXPECT_EQ(lv::graphics_view_navigation::size_for(std::nan(""), 10), QSize(240, 150));
}

TEST(view_widget, zoom_level)
{
    lv::view_widget widget(nullptr, false);
    QSignalSpy spy(widget.view, &lv::graphics_view::zoom_level_changed);
    widget.set_zoom_level(2.5f);
    EXPECT_EQ(widget.view->transform().m11(), 2.5);
    EXPECT_EQ(widget.view->transform().m22(), 2.5);
    EXPECT_EQ(spy.count(), 1);
    widget.set_zoom_level(2.5f); // unchanged: no signal
    // Zero, negative and NaN zooms are refused without a signal, so the last good value stays in
    // force.
    for (const float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
        widget.set_zoom_level(bad);
    EXPECT_EQ(widget.get_zoom_level(), 2.5f);
    EXPECT_EQ(spy.count(), 1);
}

TEST(graphics_view_navigation, sizes_itself_to_the_image)
{
    // The image is scaled to fit into 240 x 150 with its proportions kept, and fractions are cut
    // off. For 4000 x 1000 the factor is 0.06, giving 240 x 60; for 1000 x 4000 it is 0.0375, so
    // 37.5 becomes 37.
    const struct
    {
        int w, h;
        QSize expected;
    } cases[] = {
        {4000, 1000, QSize(240, 60)},
        {1000, 4000, QSize(37, 150)},
        {640, 480, QSize(199, 150)}, // the float quotients fall just below 200
        {300, 300, QSize(150, 150)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lv::graphics_view_navigation::size_for(c.w, c.h), c.expected) << c.w << "x" << c.h;
        navigated_view v(c.w, c.h, false);
        v.widget.fit_image(true);
        v.navigation->show();
        v.navigation->grab(); // painting sizes it
        EXPECT_EQ(v.navigation->size(), c.expected) << c.w << "x" << c.h;
    }
    navigated_view fixed(4000, 1000, true);
    fixed.navigation->grab();
    EXPECT_EQ(fixed.navigation->size(), QSize(240, 150));
}

TEST(graphics_view_navigation, style_sheet)
{
    lv::view_widget widget(nullptr, false);
    lv::graphics_view_navigation navigation(widget.view, true);
    EXPECT_EQ(widget.view->navigation, &navigation);
    EXPECT_TRUE(navigation.styleSheet().isEmpty());
    navigation.set_style_sheet("  border: 2px solid rgb(55,63,61) ");
    // The given sheet is trimmed and the background colour, opaque black until set, is appended. A
    // later colour change replaces that last part, so the sheet does not grow.
    EXPECT_EQ(navigation.styleSheet(), "border: 2px solid rgb(55,63,61);background-color: rgba(0, 0, 0, 255);");
    navigation.set_background_color(QColor(64, 64, 64, 255));
    EXPECT_EQ(navigation.styleSheet(), "border: 2px solid rgb(55,63,61);background-color: rgba(64, 64, 64, 255);");
}

TEST(graphics_view_navigation, click_and_drag_centre_the_main_view)
{
    navigated_view v(2000, 1250, true);
    v.widget.set_zoom_level(1.0f);
    v.navigation->show();
    v.widget.fit_image(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v.navigation.get()));
    // At zoom 1 this point lies near (1500, 833) in the scene. Half a view, about 250 x 200, fits
    // on each side of it, so the edge of the scene does not hold the centring back.
    const QPoint click(180, 100);
    const QPointF target = v.navigation->mapToScene(click);
    QTest::mousePress(v.navigation->viewport(), Qt::LeftButton, Qt::NoModifier, click);
    const QPointF centre = v.widget.view->mapToScene(v.widget.view->viewport()->rect().center());
    EXPECT_NEAR(centre.x(), target.x(), 2);
    EXPECT_NEAR(centre.y(), target.y(), 2);
    QTest::mouseRelease(v.navigation->viewport(), Qt::LeftButton, Qt::NoModifier, click);

    // A move without a button held does not steer.
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 40), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(v.navigation->viewport(), &move);
    const QPointF after = v.widget.view->mapToScene(v.widget.view->viewport()->rect().center());
    // Exact equality is right here: if nothing scrolls, the same mapping yields the same numbers.
    EXPECT_EQ(after, centre);
}

TEST(graphics_view_navigation, main_view_may_go_first)
{
    auto widget = std::make_unique<lv::view_widget>(nullptr, false);
    auto navigation = std::make_unique<lv::graphics_view_navigation>(widget->view, true);
    // Destroys the view first on purpose. The navigation must then paint and be destroyed without
    // touching it.
    widget.reset();
    navigation->grab(); // no scene left: paints nothing
    navigation.reset();
}

TEST(navigator_zoom_widget_2, fit_and_one_to_one)
{
    QImage image(1600, 900, QImage::Format_ARGB32);
    image.fill(0xFF204060);
    lv::view_widget widget(nullptr, false);
    widget.resize(400, 300);
    widget.set_image(&image, true);
    lv::navigator_zoom_widget_2 panel(&widget, nullptr);
    EXPECT_EQ(widget.view->navigation, panel.navigation_view);
    EXPECT_EQ(panel.width(), 242);
    EXPECT_EQ(panel.navigation_view->size(), QSize(240, 150));
    EXPECT_EQ(panel.header_layout->count(), 4); // title, stretch, Fit, 1:1
    EXPECT_EQ(panel.header_layout->itemAt(2)->widget(), panel.button_fit);
    EXPECT_EQ(panel.header_layout->itemAt(3)->widget(), panel.button_one_to_one);

    QSignalSpy changed(&panel, &lv::navigator_zoom_widget_2::view_changed);
    std::vector<float> zooms;
    panel.zoom_changed_callback = [&zooms](float z) { zooms.push_back(z); };
    widget.set_zoom_level(0.3f);
    panel.zoom_to_100_percent();
    EXPECT_EQ(widget.view->transform().m11(), 1.0);
    // Going to 1:1 is told through zoom_changed_callback and not through view_changed, while the
    // fit below emits view_changed. The 0.3 set directly on the widget does not appear in zooms.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(zooms, std::vector<float>{1.0f});

    panel.zoom_to_fit();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_LT(widget.get_zoom_level(), 1.0f);
}

} // namespace
