#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTimer>

#include "watchdog.h"

#include <gtest/gtest.h>

#include <functional>

// Watches a load or save that runs in the test's own call: counts the ticks of a timer meanwhile, notes the progress
// window when it shows, and presses its Cancel once it shows and ready() holds. A wait still running far past that
// (Cancel ignored) fails: the children it waits on are killed and the box that then says so is closed. The bound holds
// the whole watch, the test's checks after the wait included, on a machine busy at four times its processors.
struct progress_watch
{
    watchdog dog{"the wait",
                 [] {
                     watchdog::kill_children();
                     watchdog::close_modal_window();
                 },
                 std::chrono::seconds(120)};
    std::function<bool()> ready;
    int ticks = 0;
    int ticks_when_shown = -1;
    int ticks_when_pressed = -1;
    qint64 pressed_after_ms = -1;
    qint64 shown_after_ms = -1;
    QString title;
    QString label;
    QElapsedTimer clock;
    QTimer ticker, watcher;

    explicit progress_watch(std::function<bool()> ready_) : ready(std::move(ready_))
    {
        QObject::connect(&ticker, &QTimer::timeout, [this] { ++ticks; });
        QObject::connect(&watcher, &QTimer::timeout, [this] {
            auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            if (!progress || !progress->isVisible())
                return;
            if (shown_after_ms < 0) {
                shown_after_ms = clock.elapsed();
                ticks_when_shown = ticks;
                title = progress->windowTitle();
                label = progress->labelText();
            }
            // Pressed once the timer has ticked with the window up: a thread held up before the wait (a busy machine
            // starting a process) runs both timers at once.
            if (ticks_when_pressed >= 0 || ticks == ticks_when_shown || !ready())
                return;
            ticks_when_pressed = ticks;
            pressed_after_ms = clock.elapsed();
            auto* cancel = progress->findChild<QPushButton*>();
            ASSERT_NE(cancel, nullptr);
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        clock.start();
        ticker.start(10);
        watcher.start(5);
    }
};
