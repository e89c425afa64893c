#include "lv/foundation/thread.h"

#include "lv/foundation/toolkit_error.h"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>

namespace lv {

namespace {

int next_thread_id()
{
    static std::mutex mutex;
    static int counter = 0;
    std::lock_guard<std::mutex> guard(mutex);
    return ++counter;
}

} // namespace

thread::thread() : id_(next_thread_id()) {}

thread::thread(work_function work) : thread()
{
    start(std::move(work));
}

thread::~thread()
{
    for (auto& hook : destruction_hooks_)
        hook();
    for (auto& hook : destruction_hooks_with_thread_)
        hook(*this);
    stop_requested_ = true;
    stop_ = true;
    if (!on_own_thread()) {
        join_unless_own_thread();
        return;
    }
    if (!finished_) {
        // The work function is still running and would return into a destroyed object.
        std::fputs("lv::thread: destroyed from inside its own work function\n", stderr);
        std::abort();
    }
    // Destroyed by an after-work hook: the system thread cannot wait for itself, so it ends on its own.
    system_thread_->detach();
}

bool thread::on_own_thread() const
{
    return system_thread_ && system_thread_->get_id() == std::this_thread::get_id();
}

void thread::start(work_function work)
{
    if (on_own_thread())
        throw toolkit_error("lv::thread::start: called from the thread's own run, which cannot wait for itself");
    // Replacing a joinable handle would end the program; wait for the previous run instead.
    join_unless_own_thread();
    finished_ = false;
    stop_ = false;
    stop_requested_ = false;
    work_ = std::move(work);
    try {
        // The work waits until the handle is stored: a work or hook that destroys this object must find it, to
        // tell its own thread from another.
        std::promise<void> stored;
        std::shared_future<void> handle_stored = stored.get_future().share();
        system_thread_ = std::make_shared<std::thread>([this, handle_stored] {
            handle_stored.wait();
            do_work();
        });
        stored.set_value();
    } catch (...) {
        work_ = nullptr;
        finished_ = true;
        throw;
    }
}

void thread::join()
{
    if (on_own_thread() && system_thread_->joinable())
        throw toolkit_error("lv::thread::join: called from the thread's own run, which cannot wait for itself");
    join_unless_own_thread();
}

void thread::join_unless_own_thread() noexcept
{
    if (system_thread_ && system_thread_->joinable() && !on_own_thread())
        system_thread_->join();
}

void thread::request_stop()
{
    stop_requested_ = true;
    stop_ = true;
}

void thread::add_destruction_hook(std::function<void()> hook)
{
    destruction_hooks_.push_back(std::move(hook));
}

void thread::add_destruction_hook_with_thread(std::function<void(thread&)> hook)
{
    destruction_hooks_with_thread_.push_back(std::move(hook));
}

void thread::add_after_work_hook(std::function<void()> hook)
{
    after_work_hooks_.push_back(std::move(hook));
}

void thread::add_after_work_hook_with_thread(std::function<void(thread&)> hook)
{
    after_work_hooks_with_thread_.push_back(std::move(hook));
}

void thread::do_work()
{
    work_(*this);
    work_ = nullptr;
    // The hooks run from copies: the last one may destroy this object.
    const std::vector<std::function<void()>> hooks = after_work_hooks_;
    const std::vector<std::function<void(thread&)>> hooks_with_thread = after_work_hooks_with_thread_;
    finished_ = true;
    stop_ = true;
    for (auto& hook : hooks)
        hook();
    for (auto& hook : hooks_with_thread)
        hook(*this);
}

} // namespace lv
