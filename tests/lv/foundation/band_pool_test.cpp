#include "lv/foundation/band_runner.h"
#include "lv/foundation/parallel_bands.h"
#include "lv/image/image_simple.h"

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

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

// A band runner inside a band of another runs its bands on that worker instead of waiting for a
// pool whose workers are all taken by the outer bands.
TEST(band_pool, a_runner_inside_a_band_of_another_runs_in_place)
{
    const int outer_bands = static_cast<int>(lv::band_pool_worker_count()) * 2;
    std::atomic<int> inner{0};
    lv::parallel_bands(outer_bands, [&](int first, int last) {
        for (int i = first; i < last; ++i) {
            lv::image_unified<lv::image_crossbreed> image(4, 4, true);
            lv::image_threaded_process<lv::image_crossbreed, 0>(
                image, [&](lv::image_unified<lv::image_crossbreed>&, lv::unified_pixel_iterator<lv::image_crossbreed>,
                           lv::unified_pixel_iterator<lv::image_crossbreed>, std::uint64_t) { ++inner; });
        }
    });
    EXPECT_EQ(inner.load(), outer_bands * lv::band_worker_count());
}

} // namespace
