/*
 * Times the colour matching engine on two large synthetic images, and some of its table
 * calculations on their own. The images are built once and shared, while the engine fixture passes
 * them with its own points to colour_match_tables::run. Reading both images without any matching
 * gives a floor to compare the full runs with. Inputs come from fixed seeds and are prepared
 * before the timed loops, so that the timings cover the work itself and can be compared between
 * runs.
 */
#include "engine/colour_match.h"
#include "engine/log_conversion_lut.h"
#include "engine/point_radii.h"

#include "bench_support.h"
// The engine fixture the tests use too (tests/).
#include "colour_match_tables.h"

#include "lv/image/image_simple.h"
#include "lv/lut/before_after_lut.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

// Every benchmark runs the band work on two workers.
namespace {

using image = lv::image_unified<lv::image_freeimage>;

// A 24-megapixel image with smooth gradients, soft blobs and fine noise, like a photograph.
image natural_image(int w, int h, unsigned seed, float shift)
{
    image result(w, h, false);
    const lv::image_access_argb32 view = result.image.to_image_access_argb32();
    // A fixed seed repeats the same noise in every run with the same standard library.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-6, 6);
    for (int y = 0; y < h; ++y) {
        lv::pixel_argb* row = view.row(y);
        const float fy = float(y) / float(h);
        for (int x = 0; x < w; ++x) {
            const float fx = float(x) / float(w);
            // The product of sine and cosine lies between -1 and 1, so blob lies between 0 and 1.
            // shift moves the blobs sideways, which makes the two images differ in more than
            // noise.
            const float blob = 0.5f + 0.5f * std::sin(fx * 9.0f + shift) * std::cos(fy * 7.0f);
            const int r = int(255.0f * (0.2f + 0.6f * fx * blob)) + noise(random);
            const int g = int(255.0f * (0.3f + 0.5f * fy * (1.0f - blob))) + noise(random);
            const int b = int(255.0f * (0.15f + 0.7f * blob * (1.0f - fx))) + noise(random);
            // With the factors above, the channels stay between about 32 and 222, so the clamp
            // matters only if those change: a negative value turned into 32 bits would spill into
            // the other channels.
            auto c = [](int v) { return std::uint32_t(v < 0 ? 0 : (v > 255 ? 255 : v)); };
            row[x] = lv::pixel_argb(0xff000000u | c(r) << 16 | c(g) << 8 | c(b));
        }
    }
    return result;
}

// Each image has 6000 * 4000 = 24 million pixels of four bytes, so the pair holds about 192 MB for
// the rest of the run.
struct images
{
    image to_match = natural_image(6000, 4000, 1, 0.0f);
    image reference = natural_image(6000, 4000, 2, 0.3f);
};

// The first call builds both images, which is slow; benchmarks therefore call this before their
// timed loop.
images& shared_images()
{
    static images i;
    return i;
}

// A benchmark chooses its work by filling these vectors before run(). Those left empty are passed
// on empty, as saved_colors and free_points are throughout here.
struct engine : colour_match_tables
{
    std::vector<color_chart_point_new> chart_points;
    std::vector<lv::pixel<4, unsigned char>> saved_colors;
    std::vector<free_color_point_new> free_points;
    QPolygonF chart{QPolygonF({QPointF(0.2, 0.2), QPointF(0.8, 0.2), QPointF(0.8, 0.8), QPointF(0.2, 0.8)})};

