/*
 * Drives the fader variants without a user: values are set directly or by synthetic mouse, wheel
 * and key events, and the callbacks are recorded in vectors. A fader keeps an integer slider
 * position, from which the reported value, the frame in the image strip and the caption follow. A
 * plain setValue, as in a drag, is reported when the widget is next painted, whereas set_value
 * decides through its flag whether to report. Tests therefore use grab() to force a paint.
 */
#include "lv/widgets/fader.h"
#include "lv/widgets/fader_long_round.h"
#include "lv/widgets/fader_normal_vertical.h"
#include "lv/widgets/fader_normal_vertical_texts.h"
#include "lv/widgets/fader_small.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(fader, linear_and_logarithmic_value_rules)
{
    struct case_t
    {
        bool logarithmic;
        double min, max, start;
        float set;
        bool notify;
        int expected_position;
        std::vector<float> expected_reports;
    };
    // Linear positions equal the value, so 300 is clamped to 254 and -5 to 0. Logarithmic
    // positions are 100000 times log10 of the value: 5 starts at 69897 and 1 lands on 0. There,
    // out-of-range values are ignored rather than clamped, and the small step from 5 to 5.3 leaves
    // the position alone too.
    const case_t cases[] = {
        {false, 0, 254, 16, 300, true, 254, {254}}, {false, 0, 254, 16, -5, true, 0, {0}},
        {false, 0, 254, 16, 16.7f, false, 16, {}},  {false, 0, 254, 16, 100, false, 100, {}},
        {true, 0.1, 10, 5, 5.3f, true, 69897, {}},  {true, 0.1, 10, 5, 20, true, 69897, {}},
        {true, 0.1, 10, 5, 0.05f, true, 69897, {}}, {true, 0.1, 10, 5, 1, true, 0, {1}},
    };
    for (const auto& c : cases) {
        lv::fader f(c.min, c.max, c.start, c.logarithmic, QString());
        std::vector<float> reports;
        f.value_changed_callback = [&reports](float v) { reports.push_back(v); };
        f.set_value(c.set, c.notify);
        EXPECT_EQ(f.value(), c.expected_position) << c.set;
        EXPECT_EQ(reports, c.expected_reports) << c.set;
    }
    lv::fader log_fader(0.1, 10, 5, true, QString());
    // log10(0.1) is -1 and log10(10) is 1, each times 100000.
    EXPECT_EQ(log_fader.minimum(), -100000);
    EXPECT_EQ(log_fader.maximum(), 100000);
    EXPECT_NEAR(log_fader.get_value(), 5.0f, 1e-4f);
}

TEST(fader, release_hooks_and_right_button_default)
{
    lv::fader f(0, 100, 40, false, QString());
    f.resize(100, 20);
    std::vector<std::string> calls;
    f.left_release_callback = [&calls](float) { calls.push_back("left"); };
    f.release_callback = [&calls](float) { calls.push_back("release"); };
    f.value_changed_callback = [&calls](float) { calls.push_back("changed"); };
    f.press_callback = [&calls](float) { calls.push_back("press"); };
    QTest::mouseClick(&f, Qt::LeftButton, Qt::NoModifier, QPoint(0, 10));
    // The order is part of the contract: the left button's own hook runs before the general
    // release hook, and the change is reported last.
    EXPECT_EQ(calls, (std::vector<std::string>{"press", "left", "release", "changed"}));

    f.set_value(70, false);
    calls.clear();
    QTest::mouseRelease(&f, Qt::RightButton, Qt::NoModifier, QPoint(50, 10));
    EXPECT_EQ(f.value(), 40);
    // Going back to the start value 40 reports the change before the release hook, and once more
    // after it.
    EXPECT_EQ(calls, (std::vector<std::string>{"changed", "release", "changed"}));

    f.set_value(70, false);
    int custom = 0;
    // A handler set here replaces the return to the start value, so 70 stays.
    f.right_release_callback = [&custom](QMouseEvent&) { ++custom; };
    QTest::mouseRelease(&f, Qt::RightButton, Qt::NoModifier, QPoint(50, 10));
    EXPECT_EQ(f.value(), 70);
    EXPECT_EQ(custom, 1);
}

TEST(fader, wheel_and_keys_do_not_move_it)
{
    lv::fader_small f(false, 0, 100, 50);
    // An angle delta of 120 is one wheel notch, which would move an ordinary QSlider.
    QWheelEvent wheel(QPointF(40, 6), QPointF(40, 6), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&f, &wheel);
    QTest::keyClick(&f, Qt::Key_Right);
    EXPECT_EQ(f.value(), 50);
}

