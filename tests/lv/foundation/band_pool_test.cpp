#include "lv/foundation/band_pool.h"
#include "lv/foundation/parallel_bands.h"
#include "lv/image/image_simple.h"
#include "lv/image/image_threaded_process.h"

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::function<void()>> bands_of(int n, std::function<void(int)> body)
{
    std::vector<std::function<void()>> bands;
    for (int i = 0; i < n; ++i)
        bands.emplace_back([body, i] { body(i); });
    return bands;
}

// Runs band work on a thread of its own and waits a minute at most. Band work that deadlocks cannot be undone from
// here: the program ends with a message instead of hanging until the test runner gives up.
void finishes_in_time(const std::function<void()>& work)
{
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> done = finished->get_future();
    std::thread([work, finished] {
        try {
            work();
            finished->set_value();
        } catch (...) {
            finished->set_exception(std::current_exception());
        }
    }).detach();
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        std::fprintf(stderr, "band work did not finish within 60 s: it waits for workers that never come\n");
        std::_Exit(1);
    }
    done.get();
}

int thread_count()
{
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The first band work of this program: every kind of band user afterwards leaves one pool of
// workers behind, sized to the machine.
TEST(band_pool, every_band_user_shares_one_pool)
{
    const int before = thread_count();
    std::atomic<int> work{0};
    lv::image_unified<lv::image_crossbreed> crossbreed(16, 16, true);
    lv::image_unified<lv::image_simple<4, unsigned char>> simple(16, 16, true);
    for (int round = 0; round < 3; ++round) {
        lv::image_threaded_process<lv::image_crossbreed, 0>(
            crossbreed, QRect(0, 0, 16, 16), [&](lv::image_unified<lv::image_crossbreed>&, QRect) { ++work; }, false);
        lv::image_threaded_process<lv::image_simple<4, unsigned char>, 1>(
            simple, QRect(0, 0, 16, 16), [&](lv::image_unified<lv::image_simple<4, unsigned char>>&, QRect) { ++work; },
            true);
        lv::image_threaded_process<lv::image_crossbreed, 0>(
            crossbreed, [&](lv::image_unified<lv::image_crossbreed>&, lv::unified_pixel_iterator<lv::image_crossbreed>,
                            lv::unified_pixel_iterator<lv::image_crossbreed>, std::uint64_t) { ++work; });
        lv::parallel_bands(16, [&](int, int) { ++work; });
        // Library users of the pool: an image operation and a scaling in bands.
        crossbreed.blur(2);
        simple.scaled_bilinear(7, 5);
    }
    EXPECT_GT(work.load(), 0);
    const std::size_t machine = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_EQ(lv::band_pool_worker_count(), machine);
    EXPECT_EQ(thread_count() - before, static_cast<int>(machine));
}

// Band work inside band work finishes, whatever form either call has and although the outer bands take every
// worker of the pool: an inner call must not queue its bands behind busy workers and wait for them.
TEST(band_pool, band_work_nested_in_band_work_finishes)
{
    const int outer_bands = static_cast<int>(lv::band_pool_worker_count()) * 2;
    std::atomic<int> ranges{0};
    std::atomic<int> rectangles{0};
    std::atomic<int> plain{0};
    finishes_in_time([&] {
        lv::parallel_bands(outer_bands, [&](int first, int last) {
            for (int i = first; i < last; ++i) {
                lv::image_unified<lv::image_crossbreed> image(4, 4, true);
                lv::image_threaded_process<lv::image_crossbreed, 0>(
                    image,
                    [&](lv::image_unified<lv::image_crossbreed>&, lv::unified_pixel_iterator<lv::image_crossbreed>,
                        lv::unified_pixel_iterator<lv::image_crossbreed>, std::uint64_t) { ++ranges; });
                // The same instance as the outer rectangle call below, nested in it.
                lv::image_threaded_process<lv::image_crossbreed, 1>(
                    image, QRect(0, 0, 4, 4), [&](lv::image_unified<lv::image_crossbreed>&, QRect) { ++rectangles; },
                    false);
                auto bands = bands_of(3, [&](int) { ++plain; });
                lv::run_bands(bands);
            }
        });
    });
    EXPECT_EQ(ranges.load(), outer_bands * lv::band_worker_count());
    EXPECT_EQ(rectangles.load(), outer_bands);
    EXPECT_EQ(plain.load(), outer_bands * 3);

    std::atomic<int> inner{0};
    lv::image_unified<lv::image_crossbreed> outer(8, 8, true);
    finishes_in_time([&] {
        lv::image_threaded_process<lv::image_crossbreed, 1>(
            outer, QRect(0, 0, 8, 8),
            [&](lv::image_unified<lv::image_crossbreed>& image, QRect) {
                lv::image_threaded_process<lv::image_crossbreed, 1>(
                    image, QRect(0, 0, 8, 8), [&](lv::image_unified<lv::image_crossbreed>&, QRect) { ++inner; }, true);
            },
            false);
    });
    EXPECT_EQ(inner.load(), 1);
}

// Calls from several threads at once, on the same instances, each finish with all of their own bands done.
TEST(band_pool, overlapping_calls_from_several_threads_finish)
{
    constexpr int callers = 4;
    constexpr int rounds = 20;
    std::vector<lv::image_unified<lv::image_simple<4, unsigned char>>> images;
    for (int c = 0; c < callers; ++c)
        images.emplace_back(33, 17, true);
    std::vector<int> sums(callers, 0);
    // Every caller counts in a channel of its own image: opaque black to begin with.
    std::vector<unsigned char> start;
    for (int c = 0; c < callers; ++c)
        start.push_back(images[std::size_t(c)].image.data[c]);
    finishes_in_time([&] {
        std::vector<std::thread> threads;
        for (int c = 0; c < callers; ++c)
            threads.emplace_back([&, c] {
                using image_type = lv::image_unified<lv::image_simple<4, unsigned char>>;
                for (int round = 0; round < rounds; ++round) {
                    lv::image_threaded_process<lv::image_simple<4, unsigned char>, 0>(
                        images[std::size_t(c)], QRect(0, 0, 33, 17),
                        [c](image_type& image, QRect band) {
                            for (int y = band.top(); y <= band.bottom(); ++y)
                                for (int x = band.left(); x <= band.right(); ++x)
                                    ++image.image.data[(std::size_t(y) * 33 + std::size_t(x)) * 4 + std::size_t(c)];
                        },
                        c % 2 == 1);
                    std::atomic<int> sum{0};
                    lv::parallel_bands(100, [&sum](int first, int last) { sum += last - first; });
                    sums[std::size_t(c)] += sum.load();
                }
            });
        for (std::thread& t : threads)
            t.join();
    });
    for (int c = 0; c < callers; ++c) {
        EXPECT_EQ(sums[std::size_t(c)], rounds * 100);
        const unsigned char* data = images[std::size_t(c)].image.data;
        int wrong = 0;
        for (int i = 0; i < 33 * 17; ++i)
            wrong += data[std::size_t(i) * 4 + std::size_t(c)] != (unsigned char)(start[std::size_t(c)] + rounds);
        EXPECT_EQ(wrong, 0) << "caller " << c;
    }
}

TEST(band_pool, a_throwing_band_reaches_the_caller_after_every_band_ended)
{
    std::atomic<int> ended{0};
    auto bands = bands_of(4, [&ended](int i) {
        if (i == 1)
            throw std::runtime_error("band 1 failed");
        // The others outlast the failing band: the call must still wait for them.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ++ended;
    });
    try {
        lv::run_bands(bands);
        ADD_FAILURE() << "the failure did not reach the caller";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "band 1 failed");
    }
    EXPECT_EQ(ended.load(), 3);

    // Only the first failure is rethrown; the pool is usable again afterwards.
    auto all_fail = bands_of(3, [](int) { throw std::string("failed"); });
    EXPECT_THROW(lv::run_bands(all_fail), std::string);
    auto fine = bands_of(4, [&ended](int) { ++ended; });
    lv::run_bands(fine);
    EXPECT_EQ(ended.load(), 7);
}

TEST(band_pool, the_failure_that_happened_first_is_rethrown)
{
    // Band 0 fails at once, band 1 later: the caller gets band 0's failure, not the last one.
    std::atomic<bool> band_0_throws{false};
    auto bands = bands_of(2, [&band_0_throws](int i) {
        if (i == 0) {
            band_0_throws = true;
            throw std::runtime_error("band 0 failed first");
        }
        while (!band_0_throws)
            std::this_thread::yield();
        // Time for band 0's failure to be recorded.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        throw std::runtime_error("band 1 failed later");
    });
    try {
        lv::run_bands(bands);
        ADD_FAILURE() << "the failure did not reach the caller";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "band 0 failed first");
    }
}

} // namespace
