// The SIMD kernel families on one 24-megapixel image (6000 x 4000) on 2 workers
// (custom_core_count), each in its SSE2 and its AVX2 form, beside a plain read of the same
// pixels. Compare ratios measured in one run; peers (vips, ImageMagick) are timed outside.

#include "bench_support.h"

#include "lv/foundation/simd_availability.h"
#include "lv/image/blur_box.h"
#include "lv/image/blur_transparent_adjacent.h"
#include "lv/image/rotated.h"
#include "lv/image/shadow_artificial.h"
#include "lv/image/shrink_from_transparent.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>

namespace {

using bench::quiet_stdout;
using bench::set_workers;

constexpr int image_width = 6000;
constexpr int image_height = 4000;

using simple1 = lv::image_unified<lv::image_simple<1, unsigned char>>;
using simple4 = lv::image_unified<lv::image_simple<4, unsigned char>>;

// A photograph-like 32-bit image: smooth colour ramps and a transparent disc around an opaque one.
const simple4& source_32()
{
    // Built on the first call and kept for the rest of the process, so set-up stays out of the
    // timed loops that call this beforehand.
    static const simple4 image = [] {
        simple4 made(image_width, image_height, false);
        // The loop addresses the pixels as one block of 32-bit words, which needs rows that follow
        // each other without padding.
        auto* px = reinterpret_cast<std::uint32_t*>(made.image.data);
        for (int y = 0; y < image_height; ++y)
            for (int x = 0; x < image_width; ++x) {
                // Distance from the centre (3000, 2000). Pixel (4600, 2000) lies 1600 away and
                // gets alpha 128; a corner lies about 3606 away and gets 0.
                const float d = std::hypot(float(x - image_width / 2), float(y - image_height / 2));
                const std::uint32_t alpha = d < 1500.0f ? 255u : (d < 1800.0f ? 128u : 0u);
                // Alpha takes the top byte. The largest colour sum is 5999 * 37 + 3999 * 11 =
                // 265952, which fits in the low 24 bits and cannot spill into alpha.
                px[std::size_t(y) * image_width + x] = (alpha << 24) | std::uint32_t((x * 37 + y * 11) & 0xFFFFFF);
            }
        return made;
    }();
    return image;
}

// Takes the alpha byte of each source_32 pixel, so the 8-bit image holds just 255, 128 and 0 in
// the same disc shape.
const simple1& source_8()
{
    static const simple1 image = [] {
        simple1 made(image_width, image_height, false);
        const auto* px = reinterpret_cast<const std::uint32_t*>(source_32().image.data);
        for (std::size_t i = 0; i < std::size_t(image_width) * image_height; ++i)
            made.image.data[i] = static_cast<unsigned char>(px[i] >> 24);
        return made;
    }();
    return image;
}

// Call this first in a benchmark that has an Arg. SkipWithError marks the run but does not leave
// the function, so the caller must return on true. The worker count is set only when the result is
// false.
bool skip_avx2(benchmark::State& state)
{
    if (state.range(0) == 1 && !simd_availability::instance().avx2) {
        state.SkipWithError("no AVX2 on this processor");
        return true;
    }
    set_workers(2);
    return false;
}

// Call after the loop, when iterations() holds the final count. bytes is the size of one pass, and
// the label needs an Arg to read.
void set_bytes(benchmark::State& state, std::int64_t bytes)
{
    state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes);
    state.SetLabel(state.range(0) == 1 ? "avx2" : "sse2");
}

// The cast comes first so that the product is computed in 64 bits: 96,000,000 bytes here,
// 24,000,000 for the 8-bit image.
constexpr std::int64_t bytes_32 = std::int64_t(image_width) * image_height * 4;
constexpr std::int64_t bytes_8 = std::int64_t(image_width) * image_height;

// Sums the image as 12,000,000 words on the calling thread. It has no Arg, so it uses neither
// skip_avx2 nor set_bytes, which read range(0).
void memory_read_floor(benchmark::State& state)
{
    const auto* words = reinterpret_cast<const std::uint64_t*>(source_32().image.data);
    const std::size_t count = std::size_t(bytes_32) / 8;
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < count; ++i)
            sum += words[i];
        // Without this use of sum the compiler could drop the whole read loop.
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes_32);
}
BENCHMARK(memory_read_floor)->Unit(benchmark::kMillisecond);

