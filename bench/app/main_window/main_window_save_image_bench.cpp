#include "main_window/main_window.h"

#include "engine/color_point_meta_types.h"

#include "lv/foundation/global_storage.h"
#include "lv/views/widget_image_area.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <FreeImage.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

using image = lv::image_unified<lv::image_freeimage>;

constexpr int width_24mp = 6000;
constexpr int height_24mp = 4000;

// Smooth gradients with fine noise, like a photograph (JPEG spends its time on such content).
image natural_image(int w, int h, unsigned seed)
{
    image result(w, h, false);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-6, 6);
    const lv::image_access_argb32 view = result.image.to_image_access_argb32();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto clamp = [](int v) { return static_cast<unsigned char>(std::min(255, std::max(0, v))); };
            lv::pixel_argb& p = view.at(x, y);
            p.r = clamp(x * 255 / w + noise(rng));
            p.g = clamp(y * 255 / h + noise(rng));
            p.b = clamp(128 + int(100 * std::sin(x * 0.003 + y * 0.002)) + noise(rng));
            p.a = 255;
        }
    return result;
}

const image& shared_24mp()
{
    static const image i = [] {
        image made = natural_image(width_24mp, height_24mp, 11);
        const lv::image_freeimage::profile_ptr srgb = lv::create_srgb_profile();
        made.image.set_icc_profile(static_cast<void*>(srgb.get()));
        return made;
    }();
    return i;
}

// The window's save of the rendered 24-megapixel Preview: LUTs, the band render with calc_image on the workers,
// the JPEG at quality 95 written beside the target and renamed, and the metadata through ExifTool.
void BM_save_rendered_image_24mp(benchmark::State& s)
{
    register_color_point_meta_types();
    QSettings().setValue("settings_reopen", false);
    if (s.range(0) > 0)
        lv::global_storage<std::string, int>::set("custom_core_count", int(s.range(0)));
    QTemporaryDir folder;
    auto window = std::make_unique<MainWindow>(nullptr);
    window->resize(1300, 800);
    window->preview_area->load_image(shared_24mp());
    window->update_image();
    const QString path = folder.path() + "/saved.jpg";
    for (auto _ : s) {
        if (!window->save_rendered_image(path)) {
            s.SkipWithError("the save failed");
            break;
        }
    }
    s.SetItemsProcessed(s.iterations() * std::int64_t(width_24mp) * height_24mp);
    window.reset();
    QSettings().clear();
}
BENCHMARK(BM_save_rendered_image_24mp)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

// FreeImage alone writing the same pixels as a quality-95 JPEG: the 24-bit copy JPEG needs and the encoding.
void BM_freeimage_jpeg_save_24mp(benchmark::State& s)
{
    QTemporaryDir folder;
    const QByteArray path = (folder.path() + "/plain.jpg").toUtf8();
    FIBITMAP* source = shared_24mp().image.get_bitmap();
    for (auto _ : s) {
        FIBITMAP* rgb = FreeImage_ConvertTo24Bits(source);
        const bool saved = FreeImage_Save(FIF_JPEG, rgb, path.constData(), JPEG_SUBSAMPLING_422 | 95);
        FreeImage_Unload(rgb);
        if (!saved) {
            s.SkipWithError("FreeImage could not write the JPEG");
            break;
        }
    }
    s.SetItemsProcessed(s.iterations() * std::int64_t(width_24mp) * height_24mp);
}
BENCHMARK(BM_freeimage_jpeg_save_24mp)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

} // namespace
