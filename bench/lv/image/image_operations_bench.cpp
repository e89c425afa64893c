// The image operations on a 24-megapixel image (6000 x 4000), against a plain read of the same
// pixels as the memory floor. Gamma and the stretch run on 2 workers (custom_core_count).

#include "bench_support.h"

#include "lv/image/image_simple.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>

namespace {

using bench::quiet_stdout;
using bench::set_workers;

// One image of this size at 4 bytes a pixel is 6000 * 4000 * 4 = 96,000,000 bytes, the figure that
// set_simple_bytes multiplies by the iteration count.
constexpr int image_width = 6000;
constexpr int image_height = 4000;

using freeimage = lv::image_unified<lv::image_freeimage>;

// The image is built on the first call and kept for the rest of the run, so callers that fetch it
// ahead of their loop keep the fill out of the timing. It is shared by several benchmarks and
// handed out const; those that modify pixels start from their own object.
const freeimage& source_32()
{
    static const freeimage image = [] {
        freeimage made(image_width, image_height, false);
        // Each pixel depends on its position alone, so every run works on the same data. Pixel
        // (100, 10) gets 3700 + 110 = 3810, stored as 0xFF000EE2. The largest sum, 5999 * 37 +
        // 3999 * 11 = 265952, stays below the 24-bit mask, so the top byte remains 0xFF.
        for (int y = 0; y < image_height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(made.image.data_row(y));
            for (int x = 0; x < image_width; ++x)
                row[x] = 0xFF000000u | std::uint32_t((x * 37 + y * 11) & 0xFFFFFF);
        }
        return made;
    }();
    return image;
}

const freeimage& source_64()
{
    // Derived from source_32, so both depths start from the same picture and their timings can be
    // compared. The first call may build both images.
    static const freeimage image = [] {
        freeimage made = source_32();
        made.image.convert_to_64_bits();
        return made;
    }();
    return image;
}

void set_bytes(benchmark::State& state, const freeimage& image)
{
    // The iteration count is widened first so that the product is formed in 64 bits: at 96,000,000
    // bytes a pass, 23 iterations would already overflow a 32-bit int.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * image.image.size());
}

void memory_read_floor(benchmark::State& state)
{
    // An argument of 64 picks the 64-bit image; any other value falls back to the 32-bit one.
    const freeimage& image = state.range(0) == 64 ? source_64() : source_32();
    const auto* words = reinterpret_cast<const std::uint64_t*>(image.image.data());
    // Whole 8-byte words are read, two 32-bit pixels at a time; a remainder of up to 7 bytes would
    // be left out of the sum.
    const std::size_t count = std::size_t(image.image.size()) / 8;
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < count; ++i)
            sum += words[i];
        // Without a use of the sum the compiler could drop the whole read loop. The sum may wrap,
        // which is well defined for unsigned values and does not matter here.
        benchmark::DoNotOptimize(sum);
    }
    set_bytes(state, image);
}
BENCHMARK(memory_read_floor)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

