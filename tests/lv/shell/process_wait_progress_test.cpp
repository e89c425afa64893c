#include "lv/shell/process_wait_progress.h"

#include "../../process_wait_support.h"

#include "lv/foundation/process_wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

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

// Once the delay has passed, the window shows unless the progress the wait reports says it is about to end, as
// QProgressDialog judges its minimum duration: the time left at the pace since the first report. The test drives the
// progress; the clock only has to pass the delay. A machine that stalls makes a wait look longer (its pace slower),
// never shorter, so a case that shows shows however busy the machine is, and one that does not would need a stall of
// minutes to show.
TEST(process_wait_progress, after_the_delay_the_window_shows_unless_the_reported_progress_is_near_its_end)
{
    struct progress_case
    {
        const char* what;
        std::vector<double> reports;
        // The wait that reported ends before the waiting goes on in another (the decoder's, then ExifTool's).
        bool reporting_wait_ends_first;
        bool shown;
    };
    const progress_case cases[] = {
        {"no reports (the decoder process, ExifTool)", {}, false, true},
        {"steady progress near its end", {0.0, 0.5, 0.999}, false, false},
        {"a late first report, then progress near its end", {0.9, 0.999}, false, false},
        {"little progress", {0.0, 0.001}, false, true},
        {"no progress since the first report", {0.4, 0.4}, false, true},
        {"one report", {0.99}, false, true},
        {"progress near its end, then a wait that reports nothing", {0.0, 0.999}, true, true},
    };
    QWidget parent;
    for (const progress_case& c : cases) {
        SCOPED_TRACE(c.what);
        lv::process_wait_progress progress(&parent);
        const installed_wait_handler scope(&progress);
        lv::process_wait load("photo.jpg");
        // Started after the wait's own clock: once it has passed the delay, so has the wait's.
        QElapsedTimer clock;
        clock.start();
        std::optional<lv::process_wait> decoder(std::in_place);
        for (const double fraction : c.reports)
            decoder->report_progress(fraction);
        if (c.reporting_wait_ends_first)
            decoder.reset();
        while (clock.elapsed() < lv::process_wait_progress::show_delay_ms)
            ASSERT_TRUE(load.wait_for(10));
        // One slice begun after the delay.
        ASSERT_TRUE(load.wait_for(10));
        EXPECT_EQ(progress.window() != nullptr, c.shown);
    }
}

// The same rule with reports spread over the wait, on a clock the test drives: once the delay has passed, the window
// shows when the time left, at the pace from the first report to now, is at least a second.
TEST(process_wait_progress, the_window_shows_when_a_second_is_left_at_the_pace_since_the_first_report)
{
    struct report
    {
        qint64 at_ms;
        double fraction;
    };
    struct timed_case
    {
        const char* what;
        std::vector<report> reports;
        // When the wait's next slice begins.
        qint64 slice_at_ms;
        bool shown;
    };
    // Time left: (slice - first report's time) * (1 - last fraction) / (last fraction - first fraction).
    const timed_case cases[] = {
        {"no reports, before the delay", {}, 499, false},
        {"no reports, once the delay has passed", {}, 500, true},
        {"steady progress, 2 s left", {{0, 0.0}, {250, 0.1}, {500, 0.2}}, 500, true},
        {"steady progress, 0.61 s left", {{0, 0.0}, {250, 0.2}, {500, 0.45}}, 500, false},
        {"1 s left", {{0, 0.0}, {1000, 0.5}}, 1000, true},
        {"0.996 s left", {{0, 0.0}, {1000, 0.5009765625}}, 1000, false},
        {"a late first report: the pace counts from its time, 0.4 s left", {{450, 0.0}, {550, 0.2}}, 550, false},
        {"a late first report, 1.8 s left", {{400, 0.0}, {600, 0.1}}, 600, true},
        {"a first report partway: the progress counts from it, 2 s left", {{0, 0.5}, {500, 0.6}}, 500, true},
        {"no report since 100 ms: the pace counts to now, 1.5 s left", {{0, 0.0}, {100, 0.25}}, 500, true},
    };
    QWidget parent;
    for (const timed_case& c : cases) {
        SCOPED_TRACE(c.what);
        lv::process_wait_progress progress(&parent);
        qint64 now_ms = 1000000;
        const qint64 began_ms = now_ms;
        progress.set_clock([&now_ms] { return now_ms; });
        const installed_wait_handler scope(&progress);
        lv::process_wait load("photo.jpg");
        lv::process_wait decoder;
        for (const report& r : c.reports) {
            now_ms = began_ms + r.at_ms;
            decoder.report_progress(r.fraction);
        }
        now_ms = began_ms + c.slice_at_ms;
        ASSERT_TRUE(load.wait_for(0));
        EXPECT_EQ(progress.window() != nullptr, c.shown);
    }
}
