/*
 * Exercises lv::global_storage, a key-value store reached through static functions, where each
 * combination of template arguments has its own map. Setting a key that exists changes nothing,
 * and reading an absent one returns the caller's default. Contents outlive a single test, so the
 * tests remove the keys they set; the last one counts entries and relies on int_store being empty
 * when it starts.
 */
#include "lv/foundation/global_storage.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using text_store = lv::global_storage<std::string, std::string>;
using int_store = lv::global_storage<std::string, int>;
using flag_store = lv::global_storage<std::string, bool>;

TEST(global_storage, set_keeps_the_first_value_until_removed)
{
    text_store::set("k", "a");
    text_store::set("k", "b");
    EXPECT_EQ(text_store::get("k", "x"), "a");
    text_store::remove("k");
    EXPECT_EQ(text_store::get("k", "x"), "x");
    text_store::set("k", "b");
    EXPECT_EQ(text_store::get("k", "x"), "b");
    text_store::remove("k");
    text_store::remove("k"); // absent: nothing happens
    EXPECT_EQ(text_store::get("k", "x"), "x");
}

TEST(global_storage, reading_an_absent_key_gives_the_default_and_inserts_nothing)
{
    const auto size_before = int_store::data().size();
    EXPECT_EQ(int_store::get("custom_core_count", 7), 7);
    // data() hands out the map itself, so it is inspected here while holding the store's mutex.
    std::lock_guard<std::mutex> guard(int_store::lock());
    EXPECT_EQ(int_store::data().count("custom_core_count"), 0u);
    EXPECT_EQ(int_store::data().size(), size_before);
}

TEST(global_storage, named_flags)
{
    EXPECT_FALSE(flag_store::get("lc_dont_save_settings", false));
    flag_store::set("lc_dont_save_settings", true);
    EXPECT_TRUE(flag_store::get("lc_dont_save_settings", false));
    flag_store::remove("lc_dont_save_settings");
    EXPECT_FALSE(flag_store::get("lc_dont_save_settings", false));
    // A flag stored as false cannot be raised without removing it first.
    flag_store::set("f", false);
    flag_store::set("f", true);
    // The default is true, so a false result shows the stored value was found and not mistaken for
    // an absent key.
    EXPECT_FALSE(flag_store::get("f", true));
    flag_store::remove("f");
}

TEST(global_storage, instantiations_are_independent)
{
    int_store::set("shared", 1);
    EXPECT_EQ(text_store::get("shared", "none"), "none");
    // A different map type alone makes a separate store, so the 1 set above is not seen. The extra
    // parentheses keep the macro from splitting its argument at the template commas.
    EXPECT_EQ((lv::global_storage<std::string, int, std::map<std::string, int, std::greater<>>>::get("shared", 5)), 5);
    int_store::remove("shared");
}

TEST(global_storage, concurrent_setters_store_each_key_once)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // All four threads offer the same 500 keys with different values. Which thread wins a
            // key is not fixed, so only the number of entries is checked.
            for (int i = 0; i < 500; ++i)
                int_store::set("key" + std::to_string(i), t);
        });
    for (auto& thread : threads)
        thread.join();
    std::lock_guard<std::mutex> guard(int_store::lock());
    EXPECT_EQ(int_store::data().size(), 500u);
    int_store::data().clear();
}

} // namespace
