#include "lv/foundation/thread.h"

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
    stop_ = true;
    join();
}

void thread::start(work_function work)
{
    // Replacing a joinable handle would end the program; wait for the previous run instead.
    join();
    finished_ = false;
    stop_ = false;
    work_ = std::move(work);
    try {
        system_thread_ = std::make_shared<std::thread>(&thread::do_work, this);
    } catch (...) {
        work_ = nullptr;
        finished_ = true;
        throw;
    }
}

void thread::join()
{
    if (system_thread_ && system_thread_->joinable() && system_thread_->get_id() != std::this_thread::get_id())
        system_thread_->join();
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
    finished_ = true;
    stop_ = true;
    for (auto& hook : after_work_hooks_)
        hook();
    for (auto& hook : after_work_hooks_with_thread_)
        hook(*this);
}

} // namespace lv
