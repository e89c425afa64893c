// The decoder's part of loading 24-megapixel TIFFs as the window does (the decoder process and its answer), of a layout
// the decoder reads itself: 16-bit grey with alpha, in strips and in tiles. The everyday layouts FreeImage reads are
// measured with the other loads (image_load_bench).

#include "bench_support.h"

#include "lv/image/image_freeimage.h"

#include "libtiff_encode.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int width = 6000, height = 4000;

struct fixtures
{
    QTemporaryDir dir;

    QString file(const char* name, libtiff_layout layout)
    {
        const QString path = dir.filePath(name);
        layout.rows_per_strip = 16;
        libtiff_encode(path, width, height, layout, {});
        return path;
    }

    const QString grey_alpha16 = file("grey_alpha16.tif", grey_alpha({16, COMPRESSION_NONE}));
    const QString grey_alpha16_tiles = file("grey_alpha16_tiles.tif", tiles(grey_alpha({16, COMPRESSION_NONE})));

    static libtiff_layout tiles(libtiff_layout layout)
    {
        layout.tile = 256;
        return layout;
    }

    static libtiff_layout grey_alpha(libtiff_layout layout)
    {
        layout.grey = true;
        layout.extra_samples = 1;
        return layout;
    }
};

fixtures& files()
{
    static fixtures f;
    return f;
}

void decode(benchmark::State& state, const QString& path)
{
    bench::quiet_stdout quiet;
    const bench::processor_time start = bench::processor_time::now();
    for (auto _ : state) {
        lv::image_freeimage decoded;
        decoded.keep_32_bits = true;
        decoded.load(path, lv::exif_tag_map());
        if (!decoded.data_ptr())
            state.SkipWithError("the file did not load");
        benchmark::DoNotOptimize(decoded.data_ptr());
    }
    bench::count_processor_time(state, start);
}

void BM_tiff_grey_alpha16_strips(benchmark::State& state)
{
    decode(state, files().grey_alpha16);
}
BENCHMARK(BM_tiff_grey_alpha16_strips)->Unit(benchmark::kMillisecond);

void BM_tiff_grey_alpha16_tiles(benchmark::State& state)
{
    decode(state, files().grey_alpha16_tiles);
}
BENCHMARK(BM_tiff_grey_alpha16_tiles)->Unit(benchmark::kMillisecond);

} // namespace
