/*
 * Checks a pool's order, concurrency, shutdown and handling of small counts by giving it lambdas
 * that record what happened. Tasks wait in a queue until a worker takes one and passes its own
 * thread object in. Destroying the pool runs what is still queued, so results read after the
 * pool's scope are final; tests that look earlier poll until it is idle.
 */
#include "lv/foundation/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using pool = lv::thread_pool<void>;

// Both numbers are needed, as an empty queue can still leave tasks running.
void wait_idle(const pool& p)
{
    while (p.queue_length() != 0 || p.busy_count() != 0)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

// The vector needs no lock, as a single worker is the one thread that appends.
TEST(thread_pool, one_worker_runs_tasks_in_the_order_added)
{
    std::vector<int> order;
    {
        pool p(1);
        for (int i = 0; i < 50; ++i)
            p.add_task([&order, i](lv::thread&) { order.push_back(i); });
        wait_idle(p);
        EXPECT_EQ(order.size(), 50u);
    }
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(thread_pool, runs_tasks_concurrently_up_to_the_worker_count)
{
    std::atomic<int> running{0};
    std::atomic<int> peak{0};
    std::atomic<std::uint64_t> peak_busy{0};
    pool p(4);
    for (int i = 0; i < 8; ++i)
        p.add_task([&](lv::thread&) {
            const int now = ++running;
            int seen = peak;
            // A failed exchange loads the current peak into seen, so the loop ends once the peak
            // is at least as high as now.
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {
            }
            std::uint64_t busy = p.busy_count();
            std::uint64_t seen_busy = peak_busy;
            while (busy > seen_busy && !peak_busy.compare_exchange_weak(seen_busy, busy)) {
            }
            // Holds the worker long enough for others to start; without it the peak might stay at
            // 1.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            --running;
        });
    wait_idle(p);
    EXPECT_LE(peak.load(), 4);
    EXPECT_GE(peak.load(), 2);
    EXPECT_LE(peak_busy.load(), 4u);
    EXPECT_EQ(p.busy_count(), 0u);
    EXPECT_EQ(p.queue_length(), 0u);
}

TEST(thread_pool, destruction_runs_every_queued_task_first)
{
    std::atomic<int> done{0};
    {
        pool p(2);
        for (int i = 0; i < 10; ++i)
            p.add_task([&done](lv::thread&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                ++done;
            });
    }
    EXPECT_EQ(done.load(), 10);
}

// With a single worker the inner task cannot start until the outer one has returned, so it must
// find outer_done set.
TEST(thread_pool, a_task_may_add_tasks_to_its_own_pool)
{
    std::atomic<int> inner{0};
    std::atomic<bool> inner_after_outer{false};
    std::atomic<bool> outer_done{false};
    {
        pool p(1);
        p.add_task([&](lv::thread&) {
            p.add_task([&](lv::thread&) {
                inner_after_outer = outer_done.load();
                ++inner;
            });
            outer_done = true;
        });
        wait_idle(p);
    }
    EXPECT_EQ(inner.load(), 1);
    EXPECT_TRUE(inner_after_outer);
}

TEST(thread_pool, tasks_receive_their_worker_thread)
{
    std::mutex mutex;
    std::set<int> ids;
    {
        pool p(2);
        for (int i = 0; i < 20; ++i)
            p.add_task([&](lv::thread& worker) {
                std::lock_guard<std::mutex> guard(mutex);
                ids.insert(worker.id());
                EXPECT_FALSE(worker.finished());
            });
    }
    // One worker may happen to take all twenty tasks, so a second id is not certain.
    EXPECT_GE(ids.size(), 1u);
    EXPECT_LE(ids.size(), 2u);
}

TEST(thread_pool, a_count_below_one_still_gives_a_working_pool)
{
    for (int count : {0, -1, -100}) {
        SCOPED_TRACE(count);
        std::atomic<int> done{0};
        {
            pool p(count);
            EXPECT_EQ(p.worker_count(), 1u);
            for (int i = 0; i < 5; ++i)
                p.add_task([&done](lv::thread&) { ++done; });
            wait_idle(p);
            EXPECT_EQ(done.load(), 5);
        }
    }
}

TEST(thread_pool, many_producers)
{
    std::atomic<int> done{0};
    {
        pool p(3);
        std::vector<std::thread> producers;
        for (int t = 0; t < 4; ++t)
            producers.emplace_back([&] {
                for (int i = 0; i < 250; ++i)
                    p.add_task([&done](lv::thread&) { ++done; });
            });
        // The producers are joined inside the pool's scope, so no add_task can meet its
        // destruction; 4 * 250 tasks then give 1000.
        for (auto& producer : producers)
            producer.join();
    }
    EXPECT_EQ(done.load(), 1000);
}

} // namespace
