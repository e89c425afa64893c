/*
 * Exercises lv::band_runner::run with small sets of closures and checks two promises: a failing
 * band's exception comes out of run only after the other bands have ended, and a call made while
 * another is in progress on the same runner fails with lv::assertion_failure. Atomic counters,
 * which outlive the calls, record which bands really ran. Sleeps, a flag and promises put the
 * bands and calls into the order a test needs.
 */
#include "lv/foundation/band_runner.h"
#include "lv/foundation/toolkit_assert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const overlap_text = "calls of one band runner must not overlap or nest";

// Each closure holds its own copy of body and its index, so the bands stay valid after this
// function returns; whatever body captured by reference must still outlive the run.
std::vector<std::function<void()>> bands_of(int n, std::function<void(int)> body)
{
    std::vector<std::function<void()>> bands;
    for (int i = 0; i < n; ++i)
        bands.emplace_back([body, i] { body(i); });
    return bands;
}

TEST(band_runner, a_throwing_band_reaches_the_caller_after_every_band_ended)
{
    lv::band_runner runner("test runner");
    std::atomic<int> ended{0};
    auto bands = bands_of(4, [&ended](int i) {
        if (i == 1)
            throw std::runtime_error("band 1 failed");
        // The others outlast the failing band: the call must still wait for them.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ++ended;
    });
    try {
        runner.run(4, bands);
        ADD_FAILURE() << "the failure did not reach the caller";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "band 1 failed");
    }
    // Bands 0, 2 and 3 each add one after their sleep; a smaller count would mean that run
    // returned early.
    EXPECT_EQ(ended.load(), 3);

    // Only the first failure is rethrown; the runner is usable again afterwards.
    auto all_fail = bands_of(3, [](int) { throw std::string("failed"); });
    EXPECT_THROW(runner.run(4, all_fail), std::string);
    auto fine = bands_of(4, [&ended](int) { ++ended; });
    runner.run(4, fine);
    // The 3 from the first run plus 4 new bands; the run in which all failed adds nothing.
    EXPECT_EQ(ended.load(), 7);
    EXPECT_EQ(runner.worker_count(), 4u);
}

TEST(band_runner, the_failure_that_happened_first_is_rethrown)
{
    // Band 0 fails at once, band 1 later: the caller gets band 0's failure, not the last one.
    lv::band_runner runner("test runner");
    std::atomic<bool> band_0_throws{false};
    auto bands = bands_of(2, [&band_0_throws](int i) {
        if (i == 0) {
            band_0_throws = true;
            throw std::runtime_error("band 0 failed first");
        }
        // Holds band 1 back until band 0 is about to throw, whichever of them is scheduled first.
        while (!band_0_throws)
            std::this_thread::yield();
        // Time for band 0's failure to be recorded.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        throw std::runtime_error("band 1 failed later");
    });
    try {
        runner.run(2, bands);
        ADD_FAILURE() << "the failure did not reach the caller";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "band 0 failed first");
    }
}

TEST(band_runner, a_nested_call_fails_the_assertion_in_the_outer_caller)
{
    lv::band_runner runner("test runner");
    std::atomic<int> inner_runs{0};
    auto inner = bands_of(2, [&inner_runs](int) { ++inner_runs; });
    auto outer = bands_of(2, [&](int i) {
        // The inner call throws inside band 0, so its assertion travels to the outer caller like
        // any other band failure.
        if (i == 0)
            runner.run(2, inner);
    });
    try {
        runner.run(2, outer);
        ADD_FAILURE() << "the nested call went unnoticed";
    } catch (const lv::assertion_failure& failure) {
        const std::string text = failure.what();
        EXPECT_NE(text.find(overlap_text), std::string::npos) << text;
        EXPECT_NE(text.find("test runner"), std::string::npos) << text;
    }
    // The nested call must be refused before it starts any of its bands.
    EXPECT_EQ(inner_runs.load(), 0);
}

TEST(band_runner, an_overlapping_call_fails_and_leaves_the_running_call_alone)
{
    lv::band_runner runner("test runner");
    std::promise<void> started, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> done{0};
    auto slow = bands_of(1, [&](int) {
        started.set_value();
        released.wait();
        ++done;
    });
    std::thread first([&] { runner.run(1, slow); });
    // Once the band has signalled, the first call is certainly in progress, and it stays so until
    // release is set.
    started.get_future().wait();

    auto second = bands_of(1, [&done](int) { done += 10; });
    EXPECT_THROW(runner.run(1, second), lv::assertion_failure);
    release.set_value();
    first.join();
    // Only the slow band counted: a refused call that still ran its band would have added 10.
    EXPECT_EQ(done.load(), 1);

    // Once the first call has returned, calls are accepted again.
    runner.run(1, second);
    EXPECT_EQ(done.load(), 11);
}

} // namespace
