// Loading a 24-megapixel JPEG, a 24-megapixel 16-bit TIFF (also with Exif and a profile) and a Canon CR2, split
// into ExifTool, decoding, orientation and conversion, against FreeImage's bare decode of the same JPEG; the
// decoder's part of loading 24-megapixel 8- and 16-bit TIFFs in strips and in tiles; and ExifTool's read of files
// with megabytes of tags.

#include "bench_support.h"
#include "libtiff_encode.h"
#include "window_load.h"

#include "lv/foundation/global_storage.h"
#include "lv/foundation/process_wait.h"
#include "lv/image/exiftool.h"
#include "lv/image/image_simple.h"
#include "lv/image/pixel_normalisation.h"
#include "lv/image/tiff_directory.h"
#include "lv/shell/process_wait_progress.h"

#include <FreeImage.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using bench::set_workers;

using image = lv::image_unified<lv::image_freeimage>;

const QString canon_cr2 = "/usr/share/doc/rawtran/IMG_5952.CR2";

// Photographic-like content (gradients with noise), so that the JPEG decoder does realistic work.
image make_photo(int w, int h)
{
    image result(w, h, false);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(result.image.data_row(y));
        for (int x = 0; x < w; ++x) {
            const int r = std::clamp(x * 255 / w + noise(random), 0, 255);
            const int g = std::clamp(y * 255 / h + noise(random), 0, 255);
            const int b = std::clamp((x + y) * 255 / (w + h) + noise(random), 0, 255);
            row[x] = 0xFF000000u | unsigned(r) << 16 | unsigned(g) << 8 | unsigned(b);
        }
    }
    return result;
}

struct fixtures
{
    QTemporaryDir dir;
    QString jpeg;
    QString jpeg_upright;
    // The phone layout: the orientation in IFD0 and again in the thumbnail's IFD1.
    QString jpeg_phone;
    QString tiff16;
    // The raw developer's export: 16 bits, an Adobe RGB profile and an Exif directory.
    QString tiff16_exif_profile;

    fixtures()
    {
        lv::image_freeimage::init();
        jpeg = dir.filePath("photo24mp.jpg");
        tiff16 = dir.filePath("photo16.tif");
        image photo = make_photo(6000, 4000);
        photo.save(jpeg, "", 92, lv::save_libraries::freeimage, false, false, false);
        jpeg_upright = dir.filePath("photo24mp_upright.jpg");
        QFile::copy(jpeg, jpeg_upright);
        jpeg_phone = dir.filePath("photo24mp_phone.jpg");
        QFile::copy(jpeg, jpeg_phone);
        lv::exiftool::write_tags(jpeg, {{"Orientation#", "6"}, {"Artist", "Bench"}});
        const QString thumbnail = dir.filePath("thumbnail.jpg");
        make_photo(160, 120).save(thumbnail, "", 80, lv::save_libraries::freeimage, false, false, false);
        QProcess::execute("/usr/bin/exiftool", {"-q", "-overwrite_original", "-ThumbnailImage<=" + thumbnail,
                                                "-IFD0:Orientation#=6", "-IFD1:Orientation#=6", jpeg_phone});
        image wide = make_photo(6000, 4000);
        wide.image.convert_to_64_bits();
        FIBITMAP* rgb16 = FreeImage_ConvertToRGB16(wide.image.get_bitmap());
        FreeImage_Save(FIF_TIFF, rgb16, tiff16.toUtf8().constData(), TIFF_NONE);
        tiff16_exif_profile = dir.filePath("photo16_exif_profile.tif");
        QFile adobe(":/data/icc/AdobeRGB1998.icc");
        QByteArray profile = adobe.open(QIODevice::ReadOnly) ? adobe.readAll() : QByteArray();
        FreeImage_CreateICCProfile(rgb16, profile.data(), long(profile.size()));
        FreeImage_Save(FIF_TIFF, rgb16, tiff16_exif_profile.toUtf8().constData(), TIFF_NONE);
        FreeImage_Unload(rgb16);
        QProcess::execute("/usr/bin/exiftool",
                          {"-q", "-overwrite_original", "-Make=Bench", "-Model=Raw developer", "-ExposureTime=1/125",
                           "-FNumber=5.6", "-ISO=200", "-DateTimeOriginal=2024:05:06 07:08:09", "-ColorSpace#=65535",
                           tiff16_exif_profile});
    }
};

