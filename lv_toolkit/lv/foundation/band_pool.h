#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace lv {

// The worker count of the band processing: custom_core_count when set, else the hardware
// concurrency; never below 1, since the bands divide by it.
int band_worker_count();

// The process-wide pool of band workers: one worker per hardware thread (at least one), created by
// the first band run and shared by every instance of the image band processing (both forms) and
// parallel_bands. A call asking for more bands than there are workers queues the rest; the results
// do not depend on it.
std::size_t band_pool_worker_count();

// Hands every band to the band pool and returns once all of them have ended. A band that throws does
// not end the others; once all have ended, the first exception is rethrown on the calling thread,
// and whatever the bands wrote before is partial.
//
// One rule for every caller: calls from any threads may overlap, and a call from inside a band
// (band work nested in band work) finishes too. A nested call runs its bands one after another on
// the worker that makes it: the pool's workers may all be busy with the outer bands, and a worker
// that queued the inner ones and waited would wait for ever.
void run_bands(std::vector<std::function<void()>>& bands);

} // namespace lv