    void run(const colour_match_options& options)
    {
        images& i = shared_images();
        // A new state for each run, so nothing stored in it carries over to the next iteration. It
        // holds pointers to the shared images and to this object's vectors, which therefore have
        // to outlive the call.
        colour_match_state state;
        state.input.to_match = &i.to_match;
        state.input.reference = &i.reference;
        state.input.to_match_view = i.to_match.image.to_image_access_argb32();
        state.input.chart_points = &chart_points;
        state.input.saved_colors = &saved_colors;
        state.input.free_points = &free_points;
        // Image 1 is the one to match, and any other number means the reference. The lambda
        // captures by reference, so it may be called only while this run() is active.
        state.input.chart_radius = [&](int n) {
            const image& im = n == 1 ? i.to_match : i.reference;
            return chart_point_radius_pixels(float(im.width()), float(im.height()), chart, 2.0f);
        };
        state.input.free_radius = [](int) { return 40.0f; };
        state.input.chart_before = state.input.chart_after = chart;
        // The base is named because this run() hides the one it inherits.
        colour_match_tables::run(options, state);
    }
};

void BM_read_both_images(benchmark::State& s)
{
    bench::set_workers(2);
    images& i = shared_images();
    const lv::image_access_argb32 a = i.to_match.image.to_image_access_argb32();
    const lv::image_access_argb32 b = i.reference.image.to_image_access_argb32();
    for (auto _ : s) {
        // One slot for each band: two workers never write the same element, so no lock is needed.
        std::uint64_t sums[64] = {};
        lv::parallel_bands(64, [&](int first, int last) {
            for (int band = first; band < last; ++band) {
                std::uint64_t sum = 0;
                // Multiplying before dividing makes each band start where the last one ended,
                // although 4000 rows do not divide by 64: band 0 takes rows 0 to 61 and band 1
                // rows 62 to 124.
                for (int y = band * a.height / 64; y < (band + 1) * a.height / 64; ++y) {
                    const std::uint32_t* p = reinterpret_cast<const std::uint32_t*>(a.row(y));
                    const std::uint32_t* q = reinterpret_cast<const std::uint32_t*>(b.row(y));
                    for (int x = 0; x < a.width; ++x)
                        sum += p[x] ^ q[x];
                }
                sums[band] = sum;
            }
        });
        // Makes the sums count as used; otherwise the compiler could remove the reads that are
        // being timed.
        benchmark::DoNotOptimize(sums);
    }
}
// Wall time is the measure because processor time of the calling thread would leave out what the
// other workers do.
BENCHMARK(BM_read_both_images)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_pixel_difference(benchmark::State& s)
{
    bench::set_workers(2);
    // Builds the images now, so that the first iteration does not pay for them.
    shared_images();
    engine e;
    colour_match_options options;
    options.mode = 0;
    for (auto _ : s)
        e.run(options);
}
BENCHMARK(BM_pixel_difference)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_color_chart(benchmark::State& s)
{
    bench::set_workers(2);
    shared_images();
    engine e;
    const int count = int(s.range(0));
    for (int n = 0; n < count; ++n) {
        color_chart_point_new p;
        // Lays the points out in rows of 14, with x running from 0 to 1. The row count is rounded
        // up, so 24 points give 2 rows at y 0 and 0.5, and 140 give 10 rows from 0 to 0.9.
        p.x = float(n % 14) / 13.0f;
        p.y = float(n / 14) / float((count + 13) / 14);
        // Every seventh point, counting from the first: 4 of 24, or 20 of 140.
        p.white_balance = n % 7 == 0;
        e.chart_points.push_back(p);
    }
    colour_match_options options;
    options.mode = 1;
    options.keep_white_black = true;
    for (auto _ : s)
        e.run(options);
}
BENCHMARK(BM_color_chart)->Arg(24)->Arg(140)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_before_after_lut(benchmark::State& s)
{
    bench::set_workers(2);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> colour(0.0f, 255.0f), change(-30.0f, 30.0f);
    std::vector<lv::changed_color> colors(std::size_t(s.range(0)));
    for (lv::changed_color& c : colors) {
        c.before = {colour(random), colour(random), colour(random)};
        // The result is not clamped, so after can lie anywhere from about -30 to 285. A braced
        // list is evaluated from left to right, which keeps the order of the random draws fixed.
        c.after = {c.before[0] + change(random), c.before[1] + change(random), c.before[2] + change(random)};
    }
    std::vector<unsigned char> curve(256);
    // The curve maps each value to itself and serves for all three channels.
    for (int i = 0; i < 256; ++i)
        curve[std::size_t(i)] = static_cast<unsigned char>(i);
    const lv::lut_rgba_variable pre(32, true);
    for (auto _ : s)
        benchmark::DoNotOptimize(lv::before_after_lut(colors, curve, curve, curve, pre, true, true, false, false));
}
BENCHMARK(BM_before_after_lut)->Arg(1)->Arg(24)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_update_lut_before_after_blurred(benchmark::State& s)
{
    bench::set_workers(2);
    std::mt19937 random(9);
    std::uniform_real_distribution<float> change(-30.0f, 30.0f);
    lv::lut_rgba_variable differences(32, false);
    for (std::size_t x = 0; x < differences.entry_count(); ++x)
        differences.entries()[x] = {change(random), change(random), change(random), 255.0f};
    // The radius is the benchmark's argument, so the four results show how the time grows with it.
    const float radius = float(s.range(0));
    for (auto _ : s)
        benchmark::DoNotOptimize(lv::update_lut_before_after_blurred(differences, radius));
}
BENCHMARK(BM_update_lut_before_after_blurred)
    ->Arg(0)
    ->Arg(1)
    ->Arg(5)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_calc_lut_general(benchmark::State& s)
{
    log_conversion_settings settings;
    settings.black_point = 16;
    settings.white_point = 235;
    settings.contrast = 200;
    settings.chroma = 150;
    settings.gamma = 400;
    // Both tables are created once and reused, so constructing them is not part of the timing.
    lv::lut_rgba_variable general(32, false), inverse(32, false);
    for (auto _ : s)
        calc_log_conversion_luts(settings, general, inverse);
}
BENCHMARK(BM_calc_lut_general)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
