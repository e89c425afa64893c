#include "lv/foundation/process_wait.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <utility>
#include <vector>

namespace lv {

namespace {

struct thread_waits
{
    process_wait_handler* installed = nullptr;
    // The handler of the outermost wait open, kept for the whole of it.
    process_wait_handler* handler = nullptr;
    int depth = 0;
    bool cancelled = false;
    // The handler is running the thread's events: whatever an event starts must not wait in its turn.
    bool in_handler = false;
    // What the user asked for during the open wait, to run once it has ended.
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> held;
};

// Posted to the contexts' event loops: it runs once the caller of the ended wait is back in its loop.
void post(std::vector<std::pair<QPointer<QObject>, std::function<void()>>> work)
{
    for (auto& [context, function] : work)
        if (context)
            QMetaObject::invokeMethod(context.data(), std::move(function), Qt::QueuedConnection);
}

thread_local thread_waits waits;

} // namespace

process_wait::process_wait(const QString& subject, wait_activity activity)
{
    refused = waits.in_handler;
    if (refused)
        return;
    if (waits.depth++ > 0)
        return;
    waits.cancelled = false;
    waits.handler = waits.installed;
    if (waits.handler)
        waits.handler->wait_begins(subject, activity);
}

process_wait::~process_wait()
{
    if (refused)
        return;
    if (reported && waits.handler)
        waits.handler->wait_progress_ends();
    if (--waits.depth > 0)
        return;
    process_wait_handler* const handler = waits.handler;
    waits.handler = nullptr;
    if (handler)
        handler->wait_ends();
    post(std::exchange(waits.held, {}));
}

bool process_wait::handled() const
{
    return waits.handler != nullptr;
}

bool process_wait::wait_for(int milliseconds)
{
    if (cancelled())
        return false;
    if (!waits.handler)
        return true;
    struct in_handler
    {
        in_handler() { waits.in_handler = true; }
        ~in_handler() { waits.in_handler = false; }
    } running;
    const bool go_on = waits.handler->wait_for(milliseconds);
    if (!go_on)
        waits.cancelled = true;
    return go_on;
}

bool process_wait::cancelled() const
{
    return refused || waits.cancelled;
}

void process_wait::report_progress(double fraction)
{
    if (cancelled() || !waits.handler)
        return;
    reported = true;
    // (A NaN counts as no progress.)
    waits.handler->wait_progress(fraction > 0 ? std::min(fraction, 1.0) : 0.0);
}

bool process_wait::open()
{
    return waits.depth > 0 || waits.in_handler;
}

void process_wait::after_waits(QObject* context, std::function<void()> work)
{
    waits.held.emplace_back(context, std::move(work));
    if (!open())
        post(std::exchange(waits.held, {}));
}

process_wait_handler* process_wait::install(process_wait_handler* handler)
{
    process_wait_handler* const before = waits.installed;
    waits.installed = handler;
    return before;
}

} // namespace lv
