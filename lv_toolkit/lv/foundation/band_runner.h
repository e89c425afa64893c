#pragma once

#include "lv/foundation/thread_pool.h"

#include <atomic>
#include <functional>
#include <vector>

namespace lv {

// The worker count of the band processing: custom_core_count when set, else the hardware
// concurrency; never below 1, since the bands divide by it.
int band_worker_count();

// The process-wide pool of band workers: one worker per hardware thread (at least one), created by
// the first band run and shared by every band runner, every instance of the image band processing
// (both forms) and parallel_bands. A call asking for more bands than there are workers queues the
// rest; the results do not depend on it.
std::size_t band_pool_worker_count();

// Hands every band to the band pool and returns once all of them have ended. A band that throws does
// not end the others; once all have ended, the first exception is rethrown on the calling thread.
// Called from a band itself (a band runner inside a band of another), the bands run one after
// another on that worker: the pool's workers may all be busy with the outer bands, which would wait
// for ever for queued inner ones.
void run_bands(std::vector<std::function<void()>>& bands);

// Band runs with a guard that keeps the calls of one user apart. Every rectangle-form instance of the
// image band processing has one, and so does parallel_bands; all run on the one band pool.
//
// run() is run_bands(): whatever the bands wrote before a failure is partial. Calls of one runner
// must not overlap or nest (a nested call would find its own runner busy): such a call fails the
// toolkit assertion "calls of one band runner must not overlap or nest" at once and leaves the
// running call alone.
class band_runner
{
public:
    // owner names the runner in the assertion text (a function signature, for instance).
    explicit band_runner(const char* owner);
    ~band_runner();

    band_runner(const band_runner&) = delete;
    band_runner& operator=(const band_runner&) = delete;

    // The bands are built by the caller, so every copy they hold is made before the first runs.
    // workers is the parallelism the caller cut its bands for (at least 1); the first call's count
    // is kept for worker_count.
    void run(int workers, std::vector<std::function<void()>>& bands);

    // The workers the first call asked for; 0 before the first call.
    std::size_t worker_count() const;

private:
    const char* owner_;
    std::atomic<bool> running_{false};
    std::atomic<std::size_t> workers_{0};
};

} // namespace lv
