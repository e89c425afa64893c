#pragma once

#include "lv/foundation/thread.h"
#include "lv/foundation/thread_wait.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace lv {

template <typename Result> class thread_pool;

// A fixed set of worker threads taking tasks from one first-in-first-out queue. Tasks receive
// the worker's lv::thread and must not throw. Destruction runs every task still queued, then
// joins the workers from the last to the first.
template <> class thread_pool<void>
{
public:
    using task_function = std::function<void(thread&)>;

    // A count below 1 gets one worker: a pool without workers would never run its tasks.
    explicit thread_pool(int count);
    ~thread_pool();

    thread_pool(const thread_pool&) = delete;
    thread_pool& operator=(const thread_pool&) = delete;

    // Appends the task and wakes one idle worker; callable from any thread, tasks included.
    void add_task(task_function task);

    // Readable from any thread without the mutex. An empty queue together with a busy count
    // of 0 means every task added so far has finished.
    std::size_t queue_length() const { return queue_length_.load(); }
    std::uint64_t busy_count() const { return busy_.load(); }
    std::size_t worker_count() const { return workers_.size(); }

private:
    void worker_loop(thread& worker);
    void stop_workers();

    std::vector<std::unique_ptr<thread_wait>> workers_;
    std::deque<task_function> tasks_;
    std::mutex mutex_;
    std::atomic<bool> stop_{false};
    std::condition_variable wake_;
    std::atomic<std::uint64_t> busy_{0};
    std::atomic<std::size_t> queue_length_{0};
};

} // namespace lv