fixtures& files()
{
    static fixtures f;
    return f;
}

// TIFF layouts the decoder reads, made when a benchmark first asks for them: 24-megapixel 8-bit RGB in strips (as
// FreeImage writes it) and 8- and 16-bit RGB in 256-pixel tiles (as libtiff writes them), uncompressed; and one
// 4096-pixel Deflate tile of grey and alpha, which FreeImage reads by strips, numbered by a RowsPerStrip of 1.
struct tiff_layout_fixtures
{
    QTemporaryDir dir;
    QString strips8 = dir.filePath("photo8.tif"), tiles8 = dir.filePath("tiles8.tif"),
            tiles16 = dir.filePath("tiles16.tif"), one_tile = dir.filePath("one-tile.tif");

    tiff_layout_fixtures()
    {
        lv::image_freeimage::init();
        image photo = make_photo(6000, 4000);
        const lv::image_freeimage::bitmap_ptr rgb(FreeImage_ConvertTo24Bits(photo.image.get_bitmap()));
        FreeImage_Save(FIF_TIFF, rgb.get(), strips8.toUtf8().constData(), TIFF_NONE);
        libtiff_layout tiled;
        tiled.tile = 256;
        libtiff_encode(tiles8, 6000, 4000, tiled, {});
        tiled.bits = 16;
        libtiff_encode(tiles16, 6000, 4000, tiled, {});
        libtiff_layout grey = {8, COMPRESSION_ADOBE_DEFLATE};
        grey.grey = true;
        grey.extra_samples = 1;
        grey.tile = 4096;
        grey.tiled_rows_per_strip = 1;
        libtiff_encode(one_tile, 4096, 4096, grey, {});
    }
};

tiff_layout_fixtures& tiff_layouts()
{
    static tiff_layout_fixtures f;
    return f;
}

// Console lines of the loader are not part of the measurement.
using quiet = bench::quiet_stdout;

void BM_jpeg_bare_freeimage_decode(benchmark::State& state)
{
    const QByteArray path = files().jpeg.toUtf8();
    for (auto _ : state) {
        FIBITMAP* bitmap = FreeImage_Load(FIF_JPEG, path.constData(), JPEG_ACCURATE);
        benchmark::DoNotOptimize(bitmap);
        FreeImage_Unload(bitmap);
    }
}
BENCHMARK(BM_jpeg_bare_freeimage_decode)->Unit(benchmark::kMillisecond);

void BM_jpeg_decoder_only(benchmark::State& state)
{
    quiet q;
    // The fixtures are made before the clock starts.
    files();
    const bench::processor_time start = bench::processor_time::now();
    for (auto _ : state) {
        lv::image_freeimage decoded(files().jpeg, false, lv::exif_tag_map());
        benchmark::DoNotOptimize(decoded.data_ptr());
    }
    bench::count_processor_time(state, start);
}
BENCHMARK(BM_jpeg_decoder_only)->Unit(benchmark::kMillisecond);

void BM_exiftool_read_tags(benchmark::State& state)
{
    lv::exiftool::read_tags(files().jpeg, false, false); // starts the process
    for (auto _ : state)
        benchmark::DoNotOptimize(lv::exiftool::read_tags(files().jpeg, false, false));
}
BENCHMARK(BM_exiftool_read_tags)->Unit(benchmark::kMillisecond);

