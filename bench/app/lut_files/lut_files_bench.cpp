/*
 * Times four ways of writing one 32-edge LUT to disk: cube, mga, 3dl and ICC. Each benchmark
 * builds the LUT and a temporary directory before its loop, so the timed part is the export call
 * plus building its arguments.
 */
#include "lut_files/lut_3dl.h"
#include "lut_files/lut_cube.h"
#include "lut_files/lut_mga.h"
#include "main_window/main_window.h"

#include "lv/lut/lut_rgba_variable.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// An exported-size LUT (edge 32, values 0..1) that is not the identity.
lv::lut_rgba_variable sample_lut()
{
    lv::lut_rgba_variable lut(32, true);
    for (std::size_t i = 0; i < lut.entry_count(); ++i) {
        auto& e = lut.entries()[i];
        // The braced value is complete before it is assigned, so red and blue are both read before
        // either changes. Inputs in 0..1 stay in range: the first result spans 0.05 to 0.95.
        e = {0.9f * e.blue + 0.05f, 0.8f * e.green + 0.1f * e.red, 0.7f * e.red + 0.2f, 1.0f};
    }
    return lut;
}

void write_cube_32(benchmark::State& state)
{
    QTemporaryDir dir;
    const lv::lut_rgba_variable lut = sample_lut();
    for (auto _ : state)
        benchmark::DoNotOptimize(write_cube_lut(lut, dir.filePath("b.cube"), 32, "Tonequill", "Ann"));
}
BENCHMARK(write_cube_32)->Unit(benchmark::kMillisecond);

void write_mga(benchmark::State& state)
{
    QTemporaryDir dir;
    const lv::lut_rgba_variable lut = sample_lut();
    for (auto _ : state) {
        // Made anew in each iteration, so no text carries over between calls.
        std::string title;
        benchmark::DoNotOptimize(write_mga_lut(lut, dir.filePath("b.mga"), "Tonequill", "Ann", title));
    }
}
BENCHMARK(write_mga)->Unit(benchmark::kMillisecond);

void write_3dl(benchmark::State& state)
{
    QTemporaryDir dir;
    const lv::lut_rgba_variable lut = sample_lut();
    for (auto _ : state)
        benchmark::DoNotOptimize(write_3dl_lut(lut, dir.filePath("b.3dl"), "Tonequill", "Ann"));
}
BENCHMARK(write_3dl)->Unit(benchmark::kMillisecond);

void save_as_icc_32(benchmark::State& state)
{
    QTemporaryDir dir;
    const lv::lut_rgba_variable lut = sample_lut();
    // Called without a MainWindow object, so no window set-up is timed.
    for (auto _ : state)
        benchmark::DoNotOptimize(MainWindow::save_as_icc(lut, "bench", dir.filePath("b.icc")));
}
BENCHMARK(save_as_icc_32)->Unit(benchmark::kMillisecond);

} // namespace
