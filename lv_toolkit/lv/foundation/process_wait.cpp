#include "lv/foundation/process_wait.h"

#include "lv/foundation/process_wait_handler.h"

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
};

thread_local thread_waits waits;

} // namespace

process_wait::process_wait(const QString& subject)
{
    refused = waits.in_handler;
    if (refused)
        return;
    if (waits.depth++ > 0)
        return;
    waits.cancelled = false;
    waits.handler = waits.installed;
    if (waits.handler)
        waits.handler->wait_begins(subject);
}

process_wait::~process_wait()
{
    if (refused)
        return;
    if (--waits.depth > 0)
        return;
    process_wait_handler* const handler = waits.handler;
    waits.handler = nullptr;
    if (handler)
        handler->wait_ends();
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

process_wait_handler* process_wait::install(process_wait_handler* handler)
{
    process_wait_handler* const before = waits.installed;
    waits.installed = handler;
    return before;
}

} // namespace lv
