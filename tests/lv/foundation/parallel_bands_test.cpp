#include "lv/foundation/parallel_bands.h"
#include "lv/foundation/toolkit_assert.h"

#include "lv/foundation/global_storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

void set_core_count(int n)
{
    lv::global_storage<std::string, int>::remove("custom_core_count");
    if (n != 0)
        lv::global_storage<std::string, int>::set("custom_core_count", n);
}

std::vector<std::pair<int, int>> bands_of(int count)
{
    std::mutex mutex;
    std::vector<std::pair<int, int>> seen;
    lv::parallel_bands(count, [&](int first, int last) {
        std::lock_guard<std::mutex> guard(mutex);
        seen.emplace_back(first, last);
    });
    std::sort(seen.begin(), seen.end());
    return seen;
}

TEST(parallel_bands, cuts_the_range_like_the_image_bands)
{
    struct Case
    {
        int workers, count;
        std::vector<std::pair<int, int>> expected;
    };
    const Case cases[] = {
        {3, 10, {{0, 3}, {3, 6}, {6, 10}}},
        {4, 4, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
        // Empty bands are skipped; the last takes the whole range.
        {8, 5, {{0, 5}}},
        {2, 0, {}},
        {2, -3, {}},
    };
    for (const Case& c : cases) {
        set_core_count(c.workers);
        EXPECT_EQ(bands_of(c.count), c.expected) << c.workers << " workers, " << c.count;
    }
    set_core_count(0);
}

TEST(parallel_bands, failures_and_nested_calls_reach_the_caller)
{
    set_core_count(4);
    EXPECT_THROW(lv::parallel_bands(8,
                                    [](int first, int) {
                                        if (first == 4)
                                            throw std::bad_alloc();
                                    }),
                 std::bad_alloc);
    try {
        lv::parallel_bands(4, [](int, int) { lv::parallel_bands(2, [](int, int) {}); });
        ADD_FAILURE() << "the nested call went unnoticed";
    } catch (const lv::assertion_failure& failure) {
        const std::string text = failure.what();
        EXPECT_NE(text.find("must not overlap or nest"), std::string::npos) << text;
    }
    // Still usable afterwards.
    EXPECT_EQ(bands_of(8).size(), 4u);
    set_core_count(0);
}

} // namespace
