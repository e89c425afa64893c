#include "lv/foundation/process_wait.h"

#include "lv/foundation/process_wait_handler.h"

#include "../../process_wait_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Records what the waits ask of it; answers each wait_for with the next answer (true once they run out) and runs
// inside (what an event handled during the wait would do) on the first.
struct recording_handler : lv::process_wait_handler
{
    std::vector<std::string> calls;
    std::vector<bool> answers;
    std::function<void()> inside;

    void wait_begins(const QString& subject, lv::wait_activity) override
    {
        calls.push_back("begins " + subject.toStdString());
    }
    bool wait_for(int milliseconds) override
    {
        calls.push_back("wait " + std::to_string(milliseconds));
        if (inside) {
            const std::function<void()> once = std::move(inside);
            inside = nullptr;
            once();
        }
        if (answers.empty())
            return true;
        const bool answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    void wait_progress(double fraction) override { calls.push_back("progress " + std::to_string(fraction)); }
    void wait_progress_ends() override { calls.push_back("progress ends"); }
    void wait_ends() override { calls.push_back("ends"); }
};

} // namespace

TEST(process_wait, without_a_handler_the_caller_waits_its_own_way)
{
    lv::process_wait wait("a.png");
    EXPECT_FALSE(wait.handled());
    EXPECT_TRUE(wait.wait_for(20));
    EXPECT_FALSE(wait.cancelled());
}

TEST(process_wait, nested_waits_are_one_wait_for_the_handler_and_share_its_cancel)
{
    recording_handler handler;
    const installed_wait_handler scope(&handler);
    handler.answers = {true, false};
    {
        lv::process_wait load("a.png");
        EXPECT_TRUE(load.handled());
        {
            lv::process_wait exiftool;
            EXPECT_TRUE(exiftool.wait_for(10));
        }
        lv::process_wait decoder("inner name");
        EXPECT_FALSE(decoder.wait_for(20));
        // Cancelled for the whole load: no wait inside reaches the handler again.
        EXPECT_FALSE(decoder.wait_for(20));
        EXPECT_TRUE(decoder.cancelled());
        EXPECT_TRUE(load.cancelled());
        lv::process_wait later;
        EXPECT_TRUE(later.cancelled());
    }
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"begins a.png", "wait 10", "wait 20", "ends"}));

    // The next load starts afresh.
    handler.calls.clear();
    lv::process_wait next("b.png");
    EXPECT_FALSE(next.cancelled());
    EXPECT_TRUE(next.wait_for(5));
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"begins b.png", "wait 5"}));
}

// Progress that an inner wait (the JPEG decoder's) reports reaches the handler, within 0 to 1, until that wait ends;
// what is waited for next (ExifTool) has told nothing.
TEST(process_wait, progress_reported_by_a_wait_holds_until_that_wait_ends)
{
    recording_handler handler;
    const installed_wait_handler scope(&handler);
    {
        lv::process_wait load("a.jpg");
        {
            lv::process_wait decoder;
            decoder.report_progress(0.25);
            EXPECT_TRUE(decoder.wait_for(10));
            decoder.report_progress(1.5);
        }
        lv::process_wait exiftool;
        EXPECT_TRUE(exiftool.wait_for(20));
    }
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"begins a.jpg", "progress 0.250000", "wait 10",
                                                       "progress 1.000000", "progress ends", "wait 20", "ends"}));
}

TEST(process_wait, a_wait_begun_from_an_event_inside_another_is_refused)
{
    recording_handler handler;
    const installed_wait_handler scope(&handler);
    bool refused = false, waited = true;
    handler.inside = [&] {
        // A second load started by an event that the first one's wait handles.
        lv::process_wait second("second.png");
        refused = second.cancelled();
        waited = second.wait_for(20);
    };
    lv::process_wait first("first.png");
    EXPECT_TRUE(first.wait_for(10));
    EXPECT_TRUE(refused);
    EXPECT_FALSE(waited);
    // The first goes on; the refused one never reached the handler.
    EXPECT_FALSE(first.cancelled());
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"begins first.png", "wait 10"}));
}

TEST(process_wait, install_hands_back_the_handler_before)
{
    recording_handler a, b;
    lv::process_wait_handler* const original = lv::process_wait::install(&a);
    EXPECT_EQ(lv::process_wait::install(&b), &a);
    {
        // A handler installed while a wait runs takes over from the next wait on.
        lv::process_wait wait("x");
        EXPECT_EQ(lv::process_wait::install(&a), &b);
        wait.wait_for(1);
    }
    EXPECT_EQ(lv::process_wait::install(original), &a);
    EXPECT_EQ(b.calls, (std::vector<std::string>{"begins x", "wait 1", "ends"}));
    EXPECT_TRUE(a.calls.empty());
}
