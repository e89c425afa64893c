/*
 * Times colour table lookups one at a time and in runs of 128, with random and with smoothly
 * changing colours. The benchmarks share one table and take prepared coordinates, both built on
 * first use and outside the timed loops. The instruction set is chosen through static switches on
 * the table class, so a benchmark that turns one off has to turn it on again before the next one
 * runs.
 */
#include "lv/lut/lut_rgba_variable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Three parallel vectors: index i in each of them together makes one colour.
struct coordinates
{
    std::vector<float> red, green, blue;
};

// 65536, which has to equal the 256 x 256 points of coherent_coordinates, because the loops index
// either set up to this count.
constexpr int sample_count = 1 << 16;

// Colour-match LUT shaped table: identity scaled to 0..255 with a bend so no cell is trivial.
const lv::lut_rgba_variable& test_lut()
{
    static const lv::lut_rgba_variable lut = [] {
        lv::lut_rgba_variable l(32);
        l.set_identity(255.0f);
        for (std::size_t i = 0; i < l.entry_count(); ++i) {
            auto& e = l.entries()[i];
            // Mixes some green into red and lifts blue: an entry with red 100, green 200 and blue
            // 100 ends with red 110 and blue 98. Green is left as it was.
            e.red = e.red * 0.9f + e.green * 0.1f;
            e.blue = e.blue * 0.95f + 3.0f;
        }
        return l;
    }();
    return lut;
}

// Random colours: every lookup touches a different cell.
coordinates random_coordinates(float scale)
{
    coordinates c;
    // A fixed seed, so each run looks up the same colours in the same order.
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(0.0f, 1.0f);
    for (int i = 0; i < sample_count; ++i) {
        c.red.push_back(d(rng) * scale);
        c.green.push_back(d(rng) * scale);
        c.blue.push_back(d(rng) * scale);
    }
    return c;
}

// Image-like colours: a smooth 256 x 256 gradient read row by row, so neighbours share cells.
coordinates coherent_coordinates(float scale)
{
    coordinates c;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // Dividing by 255 and 510 makes each channel reach scale exactly at the last point. At
            // x = 51, y = 204 and scale 1 the colour is about 0.2, 0.8, 0.5.
            c.red.push_back(x / 255.0f * scale);
            c.green.push_back(y / 255.0f * scale);
            c.blue.push_back((x + y) / 510.0f * scale);
        }
    return c;
}

// Coordinates must be in the range the caller's scale gives, 0..1 here. Adding up red alone is
// enough to give each lookup a used result.
void run_interpolate(benchmark::State& state, const coordinates& c)
{
    const lv::lut_rgba_variable& lut = test_lut();
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < sample_count; ++i)
            sum += lut.interpolate(c.red[i], c.green[i], c.blue[i]).red;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * sample_count);
}

void run_interpolate_8bit(benchmark::State& state, const coordinates& c)
{
    const lv::lut_rgba_variable& lut = test_lut();
    // Building int vectors from the floats truncates each value, so 127.5 becomes 127. It happens
    // before the loop and is not timed.
    std::vector<int> r(c.red.begin(), c.red.end()), g(c.green.begin(), c.green.end()), b(c.blue.begin(), c.blue.end());
    for (auto _ : state) {
        float sum = 0.0f;
        for (int i = 0; i < sample_count; ++i)
            sum += lut.interpolate_8bit(r[i], g[i], b[i]).red;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * sample_count);
}

void interpolate_random(benchmark::State& state)
{
    // Static because the library may call this function several times while it settles on an
    // iteration count; the colours are then built just once.
    static const coordinates c = random_coordinates(1.0f);
    run_interpolate(state, c);
}

void interpolate_coherent(benchmark::State& state)
{
    static const coordinates c = coherent_coordinates(1.0f);
    run_interpolate(state, c);
}

void interpolate_8bit_random(benchmark::State& state)
{
    // With truncation, a scale just under 256 gives all values 0..255 a nearly equal share. A
    // scale of 255 would almost never produce 255.
    static const coordinates c = random_coordinates(255.999f);
    run_interpolate_8bit(state, c);
}

void interpolate_8bit_coherent(benchmark::State& state)
{
    static const coordinates c = coherent_coordinates(255.0f);
    run_interpolate_8bit(state, c);
}