// Arg 0: SSE2, 1: AVX2.
void blur_box_bpp4(benchmark::State& state)
{
    if (skip_avx2(state))
        return;
    // Made once, before timing. The same object goes into each iteration, so whatever a pass
    // writes to it is the next pass's input.
    simple4 image = source_32();
    for (auto _ : state)
        (state.range(0) ? lv::blur_box_bpp4_avx2_simple4 : lv::blur_box_bpp4_sse2_simple4)(image, 10, true, true);
    set_bytes(state, bytes_32);
}
// Real time is needed because the default CPU time covers the main thread and would miss work done
// on other threads.
BENCHMARK(blur_box_bpp4)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void blur_box_bpp1(benchmark::State& state)
{
    if (skip_avx2(state))
        return;
    simple1 image = source_8();
    for (auto _ : state)
        (state.range(0) ? lv::blur_box_bpp1_avx2 : lv::blur_box_bpp1_sse2)(image, 10, true, true);
    set_bytes(state, bytes_8);
}
BENCHMARK(blur_box_bpp1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void blur_transparent_adjacent_bpp4(benchmark::State& state)
{
    if (skip_avx2(state))
        return;
    simple4 image = source_32();
    for (auto _ : state)
        (state.range(0) ? lv::blur_transparent_adjacent_bpp4_avx2_simple4
                        : lv::blur_transparent_adjacent_bpp4_sse2_simple4)(image, 10);
    set_bytes(state, bytes_32);
}
BENCHMARK(blur_transparent_adjacent_bpp4)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void blur_transparent_adjacent_bpp1(benchmark::State& state)
{
    if (skip_avx2(state))
        return;
    simple1 image = source_8();
    for (auto _ : state)
        (state.range(0) ? lv::blur_transparent_adjacent_bpp1_avx2_simple1
                        : lv::blur_transparent_adjacent_bpp1_sse2_simple1)(image, 10);
    set_bytes(state, bytes_8);
}
BENCHMARK(blur_transparent_adjacent_bpp1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void shrink_from_transparent(benchmark::State& state)
{
    if (skip_avx2(state))
        return;
    for (auto _ : state) {
        // Each pass gets a new image made from source_8, so its input does not depend on earlier
        // passes; the pause keeps that set-up out of the result.
        state.PauseTiming();
        simple1 image = source_8();
        state.ResumeTiming();
        (state.range(0) ? lv::shrink_from_transparent_bpp1_avx2_simple1
                        : lv::shrink_from_transparent_bpp1_sse2_simple1)(image, 10);
    }
    set_bytes(state, bytes_8);
}
BENCHMARK(shrink_from_transparent)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void rotated_7_degrees_bilinear(benchmark::State& state)
{
    if (skip_avx2(state))
        return;
    // A reference is enough, because the result comes back as a return value.
    const simple4& image = source_32();
    quiet_stdout quiet;
    for (auto _ : state)
        benchmark::DoNotOptimize(state.range(0) ? lv::rotated_avx2(image, 7.0f, true)
                                                : lv::rotated_sse(image, 7.0f, true));
    set_bytes(state, bytes_32);
}
BENCHMARK(rotated_7_degrees_bilinear)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void shadow_artificial(benchmark::State& state)
{
    if (skip_avx2(state))
        return;
    quiet_stdout quiet;
    for (auto _ : state) {
        state.PauseTiming();
        simple4 image = source_32();
        // The kernel receives a raw pointer and the dimensions, so image must stay alive until the
        // call returns.
        state.ResumeTiming();
        (state.range(0) ? lv::shadow_artificial_avx2 : lv::shadow_artificial_sse2)(
            {reinterpret_cast<lv::pixel_argb*>(image.image.data), image_width, image_height, 0}, 2.0f, 0.005f, 0.003f,
            0.005f, 0.002f);
    }
    set_bytes(state, bytes_32);
}
BENCHMARK(shadow_artificial)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
