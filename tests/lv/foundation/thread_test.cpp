/*
 * Runs lv::thread and lv::thread_wait through construction, work, hooks, restart and destruction,
 * and checks the flags at those points. Work gets the thread itself as its argument, so a test can
 * note the flags from inside a run and compare them with what the owner sees after join(). Values
 * that both sides touch during a run are atomics, while plain vectors are read only after join().
 * Inner scopes matter where the destructor is what is being tested.
 */
#include "lv/foundation/thread.h"
#include "lv/foundation/thread_wait.h"
#include "lv/foundation/toolkit_error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(thread, default_constructed_is_finished_and_runs_nothing)
{
    lv::thread t;
    EXPECT_TRUE(t.finished());
    EXPECT_FALSE(t.stopped());
    EXPECT_FALSE(t.has_work());
    t.join(); // never started: nothing to join
    t.join();
}

TEST(thread, ids_increase_with_each_construction)
{
    lv::thread a;
    lv::thread b;
    lv::thread_wait c;
    EXPECT_GE(a.id(), 1);
    // The exact steps of one hold only while nothing else constructs a thread between these lines.
    // thread_wait draws from the same sequence.
    EXPECT_EQ(b.id(), a.id() + 1);
    EXPECT_EQ(c.id(), b.id() + 1);
}

TEST(thread, finished_work_leaves_both_flags_set_and_releases_the_work)
{
    // Counts owners: the work's captured copy makes the count more than 1, so 1 after join() means
    // that the function object was destroyed, not merely run.
    auto token = std::make_shared<int>(0);
    std::atomic<bool> saw_running_state{false};
    lv::thread t(
        [token, &saw_running_state](lv::thread& self) { saw_running_state = !self.finished() && !self.stopped(); });
    t.join();
    EXPECT_TRUE(saw_running_state);
    EXPECT_TRUE(t.finished());
    EXPECT_TRUE(t.stopped());
    EXPECT_FALSE(t.has_work());
    EXPECT_EQ(token.use_count(), 1); // the captured copy went with the work
}

TEST(thread, destroying_a_plain_thread_stops_work_that_polls_the_flag)
{
    std::atomic<int> rounds{0};
    {
        lv::thread t([&rounds](lv::thread& self) {
            while (!self.stopped()) {
                ++rounds;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        // Waits for the first round. Without this the destructor could set the flag before the
        // work looks at it, and rounds would stay 0.
        while (rounds == 0)
            std::this_thread::yield();
    }
    EXPECT_GT(rounds.load(), 0);
}

TEST(thread, thread_wait_destruction_waits_for_the_work_without_stopping_it)
{
    std::atomic<bool> stop_seen{false};
    std::atomic<bool> done{false};
    {
        auto t = std::make_unique<lv::thread_wait>([&](lv::thread& self) {
            // Long enough that the scope has normally ended and destruction is already waiting
            // when the flag is read.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            stop_seen = self.stopped();
            done = true;
        });
    }
    EXPECT_TRUE(done);
    EXPECT_FALSE(stop_seen);
}

TEST(thread, can_run_again_after_a_join)
{
    std::vector<int> runs;
    lv::thread t([&runs](lv::thread&) { runs.push_back(1); });
    t.join();
    // The first run left stopped() true; -2 would show that start() had not cleared it.
    t.start([&runs](lv::thread& self) { runs.push_back(self.stopped() ? -2 : 2); });
    t.join();
    EXPECT_EQ(runs, (std::vector<int>{1, 2}));
    EXPECT_TRUE(t.finished());
}

TEST(thread, hooks_run_in_list_order_at_their_moments)
{
    // Declared outside the scope because the destruction hooks still write to it while t is being
    // destroyed.
    std::vector<std::string> events;
    std::atomic<bool> release{false};
    {
        lv::thread t;
        t.add_after_work_hook([&] { events.push_back("after"); });
        t.add_after_work_hook_with_thread([&](lv::thread& self) {
            events.push_back(self.finished() && self.stopped() ? "after with finished thread" : "after, wrong flags");
        });
        t.add_destruction_hook([&] { events.push_back("destruction"); });
        t.add_destruction_hook_with_thread([&](lv::thread& self) {
            events.push_back(self.stopped() ? "destruction with stop" : "destruction with thread");
        });
        t.start([&](lv::thread&) {
            while (!release)
                std::this_thread::yield();
            events.push_back("work");
        });
        release = true;
        t.join();
    }
    EXPECT_EQ(events, (std::vector<std::string>{"work", "after", "after with finished thread", "destruction",
                                                "destruction with stop"}));
}

} // namespace

namespace {

TEST(thread, stop_requested_is_apart_from_finished)
{
    lv::thread t([](lv::thread&) {});
    t.join();
    EXPECT_TRUE(t.finished());
    EXPECT_TRUE(t.stopped());
    // stopped() is also true after a run that simply ended, so only stop_requested() tells whether
    // someone asked.
    EXPECT_FALSE(t.stop_requested());

    std::atomic<bool> asked{false};
    t.start([&asked](lv::thread& self) {
        while (!self.stop_requested())
            std::this_thread::yield();
        asked = self.stopped();
    });
    t.request_stop();
    t.join();
    EXPECT_TRUE(asked);
    // A new run starts without the old request.
    t.start([&asked](lv::thread& self) { asked = self.stop_requested(); });
    t.join();
    // The run before left true here, so false can only come from the new run.
    EXPECT_FALSE(asked);
}

TEST(thread, a_thread_that_would_wait_for_itself_is_handled)
{
    // start() and join() from the thread's own run fail instead of ending the program.
    std::vector<std::string> failures;
    lv::thread t([&failures](lv::thread& self) {
        try {
            self.join();
        } catch (const lv::toolkit_error& e) {
            failures.push_back(e.what());
        }
        try {
            self.start([](lv::thread&) {});
        } catch (const lv::toolkit_error& e) {
            failures.push_back(e.what());
        }
    });
    t.join();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_NE(failures[0].find("cannot wait for itself"), std::string::npos);

    // Destroyed by its own after-work hook: the system thread ends on its own.
    std::promise<void> destroyed;
    // The hook deletes the object, so the pointer may dangle as soon as start() is called. The
    // test therefore waits on the promise and not with join().
    auto* self_owned = new lv::thread;
    self_owned->add_after_work_hook_with_thread([&destroyed](lv::thread& self) {
        delete &self;
        destroyed.set_value();
    });
    self_owned->start([](lv::thread&) {});
    destroyed.get_future().wait();
}

TEST(thread_death, destroying_a_thread_from_its_own_work_ends_with_a_message)
{
    // This style runs the test binary afresh for the death test instead of only forking, which
    // suits code that starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The promise is never fulfilled, so the child process can end only through the thread's own
    // failure, whose message must match.
    EXPECT_DEATH(
        {
            auto* t = new lv::thread;
            std::promise<void> never;
            t->start([](lv::thread& self) { delete &self; });
            never.get_future().wait();
        },
        "destroyed from inside its own work function");
}

} // namespace