// The run forms as the preview pipeline calls them: runs of 128 colours, looked up in place, on
// coordinates 0..1 from set(), on the AVX2 path where avx2 asks for it and on the AVX-512 one where
// avx512 does too (each where the processor has it).
constexpr std::size_t run_colours = 128;

// A function rather than an object, so that registering a benchmark passes a pointer and the
// colours are built only when it runs.
const coordinates& coherent_unit()
{
    static const coordinates c = coherent_coordinates(1.0f);
    return c;
}

const coordinates& random_unit()
{
    static const coordinates c = random_coordinates(1.0f);
    return c;
}

// Sets both switches before the loop and turns both on afterwards, whatever was asked for, so
// later benchmarks start with them on.
void interpolate_planes(benchmark::State& state, const coordinates& (*set)(), bool avx2, bool avx512)
{
    const coordinates& c = set();
    const lv::lut_rgba_variable& lut = test_lut();
    std::vector<float> r(run_colours), g(run_colours), b(run_colours);
    lv::lut_rgba_variable::use_avx2(avx2);
    lv::lut_rgba_variable::use_avx512(avx512);
    for (auto _ : state) {
        // 65536 / 128 = 512 full runs. The count must stay a multiple of run_colours, or the last
        // copy would read past the end.
        for (std::size_t start = 0; start < sample_count; start += run_colours) {
            // The lookup overwrites its input, so each run needs fresh coordinates; otherwise the
            // next pass would look up earlier results. The copying is part of the measured time.
            std::copy_n(c.red.begin() + start, run_colours, r.begin());
            std::copy_n(c.green.begin() + start, run_colours, g.begin());
            std::copy_n(c.blue.begin() + start, run_colours, b.begin());
            lut.interpolate_planes(r.data(), g.data(), b.data(), run_colours);
            benchmark::DoNotOptimize(r.data());
        }
    }
    lv::lut_rgba_variable::use_avx2(true);
    lv::lut_rgba_variable::use_avx512(true);
    state.SetItemsProcessed(state.iterations() * sample_count);
}

void interpolate_run(benchmark::State& state, const coordinates& (*set)())
{
    const coordinates& c = set();
    const lv::lut_rgba_variable& lut = test_lut();
    std::vector<lv::lut_rgba_variable::entry> run(run_colours);
    for (auto _ : state) {
        for (std::size_t start = 0; start < sample_count; start += run_colours) {
            // Entries are filled blue first, then green and red. This repacking is timed along
            // with the lookup.
            for (std::size_t i = 0; i < run_colours; ++i)
                run[i] = {c.blue[start + i], c.green[start + i], c.red[start + i], 0.0f};
            lut.interpolate_run(run.data(), run_colours);
            benchmark::DoNotOptimize(run.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * sample_count);
}

// The same lookups on the SSE4.1 path, as on processors without AVX2.
void interpolate_coherent_sse41(benchmark::State& state)
{
    lv::lut_rgba_variable::use_avx2(false);
    // The whole timed loop runs inside this call, so the switch stays off for all of it.
    interpolate_coherent(state);
    lv::lut_rgba_variable::use_avx2(true);
}

void interpolate_8bit_coherent_sse41(benchmark::State& state)
{
    lv::lut_rgba_variable::use_avx2(false);
    interpolate_8bit_coherent(state);
    lv::lut_rgba_variable::use_avx2(true);
}

} // namespace

BENCHMARK(interpolate_random);
BENCHMARK(interpolate_coherent);
BENCHMARK(interpolate_8bit_random);
BENCHMARK(interpolate_8bit_coherent);
// The second argument becomes the name's suffix, as in interpolate_planes/coherent; the rest are
// the colour source, avx2 and avx512.
BENCHMARK_CAPTURE(interpolate_planes, coherent, coherent_unit, true, true);
BENCHMARK_CAPTURE(interpolate_planes, random, random_unit, true, true);
BENCHMARK_CAPTURE(interpolate_planes, coherent_avx2, coherent_unit, true, false);
BENCHMARK_CAPTURE(interpolate_planes, random_avx2, random_unit, true, false);
BENCHMARK_CAPTURE(interpolate_run, coherent, coherent_unit);
BENCHMARK(interpolate_coherent_sse41);
BENCHMARK_CAPTURE(interpolate_planes, coherent_sse41, coherent_unit, false, false);
BENCHMARK(interpolate_8bit_coherent_sse41);
