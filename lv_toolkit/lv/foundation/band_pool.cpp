#include "lv/foundation/band_pool.h"

#include "lv/foundation/global_storage.h"
#include "lv/foundation/thread_pool.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace lv {

namespace {

// What the bands of one call share with the waiting caller; it lives on the caller's stack.
struct call_state
{
    std::mutex mutex;
    std::condition_variable done;
    std::size_t outstanding = 0;
    std::exception_ptr first_failure;
};

void end_band(call_state& call, std::exception_ptr failure)
{
    std::lock_guard<std::mutex> guard(call.mutex);
    if (failure && !call.first_failure)
        call.first_failure = std::move(failure);
    --call.outstanding;
    // Notified under the lock: the caller may return, and the state go, as soon as it is released.
    call.done.notify_all();
}

// Set on the band pool's workers while they run a band.
thread_local bool on_band_worker = false;

thread_pool<void>& band_pool()
{
    // A hardware concurrency of 0 (unknown) still gets one worker.
    static thread_pool<void> pool(static_cast<int>(std::thread::hardware_concurrency()));
    return pool;
}

void run_inline(std::vector<std::function<void()>>& bands)
{
    std::exception_ptr first_failure;
    for (std::function<void()>& band : bands) {
        try {
            band();
        } catch (...) {
            if (!first_failure)
                first_failure = std::current_exception();
        }
        band = nullptr;
    }
    if (first_failure)
        std::rethrow_exception(first_failure);
}

} // namespace

std::size_t band_pool_worker_count()
{
    return band_pool().worker_count();
}

int band_worker_count()
{
    const int hardware = static_cast<int>(std::thread::hardware_concurrency());
    const int n = global_storage<std::string, int>::get("custom_core_count", hardware);
    return n < 1 ? 1 : n;
}

void run_bands(std::vector<std::function<void()>>& bands)
{
    if (bands.empty())
        return;
    if (on_band_worker) {
        run_inline(bands);
        return;
    }
    thread_pool<void>& pool = band_pool();
    call_state call;
    call.outstanding = bands.size();
    std::exception_ptr queue_failure;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        try {
            pool.add_task([&call, &band = bands[i]](thread&) {
                std::exception_ptr failure;
                on_band_worker = true;
                try {
                    band();
                } catch (...) {
                    failure = std::current_exception();
                }
                on_band_worker = false;
                // The band's copies go before the caller is released.
                band = nullptr;
                end_band(call, std::move(failure));
            });
        } catch (...) {
            // The bands already queued still run and use this call's state: wait for them.
            queue_failure = std::current_exception();
            std::lock_guard<std::mutex> guard(call.mutex);
            call.outstanding -= bands.size() - i;
            break;
        }
    }

    std::unique_lock<std::mutex> lock(call.mutex);
    call.done.wait(lock, [&call] { return call.outstanding == 0; });
    if (queue_failure)
        std::rethrow_exception(queue_failure);
    if (call.first_failure)
        std::rethrow_exception(call.first_failure);
}

} // namespace lv
