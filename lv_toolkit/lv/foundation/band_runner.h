#pragma once

#include "lv/foundation/thread_pool.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace lv {

// The worker count of the band processing: custom_core_count when set, else the hardware
// concurrency; never below 1, since the bands divide by it.
int band_worker_count();

// One process-wide pool for band work, created by the first call with that call's worker count, and
// the guard that keeps the calls apart. Every rectangle-form instance of the image band
// processing owns one, and so does parallel_bands.
//
// run() hands every band to the pool and returns once all of them have ended. A band that throws
// does not end the others; once all have ended, the first exception is rethrown on the calling
// thread, and whatever the bands wrote is partial. Calls of one runner must not overlap or nest (a
// nested call would wait for workers that are all busy with the outer one): such a call fails the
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
    // workers sizes the pool on the first call (at least 1); later calls keep that pool.
    void run(int workers, std::vector<std::function<void()>>& bands);

    // Workers of the pool; 0 before the first call.
    std::size_t worker_count() const;

private:
    const char* owner_;
    std::atomic<bool> running_{false};
    std::unique_ptr<thread_pool<void>> pool_;
};

} // namespace lv
