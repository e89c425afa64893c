#include "main_window/main_window.h"

#include "bench_support.h"

#include "engine/color_point_meta_types.h"
#include "engine/display_table.h"
#include "engine/log_conversion_lut.h"

#include "lv/foundation/global_storage.h"
#include "lv/image/image_simple.h"
#include "lv/views/graphics_view.h"
#include "lv/views/navigator_zoom_widget_2.h"
#include "lv/views/view_widget.h"
#include "lv/views/widget_image_area.h"
#include "lv/widgets/button_custom.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <FreeImage.h>
#include <lcms2.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using image = lv::image_unified<lv::image_freeimage>;

constexpr int width_24mp = 6000;
constexpr int height_24mp = 4000;

// Smooth gradients with fine noise, like a photograph.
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
    static const image i = natural_image(width_24mp, height_24mp, 7);
    return i;
}

// A colour-match LUT that changes every colour a little, as a real match does.
lv::lut_rgba_variable wavy_match()
{
    lv::lut_rgba_variable lut(32, false);
    lut.set_identity(255.0f);
    for (std::size_t i = 0; i < lut.entry_count(); ++i) {
        lv::lut_rgba_variable::entry& e = lut.entries()[i];
        e.red = std::min(255.0f, e.red * 0.9f + 12.0f);
        e.blue = std::max(0.0f, e.blue * 1.05f - 6.0f);
    }
    return lut;
}

// The full pipeline (Log Conversion, curves, Harmonize, colour match, display table) over a whole
// 24-megapixel image on one thread: the full-size save path of calc_image.
// The tables of the full pipeline (Log Conversion, curves, Harmonize, colour match, display table).
struct full_pipeline
{
    lv::lut_rgba_variable general{32, false};
    lv::lut_rgba_variable inverse{32, false};
    lv::lut_rgba_variable blend{32, false};
    lv::lut_rgba_variable match = wavy_match();
    std::vector<unsigned char> curve = std::vector<unsigned char>(256);
    // Held as the main window holds it (all_colors), every row ready: the steady state of a view.
    display_table display;
    preview_render_tables tables;
    preview_render_switches switches;

    full_pipeline()
    {
        calc_log_conversion_luts(log_conversion_settings{}, general, inverse);
        blend.set_identity(1.0f);
        for (int i = 0; i < 256; ++i)
            curve[std::size_t(i)] = static_cast<unsigned char>(std::min(255, i + 3));
        display.assign([](lv::pixel_argb* pixels, std::uint32_t count) {
            for (std::uint32_t k = 0; k < count; ++k)
                pixels[k] = lv::pixel_argb(pixels[k].value() ^ 0x010101u);
        });
        for (std::uint32_t colour = 0; colour < display_table::colours; colour += display_table::row_length)
            display.at(colour);
        tables.general = &general;
        tables.curves[0] = tables.curves[1] = tables.curves[2] = curve.data();
        tables.saturation_blend = &blend;
        tables.before_after = &match;
        tables.display = &display;
        switches.log_conversion = true;
        switches.match = true;
        switches.harmonize = true;
        switches.display_correction = true;
        switches.strength_d = strength_weight(80.0f);
    }
};

// Renders the whole target from the 24-megapixel image on one thread; items are target pixels.
void render_full_pipeline(benchmark::State& s, image& target, const preview_render_mapping& mapping)
{
    const image& source = shared_24mp();
    const full_pipeline pipeline;
    const int width = target.width();
    const int height = target.height();
    for (auto _ : s)
        render_preview_rows(source.image.to_image_access_argb32(), target.image.to_image_access_argb32(), 0, height - 1,
                            mapping, pipeline.switches, pipeline.tables);
    s.SetItemsProcessed(s.iterations() * std::int64_t(width) * height);
}

void BM_calc_image_one_worker(benchmark::State& s)
{
    image target(width_24mp, height_24mp, false);
    preview_render_mapping mapping;
    mapping.source_rect = QRect(0, 0, width_24mp, height_24mp);
    render_full_pipeline(s, target, mapping);
}
BENCHMARK(BM_calc_image_one_worker)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same pipeline drawing the whole 24-megapixel image into a view at fit zoom (nearest pixel), as
// the preview does after loading.
void BM_calc_image_fit_zoom_one_worker(benchmark::State& s)
{
    constexpr int view_width = 1035;
    image target(view_width, 690, false);
    preview_render_mapping mapping;
    mapping.scale = static_cast<float>(width_24mp) / static_cast<float>(view_width);
    mapping.source_rect = QRect(0, 0, width_24mp, height_24mp);
    render_full_pipeline(s, target, mapping);
}
BENCHMARK(BM_calc_image_fit_zoom_one_worker)->Unit(benchmark::kMillisecond)->UseRealTime();

