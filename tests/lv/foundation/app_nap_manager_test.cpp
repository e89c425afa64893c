/*
 * Compares the activities that lv::process_activity::running() reports, as pairs of options and
 * reason, with an exact list after start and stop calls on an lv::app_nap_manager. The comparison
 * covers order and count too, so a test relies on no other activity running when it begins.
 */
#include "lv/foundation/app_nap_manager.h"
#include "lv/foundation/process_activity.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::pair<uint64_t, QString>> running()
{
    std::vector<std::pair<uint64_t, QString>> out;
    for (const auto& a : lv::process_activity::running())
        out.emplace_back(a.options, a.reason);
    return out;
}

using list = std::vector<std::pair<uint64_t, QString>>;

} // namespace

TEST(app_nap_manager, a_second_start_is_ignored_and_one_stop_ends_it)
{
    lv::app_nap_manager m;
    m.start_user("first");
    m.start_user("second");
    EXPECT_EQ(running(), (list{{0x00EFFFFF, "first"}}));
    m.stop_user();
    EXPECT_EQ(running(), list{});
    // Nothing is left to stop here: both calls must leave the list empty.
    m.stop_user();
    m.stop_background();
    EXPECT_EQ(running(), list{});
}

TEST(app_nap_manager, user_and_background_activities_are_independent)
{
    lv::app_nap_manager m;
    m.start_user("export");
    m.start_background("index");
    EXPECT_EQ(running(), (list{{0x00EFFFFF, "export"}, {0xFF, "index"}}));
    m.stop_background();
    EXPECT_EQ(running(), (list{{0x00EFFFFF, "export"}}));
    m.stop_user();
    EXPECT_EQ(running(), list{});
}

TEST(app_nap_manager, destruction_leaves_running_activities_in_force)
{
    {
        lv::app_nap_manager m;
        m.start_background("long work");
    }
    // The manager is gone at this point, yet the entry must remain.
    EXPECT_EQ(running(), (list{{0xFF, "long work"}}));
}
