/*
 * Checks how image_threaded_process cuts work into bands and how it behaves when a band throws or
 * starts another call. The tests pin the worker count through the custom_core_count entry, let the
 * band callbacks note what they were given, and compare the notes with ranges worked out by hand.
 * Callbacks may run on several threads, so shared notes sit behind a mutex or in an atomic. The
 * entry is global, so the tests that set it end by removing it again.
 */
#include "lv/foundation/global_storage.h"
#include "lv/image/image_simple.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using simple_4 = lv::image_simple<4, unsigned char>;

// The entry is removed before a new value is set, and 0 stops after the removal, which leaves no
// custom count. Negative counts are stored as they are.
void set_core_count(int n)
{
    lv::global_storage<std::string, int>::remove("custom_core_count");
    if (n != 0)
        lv::global_storage<std::string, int>::set("custom_core_count", n);
}

// The mutex guards bands while callbacks append. sorted() takes no lock, so it may be called only
// after the threaded call has returned.
struct band_log
{
    std::mutex mutex;
    std::vector<QRect> bands;

    std::vector<QRect> sorted()
    {
        std::vector<QRect> result = bands;
        std::sort(result.begin(), result.end(), [](const QRect& a, const QRect& b) {
            return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
        });
        return result;
    }
};

// The image has no pixels: the bands come from rect alone, and the callback only records them.
template <int K> std::vector<QRect> run_rect_form(QRect rect, bool columns)
{
    lv::image_unified<lv::image_crossbreed> image;
    band_log log;
    lv::image_threaded_process<lv::image_crossbreed, K>(
        image, rect,
        [&log](lv::image_unified<lv::image_crossbreed>&, QRect band) {
            std::lock_guard<std::mutex> guard(log.mutex);
            log.bands.push_back(band);
        },
        columns);
    return log.sorted();
}

// Both corners are inclusive, unlike the width and height form: rows(0, 0, 6, 332) equals QRect(0,
// 0, 7, 333).
QRect rows(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

TEST(image_threaded_process, rectangle_bands)
{
    struct Case
    {
        int workers;
        QRect rect;
        bool columns;
        std::vector<QRect> expected;
    };
    // The height is divided by the worker count, rounding down, and the last band takes the rest:
    // 1000 rows on 3 workers give 333, 333 and 334. With columns set the width is cut instead: 100
    // / 4 = 25. A rectangle of no size yields no calls.
    const Case cases[] = {
        {3, QRect(0, 0, 7, 1000), false, {rows(0, 0, 6, 332), rows(0, 333, 6, 665), rows(0, 666, 6, 999)}},
        {8, QRect(2, 0, 4, 1000), false,
         [] {
             std::vector<QRect> v;
             for (int i = 0; i < 8; ++i)
                 v.push_back(rows(2, 125 * i, 5, 125 * i + 124));
             return v;
         }()},
        // Seven empty bands are skipped; the last one takes all five rows.
        {8, QRect(0, 3, 4, 5), false, {rows(0, 3, 3, 7)}},
        {4,
         rows(10, 5, 109, 9),
         true,
         {rows(10, 5, 34, 9), rows(35, 5, 59, 9), rows(60, 5, 84, 9), rows(85, 5, 109, 9)}},
        {1, QRect(-3, 4, 50, 60), false, {QRect(-3, 4, 50, 60)}},
        {2, QRect(0, 0, 0, 0), false, {}},
        // A count below 1 counts as one worker.
        {-2, QRect(0, 0, 9, 9), true, {QRect(0, 0, 9, 9)}},
    };
    for (const Case& c : cases) {
        set_core_count(c.workers);
        EXPECT_EQ(run_rect_form<0>(c.rect, c.columns), c.expected) << c.workers << " workers";
    }
    // K = 1: one band whatever the worker count.
    set_core_count(5);
    EXPECT_EQ(run_rect_form<1>(QRect(0, 0, 30, 40), false), std::vector<QRect>{QRect(0, 0, 30, 40)});
    set_core_count(0);
}

TEST(image_threaded_process, pixel_ranges_are_runs_of_whole_rows)
{
    struct range
    {
        std::ptrdiff_t begin_offset, end_offset;
        std::uint64_t offset;
        int width;
        // Bands with equal begins are ordered by their ends, which the case of 3 workers and 2
        // rows needs: its ranges are 0 to 0 twice and 0 to 24, all beginning at 0.
        bool operator<(const range& other) const
        {
            return begin_offset != other.begin_offset ? begin_offset < other.begin_offset
                                                      : end_offset < other.end_offset;
        }
        bool operator==(const range& other) const
        {
            return begin_offset == other.begin_offset && end_offset == other.end_offset && offset == other.offset &&
                   width == other.width;
        }
    };
    struct Case
    {
        int workers, height;
        std::vector<int> first_rows; // plus the end row
    };
    // first_rows lists band boundaries: 10 rows on 4 workers give 2, 2, 2 and 4 rows. Unlike in
    // the rectangle form, empty bands still reach the callback, so 2 rows on 3 workers expect
    // three ranges.
    const Case cases[] = {{4, 10, {0, 2, 4, 6, 10}}, {3, 2, {0, 0, 0, 2}}, {1, 7, {0, 7}}};
    for (const Case& c : cases) {
        set_core_count(c.workers);
        lv::image_unified<simple_4> simple(3, c.height, true);
        lv::image_unified<lv::image_freeimage> bitmap(3, c.height, true);
        // 3 pixels of 4 bytes. FreeImage pads rows to multiples of 4 bytes, and 12 already is one,
        // so the same offsets hold for both kinds.
        const std::ptrdiff_t row_bytes = 12;
        std::vector<range> expected;
        for (std::size_t i = 0; i + 1 < c.first_rows.size(); ++i)
            expected.push_back({c.first_rows[i] * row_bytes, c.first_rows[i + 1] * row_bytes,
                                std::uint64_t(c.first_rows[i] * row_bytes), 3});

        std::mutex mutex;
        std::vector<range> seen;
        lv::image_threaded_process<simple_4, 0>(
            simple, [&](lv::image_unified<simple_4>& image, lv::unified_pixel_iterator<simple_4> begin,
                        lv::unified_pixel_iterator<simple_4> end, std::uint64_t offset) {
                EXPECT_EQ(begin.first, image.image.data);
                std::lock_guard<std::mutex> guard(mutex);
                seen.push_back({begin.offset(), end.offset(), offset, begin.width});
            });
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, expected) << c.workers << " workers";

        seen.clear();
        lv::image_threaded_process<lv::image_freeimage, 0>(
            bitmap, [&](lv::image_unified<lv::image_freeimage>&, lv::unified_pixel_iterator<lv::image_freeimage> begin,
                        lv::unified_pixel_iterator<lv::image_freeimage> end, std::uint64_t offset) {
                std::lock_guard<std::mutex> guard(mutex);
                seen.push_back({begin.offset(), end.offset(), offset, begin.width});
            });
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, expected) << c.workers << " workers, FreeImage kind";
    }
    set_core_count(0);
}