void BM_exiftool_write_tags(benchmark::State& state)
{
    lv::exiftool::read_tags(files().jpeg, false, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(lv::exiftool::write_tags(files().jpeg, {{"Artist", "Bench"}}));
}
BENCHMARK(BM_exiftool_write_tags)->Unit(benchmark::kMillisecond);

// Files whose tags make an answer of megabytes, made when a benchmark first asks for them: the 24-megapixel JPEG with
// 2,000 IPTC keywords and a 1 MB XMP description, as a photo library's catalogue writes them, and a scanner's TIFF of
// 500 pages of 64 x 64 pixels, each page with 35 tags of its own and of its Exif directory.
struct large_metadata_fixtures
{
    QTemporaryDir dir;
    QString jpeg = dir.filePath("keywords24mp.jpg"), tiff = dir.filePath("pages500.tif");

    large_metadata_fixtures()
    {
        QFile::copy(files().jpeg, jpeg);
        QByteArray description;
        for (int word = 0; description.size() < (1 << 20); ++word)
            description += "word" + QByteArray::number(word) + ' ';
        QByteArray arguments =
            "-q\n-m\n-overwrite_original\n-XMP-dc:Description<=" + dir.filePath("description.txt").toUtf8() + "\n";
        for (int keyword = 0; keyword < 2000; ++keyword)
            arguments += "-IPTC:Keywords=keyword " + QByteArray::number(keyword) + "\n";
        QFile description_file(dir.filePath("description.txt")), arguments_file(dir.filePath("arguments.txt"));
        if (!description_file.open(QIODevice::WriteOnly) || description_file.write(description.left(1 << 20)) < 0 ||
            !arguments_file.open(QIODevice::WriteOnly) || arguments_file.write(arguments + jpeg.toUtf8() + "\n") < 0)
            std::exit(1);
        description_file.close();
        arguments_file.close();
        if (QProcess::execute("/usr/bin/exiftool", {"-@", arguments_file.fileName()}) != 0 || !write_pages(500))
            std::exit(1);
    }

    bool write_pages(int count) const
    {
        TIFF* file = TIFFOpen(tiff.toUtf8().constData(), "w");
        if (!file)
            return false;
        std::vector<unsigned char> row(64 * 3);
        bool written = true;
        for (int page = 0; page < count && written; ++page) {
            const std::string number = std::to_string(page);
            std::uint64_t exif_at = 0;
            TIFFFreeDirectory(file);
            written = TIFFCreateEXIFDirectory(file) == 0 &&
                      TIFFSetField(file, EXIFTAG_DATETIMEORIGINAL, "2024:05:06 07:08:09") &&
                      TIFFSetField(file, EXIFTAG_DATETIMEDIGITIZED, "2024:05:06 07:08:10") &&
                      TIFFSetField(file, EXIFTAG_COLORSPACE, 1) && TIFFSetField(file, EXIFTAG_EXPOSURETIME, 0.004) &&
                      TIFFSetField(file, EXIFTAG_FNUMBER, 2.8) && TIFFSetField(file, EXIFTAG_FOCALLENGTH, 35.0) &&
                      TIFFSetField(file, EXIFTAG_PIXELXDIMENSION, 64u) &&
                      TIFFSetField(file, EXIFTAG_PIXELYDIMENSION, 64u) && TIFFWriteCustomDirectory(file, &exif_at);
            TIFFFreeDirectory(file);
            written = written && TIFFCreateDirectory(file) == 0;
            if (!written)
                break;
            TIFFSetField(file, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            TIFFSetField(file, TIFFTAG_IMAGEWIDTH, 64);
            TIFFSetField(file, TIFFTAG_IMAGELENGTH, 64);
            TIFFSetField(file, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(file, TIFFTAG_SAMPLESPERPIXEL, 3);
            TIFFSetField(file, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
            TIFFSetField(file, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(file, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(file, TIFFTAG_ROWSPERSTRIP, 64);
            TIFFSetField(file, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
            TIFFSetField(file, TIFFTAG_XRESOLUTION, 300.0);
            TIFFSetField(file, TIFFTAG_YRESOLUTION, 300.0);
            TIFFSetField(file, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
            TIFFSetField(file, TIFFTAG_PAGENUMBER, std::uint16_t(page), std::uint16_t(count));
            TIFFSetField(file, TIFFTAG_IMAGEDESCRIPTION, ("Scanned page " + number).c_str());
            TIFFSetField(file, TIFFTAG_MAKE, "Scanner Maker");
            TIFFSetField(file, TIFFTAG_MODEL, "Scanner 500");
            TIFFSetField(file, TIFFTAG_SOFTWARE, "Scanning software 1.0");
            TIFFSetField(file, TIFFTAG_DATETIME, "2024:05:06 07:08:09");
            TIFFSetField(file, TIFFTAG_ARTIST, "Ann Example");
            TIFFSetField(file, TIFFTAG_HOSTCOMPUTER, "scanning station");
            TIFFSetField(file, TIFFTAG_COPYRIGHT, "(c) Ann Example");
            TIFFSetField(file, TIFFTAG_DOCUMENTNAME, "Bound volume");
            TIFFSetField(file, TIFFTAG_PAGENAME, ("Page " + number).c_str());
            TIFFSetField(file, TIFFTAG_EXIFIFD, exif_at);
            for (int y = 0; y < 64 && written; ++y) {
                std::fill(row.begin(), row.end(), static_cast<unsigned char>(page + y));
                written = TIFFWriteScanline(file, row.data(), std::uint32_t(y), 0) == 1;
            }
            written = written && TIFFWriteDirectory(file);
        }
        TIFFClose(file);
        return written;
    }
};

large_metadata_fixtures& large_metadata()
{
    static large_metadata_fixtures f;
    return f;
}

// ExifTool's read of a file's tags whose answer is megabytes long: the wait is ExifTool's reading and the bridge's
// reading and parsing of the answer (real time, since the waiting thread sleeps).
void exiftool_read_large_metadata(benchmark::State& state, const QString& path)
{
    lv::exiftool::read_tags(path, false, false); // starts the process
    const bench::processor_time start = bench::processor_time::now();
    std::size_t tags = 0;
    for (auto _ : state)
        tags = lv::exiftool::read_tags(path, false, false).size();
    bench::count_processor_time(state, start);
    state.counters["tags"] = double(tags);
}

void BM_exiftool_read_tags_24mp_2000_keywords_1mb_xmp(benchmark::State& state)
{
    exiftool_read_large_metadata(state, large_metadata().jpeg);
}
BENCHMARK(BM_exiftool_read_tags_24mp_2000_keywords_1mb_xmp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_exiftool_read_tags_tiff_500_pages(benchmark::State& state)
{
    exiftool_read_large_metadata(state, large_metadata().tiff);
}
BENCHMARK(BM_exiftool_read_tags_tiff_500_pages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_orientation_24mp(benchmark::State& state)
{
    quiet q;
    image loaded;
    loaded.load(files().jpeg, true, false, false);
    for (auto _ : state) {
        state.PauseTiming();
        image copy = loaded;
        state.ResumeTiming();
        copy.correct_orientation(8);
        benchmark::DoNotOptimize(copy.image.data_ptr());
    }
}
BENCHMARK(BM_orientation_24mp)->Unit(benchmark::kMillisecond);

void BM_jpeg_full_load(benchmark::State& state)
{
    quiet q;
    lv::exiftool::read_tags(files().jpeg, false, false);
    const bench::processor_time start = bench::processor_time::now();
    for (auto _ : state) {
        image loaded;
        benchmark::DoNotOptimize(loaded.load(files().jpeg, false, false, true));
    }
    bench::count_processor_time(state, start);
}
BENCHMARK(BM_jpeg_full_load)->Unit(benchmark::kMillisecond);

// The load as the window makes it: the decode runs on a thread of its own while this thread waits through the
// window's handler, running its events.
void BM_jpeg_full_load_window_wait(benchmark::State& state)
{
    quiet q;
    lv::exiftool::read_tags(files().jpeg, false, false);
    lv::process_wait_progress handler(nullptr);
    lv::process_wait_handler* const before = lv::process_wait::install(&handler);
    const bench::processor_time start = bench::processor_time::now();
    for (auto _ : state) {
        image loaded;
        benchmark::DoNotOptimize(loaded.load(files().jpeg, false, false, true));
    }
    bench::count_processor_time(state, start);
    lv::process_wait::install(before);
}
BENCHMARK(BM_jpeg_full_load_window_wait)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_jpeg_full_load_orientation_1(benchmark::State& state)
{
    quiet q;
    lv::exiftool::read_tags(files().jpeg_upright, false, false);
    const bench::processor_time start = bench::processor_time::now();
    for (auto _ : state) {
        image loaded;
        benchmark::DoNotOptimize(loaded.load(files().jpeg_upright, false, false, true));
    }
    bench::count_processor_time(state, start);
}
BENCHMARK(BM_jpeg_full_load_orientation_1)->Unit(benchmark::kMillisecond);

void BM_jpeg_full_load_phone_layout(benchmark::State& state)
{
    quiet q;
    lv::exiftool::read_tags(files().jpeg_phone, false, false);
    const bench::processor_time start = bench::processor_time::now();
    for (auto _ : state) {
        image loaded;
        benchmark::DoNotOptimize(loaded.load(files().jpeg_phone, false, false, true));
    }
    bench::count_processor_time(state, start);
}
BENCHMARK(BM_jpeg_full_load_phone_layout)->Unit(benchmark::kMillisecond);

// Peak memory (resident; under the sanitizers the heap in use) a full load of the file as the window loads it adds,
// against the image it delivers (counters in MiB), measured in a fresh process (filter selects the benchmark there): in
// this one, what earlier benchmarks left in the allocator would hide part of it.
void full_load_peak_memory(benchmark::State& state, const QString& path, const QString& filter)
{
    if (!bench::fresh_process()) {
        std::map<std::string, double> figures;
        QString failure;
        for (auto _ : state)
            figures = bench::run_fresh(filter, failure);
        if (!failure.isEmpty())
            state.SkipWithError(failure.toUtf8().constData());
        for (const auto& [name, value] : figures)
            state.counters[name] = value;
        return;
    }
    quiet q;
    lv::exiftool::read_tags(path, false, false);
    double peak = 0, image_size = 0;
    for (auto _ : state) {
        process_memory::reset_peak();
        const std::int64_t before = process_memory::held_bytes();
        image loaded;
        bench::load_as_the_window(loaded, path);
        peak = double(process_memory::peak_bytes() - before) / (1024.0 * 1024.0);
        image_size = double(loaded.image.size()) / (1024.0 * 1024.0);
    }
    bench::report_fresh({{"peak_MiB", peak}, {"image_MiB", image_size}});
}

void BM_jpeg_full_load_peak_memory(benchmark::State& state)
{
    full_load_peak_memory(state, files().jpeg, "^BM_jpeg_full_load_peak_memory/");
}
BENCHMARK(BM_jpeg_full_load_peak_memory)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_tiff16_full_load_peak_memory(benchmark::State& state)
{
    full_load_peak_memory(state, files().tiff16, "^BM_tiff16_full_load_peak_memory/");
}
BENCHMARK(BM_tiff16_full_load_peak_memory)->Unit(benchmark::kMillisecond)->Iterations(1);

// A plain read of every byte of an image: the yardstick of the passes below.
void plain_read(benchmark::State& state, const image& source)
{
    // The sizes are read once: the image's accessors are calls into FreeImage the loop would repeat per word.
    const int height = source.height();
    const int words = source.width() * source.bytes_per_pixel() / 8;
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const std::uint64_t*>(source.image.data_row(y));
            for (int i = 0; i < words; ++i)
                sum += row[i];
        }
        benchmark::DoNotOptimize(sum);
    }
}

const image& photo_32()
{
    static const image loaded = [] {
        quiet q;
        image result;
        result.load(files().jpeg, true, false, false);
        return result;
    }();
    return loaded;
}

const image& photo_64()
{
    static const image wide = [] {
        image result = photo_32();
        result.image.convert_to_64_bits();
        return result;
    }();
    return wide;
}

void BM_plain_read_24mp_32_bits(benchmark::State& state)
{
    plain_read(state, photo_32());
}
BENCHMARK(BM_plain_read_24mp_32_bits)->Unit(benchmark::kMillisecond);

void BM_orientation_6_24mp_2_workers(benchmark::State& state)
{
    set_workers(2);
    for (auto _ : state) {
        state.PauseTiming();
        image copy = photo_32();
        state.ResumeTiming();
        copy.correct_orientation(6);
        benchmark::DoNotOptimize(copy.image.data_ptr());
    }
    lv::global_storage<std::string, int>::remove("custom_core_count");
}
BENCHMARK(BM_orientation_6_24mp_2_workers)->Unit(benchmark::kMillisecond);

void BM_plain_read_24mp_64_bits(benchmark::State& state)
{
    plain_read(state, photo_64());
}
BENCHMARK(BM_plain_read_24mp_64_bits)->Unit(benchmark::kMillisecond);

void BM_convert_64_to_32_bits_24mp_2_workers(benchmark::State& state)
{
    set_workers(2);
    for (auto _ : state) {
        state.PauseTiming();
        image copy = photo_64();
        state.ResumeTiming();
        copy.image.convert_to_32_bits();
        benchmark::DoNotOptimize(copy.image.data_ptr());
    }
    lv::global_storage<std::string, int>::remove("custom_core_count");
}
BENCHMARK(BM_convert_64_to_32_bits_24mp_2_workers)->Unit(benchmark::kMillisecond);

// The 16-bit TIFF as the window loads it: narrowed to 32 bits by the decoder as it is read.
void BM_tiff16_full_load(benchmark::State& state)
{
    quiet q;
    lv::exiftool::read_tags(files().tiff16, false, false);
    const bench::processor_time start = bench::processor_time::now();
    for (auto _ : state) {
        image loaded;
        benchmark::DoNotOptimize(bench::load_as_the_window(loaded, files().tiff16));
    }
    bench::count_processor_time(state, start);
}
BENCHMARK(BM_tiff16_full_load)->Unit(benchmark::kMillisecond);

// The decoder's part of a load: the decoder process and the 32-bit answer.
void decoder_only(benchmark::State& state, const QString& path)
{
    quiet q;
    const bench::processor_time start = bench::processor_time::now();
    for (auto _ : state) {
        lv::image_freeimage decoded;
        decoded.keep_32_bits = true;
        decoded.load(path, lv::exif_tag_map());
        if (!decoded)
            state.SkipWithError(decoded.load_error().toUtf8().constData());
        benchmark::DoNotOptimize(decoded.data_ptr());
    }
    bench::count_processor_time(state, start);
}

void BM_tiff16_decoder_only(benchmark::State& state)
{
    decoder_only(state, files().tiff16);
}
BENCHMARK(BM_tiff16_decoder_only)->Unit(benchmark::kMillisecond);

void BM_tiff16_tiles_decoder_only(benchmark::State& state)
{
    decoder_only(state, tiff_layouts().tiles16);
}
BENCHMARK(BM_tiff16_tiles_decoder_only)->Unit(benchmark::kMillisecond);

void BM_tiff8_decoder_only(benchmark::State& state)
{
    decoder_only(state, tiff_layouts().strips8);
}
BENCHMARK(BM_tiff8_decoder_only)->Unit(benchmark::kMillisecond);

void BM_tiff8_tiles_decoder_only(benchmark::State& state)
{
    decoder_only(state, tiff_layouts().tiles8);
}
BENCHMARK(BM_tiff8_tiles_decoder_only)->Unit(benchmark::kMillisecond);

// FreeImage asks for the tile's rows strip by strip, 4096 times.
void BM_tiff_one_tile_in_4096_strips_decoder_only(benchmark::State& state)
{
    decoder_only(state, tiff_layouts().one_tile);
}
BENCHMARK(BM_tiff_one_tile_in_4096_strips_decoder_only)->Unit(benchmark::kMillisecond);

// The same for a TIFF as raw developers export it: its profile read from the file, transforms for its profile.
void BM_tiff16_exif_profile_full_load(benchmark::State& state)
{
    quiet q;
    lv::exiftool::read_tags(files().tiff16_exif_profile, false, false);
    const bench::processor_time start = bench::processor_time::now();
    for (auto _ : state) {
        image loaded;
        benchmark::DoNotOptimize(bench::load_as_the_window(loaded, files().tiff16_exif_profile));
    }
    bench::count_processor_time(state, start);
}
BENCHMARK(BM_tiff16_exif_profile_full_load)->Unit(benchmark::kMillisecond);

void BM_tiff16_exif_profile_decoder_only(benchmark::State& state)
{
    quiet q;
    const bench::processor_time start = bench::processor_time::now();
    for (auto _ : state) {
        lv::image_freeimage decoded;
        decoded.keep_32_bits = true;
        decoded.load(files().tiff16_exif_profile, lv::exif_tag_map());
        benchmark::DoNotOptimize(decoded.data_ptr());
    }
    bench::count_processor_time(state, start);
}
BENCHMARK(BM_tiff16_exif_profile_decoder_only)->Unit(benchmark::kMillisecond);

// What the decoder adds to that file's decode: its profile read from the first directory, as it lies in memory.
void BM_tiff16_exif_profile_own_profile_read(benchmark::State& state)
{
    QFile file(files().tiff16_exif_profile);
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("the fixture cannot be read");
        return;
    }
    const QByteArray bytes = file.readAll();
    for (auto _ : state) {
        const lv::tiff_icc_profile profile = lv::read_tiff_icc_profile(
            reinterpret_cast<const unsigned char*>(bytes.constData()), std::size_t(bytes.size()), 64u << 20);
        benchmark::DoNotOptimize(profile.bytes.data());
    }
}
BENCHMARK(BM_tiff16_exif_profile_own_profile_read)->Unit(benchmark::kMicrosecond);

// The conversion the 64-bit road makes after a load (a camera file takes it after its 16-bit steps); the window's
// load of a 16-bit TIFF leaves it to the decoder.
void BM_tiff16_convert_to_32_bits(benchmark::State& state)
{
    quiet q;
    image loaded;
    loaded.load(files().tiff16, true, false, false);
    for (auto _ : state) {
        state.PauseTiming();
        image copy = loaded;
        state.ResumeTiming();
        copy.image.convert_to_32_bits();
        benchmark::DoNotOptimize(copy.image.data_ptr());
    }
}
BENCHMARK(BM_tiff16_convert_to_32_bits)->Unit(benchmark::kMillisecond);

void BM_cr2_decoder_only(benchmark::State& state)
{
    if (!QFile::exists(canon_cr2)) {
        state.SkipWithError("missing /usr/share/doc/rawtran/IMG_5952.CR2 (package rawtran-doc)");
        return;
    }
    quiet q;
    const bench::processor_time start = bench::processor_time::now();
    for (auto _ : state) {
        lv::image_freeimage decoded(canon_cr2, false, lv::exif_tag_map());
        benchmark::DoNotOptimize(decoded.data_ptr());
    }
    bench::count_processor_time(state, start);
}
BENCHMARK(BM_cr2_decoder_only)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_cr2_full_load(benchmark::State& state)
{
    if (!QFile::exists(canon_cr2)) {
        state.SkipWithError("missing /usr/share/doc/rawtran/IMG_5952.CR2 (package rawtran-doc)");
        return;
    }
    quiet q;
    lv::exiftool::read_tags(canon_cr2, false, false);
    const bench::processor_time start = bench::processor_time::now();
    for (auto _ : state) {
        image loaded;
        benchmark::DoNotOptimize(loaded.load(canon_cr2, false, false, true));
    }
    bench::count_processor_time(state, start);
}
BENCHMARK(BM_cr2_full_load)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// The decoder process's widening of a 24-megapixel 16-bit RGB image to 16-bit RGBA, a few rows at a time into the
// one buffer it then writes to the frame.
void BM_rgb16_rows_to_rgba16_24mp(benchmark::State& state)
{
    constexpr unsigned width = 6000, height = 4000, rows_per_write = 5;
    std::vector<FIRGB16> source(std::size_t(width) * height);
    std::mt19937 random(7);
    for (FIRGB16& pixel : source)
        pixel = FIRGB16{WORD(random()), WORD(random()), WORD(random())};
    std::vector<FIRGBA16> buffer(std::size_t(width) * rows_per_write);
    for (auto _ : state) {
        for (unsigned y = 0; y < height; ++y)
            lv::row_to_rgba16(FIT_RGB16, reinterpret_cast<const BYTE*>(&source[std::size_t(y) * width]),
                              &buffer[std::size_t(y % rows_per_write) * width], width);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(width) * height * 6);
}
BENCHMARK(BM_rgb16_rows_to_rgba16_24mp)->Unit(benchmark::kMillisecond);
