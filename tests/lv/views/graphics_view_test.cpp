/*
 * Exercises lv::graphics_view through a real, shown view_widget, and lv::scene_image by painting
 * it straight into an image. Most view tests build a view_fixture, set callbacks or public fields
 * on its view, send input events synchronously and then compare the transform, the scroll bars or
 * the recorded calls. The space bar flag is shared by all views, so the fixture clears it on entry
 * and exit; otherwise one test could leave the next one panning. Painting is checked by grabbing
 * the viewport and reading single pixels.
 */
#include "lv/views/graphics_view.h"

#include "lv/views/scene_image.h"
#include "lv/views/view_widget.h"

#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Lets QSignalSpy record the argument of focus_out, together with the qRegisterMetaType call in
// the test that uses it.
Q_DECLARE_METATYPE(QFocusEvent*)

namespace {

// A shown 400 x 300 view widget on a 1000 x 800 image, at scale 1.
struct view_fixture
{
    // The widget is given a pointer to this image. Members are destroyed in reverse order, so
    // declaring the image first makes it outlive the widget.
    QImage image{1000, 800, QImage::Format_ARGB32};
    std::unique_ptr<lv::view_widget> widget;
    // Belongs to `widget`; not deleted here.
    lv::graphics_view* view = nullptr;

    explicit view_fixture(QRgb fill = 0xFFFF0000)
    {
        lv::graphics_view::spacebar_pressed() = false;
        image.fill(fill);
        widget = std::make_unique<lv::view_widget>(nullptr, false);
        widget->resize(400, 300);
        widget->set_image(&image, false);
        widget->fit_image(false);
        view = widget->view;
        widget->show();
        // Sizes, scroll bars and grabs are only dependable once the window has been exposed.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    }
    ~view_fixture() { lv::graphics_view::spacebar_pressed() = false; }

    // Sends a vertical wheel turn, 120 for one notch, by default at the centre of the 400 x 300
    // widget. sendEvent returns after the view has handled it, so results can be checked at once.
    void wheel(int delta, QPoint at = QPoint(200, 150))
    {
        QWheelEvent event(QPointF(at), QPointF(view->viewport()->mapToGlobal(at)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    }
    // A move names no button that caused it; buttons held during a drag go in `buttons`.
    void move(QPoint to, Qt::MouseButtons buttons = Qt::NoButton)
    {
        QMouseEvent event(QEvent::MouseMove, QPointF(to), QPointF(view->viewport()->mapToGlobal(to)), Qt::NoButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    }
    // Calls the base class directly, so a test can start from a scale outside the limits, such as
    // -1.
    void set_scale(double s) { view->QGraphicsView::setTransform(QTransform::fromScale(s, s)); }
};

TEST(graphics_view, wheel_step_factors)
{
    // The factors follow 1 + delta / 600: 120 gives 1.2 and 3000 gives 6. The results 0.1 and 10
    // are still accepted, but beyond them the step falls back to a single notch: -600 would give 0
    // and becomes 0.8, 6000 would give 11 and becomes 1.2.
    const std::vector<std::pair<int, float>> cases = {
        {120, 1.2f}, {-120, 0.8f}, {3000, 6.0f}, {-600, 0.8f}, {-540, 0.1f}, {5400, 10.0f}, {6000, 1.2f}, {60, 1.1f},
    };
    for (const auto& [delta, factor] : cases) {
        EXPECT_EQ(lv::graphics_view::wheel_factor(delta), factor) << delta;
        view_fixture f;
        float reported = 0;
        f.view->zoom_changed_callback = [&reported](float z) { reported = z; };
        f.wheel(delta);
        // The fixture starts at scale 1, so after one step the scale equals the factor exactly.
        EXPECT_EQ(f.view->transform().m11(), double(factor)) << delta;
        EXPECT_EQ(f.view->transform().m22(), double(factor)) << delta;
        EXPECT_EQ(reported, factor) << delta;
    }
}

TEST(graphics_view, wheel_clamps_the_scale)
{
    struct clamp_case
    {
        double start;
        int delta;
        double expected;
        bool signal;
    };
    // The last case multiplies by the float 1.2f on purpose: a double 1.2 would be off by about
    // 2.4e-8, too much for EXPECT_DOUBLE_EQ.
    const std::vector<clamp_case> cases = {
        {0.011, -120, 0.01, true},     // 0.0088 clamps to 0.01
        {9.0, 120, 10.0, true},        // 10.8 clamps to 10
        {-1.0, 120, 1.0, true},        // a negative scale becomes the identity
        {0.5, 120, 0.5 * 1.2f, false}, // unclamped: only the callback hears of it
    };
    for (const auto& c : cases) {
        view_fixture f;
        f.set_scale(c.start);
        QSignalSpy spy(f.view, &lv::graphics_view::zoom_level_changed);
        f.wheel(c.delta);
        EXPECT_DOUBLE_EQ(f.view->transform().m11(), c.expected) << c.start;
        EXPECT_DOUBLE_EQ(f.view->transform().m22(), c.expected) << c.start;
        // Has to stop the test on failure, because first() below needs a recorded signal.
        ASSERT_EQ(spy.count(), c.signal ? 1 : 0) << c.start;
        if (c.signal) {
            EXPECT_DOUBLE_EQ(spy.first().first().toDouble(), c.expected);
        }
    }
}

TEST(graphics_view, wheel_with_space_or_without_zoom_does_not_zoom)
{
    view_fixture f;
    float space_factor = 0;
    f.view->space_wheel_callback = [&space_factor](float s) { space_factor = s; };
    lv::graphics_view::spacebar_pressed() = true;
    f.wheel(120);
    // With space held the callback gets the same step factor that would otherwise have zoomed the
    // view.
    EXPECT_EQ(space_factor, 1.2f);
    EXPECT_EQ(f.view->transform().m11(), 1.0);

    lv::graphics_view::spacebar_pressed() = false;
    f.view->zoom_enabled = false;
    const int scroll = f.view->verticalScrollBar()->value();
    f.wheel(-120);
    EXPECT_EQ(f.view->transform().m11(), 1.0);
    EXPECT_EQ(f.view->verticalScrollBar()->value(), scroll); // the wheel never scrolls either
}

TEST(graphics_view, wheel_zooms_about_the_cursor)
{
    view_fixture f;
    // Well away from the centre, so that zooming about the centre would fail: the point lies 100
    // px left of it and 70 px above, and at 1.2 would shift by about 16.7 and 11.7 scene units,
    // beyond the 6 allowed below.
    const QPoint at(100, 80);
    const QPointF before = f.view->mapToScene(at);
    f.wheel(120, at);
    const QPointF after = f.view->mapToScene(at);
    // The scene point under the cursor stays there within the integer centring and the 5 px scroll-bar allowance.
    EXPECT_NEAR(after.x(), before.x(), 6);
    EXPECT_NEAR(after.y(), before.y(), 6);
}

TEST(graphics_view, click_tolerance)
{
    // The distance is |dx| + |dy| and must stay below 10: (5, 4) makes 9 and is a click, (5, 5)
    // makes 10 and is not, although its straight-line length is only about 7.
    const std::vector<std::pair<QPoint, bool>> cases = {
        {QPoint(5, 4), true},  {QPoint(5, 5), false},   {QPoint(0, 0), true},
        {QPoint(-9, 0), true}, {QPoint(0, -10), false},
    };
    for (const auto& [offset, click] : cases) {
        view_fixture f;
        int clicks = 0;
        f.view->mouse_click_callback = [&clicks](QMouseEvent*) { ++clicks; };
        const QPoint press(100, 100);
        QTest::mousePress(f.view->viewport(), Qt::LeftButton, Qt::NoModifier, press);
        QTest::mouseRelease(f.view->viewport(), Qt::LeftButton, Qt::NoModifier, press + offset);
        EXPECT_EQ(clicks, click ? 1 : 0) << offset.x() << "," << offset.y();
    }
}

TEST(graphics_view, hooks_run_in_order_and_pick_the_colour)
{
    view_fixture f(0xFF3366CC);
    std::vector<std::string> calls;
    f.view->right_button_callback = [&calls](bool down) { calls.push_back(down ? "right+" : "right-"); };
    f.view->mouse_press_callback = [&calls](QMouseEvent*) { calls.push_back("press"); };
    f.view->mouse_release_callback = [&calls](QMouseEvent*) { calls.push_back("release"); };
    f.view->mouse_click_callback = [&calls](QMouseEvent*) { calls.push_back("click"); };
    f.view->mouse_any_callback = [&calls] { calls.push_back("any"); };
    QTest::mousePress(f.view->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(50, 60));
    QTest::mouseRelease(f.view->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(50, 60));
    // The click comes after the release hook, and the general hook ends each of the two events.
    EXPECT_EQ(calls, (std::vector<std::string>{"right+", "press", "any", "right-", "release", "click", "any"}));
    EXPECT_EQ(f.view->color_under_cursor, 0xFF3366CCu);
    EXPECT_EQ(f.view->press_position, QPoint(50, 60));
}

// Panning reports the mouse movement reversed and divided by the scale, so that the offset is in
// image pixels: -30 at scale 2 gives 15. Shift slows it to a tenth: -30 at scale 1 gives 3.
TEST(graphics_view, space_pan_offsets)
{
    struct pan_case
    {
        double scale;
        bool shift;
        QPoint move;
        QPoint expected;
    };
    const std::vector<pan_case> cases = {
        {1.0, true, QPoint(-30, 0), QPoint(3, 0)},
        {2.0, false, QPoint(-30, 0), QPoint(15, 0)},
        {1.0, false, QPoint(7, -12), QPoint(-7, 12)},
        {3.0, false, QPoint(-10, 10), QPoint(3, -3)}, // 3.33 truncates toward zero
    };
    for (const auto& c : cases) {
        view_fixture f;
        f.set_scale(c.scale);
        std::vector<QPoint> drags;
        int any = 0;
        f.view->space_drag_callback = [&drags](int dx, int dy) { drags.emplace_back(dx, dy); };
        f.view->mouse_any_callback = [&any] { ++any; };
        // move() sends its events without modifiers, so Shift has to be announced by a key press.
        if (c.shift)
            QTest::keyPress(f.view, Qt::Key_Shift, Qt::ShiftModifier);
        lv::graphics_view::spacebar_pressed() = true;
        // The offset is measured from this position, so it is set by hand in place of an earlier
        // move.
        f.view->last_mouse_position = QPoint(200, 150);
        f.move(QPoint(200, 150) + c.move);
        if (c.shift)
            QTest::keyRelease(f.view, Qt::Key_Shift, Qt::NoModifier);
        ASSERT_EQ(drags.size(), 1u);
        EXPECT_EQ(drags[0], c.expected) << c.scale;
        EXPECT_EQ(any, 0); // a panning move calls no other hook
        EXPECT_EQ(f.view->last_mouse_position, QPoint(200, 150) + c.move);
    }
}

TEST(graphics_view, space_key_sets_and_clears_the_flag)
{
    view_fixture f;
    bool& flag = lv::graphics_view::spacebar_pressed();
    // The last argument marks the event as auto-repeat. Such events must not touch the flag, or a
    // held key that sends repeated releases would interrupt the panning.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
    QApplication::sendEvent(f.view, &repeat);
    EXPECT_FALSE(flag);
    QTest::keyPress(f.view, Qt::Key_Space);
    EXPECT_TRUE(flag);
    QKeyEvent repeat_release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ", true);
    QApplication::sendEvent(f.view, &repeat_release);
    EXPECT_TRUE(flag);
    QTest::keyRelease(f.view, Qt::Key_Space);
    EXPECT_FALSE(flag);
}

TEST(graphics_view, losing_focus_or_activation_ends_panning)
{
    view_fixture f;
    qRegisterMetaType<QFocusEvent*>();
    QSignalSpy spy(f.view, &lv::graphics_view::focus_out);
    // The flag is set by hand before each of the two ways to lose it, since the first one clears
    // it.
    lv::graphics_view::spacebar_pressed() = true;
    QFocusEvent focus_out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(f.view, &focus_out);
    EXPECT_FALSE(lv::graphics_view::spacebar_pressed());
    EXPECT_EQ(spy.count(), 1);

    lv::graphics_view::spacebar_pressed() = true;
    f.widget->hide(); // no longer the active window
    QEvent deactivated(QEvent::ActivationChange);
    QApplication::sendEvent(f.view, &deactivated);
    EXPECT_FALSE(lv::graphics_view::spacebar_pressed());
}

TEST(graphics_view, move_hook_can_stop_the_hand_drag)
{
    for (const bool stop : {false, true}) {
        view_fixture f;
        int any = 0;
        f.view->mouse_any_callback = [&any] { ++any; };
        // `pass` is an output: setting it to false keeps the move from reaching the hand drag.
        f.view->mouse_move_callback = [stop](QMouseEvent*, bool& pass) {
            if (stop)
                pass = false;
        };
        const int h = f.view->horizontalScrollBar()->value();
        QTest::mousePress(f.view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
        f.move(QPoint(150, 150), Qt::LeftButton);
        f.move(QPoint(100, 150), Qt::LeftButton);
        QTest::mouseRelease(f.view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 150));
        // The scroll bar must have moved exactly when the hook let the moves through.
        EXPECT_EQ(f.view->horizontalScrollBar()->value() != h, !stop) << stop;
        EXPECT_EQ(any, 4) << stop; // press, two moves, release
    }
}

TEST(graphics_view, magnifier_position)
{
    // On each axis the origin lies 10 px past the cursor while cursor + 110 fits the size, and
    // otherwise 90 px before it. 290 + 110 = 400 still fits and gives 300; 350 does not and gives
    // 260. The axes are independent, so (350, 20) flips only x.
    const struct
    {
        QPoint cursor;
        QPoint expected;
    } cases[] = {
        {QPoint(20, 20), QPoint(30, 30)},
        {QPoint(350, 20), QPoint(260, 30)}, // 50 px from the right edge of 400
        {QPoint(20, 250), QPoint(30, 160)},
        {QPoint(290, 190), QPoint(300, 200)}, // exactly at the limit: still beside
    };
    for (const auto& c : cases)
        EXPECT_EQ(lv::graphics_view::magnifier_origin(c.cursor, 400, 300), c.expected);
}

TEST(graphics_view, background_modes)
{
    const std::vector<std::pair<std::uint8_t, QRgb>> cases = {{1, 0xFFFFFFFF}, {2, 0xFF000000}};
    for (const auto& [mode, expected] : cases) {
        view_fixture f(0x00000000); // fully transparent: the background shows through
        f.view->background_mode = mode;
        const QImage shot = f.view->viewport()->grab().toImage();
        EXPECT_EQ(shot.pixel(100, 100), expected) << int(mode);
    }
    view_fixture f(0x00000000);
    f.view->background_mode = 0;
    const QImage shot = f.view->viewport()->grab().toImage();
    const QImage tile(":/gui/graphics_view/background.png");
    ASSERT_FALSE(tile.isNull());
    // Tests only that the pixel is not the opaque black of mode 2; the tile's own colours are not
    // compared.
    EXPECT_NE(shot.pixel(100, 100), 0xFF000000u);
}

TEST(graphics_view, paint_hooks_run_and_a_throwing_hook_does_not_escape)
{
    view_fixture f;
    std::vector<std::string> calls;
    f.view->paint_before_callback = [&calls](QPainter&) { calls.push_back("before"); };
    f.view->paint_after_callback = [&calls](QPainter&) {
        calls.push_back("after");
        // Thrown after the call is recorded, so the test can tell that the hook ran and that its
        // exception stayed inside the painting.
        throw std::runtime_error("hook failed");
    };
    EXPECT_NO_THROW(f.view->viewport()->grab());
    // A grab may paint more than once, so only the first two calls are fixed.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "before");
    EXPECT_EQ(calls[1], "after");

    QImage viewport(400, 300, QImage::Format_ARGB32);
    viewport.fill(0xFF00FF00);
    f.view->viewport_image = &viewport;
    f.view->paint_after_callback = nullptr;
    f.widget->set_image(nullptr, false); // nothing but the viewport image is left to draw
    const QImage shot = f.view->viewport()->grab().toImage();
    EXPECT_EQ(shot.pixel(10, 10), 0xFF00FF00u);
}

TEST(scene_image, bounding_rectangle)
{
    QImage image(30, 20, QImage::Format_ARGB32);
    lv::scene_image item(&image, nullptr);
    EXPECT_EQ(item.boundingRect(), QRectF(0, 0, 30, 20));
    // Without an image the item still reports a 1 x 1 rectangle, not an empty one.
    item.image = nullptr;
    EXPECT_EQ(item.boundingRect(), QRectF(0, 0, 1, 1));
    QImage target(10, 10, QImage::Format_ARGB32);
    QPainter painter(&target);
    item.paint(&painter, nullptr, nullptr); // a null image paints nothing
}

TEST(scene_image, paints_scaled_at_its_offset_over_the_underlay)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(0xFFFF0000);
    QImage underlay(1, 1, QImage::Format_ARGB32);
    underlay.fill(0xFF0000FF);
    lv::scene_image item(&image, &underlay);
    // The 4 x 4 image shrinks to 2 x 2 and, from offset (1, 1), covers pixels 1 and 2 on each
    // axis. Pixels 0 and 3 must therefore show the underlay.
    item.scale = 0.5f;
    item.offset = QPoint(1, 1);
    QImage target(4, 4, QImage::Format_ARGB32);
    target.fill(0xFF000000);
    {
        // The inner block ends the painter before the target's pixels are read.
        QPainter painter(&target);
        item.paint(&painter, nullptr, nullptr);
    }
    EXPECT_EQ(target.pixel(0, 0), 0xFF0000FFu); // underlay stretched to 4 x 4
    EXPECT_EQ(target.pixel(1, 1), 0xFFFF0000u); // image at (1, 1), 2 x 2
    EXPECT_EQ(target.pixel(2, 2), 0xFFFF0000u);
    EXPECT_EQ(target.pixel(3, 3), 0xFF0000FFu);
}

} // namespace
