// 100 small saves in a row into one folder, as a user who saves after every change makes them: the whole-file write
// of bytes in memory, and a small picture saved by its writer by name, with the writers' path through the save's
// descriptor of its folder and, where the process may not be dumped, in a folder of the user's alone and copied beside
// the target; and the 24-megapixel photograph saved that way, and onto an NTFS disk (ntfs-3g, as root), where writers
// always write apart.

#include "lv/foundation/write_file_whole.h"
#include "lv/image/image_simple.h"

#include "fuse_mount.h"
#include "test_photograph.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

#include <sys/prctl.h>

namespace {

using image = lv::image_unified<lv::image_freeimage>;

constexpr int saves_in_a_row = 100;

image small_picture()
{
    image result(64, 48, false);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            result.image.get(x, y) =
                lv::pixel_argb(0xffu << 24 | unsigned(x * 4) << 16 | unsigned(y * 5) << 8 | unsigned(x + y));
    return result;
}

void BM_write_file_whole_100_small_files(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("grade.cube");
    const QByteArray bytes(4096, 'x');
    for (auto _ : state)
        for (int i = 0; i < saves_in_a_row; ++i)
            benchmark::DoNotOptimize(lv::write_file_whole(path, bytes));
}
BENCHMARK(BM_write_file_whole_100_small_files)->Unit(benchmark::kMillisecond);

// Arg: 0 the process may be dumped (the writers' path goes through /proc/PID/fd), 1 it may not (by name).
void BM_save_100_small_jpegs(benchmark::State& state)
{
    const int dumpable = ::prctl(PR_GET_DUMPABLE);
    if (state.range(0) == 1)
        ::prctl(PR_SET_DUMPABLE, 0);
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    const image picture = small_picture();
    for (auto _ : state)
        for (int i = 0; i < saves_in_a_row; ++i)
            benchmark::DoNotOptimize(picture.save(path, "", 90, lv::save_libraries::freeimage, false, false, true));
    ::prctl(PR_SET_DUMPABLE, dumpable);
}
BENCHMARK(BM_save_100_small_jpegs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The 24-megapixel photograph saved as JPEG at quality 95 where the process may not be dumped.
void BM_save_jpeg_q95_24mp_not_dumpable(benchmark::State& state)
{
    static const image photo = bench::test_photograph_24mp();
    if (photo.width() == 0)
        std::exit(1);
    const int dumpable = ::prctl(PR_GET_DUMPABLE);
    ::prctl(PR_SET_DUMPABLE, 0);
    QTemporaryDir dir;
    const QString path = dir.filePath("saved.jpg");
    for (auto _ : state)
        benchmark::DoNotOptimize(photo.save(path, "", 95, lv::save_libraries::freeimage, false, false, true));
    ::prctl(PR_SET_DUMPABLE, dumpable);
}
BENCHMARK(BM_save_jpeg_q95_24mp_not_dumpable)->Unit(benchmark::kMillisecond);

void BM_save_jpeg_q95_24mp_on_ntfs(benchmark::State& state)
{
    static const image photo = bench::test_photograph_24mp();
    if (photo.width() == 0)
        std::exit(1);
    QTemporaryDir dir;
    const QString at = dir.filePath("disk");
    QDir().mkpath(at);
    const fuse_mount disk = fuse_mount::ntfs(dir.path(), at, {"umask=022"}, 256);
    if (!disk.mounted() || !disk.failure().isEmpty()) {
        state.SkipWithError((disk.skipped() + disk.failure()).toLocal8Bit().constData());
        return;
    }
    const QString path = at + "/saved.jpg";
    for (auto _ : state)
        benchmark::DoNotOptimize(photo.save(path, "", 95, lv::save_libraries::freeimage, false, false, true));
}
BENCHMARK(BM_save_jpeg_q95_24mp_on_ntfs)->Unit(benchmark::kMillisecond);

} // namespace
