/*
 * Times RGB to HCL to RGB round trips at 8 and 16 bits over one shared table of random colours.
 * Both benchmarks fetch the table before their loop, so building it is not timed. Each adds up the
 * converted channels and hands the sum to DoNotOptimize, which keeps the conversions from being
 * removed.
 */
#include "lv/lut/color_space.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

namespace {

constexpr int sample_count = 1 << 16;

const std::vector<std::array<unsigned char, 3>>& random_colors()
{
    static const std::vector<std::array<unsigned char, 3>> colors = [] {
        std::vector<std::array<unsigned char, 3>> c(sample_count);
        // The fixed seed gives the same colours in each run, so timings stay comparable. The casts
        // keep the low 8 bits of each draw.
        std::mt19937 rng(3);
        for (auto& v : c)
            v = {static_cast<unsigned char>(rng()), static_cast<unsigned char>(rng()),
                 static_cast<unsigned char>(rng())};
        return c;
    }();
    return colors;
}

// 8-bit RGB to HCL and back, as the colour match adjusts each point colour.
void hcl_round_trip_8(benchmark::State& state)
{
    const auto& colors = random_colors();
    for (auto _ : state) {
        unsigned sum = 0;
        for (const auto& c : colors) {
            int h, ch, l;
            lv::rgb_to_hcl(c[0], c[1], c[2], h, ch, l);
            unsigned char r, g, b;
            lv::hcl_to_rgb_8(h, ch, l, r, g, b);
            sum += r + g + b;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * sample_count);
}

// 16-bit RGB to HCL and back, as the Log Conversion LUT changes every grid point.
void hcl_round_trip_16(benchmark::State& state)
{
    const auto& colors = random_colors();
    for (auto _ : state) {
        unsigned sum = 0;
        for (const auto& c : colors) {
            int h, ch, l;
            // Multiplying by 257 maps 0..255 exactly onto 0..65535: 128 becomes 32896 and 255
            // becomes 65535.
            lv::rgb_to_hcl(static_cast<unsigned short>(c[0] * 257), static_cast<unsigned short>(c[1] * 257),
                           static_cast<unsigned short>(c[2] * 257), h, ch, l);
            unsigned short r, g, b;
            lv::hcl_to_rgb_16(h, ch, l, r, g, b);
            sum += r + g + b;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * sample_count);
}

} // namespace

BENCHMARK(hcl_round_trip_8);
BENCHMARK(hcl_round_trip_16);
