/*
 * Checks that the dial and its bound text field follow each other in both directions. Setting a
 * value clamps it to the range, rewrites the text and reports a change through the callback. Typed
 * text waits for Return before it moves the dial.
 */
#include "lv/widgets/dial.h"
#include "lv/widgets/dial_text.h"

#include <QTest>

#include <gtest/gtest.h>

TEST(dial, values_frames_and_bound_text)
{
    lv::dial half(0, 2, 1);
    EXPECT_EQ(half.frame(), 30);
    EXPECT_EQ(half.value(), 1000);

    lv::dial d(0, 100, 50);
    lv::dial_text text(0, 100, "%1");
    d.set_line_edit(&text);
    std::vector<float> reports;
    d.value_callback = [&reports](float v) { reports.push_back(v); };
    struct case_t
    {
        float value;
        QString shown;
    };
    // The texts carry three digits. 150 is clamped to 100, which the dial already holds, so the
    // callback adds no fourth report.
    for (const auto& c : {case_t{25, "25.0"}, case_t{7.5f, "7.50"}, case_t{100, "100"}, case_t{150, "100"}}) {
        d.setValue_float(c.value);
        EXPECT_EQ(text.text(), c.shown) << c.value;
    }
    EXPECT_EQ(reports, (std::vector<float>{25, 7.5f, 100}));
    QTest::mouseRelease(&d, Qt::RightButton);
    EXPECT_EQ(d.current_value(), 50);
    EXPECT_EQ(text.text(), "50.0");
}

TEST(dial, typed_text_reaches_the_dial_when_the_field_loses_the_focus)
{
    QWidget window;
    auto* d = new lv::dial(0, 100, 50, &window);
    auto* text = new lv::dial_text(0, 100, "%1");
    text->setParent(&window);
    d->set_line_edit(text);
    window.show();
    // A widget gets keyboard focus only in an active window, so the wait below depends on this.
    QApplication::setActiveWindow(&window);
    text->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([text] { return text->hasFocus(); }, 1000));
    text->selectAll();
    QTest::keyClicks(text, "30");
    EXPECT_EQ(d->current_value(), 50);
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(d->current_value(), 30);
}
