#pragma once

#include "lv/foundation/process_wait_handler.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace lv {

// How the GUI thread waits for another process or thread (the image decoders, ExifTool): its event loop runs, so the
// window keeps painting and timers keep firing, but user input waits, so that nothing else starts meanwhile. A wait
// that names what the user waits for shows, after show_delay_ms, a modal progress window naming it, with a Cancel
// button that ends the wait; a wait that ends sooner shows nothing. While the work reports its progress, the window
// shows after the delay only once the time left, at the pace since the first report, is at least show_remaining_ms,
// as QProgressDialog's minimum duration judges: a load about to end does not flash a window.
class process_wait_progress : public process_wait_handler
{
    Q_DECLARE_TR_FUNCTIONS(process_wait_progress)

public:
    // parent: the window the progress window belongs to.
    explicit process_wait_progress(QWidget* parent);
    ~process_wait_progress() override;
    process_wait_progress(const process_wait_progress&) = delete;
    process_wait_progress& operator=(const process_wait_progress&) = delete;

    void wait_begins(const QString& subject, wait_activity activity) override;
    bool wait_for(int milliseconds) override;
    void wait_progress(double fraction) override;
    void wait_progress_ends() override;
    void wait_ends() override;

    // The progress window while it shows, null otherwise.
    QProgressDialog* window() const { return dialog.data(); }

    // The clock the waits are timed on, in milliseconds: a steady clock unless a test drives its own, so that the
    // test does not depend on how fast the machine runs. Set it before a wait begins.
    void set_clock(std::function<qint64()> now_ms);

    static constexpr int show_delay_ms = 500;
    // A window up for less than a second cannot be read or used (Cancel) before it goes: it only flashes. A wait that
    // is that close to its end keeps the wait cursor alone.
    static constexpr int show_remaining_ms = 1000;

private:
    // Whether the wait is expected to go on for show_remaining_ms: always without progress reports.
    bool long_wait_ahead() const;
    // Time since the wait began.
    qint64 elapsed_ms() const;
    void show_window();
    void close_window();

    QPointer<QWidget> parent;
    QString subject;
    wait_activity activity = wait_activity::loading;
    std::function<qint64()> clock;
    qint64 began_ms = 0;
    // The progress reported first (its time on the clock) and last; negative while there is none.
    double first_fraction = -1;
    qint64 first_report_ms = 0;
    double fraction = -1;
    QPointer<QProgressDialog> dialog;
    QPointer<QWidget> was_active;
    bool cancelled = false;
    bool busy_cursor = false;
};

} // namespace lv
