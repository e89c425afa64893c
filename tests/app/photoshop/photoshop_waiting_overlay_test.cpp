/*
 * Checks the overlay's text geometry, its dot animation, its automatic hiding and its painted
 * pixels. The dots are advanced by calling step_dots directly, so the expected sequence doesn't
 * depend on waiting for a timer. Overlays are created with new as children of a window on the
 * stack, which deletes them unless the test does so first.
 */
#include "photoshop/photoshop_waiting_overlay.h"

#include <QApplication>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

TEST(photoshop_waiting_overlay, text_layout)
{
    using layout = lv::photoshop_waiting_overlay::text_layout;
    struct layout_case
    {
        QSize size;
        int text_width;
        layout expected;
    };
    // In the first case the text starts at (1200 - 200) / 2 = 500 and the dots follow at 500 + 200
    // = 700. Each half is 800 / 2 - 5 = 395 high, leaving a gap of 10 before the lower text at
    // 405. Odd sizes round down, and a width of 0 puts both upper rectangles at the centre.
    const layout_case cases[] = {
        {{1200, 800}, 200, {QRect(500, 0, 200, 395), QRect(700, 0, 200, 395), QRect(0, 405, 1200, 395)}},
        {{1201, 801}, 201, {QRect(500, 0, 201, 395), QRect(700, 0, 201, 395), QRect(0, 405, 1201, 395)}},
        {{640, 480}, 0, {QRect(320, 0, 0, 235), QRect(320, 0, 0, 235), QRect(0, 245, 640, 235)}},
    };
    for (const layout_case& c : cases) {
        const layout got = lv::photoshop_waiting_overlay::layout_for(c.size, c.text_width);
        EXPECT_EQ(got.top, c.expected.top);
        EXPECT_EQ(got.dots, c.expected.dots);
        EXPECT_EQ(got.bottom, c.expected.bottom);
    }
}

TEST(photoshop_waiting_overlay, dots_cycle_and_restart)
{
    QWidget window;
    window.resize(400, 300);
    auto* overlay = new lv::photoshop_waiting_overlay(true, &window);
    overlay->setFixedSize(window.size());
    // A child hidden explicitly stays hidden when its window is shown.
    overlay->hide();
    window.show();

    // No upper text: the dots never appear.
    for (int i = 0; i < 5; ++i)
        overlay->step_dots();
    EXPECT_EQ(overlay->dots(), "");

    overlay->set_text_top("Waiting for Photoshop");
    overlay->show();
    EXPECT_TRUE(overlay->animating());
    // The first step of a run shows no dots, and the cycle repeats after four steps. Six steps
    // therefore end on one dot.
    const char* expected[] = {"", ".", "..", "...", "", "."};
    for (const char* dots : expected) {
        overlay->step_dots();
        EXPECT_EQ(overlay->dots(), dots);
    }

    overlay->hide();
    EXPECT_FALSE(overlay->animating());
    EXPECT_EQ(overlay->dots(), "."); // kept while hidden
    overlay->show();
    EXPECT_TRUE(overlay->animating());
    // Continuing the old run would give two dots here; none proves that showing the overlay
    // restarted it.
    overlay->step_dots();
    EXPECT_EQ(overlay->dots(), "");

    // A new upper text restarts the run as well.
    overlay->step_dots();
    overlay->set_text_top("Other");
    overlay->step_dots();
    EXPECT_EQ(overlay->dots(), "");
}

TEST(photoshop_waiting_overlay, auto_hider_hides_when_the_last_holder_goes)
{
    QWidget window;
    auto* overlay = new lv::photoshop_waiting_overlay(true, &window);
    window.show();
    overlay->show();
    auto token = std::make_shared<lv::photoshop_waiting_overlay::auto_hider>(overlay);
    auto copy = token;
    // Both pointers share one auto_hider, so this reset only drops a reference; the next one
    // destroys it and hides the overlay.
    token.reset();
    EXPECT_TRUE(overlay->isVisible());
    copy.reset();
    EXPECT_FALSE(overlay->isVisible());

    {
        lv::photoshop_waiting_overlay::auto_hider nothing(nullptr);
    }
    {
        auto late = std::make_shared<lv::photoshop_waiting_overlay::auto_hider>(overlay);
        // Deleting the overlay also takes it off the window's list of children, so the window
        // won't delete it again. The token is destroyed after this, at the end of the block.
        delete overlay; // the token outlives the overlay without harm
    }
}

TEST(photoshop_waiting_overlay, paints_a_dimmed_window_with_its_texts)
{
    QWidget window;
    window.setFixedSize(600, 400);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    auto* overlay = new lv::photoshop_waiting_overlay(true, &window);
    overlay->setFixedSize(window.size());
    overlay->set_text_top("Waiting for Photoshop");
    overlay->set_text_bot("Sending Log Conversion LUT to Photoshop");
    window.show();
    overlay->show();

    const QImage image = window.grab().toImage();
    // White under 60 % black.
    const QColor corner = image.pixelColor(2, 2);
    // 255 * 0.4 = 102, with 2 levels of tolerance for rounding.
    EXPECT_NEAR(corner.red(), 102, 2);
    EXPECT_NEAR(corner.blue(), 102, 2);

    // Text is drawn in rgb(198, 213, 210): above the middle for the upper text, below it for the lower.
    auto has_text = [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The dimmed background is grey at about 102, so it fails both tests; the text
                // colour passes with green 213 over red 198.
                if (c.green() > 150 && c.green() > c.red())
                    return true;
            }
        return false;
    };
    // The window is 400 high, so the upper text ends at 200 - 5 = 195 and the lower begins at 205.
    // The two bands far from the middle must stay empty, which shows that both texts sit close to
    // it.
    EXPECT_TRUE(has_text(150, 195));
    EXPECT_TRUE(has_text(205, 240));
    EXPECT_FALSE(has_text(0, 120));
    EXPECT_FALSE(has_text(280, 400));
}
