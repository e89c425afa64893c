#include "lv/foundation/thread_pool.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace {

void wait_idle(const lv::thread_pool<void>& pool)
{
    while (pool.queue_length() != 0 || pool.busy_count() != 0)
        std::this_thread::yield();
}

// The cost of queueing and running 1,000 empty tasks, until the pool is idle again.
void bm_thousand_empty_tasks(benchmark::State& state)
{
    lv::thread_pool<void> pool(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            pool.add_task([](lv::thread&) {});
        wait_idle(pool);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(bm_thousand_empty_tasks)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Creating and destroying an idle pool: destruction wakes the waiting workers, so this stays
// far below the one-second wait slice of the workers.
void bm_pool_create_destroy(benchmark::State& state)
{
    for (auto _ : state) {
        lv::thread_pool<void> pool(static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(pool.worker_count());
    }
}
BENCHMARK(bm_pool_create_destroy)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same with the workers already asleep on the condition variable before destruction.
void bm_pool_create_idle_destroy(benchmark::State& state)
{
    for (auto _ : state) {
        lv::thread_pool<void> pool(static_cast<int>(state.range(0)));
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        state.ResumeTiming();
    }
}
BENCHMARK(bm_pool_create_idle_destroy)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