TEST(fader, small_and_vertical_frames)
{
    struct case_t
    {
        float value;
        int frame;
    };
    // Frames run from 0 to 120 over the range and are cut, not rounded: 33 of 100 gives 39.6 and
    // so frame 39.
    for (const auto& c : {case_t{0, 0}, case_t{50, 60}, case_t{100, 120}, case_t{33, 39}}) {
        lv::fader_small f(false, 0, 100, c.value);
        EXPECT_EQ(f.frame(), c.frame);
        lv::fader_normal_vertical v(0, 100, c.value, false, true);
        EXPECT_EQ(v.frame(), c.frame);
    }
    lv::fader_small f(false, 0, 100, 0);
    EXPECT_EQ(f.size(), QSize(81, 12));
    EXPECT_EQ(f.sizeHint(), QSize(81, 12));
    EXPECT_FALSE(f.handle_image.isNull());
    EXPECT_FALSE(f.disabled_image.isNull());
    // The strip must hold every frame the painter reads.
    EXPECT_GE(f.handle_image.height(), 120 * 32 + 10 + 12);
    lv::fader_normal_vertical v(0, 100, 0, false, false);
    // Here the frames lie side by side, 40 pixels apart. The last one starts at 120 * 40, and 9
    // pixels of offset and 22 of width must still fit.
    EXPECT_GE(v.handle_image.width(), 120 * 40 + 9 + 22);
    EXPECT_EQ(v.size(), QSize(22, 230));
}

TEST(fader, paint_reports_a_changed_position_once)
{
    lv::fader_small f(false, 0, 100, 10);
    std::vector<float> reports;
    f.value_changed_callback = [&reports](float v) { reports.push_back(v); };
    f.setValue(20); // as a drag does
    f.grab();
    // The second paint finds the position already reported and stays quiet.
    f.grab();
    EXPECT_EQ(reports, std::vector<float>{20});
    f.set_value(30, false); // silent: nothing at the next paint either
    f.grab();
    EXPECT_EQ(reports, std::vector<float>{20});
}

TEST(fader, long_round_reports_through_the_one_millisecond_timer)
{
    lv::fader_long_round f(false, "Black Point: %1", 0, 0, 254, 16, 0, 0, 0);
    std::vector<float> reports;
    f.value_changed_callback = [&reports](float v) { reports.push_back(v); };
    f.setValue(40);
    f.grab();
    // The paint only starts the timer; the report needs the event loop, which qWaitFor runs.
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(QTest::qWaitFor([&reports] { return !reports.empty(); }, 1000));
    EXPECT_EQ(reports, std::vector<float>{40});
}

TEST(fader, long_round_caption_and_sizes)
{
    struct case_t
    {
        QString caption;
        int decimals;
        double min, max, value;
        float dmin, dmid, dmax;
        QString expected;
    };
    // With all three display values 0 the caption shows the slider value itself. Otherwise
    // minimum, middle and maximum are mapped to them, so position 0 of -1000 to 1000 reads 1.00
    // and 1000 reads 1.50.
    const case_t cases[] = {
        {"Black Point: %1", 0, 0, 254, 16, 0, 0, 0, "Black Point: 16"},
        {"Gamma: %1", 2, -1000, 1000, 0, 0.5f, 1, 1.5f, "Gamma: 1.00"},
        {"Gamma: %1", 2, -1000, 1000, 1000, 0.5f, 1, 1.5f, "Gamma: 1.50"},
        {"Gamma: %1", 2, -1000, 1000, -1000, 0.5f, 1, 1.5f, "Gamma: 0.50"},
    };
    for (const auto& c : cases) {
        lv::fader_long_round f(false, c.caption, c.decimals, c.min, c.max, c.value, c.dmin, c.dmid, c.dmax);
        EXPECT_EQ(f.caption_text(), c.expected);
        EXPECT_EQ(f.size(), QSize(258, 44));
    }
    // The function replaces the mapping by display values: 30 becomes 60, written with two
    // decimals.
    lv::fader_long_round with_function(
        false, "%1 %", [](float v) { return v * 2; }, 0, 100, 30);
    EXPECT_EQ(with_function.caption_text(), "60.00 %");
    lv::fader_long_round plain(false, QString(), 0, 0, 100, 30, 0, 0, 0);
    // Without a caption the widget is 20 pixels lower, 24 instead of 44.
    EXPECT_EQ(plain.size(), QSize(258, 24));
}

TEST(fader, vertical_with_texts_sizes)
{
    struct case_t
    {
        QString top, bottom;
        int height;
    };
    // Each text that is not empty adds 20 pixels to the 230 of the fader, and a top text also
    // pushes the fader down by 20.
    for (const auto& c : {case_t{"", "", 230}, case_t{"a", "", 250}, case_t{"a", "b", 270}}) {
        lv::fader_normal_vertical_texts f(0, 100, 50, false, true, c.top, c.bottom);
        EXPECT_EQ(f.size(), QSize(22, c.height));
        f.show();
        // Showing the widget and running the event loop briefly lets the children reach their
        // final geometry.
        QTest::qWait(1);
        EXPECT_EQ(f.vertical_fader->height(), 230);
        EXPECT_EQ(f.vertical_fader->y(), c.top.isEmpty() ? 0 : 20);
    }
}