TEST(image_threaded_process, a_throwing_band_reaches_the_caller_after_every_band_ended)
{
    set_core_count(3);
    using crossbreed = lv::image_unified<lv::image_crossbreed>;
    crossbreed image(4, 6, true);
    std::atomic<int> ended{0};
    // Every form: the band that throws is the one starting at row 2; the others end later.
    auto slow_band = [&ended](int first_row) {
        // 6 rows on 3 workers start bands at rows 0, 2 and 4, so exactly one throws, and the other
        // two count themselves after a pause.
        if (first_row == 2)
            throw std::runtime_error("band failed");
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ++ended;
    };
    const std::vector<std::function<void()>> calls = {
        [&] {
            lv::image_threaded_process<lv::image_crossbreed, 0>(
                image, QRect(0, 0, 4, 6), [&](crossbreed&, QRect band) { slow_band(band.top()); }, false);
        },
        [&] {
            // The offset is in bytes and a row is 4 * 4 = 16 of them, so offset / 16 is the band's
            // first row.
            lv::image_threaded_process<lv::image_crossbreed, 0>(
                image, [&](crossbreed&, lv::unified_pixel_iterator<lv::image_crossbreed>,
                           lv::unified_pixel_iterator<lv::image_crossbreed>,
                           std::uint64_t offset) { slow_band(static_cast<int>(offset / 16)); });
        },
    };
    for (std::size_t n = 0; n < calls.size(); ++n) {
        ended = 0;
        EXPECT_THROW(calls[n](), std::runtime_error) << n;
        // If the exception got out before the sleeping bands finished, ended would be below 2, and
        // those bands would still be using the caller's locals by reference.
        EXPECT_EQ(ended.load(), 2) << n;
    }
    // K = 1: the one band's failure reaches the caller too.
    auto one_band = [&] {
        lv::image_threaded_process<lv::image_crossbreed, 1>(
            image, QRect(0, 2, 4, 1), [&](crossbreed&, QRect band) { slow_band(band.top()); }, false);
    };
    EXPECT_THROW(one_band(), std::runtime_error);
    set_core_count(0);
}

TEST(image_threaded_process, nested_calls_of_one_instance_run)
{
    set_core_count(2);
    using crossbreed = lv::image_unified<lv::image_crossbreed>;
    crossbreed image;
    std::atomic<int> inner_bands{0};
    auto count_inner = [&inner_bands](crossbreed&, QRect) { ++inner_bands; };
    // Each of the two outer bands runs both inner bands of the same instance.
    lv::image_threaded_process<lv::image_crossbreed, 0>(
        image, QRect(0, 0, 2, 2),
        [&](crossbreed& same, QRect) {
            lv::image_threaded_process<lv::image_crossbreed, 0>(same, QRect(0, 0, 2, 2), count_inner, false);
        },
        false);
    // 2 outer bands times 2 inner bands. If inner bands waited for threads that the outer bands
    // occupy, the calls would block each other and the test would hang instead of failing.
    EXPECT_EQ(inner_bands.load(), 4);

    // Another instance inside the one band of K = 1 runs as well.
    lv::image_threaded_process<lv::image_crossbreed, 1>(
        image, QRect(0, 0, 2, 2),
        [&](crossbreed& same, QRect band) {
            lv::image_threaded_process<lv::image_crossbreed, 0>(same, band, count_inner, false);
        },
        false);
    EXPECT_EQ(inner_bands.load(), 6);
    set_core_count(0);
}

TEST(image_threaded_process, average_color)
{
    lv::image_unified<lv::image_crossbreed> image(2, 1, true);
    image.image.get(0, 0) = lv::pixel_argb(0xFFFF0000);
    image.image.get(1, 0) = lv::pixel_argb(0x000000FF); // alpha is ignored
    // Red and blue each average 255 / 2 = 127 (0x7F) after truncation, and the result is opaque.
    // An image without pixels gives opaque black.
    EXPECT_EQ(image.average_color(), 0xFF7F007Fu);
    EXPECT_EQ(lv::image_unified<lv::image_crossbreed>().average_color(), 0xFF000000u);
    const lv::image_unified<lv::image_crossbreed> one(1, 1, true);
    EXPECT_EQ(one.average_color(), 0xFF000000u);
}
