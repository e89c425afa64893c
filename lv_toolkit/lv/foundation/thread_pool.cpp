#include "lv/foundation/thread_pool.h"

#include <chrono>

namespace lv {

thread_pool<void>::thread_pool(int count)
{
    const int workers = count < 1 ? 1 : count;
    workers_.reserve(static_cast<std::size_t>(workers));
    try {
        for (int i = 0; i < workers; ++i)
            workers_.push_back(std::make_unique<thread_wait>([this](thread& worker) { worker_loop(worker); }));
    } catch (...) {
        // The workers already running must end before the members they use go away.
        stop_workers();
        throw;
    }
}

thread_pool<void>::~thread_pool()
{
    stop_workers();
}

void thread_pool<void>::stop_workers()
{
    {
        // Set under the mutex so that no worker can miss it between its check and its wait.
        std::lock_guard<std::mutex> guard(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    while (!workers_.empty())
        workers_.pop_back();
}

void thread_pool<void>::add_task(task_function task)
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        tasks_.push_back(std::move(task));
        queue_length_ = tasks_.size();
    }
    wake_.notify_one();
}

void thread_pool<void>::worker_loop(thread& worker)
{
    // The loop ends through the pool's stop flag once the queue is drained; nothing asks a worker's
    // own thread to stop while the loop runs.
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!tasks_.empty()) {
            // Counted as busy before it leaves the queue, so pollers never see it in neither.
            ++busy_;
            task_function task = std::move(tasks_.front());
            tasks_.pop_front();
            queue_length_ = tasks_.size();
            lock.unlock();
            task(worker);
            task = nullptr;
            --busy_;
            continue;
        }
        // The stop flag counts only once the queue is drained.
        if (stop_)
            return;
        // The one-second bound is a safety net; add_task and the destructor wake the workers.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        wake_.wait_until(lock, deadline, [this] { return !tasks_.empty() || stop_.load(); });
    }
}

} // namespace lv
