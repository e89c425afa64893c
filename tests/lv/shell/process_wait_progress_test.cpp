#include "lv/shell/process_wait_progress.h"

#include "../../process_wait_support.h"

#include "lv/foundation/process_wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

// A key pressed during a wait, before its progress window shows, reaches the focused field only once the wait has
// ended: nothing the user types starts work inside the wait. The key comes as the window system delivers one, through
// its queue (QTest's key clicks skip the queue).
TEST(process_wait_progress, a_key_pressed_before_the_window_shows_waits_for_the_end_of_the_wait)
{
    QLineEdit field;
    field.show();
    field.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field));
    field.setFocus();
    lv::process_wait_progress progress(&field);
    const installed_wait_handler scope(&progress);
    bool shown = false;
    QString typed_during_wait;
    // Started before the wait's own clock: a slice begun before half the delay here begins before it there.
    QElapsedTimer clock;
    clock.start();
    {
        lv::process_wait wait("photo.png");
        ASSERT_TRUE(wait.handled());
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            field.windowHandle(), QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            field.windowHandle(), QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
        // Slices that begin well within the delay do not show the progress window; only a machine that stalled for
        // the whole delay before the first one would show it, and making a window on the offscreen platform hands the
        // held input on.
        do {
            EXPECT_TRUE(wait.wait_for(20));
            shown = shown || progress.window();
            if (!shown && typed_during_wait.isEmpty())
                typed_during_wait = field.text();
        } while (clock.elapsed() < lv::process_wait_progress::show_delay_ms / 2);
    }
    EXPECT_EQ(typed_during_wait.toStdString(), "");
    if (!shown) {
        EXPECT_TRUE(QTest::qWaitFor([&field] { return field.text() == "a"; }, 5000)) << field.text().toStdString();
    }
}
