/*
 * Checks how a count is cut into ranges from first up to but not including last, and how
 * exceptions and nested calls behave. The number of workers comes from a value in global storage,
 * which the tests set before the calls and remove afterwards because it would reach later tests
 * too.
 */
#include "lv/foundation/parallel_bands.h"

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

// The callback may run on several threads at once, so the list is guarded, and it is sorted
// because bands finish in no fixed order.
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
    // Ten over three workers gives bands of 10 / 3 = 3, and the last takes the remainder up to 10.
    // Five over eight gives 5 / 8 = 0, so seven bands are empty and the last covers 0 to 5.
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

TEST(parallel_bands, failures_reach_the_caller_and_nested_calls_run)
{
    set_core_count(4);
    EXPECT_THROW(lv::parallel_bands(8,
                                    [](int first, int) {
                                        // Eight over four workers starts bands at 0, 2, 4 and 6,
                                        // so exactly one throws.
                                        if (first == 4)
                                            throw std::bad_alloc();
                                    }),
                 std::bad_alloc);
    // A nested call covers its whole range, on the worker of the outer band.
    std::mutex mutex;
    std::vector<std::pair<int, int>> inner;
    lv::parallel_bands(4, [&](int, int) {
        lv::parallel_bands(2, [&](int first, int last) {
            std::lock_guard<std::mutex> guard(mutex);
            inner.emplace_back(first, last);
        });
    });
    std::sort(inner.begin(), inner.end());
    EXPECT_EQ(inner, (std::vector<std::pair<int, int>>(4, {0, 2})));
    // A nested failure reaches the outermost caller.
    EXPECT_THROW(
        lv::parallel_bands(4, [](int, int) { lv::parallel_bands(2, [](int, int) { throw std::bad_alloc(); }); }),
        std::bad_alloc);
    // After the failures a new call must still be cut into its full four bands.
    EXPECT_EQ(bands_of(8).size(), 4u);
    set_core_count(0);
}

} // namespace
