// Saving a 24-megapixel photograph as JPEG at quality 95 against libjpeg-turbo's own encode of the same pixels, and
// with the tags it was loaded with; the toolkit's JPEG load against libjpeg-turbo's decode into a fresh buffer.

#include "bench_support.h"
#include "test_photograph.h"

#include "lv/image/bitmap_memory.h"
#include "lv/image/image_simple.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

namespace {

using image = lv::image_unified<lv::image_freeimage>;

// The benchmarks' photograph and its JPEG file.
struct fixtures
{
    QTemporaryDir dir;
    QString jpeg = dir.filePath("photo24mp.jpg");
    image photo;

    fixtures()
    {
        bench::quiet_stdout quiet;
        photo = bench::test_photograph_24mp();
        if (photo.width() == 0 || !bench::save_test_photograph_24mp(photo, jpeg))
            std::exit(1);
    }
};

fixtures& files()
{
    static fixtures f;
    return f;
}

struct file_closer
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The saver's path for the window's JPEG: the 32-bit image to a file at quality 95, no metadata.
void BM_save_jpeg_q95_24mp(benchmark::State& state)
{
    const image& photo = files().photo;
    const QString path = files().dir.filePath("saved.jpg");
    for (auto _ : state)
        benchmark::DoNotOptimize(photo.save(path, "", 95, lv::save_libraries::freeimage, false, false, true));
}
BENCHMARK(BM_save_jpeg_q95_24mp)->Unit(benchmark::kMillisecond);

// The window's Save Image of the photograph loaded with the tags a camera and a photo library give it (Exif, GPS, IPTC
// and XMP, lists and a structure among them): the pixels, and then the tags through ExifTool, as the file held them.
void BM_save_jpeg_q95_with_tags_24mp(benchmark::State& state)
{
    bench::quiet_stdout quiet;
    const QString source = files().dir.filePath("tagged.jpg");
    QFile::remove(source);
    QFile::copy(files().jpeg, source);
    const QStringList tags = {"-Make=Camera Maker",
                              "-Model=Model 24",
                              "-FNumber=2.8",
                              "-ExposureTime=0.004",
                              "-ISO=200",
                              "-FocalLength=35",
                              "-LensModel=35mm F1.4",
                              "-DateTimeOriginal=2024:05:06 07:08:09",
                              "-SubSecTimeOriginal=123",
                              "-OffsetTimeOriginal=+02:00",
                              "-GPSLatitude=48.8583",
                              "-GPSLatitudeRef=N",
                              "-GPSLongitude=2.2945",
                              "-GPSLongitudeRef=E",
                              "-GPSAltitude=35.5",
                              "-GPSAltitudeRef=0",
                              "-Artist=Ann Example",
                              "-Copyright=(c) Ann Example",
                              "-IPTC:Keywords=Paris",
                              "-IPTC:Keywords=tower",
                              "-IPTC:Keywords=night",
                              "-XMP-dc:Subject=Paris",
                              "-XMP-dc:Subject=tower",
                              "-XMP-dc:Subject=night",
                              "-XMP-lr:HierarchicalSubject=Places|France|Paris",
                              "-XMP-iptcExt:LocationShown=[{City=Paris,CountryName=France}]",
                              "-XMP-xmp:Rating=4"};
    QProcess exiftool;
    exiftool.start("/usr/bin/exiftool", QStringList{"-q", "-m", "-overwrite_original"} + tags + QStringList{source});
    if (!exiftool.waitForFinished(60000) || exiftool.exitCode() != 0) {
        state.SkipWithError("ExifTool could not tag the photograph");
        return;
    }
    image loaded;
    if (!loaded.load(source, false, false, true)) {
        state.SkipWithError("the tagged photograph does not load");
        return;
    }
    loaded.settle_exif();
    const QString path = files().dir.filePath("saved_tagged.jpg");
    for (auto _ : state)
        benchmark::DoNotOptimize(loaded.save(path, "", 95, lv::save_libraries::freeimage, true, true, false));
}
BENCHMARK(BM_save_jpeg_q95_with_tags_24mp)->Unit(benchmark::kMillisecond);

// libjpeg-turbo's encode of the same pixels, packed RGB already at hand, with the saver's settings (4:2:2, quality
// 95, the accurate DCT): the floor the saver is measured against.
void BM_libjpeg_turbo_encode_q95_24mp(benchmark::State& state)
{
    const image& photo = files().photo;
    const int w = photo.width(), h = photo.height();
    std::vector<unsigned char> rgb(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        const unsigned char* source = photo.image.data_row(y);
        unsigned char* target = rgb.data() + std::size_t(y) * w * 3;
        for (int x = 0; x < w; ++x) {
            target[3 * x] = source[4 * x + 2];
            target[3 * x + 1] = source[4 * x + 1];
            target[3 * x + 2] = source[4 * x];
        }
    }
    const QByteArray path = files().dir.filePath("turbo.jpg").toUtf8();
    for (auto _ : state) {
        std::unique_ptr<std::FILE, file_closer> file(std::fopen(path.constData(), "wb"));
        jpeg_compress_struct cinfo{};
        jpeg_error_mgr error{};
        cinfo.err = jpeg_std_error(&error);
        jpeg_create_compress(&cinfo);
        jpeg_stdio_dest(&cinfo, file.get());
        cinfo.image_width = JDIMENSION(w);
        cinfo.image_height = JDIMENSION(h);
        cinfo.in_color_space = JCS_RGB;
        cinfo.input_components = 3;
        jpeg_set_defaults(&cinfo);
        cinfo.comp_info[0].h_samp_factor = 2;
        cinfo.comp_info[0].v_samp_factor = 1;
        jpeg_set_quality(&cinfo, 95, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            JSAMPROW row = rgb.data() + std::size_t(cinfo.next_scanline) * w * 3;
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
    }
}
BENCHMARK(BM_libjpeg_turbo_encode_q95_24mp)->Unit(benchmark::kMillisecond);

// The toolkit's load with its metadata path, as the window loads a file (no ExifTool running).
void BM_load_jpeg_24mp(benchmark::State& state)
{
    bench::quiet_stdout quiet;
    const QString path = files().jpeg;
    for (auto _ : state) {
        image loaded;
        benchmark::DoNotOptimize(loaded.load(path, false, false, true));
    }
}
BENCHMARK(BM_load_jpeg_24mp)->Unit(benchmark::kMillisecond);

// libjpeg-turbo's decode of the same file into a fresh 32-bit buffer (read whole first, the accurate DCT).
void BM_libjpeg_turbo_decode_fresh_buffer_24mp(benchmark::State& state)
{
    for (auto _ : state) {
        QFile input(files().jpeg);
        input.open(QIODevice::ReadOnly);
        const QByteArray bytes = input.readAll();
        jpeg_decompress_struct cinfo{};
        jpeg_error_mgr error{};
        cinfo.err = jpeg_std_error(&error);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size());
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_EXT_BGRA;
        jpeg_start_decompress(&cinfo);
        const std::size_t stride = std::size_t(cinfo.output_width) * 4;
        std::unique_ptr<unsigned char[]> pixels(new unsigned char[stride * cinfo.output_height]);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = pixels.get() + std::size_t(cinfo.output_scanline) * stride;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(pixels.get());
    }
}
BENCHMARK(BM_libjpeg_turbo_decode_fresh_buffer_24mp)->Unit(benchmark::kMillisecond);

struct pixel_block_deleter
{
    void operator()(void* block) const { lv::free_pixel_block(block); }
};

// libjpeg-turbo's decode of the file into fresh memory, as a program of its own would do it: the file read whole,
// the accurate DCT, 32-bit pixels. With huge_pages both the file and the pixels go to fresh huge-page blocks, as the
// toolkit's load puts them; otherwise to plain heap memory.
void libjpeg_turbo_decode(const QString& path, bool huge_pages)
{
    QFile input(path);
    input.open(QIODevice::ReadOnly);
    const std::size_t size = std::size_t(input.size());
    std::unique_ptr<void, pixel_block_deleter> file_block;
    QByteArray file_bytes;
    const unsigned char* data = nullptr;
    if (huge_pages) {
        file_block.reset(lv::allocate_pixel_block(size));
        input.read(static_cast<char*>(file_block.get()), qint64(size));
        data = static_cast<const unsigned char*>(file_block.get());
    } else {
        file_bytes = input.readAll();
        data = reinterpret_cast<const unsigned char*>(file_bytes.constData());
    }
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = std::size_t(cinfo.output_width) * 4;
    const std::size_t bytes = stride * cinfo.output_height;
    std::unique_ptr<void, pixel_block_deleter> huge_pixels(huge_pages ? lv::allocate_pixel_block(bytes) : nullptr);
    std::unique_ptr<unsigned char[]> plain_pixels(huge_pages ? nullptr : new unsigned char[bytes]);
    auto* pixels = huge_pages ? static_cast<unsigned char*>(huge_pixels.get()) : plain_pixels.get();
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[16];
        const unsigned count = std::min(16u, cinfo.output_height - cinfo.output_scanline);
        for (unsigned i = 0; i < count; ++i)
            rows[i] = pixels + std::size_t(cinfo.output_scanline + i) * stride;
        jpeg_read_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(pixels);
}

template <typename F> double milliseconds_of(F&& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The toolkit's load and libjpeg-turbo's decode of the same file, in pairs: each iteration runs all three (in an
// order that turns round), each allocating its output afresh, so that a busy machine weighs on all alike. The
// counters are the medians and best times and the toolkit's ratio to the libjpeg-turbo decode with the same
// huge-page memory (the floor) and with plain heap memory.
void BM_load_against_libjpeg_turbo_in_pairs_24mp(benchmark::State& state)
{
    bench::quiet_stdout quiet;
    const QString path = files().jpeg;
    std::vector<double> ours, turbo_huge, turbo_plain;
    int round = 0;
    for (auto _ : state) {
        for (int k = 0; k < 3; ++k) {
            switch ((round + k) % 3) {
            case 0:
                ours.push_back(milliseconds_of([&] {
                    image loaded;
                    benchmark::DoNotOptimize(loaded.load(path, false, false, true));
                }));
                break;
            case 1:
                turbo_huge.push_back(milliseconds_of([&] { libjpeg_turbo_decode(path, true); }));
                break;
            default:
                turbo_plain.push_back(milliseconds_of([&] { libjpeg_turbo_decode(path, false); }));
                break;
            }
        }
        ++round;
    }
    const double best_ours = *std::min_element(ours.begin(), ours.end());
    const double best_huge = *std::min_element(turbo_huge.begin(), turbo_huge.end());
    state.counters["ours_ms"] = median(ours);
    state.counters["turbo_ms"] = median(turbo_huge);
    state.counters["turbo_heap_ms"] = median(turbo_plain);
    state.counters["best_ours_ms"] = best_ours;
    state.counters["best_turbo_ms"] = best_huge;
    state.counters["ratio"] = median(ours) / median(turbo_huge);
    state.counters["best_ratio"] = best_ours / best_huge;
    state.counters["ratio_to_heap"] = median(ours) / median(turbo_plain);
}
BENCHMARK(BM_load_against_libjpeg_turbo_in_pairs_24mp)->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace
