#include "lv/shell/process_wait_progress.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <utility>

namespace lv {

namespace {

qint64 steady_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

process_wait_progress::process_wait_progress(QWidget* parent_) : parent(parent_), clock(steady_ms) {}

process_wait_progress::~process_wait_progress()
{
    close_window();
}

void process_wait_progress::wait_begins(const QString& subject_, wait_activity activity_)
{
    subject = subject_;
    activity = activity_;
    cancelled = false;
    wait_progress_ends();
    began_ms = clock();
}

void process_wait_progress::set_clock(std::function<qint64()> now_ms)
{
    clock = std::move(now_ms);
}

qint64 process_wait_progress::elapsed_ms() const
{
    return clock() - began_ms;
}

bool process_wait_progress::wait_for(int milliseconds)
{
    if (cancelled)
        return false;
    if (!dialog && !subject.isEmpty() && elapsed_ms() >= show_delay_ms && long_wait_ahead())
        show_window();
    // The slice's own timer ends it; any event (the process's end, an answer) ends it sooner.
    QTimer slice;
    slice.setSingleShot(true);
    slice.start(std::max(milliseconds, 0));
    // Until the progress window shows, a click or key press waits for the end of the load; once it shows, its
    // modality keeps input from every other window.
    QCoreApplication::processEvents(dialog ? QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents
                                           : QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    if (dialog && dialog->wasCanceled())
        cancelled = true;
    return !cancelled;
}

void process_wait_progress::wait_progress(double fraction_)
{
    if (first_fraction < 0) {
        first_fraction = fraction_;
        first_report_ms = elapsed_ms();
    }
    fraction = fraction_;
}

void process_wait_progress::wait_progress_ends()
{
    first_fraction = -1;
    fraction = -1;
}

bool process_wait_progress::long_wait_ahead() const
{
    if (first_fraction < 0)
        return true;
    // No progress since the first report: the pace says nothing, so the wait may be long.
    const double progress = fraction - first_fraction;
    if (progress <= 0)
        return true;
    const double remaining_ms = double(elapsed_ms() - first_report_ms) * (1.0 - fraction) / progress;
    return remaining_ms >= show_remaining_ms;
}

void process_wait_progress::wait_ends()
{
    close_window();
    subject.clear();
}

void process_wait_progress::show_window()
{
    const QString name = QFileInfo(subject).fileName();
    auto* window = new QProgressDialog(parent);
    const QString shown = name.isEmpty() ? subject : name;
    if (activity == wait_activity::saving) {
        window->setWindowTitle(tr("Saving image"));
        window->setLabelText(tr("Saving \"%1\"…").arg(shown));
    } else {
        window->setWindowTitle(tr("Loading image"));
        window->setLabelText(tr("Loading \"%1\"…").arg(shown));
    }
    window->setToolTip(QDir::toNativeSeparators(subject));
    window->setCancelButtonText(tr("Cancel"));
    window->setRange(0, 0);
    window->setMinimumDuration(0);
    window->setAutoClose(false);
    window->setAutoReset(false);
    window->setWindowModality(Qt::ApplicationModal);
    dialog = window;
    was_active = QApplication::activeWindow();
    // The load still shows its wait cursor over the window; over the progress window it becomes the busy pointer,
    // which shows that Cancel can be pressed.
    QApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    busy_cursor = true;
    window->show();
    window->raise();
    window->activateWindow();
}

void process_wait_progress::close_window()
{
    if (busy_cursor)
        QApplication::restoreOverrideCursor();
    busy_cursor = false;
    if (!dialog)
        return;
    delete dialog.data();
    // The window that had the keyboard before the progress window gets it back, as after any modal window.
    if (was_active) {
        was_active->activateWindow();
        was_active = nullptr;
    }
}

} // namespace lv
