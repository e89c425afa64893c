#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace lv {

// Runs one work function on a system thread of its own. The work receives this object so
// that long work can poll stopped(). Destroying a thread sets the stop flag first and then
// joins, so work that loops until told to stop ends with its owner.
// Work functions and hooks must not throw: an exception that leaves them ends the program.
class thread
{
public:
    using work_function = std::function<void(thread&)>;

    thread();
    explicit thread(work_function work);
    ~thread();

    thread(const thread&) = delete;
    thread& operator=(const thread&) = delete;

    // Starts a new run. A previous run is joined first.
    void start(work_function work);
    // Waits for the current run; does nothing when no run is joinable.
    void join();

    int id() const { return id_; }
    bool finished() const { return finished_.load(); }
    bool stopped() const { return stop_.load(); }
    // Whether a work function is stored; the run releases it when the work returns.
    // Read it only after join().
    bool has_work() const { return static_cast<bool>(work_); }

    // Hooks, added before start(): destruction hooks run on the destroying thread at the
    // start of destruction, after-work hooks on the system thread once the work returned.
    void add_destruction_hook(std::function<void()> hook);
    void add_destruction_hook_with_thread(std::function<void(thread&)> hook);
    void add_after_work_hook(std::function<void()> hook);
    void add_after_work_hook_with_thread(std::function<void(thread&)> hook);

private:
    void do_work();

    std::shared_ptr<std::thread> system_thread_;
    int id_;
    std::atomic<bool> finished_{true};
    std::atomic<bool> stop_{false};
    std::vector<std::function<void()>> destruction_hooks_;
    std::vector<std::function<void(thread&)>> destruction_hooks_with_thread_;
    std::vector<std::function<void()>> after_work_hooks_;
    std::vector<std::function<void(thread&)>> after_work_hooks_with_thread_;
    work_function work_;
};

} // namespace lv
