#pragma once

#include "lv/foundation/process_wait_handler.h"

#include <QString>

#include <functional>

class QObject;

namespace lv {

// One wait of the calling thread on another process or thread, or a piece of work made of such waits (a load:
// ExifTool, then the decoder; a save: the pixels, then ExifTool). Every long wait goes through one, so that the
// thread's handler decides how the thread waits. Scopes nest: the outermost names the subject and carries the
// cancellation, which the inner ones share; once cancelled, every wait inside returns at once. A scope opened while the
// handler runs events for another wait (a second load started from an event) is refused: it is cancelled from the
// start. Without an installed handler nothing changes: the caller waits its own way.
class process_wait
{
public:
    explicit process_wait(const QString& subject = QString(), wait_activity activity = wait_activity::loading);
    ~process_wait();
    process_wait(const process_wait&) = delete;
    process_wait& operator=(const process_wait&) = delete;

    // Whether a handler waits for this scope; without one the caller waits its own way.
    bool handled() const;
    // Waits through the handler for at most milliseconds; false, at once, once the wait is cancelled.
    bool wait_for(int milliseconds);
    // Whether the user cancelled this wait (or one it is part of), or the scope was refused.
    bool cancelled() const;
    // Tells the handler how far the work this scope waits for has come, 0 to 1, as the work estimates it. The reports
    // hold until the scope ends.
    void report_progress(double fraction);

    // Installs the calling thread's handler (null: none); returns the one installed before.
    static process_wait_handler* install(process_wait_handler* handler);

    // Whether a wait is open on the calling thread: what an event asks for now would be refused.
    static bool open();
    // Runs work from the calling thread's event loop once its outermost wait has ended (soon when none is open), for
    // what the user asked for during a wait (a drop): it neither starts inside the wait nor is lost. Dropped when
    // context goes first.
    static void after_waits(QObject* context, std::function<void()> work);

private:
    bool refused = false;
    bool reported = false;
};

} // namespace lv