// The fit-zoom render on one worker with a display table made as the window makes it, for an sRGB image on an Adobe
// RGB display. first 1 empties the table before each render, so that the render fills every row it reads (the first
// render after a new profile pair); 0 renders with those rows ready. limit_MiB is the table's memory limit (0: none);
// the colours of rows beyond it go through the transform itself.
void BM_calc_image_fit_zoom_display_rows(benchmark::State& s)
{
    const bool first = s.range(0) != 0;
    const std::size_t limit = s.range(1) > 0 ? std::size_t(s.range(1)) << 20 : display_table::no_limit;
    constexpr int view_width = 1035;
    image target(view_width, 690, false);
    preview_render_mapping mapping;
    mapping.scale = static_cast<float>(width_24mp) / static_cast<float>(view_width);
    mapping.source_rect = QRect(0, 0, width_24mp, height_24mp);
    const lv::image_freeimage::profile_ptr srgb = lv::create_srgb_profile();
    const lv::image_freeimage::profile_ptr adobe(lv::load_adobe_rgb_profile());
    full_pipeline pipeline;
    display_table table;
    table.assign(srgb.get(), adobe.get(), limit);
    pipeline.tables.display = &table;
    const image& source = shared_24mp();
    auto render = [&] {
        render_preview_rows(source.image.to_image_access_argb32(), target.image.to_image_access_argb32(), 0,
                            target.height() - 1, mapping, pipeline.switches, pipeline.tables);
    };
    render();
    for (auto _ : s) {
        if (first)
            table.assign(srgb.get(), adobe.get(), limit);
        const auto start = std::chrono::steady_clock::now();
        render();
        s.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    s.counters["rows_ready"] = table.rows_ready();
    s.SetItemsProcessed(s.iterations() * std::int64_t(target.width()) * target.height());
}
BENCHMARK(BM_calc_image_fit_zoom_display_rows)
    ->ArgNames({"first", "limit_MiB"})
    ->ArgsProduct({{0, 1}, {0, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// Wall time of one ffmpeg run over the raw pixels, in seconds; negative when ffmpeg cannot run.
double time_ffmpeg(const QString& raw, const QString& filter)
{
    QStringList args = {"-v",
                        "error",
                        "-threads",
                        "1",
                        "-filter_threads",
                        "1",
                        "-f",
                        "rawvideo",
                        "-pix_fmt",
                        "bgra",
                        "-s",
                        QString("%1x%2").arg(width_24mp).arg(height_24mp),
                        "-i",
                        raw};
    if (!filter.isEmpty())
        args << "-vf" << filter;
    args << "-f"
         << "null"
         << "-";
    QElapsedTimer timer;
    timer.start();
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", args);
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        return -1.0;
    return static_cast<double>(timer.nsecsElapsed()) * 1e-9;
}

// Debian's ffmpeg applying a 32^3 cube (trilinear, one thread) to the same pixels: the time of the
// run with the filter minus the time of the same run without it.
void BM_ffmpeg_lut3d_one_thread(benchmark::State& s)
{
    const QString dir = QDir::tempPath() + "/tq_bench_ffmpeg";
    QDir().mkpath(dir);
    const QString raw = dir + "/pixels.raw";
    const QString cube = dir + "/match.cube";
    if (!QFile::exists(raw)) {
        QFile f(raw);
        f.open(QIODevice::WriteOnly);
        const image& source = shared_24mp();
        for (int y = 0; y < height_24mp; ++y)
            f.write(reinterpret_cast<const char*>(source.image.data_row(y)), width_24mp * 4);
    }
    {
        QFile f(cube);
        f.open(QIODevice::WriteOnly | QIODevice::Text);
        QByteArray text = "LUT_3D_SIZE 32\n";
        const lv::lut_rgba_variable match = wavy_match();
        for (unsigned b = 0; b < 32; ++b)
            for (unsigned g = 0; g < 32; ++g)
                for (unsigned r = 0; r < 32; ++r) {
                    const lv::lut_rgba_variable::entry& e = match.at(r, g, b);
                    text += QByteArray::number(e.red / 255.0f, 'f', 6) + ' ' +
                            QByteArray::number(e.green / 255.0f, 'f', 6) + ' ' +
                            QByteArray::number(e.blue / 255.0f, 'f', 6) + '\n';
                }
        f.write(text);
    }
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) {
        s.SkipWithError("ffmpeg is not installed (apt-get install ffmpeg)");
        return;
    }
    for (auto _ : s) {
        const double with_filter = time_ffmpeg(raw, "lut3d=file=" + cube + ":interp=trilinear");
        const double without = time_ffmpeg(raw, QString());
        if (with_filter < 0 || without < 0) {
            s.SkipWithError("ffmpeg failed");
            return;
        }
        s.SetIterationTime(std::max(with_filter - without, 1e-6));
    }
    s.SetItemsProcessed(s.iterations() * std::int64_t(width_24mp) * height_24mp);
}
BENCHMARK(BM_ffmpeg_lut3d_one_thread)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The default window shown with a 24-megapixel pair in Color Chart mode with 24 points.
void show_chart_pair(MainWindow& window)
{
    window.resize(1350, 958);
    window.show();
    QApplication::processEvents();
    window.image_before = shared_24mp();
    window.image_after = natural_image(width_24mp, height_24mp, 11);
    window.mode = 1;
    for (int n = 0; n < 24; ++n) {
        color_chart_point_new p;
        p.x = float(n % 6) / 5.0f;
        p.y = float(n / 6) / 3.0f;
        p.white_balance = n % 7 == 0;
        window.color_chart_points.push_back(p);
    }
}

// update_image in the default window on a 24-megapixel Preview image, Color Chart mode with 24
// points, on 2 workers.
void BM_update_image(benchmark::State& s)
{
    const bench::own_settings own;
    bench::set_workers(2);
    MainWindow window(nullptr);
    show_chart_pair(window);
    window.preview_area->load_image(shared_24mp());
    QApplication::processEvents();
    for (auto _ : s)
        window.update_image();
    s.counters["view_width"] = window.preview_area->view_widget->width();
    s.counters["view_height"] = window.preview_area->view_widget->height();
}
BENCHMARK(BM_update_image)->Unit(benchmark::kMillisecond)->UseRealTime();

// A pan of the To Match tab at 100 % on a 24-megapixel pair in Color Chart mode with 24 points, on 2 workers:
// each iteration scrolls the view by 40 pixels and runs the render trigger, as a drag of the hand does.
void BM_pan_24mp(benchmark::State& s)
{
    const bench::own_settings own;
    bench::set_workers(2);
    MainWindow window(nullptr);
    show_chart_pair(window);
    // The start-up restore ends with a fit on timers: it is waited for, so that it cannot undo the 1:1 below.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 5000 && (window.holds_restore_flag || settle.elapsed() < 1500))
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    window.select_view_tab(window.bt_image_before);
    window.update_image();
    window.navigator->button_one_to_one->click();
    QApplication::processEvents();
    window.render_trigger_view_change();
    QScrollBar* bar = window.preview_area->view_widget->view->horizontalScrollBar();
    int step = 40;
    for (auto _ : s) {
        if (bar->value() + step > bar->maximum() || bar->value() + step < bar->minimum())
            step = -step;
        bar->setValue(bar->value() + step);
        window.render_trigger_view_change();
    }
    s.counters["view_width"] = window.preview_area->view_widget->width();
    s.counters["scroll_range"] = bar->maximum() - bar->minimum();
    s.counters["zoom"] = window.preview_area->view_widget->get_zoom_level();
}
BENCHMARK(BM_pan_24mp)->Unit(benchmark::kMillisecond)->UseRealTime();

// The display table: all 16,777,216 colours through the display transform, on 2 workers.
void BM_update_icc_lut(benchmark::State& s)
{
    const bench::own_settings own;
    bench::set_workers(2);
    MainWindow window(nullptr);
    cmsCloseProfile(window.display_profile_preview);
    window.display_profile_preview = lv::load_adobe_rgb_profile();
    image srgb(64, 64, true);
    const lv::image_freeimage::profile_ptr profile = lv::create_srgb_profile();
    srgb.image.set_icc_profile(static_cast<void*>(profile.get()));
    window.preview_area->load_image(srgb);
    // Alternating between two tabs of different display targets rebuilds the table every time.
    bool preview = false;
    for (auto _ : s) {
        window.bt_image_preview->setChecked(preview);
        window.bt_image_lut->setChecked(!preview);
        preview = !preview;
        const auto start = std::chrono::steady_clock::now();
        window.update_icc_lut();
        s.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    s.SetItemsProcessed(s.iterations() * (std::int64_t(1) << 24));
}
BENCHMARK(BM_update_icc_lut)->Unit(benchmark::kMillisecond)->UseManualTime();

// One Little CMS call over the same 16,777,216 pixels on one thread.
void BM_lcms_one_thread(benchmark::State& s)
{
    const lv::image_freeimage::profile_ptr srgb = lv::create_srgb_profile();
    void* adobe = lv::load_adobe_rgb_profile();
    cmsHTRANSFORM transform = cmsCreateTransform(srgb.get(), TYPE_BGRA_8, adobe, TYPE_BGRA_8, 0, cmsFLAGS_COPY_ALPHA);
    std::vector<std::uint32_t> pixels(1u << 24);
    for (std::uint32_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u + i;
    for (auto _ : s)
        cmsDoTransform(transform, pixels.data(), pixels.data(), static_cast<cmsUInt32Number>(pixels.size()));
    cmsDeleteTransform(transform);
    cmsCloseProfile(adobe);
    s.SetItemsProcessed(s.iterations() * (std::int64_t(1) << 24));
}
BENCHMARK(BM_lcms_one_thread)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two different 50-megapixel JPEG photographs (quality 95), written once per run: without a profile (taken as sRGB,
// which an sRGB display shows as it is) or in Adobe RGB (which needs the display table).
struct photographs_50mp
{
    static constexpr int width = 8660;
    static constexpr int height = 5774;
    QTemporaryDir dir;
    QString first;
    QString second;
    explicit photographs_50mp(bool adobe)
        : first(dir.filePath("to_match_50mp.jpg")), second(dir.filePath("reference_50mp.jpg"))
    {
        bench::quiet_stdout quiet;
        unsigned seed = 3;
        for (const QString& path : {first, second}) {
            image photo = natural_image(width, height, seed++);
            if (adobe) {
                void* profile = lv::load_adobe_rgb_profile();
                photo.image.set_icc_profile(profile);
                cmsCloseProfile(profile);
            }
            photo.save(path, "", 95, lv::save_libraries::freeimage, false, false, true);
        }
    }
};

// Runs a peak-memory benchmark's case in a fresh process and takes its figures as counters; the case's own bound
// (limit_MB) fails it when its peak (peak_rss_MB) is above. True in the fresh process, where the caller measures.
bool measure_in_fresh_process(benchmark::State& s, const QString& filter, const QProcessEnvironment& extra = {})
{
    if (bench::fresh_process())
        return true;
    std::map<std::string, double> figures;
    QString failure;
    for (auto _ : s)
        figures = bench::run_fresh(filter, failure, extra);
    if (!failure.isEmpty()) {
        s.SkipWithError(failure.toUtf8().constData());
        return false;
    }
    for (const auto& [name, value] : figures)
        s.counters[name] = value;
    if (figures["peak_rss_MB"] > figures["limit_MB"])
        s.SkipWithError(QString("peak resident memory %1 MB is above the bound of %2 MB")
                            .arg(figures["peak_rss_MB"], 0, 'f', 0)
                            .arg(figures["limit_MB"], 0, 'f', 0)
                            .toUtf8()
                            .constData());
    return false;
}

// Peak resident memory of the window with a 50-megapixel To Match and Reference loaded from files as the images
// panel loads them, each shown once; with the first argument 1 a 50-megapixel Preview is then loaded into the view
// panel and shown as well. The second argument 1 gives the photographs an Adobe RGB profile. Each case runs in a
// fresh process, its high-water mark reset once its photographs are written. Fails when the peak is above the bound
// it reports. The real program on X also maps its platform's libraries: scripts/measure-startup.sh measures that
// process.
void BM_peak_memory_50mp(benchmark::State& s)
{
    const bench::own_settings own;
    const bool with_preview = s.range(0) != 0;
    const bool adobe = s.range(1) != 0;
    if (!measure_in_fresh_process(
            s, QString("^BM_peak_memory_50mp/preview:%1/adobe_rgb:%2/").arg(s.range(0)).arg(s.range(1))))
        return;
    const photographs_50mp files(adobe);
    register_color_point_meta_types();
    QSettings().setValue("settings_reopen", false);
    bench::set_workers(2);
    double peak_mb = 0;
    double start_mb = 0;
    std::uint32_t display_rows = 0;
    for (auto _ : s) {
        if (!process_memory::reset_peak()) {
            s.SkipWithError("the high-water mark of the resident set cannot be reset");
            return;
        }
        start_mb = double(process_memory::status_bytes("VmHWM:")) / 1e6;
        {
            bench::quiet_stdout quiet;
            MainWindow window(nullptr);
            window.resize(1350, 958);
            window.show();
            QApplication::processEvents();
            auto show_tab = [&window](lv::button_custom* tab) {
                window.select_view_tab(tab);
                window.update_image();
                QApplication::processEvents();
            };
            window.do_load_before_image(files.first, false);
            show_tab(window.bt_image_before);
            window.do_load_after_image(files.second, false);
            show_tab(window.bt_image_after);
            if (with_preview) {
                window.preview_area->load_image(files.first);
                show_tab(window.bt_image_preview);
            }
            peak_mb = double(process_memory::status_bytes("VmHWM:")) / 1e6;
            display_rows = window.all_colors.rows_ready();
        }
    }
    bench::report_fresh({{"peak_rss_MB", peak_mb},
                         {"start_rss_MB", start_mb},
                         {"limit_MB", with_preview ? 800 : 500},
                         {"display_rows_ready", double(display_rows)}});
}
BENCHMARK(BM_peak_memory_50mp)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"preview", "adobe_rgb"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Peak resident memory of the program for the window's whole load of a 24-megapixel 16-bit TIFF into To Match: the
// decoder process, the frame it answers with and the image the window keeps, shown once. Measured in a fresh
// process that has done nothing before (the file is written by this one); the decoder's own peak is reported
// beside it. Fails above 260 MB.
void BM_tiff16_window_load_peak_memory(benchmark::State& s)
{
    const bench::own_settings own;
    static QTemporaryDir dir;
    const QString path = dir.filePath("photo16.tif");
    if (!bench::fresh_process() && !QFile::exists(path)) {
        const image photo = natural_image(width_24mp, height_24mp, 11);
        image wide = photo;
        wide.image.convert_to_64_bits();
        FIBITMAP* rgb16 = FreeImage_ConvertToRGB16(wide.image.get_bitmap());
        const bool saved = rgb16 && FreeImage_Save(FIF_TIFF, rgb16, path.toUtf8().constData(), TIFF_NONE);
        FreeImage_Unload(rgb16);
        if (!saved) {
            s.SkipWithError("the 16-bit TIFF cannot be written");
            return;
        }
    }
    QProcessEnvironment extra;
    extra.insert("TQ_BENCH_TIFF16", path);
    if (!measure_in_fresh_process(s, "^BM_tiff16_window_load_peak_memory/", extra))
        return;
    register_color_point_meta_types();
    QSettings().setValue("settings_reopen", false);
    double peak_mb = 0, decoder_peak_mb = 0;
    for (auto _ : s) {
        bench::quiet_stdout quiet;
        MainWindow window(nullptr);
        window.resize(1350, 958);
        window.show();
        QApplication::processEvents();
        window.do_load_before_image(qEnvironmentVariable("TQ_BENCH_TIFF16"), false);
        window.select_view_tab(window.bt_image_before);
        window.update_image();
        QApplication::processEvents();
        peak_mb = double(process_memory::status_bytes("VmHWM:")) / 1e6;
        rusage children{};
        ::getrusage(RUSAGE_CHILDREN, &children);
        decoder_peak_mb = double(children.ru_maxrss) * 1024.0 / 1e6;
    }
    bench::report_fresh({{"peak_rss_MB", peak_mb}, {"decoder_peak_rss_MB", decoder_peak_mb}, {"limit_MB", 260}});
}
BENCHMARK(BM_tiff16_window_load_peak_memory)->Unit(benchmark::kMillisecond)->Iterations(1);

// The window's save of the rendered 24-megapixel Preview with the default worker count: LUTs, the band render with
// calc_image, the JPEG at quality 95 written beside the target and renamed, and the metadata through ExifTool.
// Argument: the band workers; 0 for the machine's own count.
void BM_save_rendered_image_24mp(benchmark::State& s)
{
    const bench::own_settings own;
    if (s.range(0) > 0)
        bench::set_workers(int(s.range(0)));
    else
        lv::global_storage<std::string, int>::remove("custom_core_count");
    register_color_point_meta_types();
    QSettings().setValue("settings_reopen", false);
    QTemporaryDir folder;
    image with_profile = shared_24mp();
    const lv::image_freeimage::profile_ptr srgb = lv::create_srgb_profile();
    with_profile.image.set_icc_profile(static_cast<void*>(srgb.get()));
    auto window = std::make_unique<MainWindow>(nullptr);
    window->resize(1300, 800);
    window->preview_area->load_image(with_profile);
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
}
BENCHMARK(BM_save_rendered_image_24mp)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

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
