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
// A thread cannot wait for itself: start() and join() from its own run throw lv::toolkit_error;
// destruction from its last after-work hook lets the system thread end on its own, destruction
// from inside the work function ends the program with a message.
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
    // Asks the work to end; it sees stopped() and stop_requested(). start() clears the request.
    void request_stop();

    int id() const { return id_; }
    bool finished() const { return finished_.load(); }
    // Asked to stop, or finished: what work polls to know when to end.
    bool stopped() const { return stop_.load(); }
    // Asked to stop only (request_stop() or destruction); false for work that simply finished.
    bool stop_requested() const { return stop_requested_.load(); }
    // Whether a work function is stored; the run releases it when the work returns.
    // Read it only after join().
    bool has_work() const { return static_cast<bool>(work_); }

    // Hooks, added before start(): destruction hooks run on the destroying thread at the
    // start of destruction, after-work hooks on the system thread once the work returned.
    void add_destruction_hook(std::function<void()> hook);
    void add_destruction_hook_with_thread(std::function<void(thread&)> hook);
    void add_after_work_hook(std::function<void()> hook);
    void add_after_work_hook_with_thread(std::function<void(thread&)> hook);

protected:
    // For destructors: joins the run unless called on the thread itself.
    void join_unless_own_thread() noexcept;

private:
    void do_work();
    bool on_own_thread() const;

    std::shared_ptr<std::thread> system_thread_;
    int id_;
    std::atomic<bool> finished_{true};
    std::atomic<bool> stop_{false};
    std::atomic<bool> stop_requested_{false};
    std::vector<std::function<void()>> destruction_hooks_;
    std::vector<std::function<void(thread&)>> destruction_hooks_with_thread_;
    std::vector<std::function<void()>> after_work_hooks_;
    std::vector<std::function<void(thread&)>> after_work_hooks_with_thread_;
    work_function work_;
};

} // namespace lv
