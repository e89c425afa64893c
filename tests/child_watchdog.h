#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <sys/types.h>
#include <thread>
#include <vector>

// Guards a test that waits on child processes: once the time is up it fails the test and kills the processes that
// `victims` names, so that a wait that would never end ends in a failed assertion instead of a hang. It watches from a
// thread of its own, since the test's thread is the one waiting.
class child_watchdog
{
public:
    child_watchdog(std::chrono::seconds limit, std::function<std::vector<pid_t>()> victims)
        : victims_(std::move(victims)), thread_([this, limit] { watch(limit); })
    {
    }
    ~child_watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    child_watchdog(const child_watchdog&) = delete;
    child_watchdog& operator=(const child_watchdog&) = delete;

private:
    void watch(std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_for(lock, limit, [this] { return stop_; }))
            return;
        ADD_FAILURE() << "watchdog: the test still waits on a child after " << limit.count()
                      << " s; its children are killed";
        // Killed until the test ends its wait: a process that the wait restarts is killed in its turn.
        do {
            for (const pid_t pid : victims_())
                if (pid > 0)
                    ::kill(pid, SIGKILL);
        } while (!wake_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stop_; }));
    }

    std::function<std::vector<pid_t>()> victims_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};
