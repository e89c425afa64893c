/*
 * Tests the time-limited highlight of a clicked button, the rule that a toggle group keeps one
 * button checked, and the painting and child placement of qt_hybrid. The highlight test needs a
 * running event loop, which it gets by waiting. The other two act on the widgets directly and
 * check the result straight away.
 */
#include "lv/widgets/button.h"
#include "lv/widgets/button_toggle.h"
#include "lv/widgets/qt_hybrid.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

TEST(button, flash_through_the_sheet_for_200_ms)
{
    lv::button button("b");
    EXPECT_EQ(button.styleSheet(), "border:none;margin:2px 2px 2px 2px;");
    QTest::mouseClick(&button, Qt::LeftButton);
    // Border and margin add up to 2 pixels in both sheets, so the content does not move during the
    // flash.
    EXPECT_EQ(button.styleSheet(), "border:2px solid rgb(222,222,222);margin:0px 0px 0px 0px;");
    EXPECT_TRUE(button.is_highlighted());
    EXPECT_FALSE(button.isDown());
    // qWaitFor() processes events while it waits, which lets the highlight end. The 1000 ms are an
    // upper limit, not a fixed delay.
    EXPECT_TRUE(QTest::qWaitFor([&button] { return !button.is_highlighted(); }, 1000));
    EXPECT_EQ(button.styleSheet(), "border:none;margin:2px 2px 2px 2px;");

    // Built with a rectangle, the button keeps its sheet and reports the flash only through
    // is_highlighted().
    lv::button framed(nullptr, QRect(0, 0, 20, 20));
    const QString sheet = framed.styleSheet();
    QTest::mouseClick(&framed, Qt::LeftButton);
    EXPECT_EQ(framed.styleSheet(), sheet);
    EXPECT_TRUE(framed.is_highlighted());
    // Both corners belong to a QRect made from two points, so this one is 17 x 17.
    EXPECT_EQ(framed.highlight_rect(), QRect(QPoint(4, 4), QPoint(20, 20)));
}

TEST(button, toggle_group_keeps_one_checked)
{
    auto group = std::make_shared<lv::button_toggle::group_type>();
    lv::button_toggle a("a", group, true);
    lv::button_toggle b("b", group, true);
    // Both buttons were created as checked; after the check a is the one that must be on.
    a.group_integrity_check();
    EXPECT_TRUE(a.isChecked());
    // Unchecking the only checked button has no effect. The way to turn it off is to check another
    // one.
    a.setChecked(false);
    EXPECT_TRUE(a.isChecked());
    b.setChecked(true);
    EXPECT_TRUE(b.isChecked());
    EXPECT_FALSE(a.isChecked());
    QTest::mouseClick(&a, Qt::LeftButton);
    EXPECT_TRUE(a.isChecked());
    EXPECT_FALSE(b.isChecked());
}

TEST(button, hybrid_stop_flag_and_placement)
{
    qt_hybrid hybrid;
    hybrid.resize(200, 100);
    auto* child = new QWidget(&hybrid);
    qt_hybrid::placement centred;
    centred.widget = child;
    // Width is 0.5 * 200 = 100. The left edge is 0.5 * 200 - 0.5 * 100 = 50, as the anchor counts
    // in widths of the child.
    centred.width_factor = 0.5f;
    centred.x_factor = 0.5f;
    centred.x_anchor = -0.5f;
    centred.height_base = 10;
    hybrid.placements.push_back(centred);
    std::vector<int> ran;
    hybrid.paint_handlers[1].plain = [&ran] { ran.push_back(1); };
    // The handlers run in key order, and setting stop here keeps handler 3 from running.
    hybrid.paint_handlers[2].with_stop = [&ran](QPainter&, bool& stop) {
        ran.push_back(2);
        stop = true;
    };
    hybrid.paint_handlers[3].plain = [&ran] { ran.push_back(3); };
    hybrid.grab();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(child->geometry(), QRect(50, 0, 100, 10));
}