void gamma(benchmark::State& state)
{
    set_workers(int(state.range(1)));
    // Set up once before the loop, so each iteration applies the gamma to the result of the
    // previous one rather than to the fresh source.
    freeimage image = state.range(0) == 64 ? source_64() : source_32();
    quiet_stdout quiet;
    for (auto _ : state)
        image.gamma(0.45454544f);
    set_bytes(state, image);
}
// The pairs are {bits per pixel, workers}. Wall time is used because the work is spread over
// worker threads, which the calling thread's CPU time would miss.
BENCHMARK(gamma)
    ->Args({32, 1})
    ->Args({32, 2})
    ->Args({64, 2})
    ->Args({32, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void adjust_black_white(benchmark::State& state)
{
    set_workers(int(state.range(1)));
    freeimage image = state.range(0) == 64 ? source_64() : source_32();
    quiet_stdout quiet;
    for (auto _ : state)
        image.adjust_black_white(0.1f);
    set_bytes(state, image);
}
BENCHMARK(adjust_black_white)
    ->Args({32, 2})
    ->Args({64, 2})
    ->Args({32, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void scaled_fast(benchmark::State& state)
{
    set_workers(int(state.range(0)));
    const freeimage& image = source_32();
    // The temporary result is created and destroyed within each iteration, so its release is timed
    // along with the scaling. No byte count is set, so only times are reported.
    for (auto _ : state)
        benchmark::DoNotOptimize(image.scaled_fast(1000, 667));
}
BENCHMARK(scaled_fast)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The fixed cost of one call: bands handed to the pool and waited for, with nothing to do.
void empty_band_pass(benchmark::State& state)
{
    set_workers(int(state.range(0)));
    freeimage image(8, 8, false);
    for (auto _ : state)
        lv::image_threaded_process<lv::image_freeimage, 0>(
            image, QRect(0, 0, 8, 8), [](freeimage&, QRect) {}, false);
}
// The worker counts match those of scaled_fast, so this fixed cost can be set against its times.
BENCHMARK(empty_band_pass)->Arg(2)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

void convert_64_to_32(benchmark::State& state)
{
    for (auto _ : state) {
        // The conversion changes the image's depth in place, so every iteration needs a new 64-bit
        // one. Preparing it, including the first build of source_64, happens while the clock is
        // stopped.
        state.PauseTiming();
        freeimage image = source_64();
        state.ResumeTiming();
        image.image.convert_to_32_bits();
        benchmark::DoNotOptimize(image.image.data());
    }
    // Throughput is counted on the 64-bit input, not on the smaller 32-bit result.
    set_bytes(state, source_64());
}
BENCHMARK(convert_64_to_32)->Unit(benchmark::kMillisecond)->UseRealTime();

// The operations of the geometry and drawing family on the same 24 megapixels, four-byte simple
// kind unless named; compare with memory_read_floor/32 of the same run.
using simple_4 = lv::image_unified<lv::image_simple<4, unsigned char>>;

const simple_4& simple_source()
{
    static const simple_4 image = [] {
        simple_4 made(image_width, image_height, false);
        const freeimage& from = source_32();
        // Copied row by row, 6000 * 4 = 24000 bytes each, so that the two image kinds need not lay
        // out their rows at the same distance.
        for (int y = 0; y < image_height; ++y)
            std::memcpy(made.image.row(y), from.image.data_row(y), std::size_t(image_width) * 4);
        return made;
    }();
    return image;
}

void set_simple_bytes(benchmark::State& state)
{
    // Counts the source pixels whatever the size of the output, so the rates of scaling benchmarks
    // refer to input bytes. The leading cast keeps the product in 64 bits.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * image_width * image_height * 4);
}

// Radius 10, both directions; the image is blurred again on every iteration (the cost does not
// depend on the content). The CPU column counts the band workers' time too, not only the waiting thread's.
void stack_blur(benchmark::State& state)
{
    set_workers(int(state.range(0)));
    simple_4 image = simple_source();
    quiet_stdout quiet;
    for (auto _ : state)
        image.blur(10);
    set_simple_bytes(state);
}
BENCHMARK(stack_blur)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void bilinear_down_to_1500x1000(benchmark::State& state)
{
    set_workers(2);
    const simple_4& image = simple_source();
    for (auto _ : state)
        benchmark::DoNotOptimize(image.scaled_bilinear(1500, 1000));
    set_simple_bytes(state);
}
BENCHMARK(bilinear_down_to_1500x1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void bilinear_up_x2(benchmark::State& state)
{
    set_workers(2);
    const simple_4& image = simple_source();
    quiet_stdout quiet;
    // The output is 12000 x 8000, four times the source pixels, while the reported rate still
    // counts the source once.
    for (auto _ : state)
        benchmark::DoNotOptimize(image.scaled_bilinear(2 * image_width, 2 * image_height));
    set_simple_bytes(state);
}
BENCHMARK(bilinear_up_x2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Nearest-neighbour copies at the source size, so that bytes written equal bytes read.
void simple_scaled_fast(benchmark::State& state)
{
    set_workers(2);
    const simple_4& image = simple_source();
    // The target is 5999 x 3999, one pixel short each way, or 9,999 pixels fewer than the
    // 24,000,000 that are counted: a difference of about 0.04%.
    for (auto _ : state)
        benchmark::DoNotOptimize(image.scaled_fast(image_width - 1, image_height - 1));
    set_simple_bytes(state);
}
BENCHMARK(simple_scaled_fast)->Unit(benchmark::kMillisecond)->UseRealTime();

void scaled_and_translated_fast(benchmark::State& state)
{
    set_workers(2);
    const simple_4& image = simple_source();
    // Same offsets as in translated, with the source size and a factor of 1.0f, so the two times
    // can be compared.
    for (auto _ : state)
        benchmark::DoNotOptimize(image.scaled_and_translated_fast(-7, 5, image_width, image_height, 1.0f, false));
    set_simple_bytes(state);
}
BENCHMARK(scaled_and_translated_fast)->Unit(benchmark::kMillisecond)->UseRealTime();

void translated(benchmark::State& state)
{
    set_workers(2);
    const simple_4& image = simple_source();
    for (auto _ : state)
        benchmark::DoNotOptimize(image.translated(-7, 5, lv::pixel<4, unsigned char>{}));
    set_simple_bytes(state);
}
BENCHMARK(translated)->Unit(benchmark::kMillisecond)->UseRealTime();

void simple_gamma(benchmark::State& state)
{
    set_workers(2);
    simple_4 image = simple_source();
    // Same gamma value and worker count as the {32, 2} case of gamma, so the two image kinds can
    // be compared.
    quiet_stdout quiet;
    for (auto _ : state)
        image.gamma(0.45454544f);
    set_simple_bytes(state);
}
BENCHMARK(simple_gamma)->Unit(benchmark::kMillisecond)->UseRealTime();

void simple_adjust_black_white(benchmark::State& state)
{
    set_workers(2);
    simple_4 image = simple_source();
    quiet_stdout quiet;
    for (auto _ : state)
        image.adjust_black_white(0.1f);
    set_simple_bytes(state);
}
BENCHMARK(simple_adjust_black_white)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
