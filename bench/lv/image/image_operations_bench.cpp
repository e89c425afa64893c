// The image operations on a 24-megapixel image (6000 x 4000), against a plain read of the same
// pixels as the memory floor. Gamma and the stretch run on 2 workers (custom_core_count).

#include "lv/image/image_simple.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <iostream>
#include <string>

namespace {

constexpr int image_width = 6000;
constexpr int image_height = 4000;

using freeimage = lv::image_unified<lv::image_freeimage>;

const freeimage& source_32()
{
    static const freeimage image = [] {
        freeimage made(image_width, image_height, false);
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
    static const freeimage image = [] {
        freeimage made = source_32();
        made.image.convert_to_64_bits();
        return made;
    }();
    return image;
}

void set_workers(int n)
{
    lv::global_storage<std::string, int>::remove("custom_core_count");
    lv::global_storage<std::string, int>::set("custom_core_count", n);
}

// The operations print their stopwatch reports; the benchmark output stays readable without them.
struct quiet_stdout
{
    std::streambuf* saved = std::cout.rdbuf(nullptr);
    ~quiet_stdout()
    {
        std::cout.rdbuf(saved);
        std::cout.clear();
    }
};

void set_bytes(benchmark::State& state, const freeimage& image)
{
    state.SetBytesProcessed(std::int64_t(state.iterations()) * image.image.size());
}

void memory_read_floor(benchmark::State& state)
{
    const freeimage& image = state.range(0) == 64 ? source_64() : source_32();
    const auto* words = reinterpret_cast<const std::uint64_t*>(image.image.data());
    const std::size_t count = std::size_t(image.image.size()) / 8;
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < count; ++i)
            sum += words[i];
        benchmark::DoNotOptimize(sum);
    }
    set_bytes(state, image);
}
BENCHMARK(memory_read_floor)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

void gamma(benchmark::State& state)
{
    set_workers(int(state.range(1)));
    freeimage image = state.range(0) == 64 ? source_64() : source_32();
    quiet_stdout quiet;
    for (auto _ : state)
        image.gamma(0.45454544f);
    set_bytes(state, image);
}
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
BENCHMARK(empty_band_pass)->Arg(2)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

void convert_64_to_32(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        freeimage image = source_64();
        state.ResumeTiming();
        image.image.convert_to_32_bits();
        benchmark::DoNotOptimize(image.image.data());
    }
    set_bytes(state, source_64());
}
BENCHMARK(convert_64_to_32)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
