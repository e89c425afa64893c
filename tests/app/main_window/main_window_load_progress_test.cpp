#include "main_window/main_window.h"

#include "app/main_window/main_window_test_support.h"
#include "app/main_window/progress_watch.h"

#include "../../exiftool_stand_in.h"
#include "../../forged_jpeg.h"
#include "../../modal_answer.h"
#include "../../process_memory.h"
#include "../../tiff_builder.h"
#include "../../watchdog.h"

#include "lv/image/exiftool.h"
#include "lv/image/out_of_process_decoder.h"
#include "lv/image/pending_exif_tags.h"
#include "lv/shell/process_wait_progress.h"
#include "lv/views/widget_image_area.h"
#include "lv/widgets/lineedit.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace {

QString write_file(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFile::ExeOwner);
    return path;
}

// The process ids a stand-in wrote, one a line, each as it started.
QStringList started(const QString& log)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Gone and reaped: a child that was killed but not waited for keeps its /proc entry as a zombie.
bool all_gone(const QStringList& pids)
{
    for (const QString& pid : pids)
        if (QFileInfo::exists("/proc/" + pid))
            return false;
    return true;
}

QRgb pixel_of(const lv::image_unified<lv::image_freeimage>& image)
{
    return image.image ? image.image.to_image_access_argb32().at(0, 0).value() : 0;
}

class main_window_load_progress : public testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        ASSERT_TRUE(dir.isValid());
        window = shown_main_window();
        ASSERT_TRUE(window);
    }
    void TearDown() override
    {
        window.reset();
        lv::out_of_process_decoder::set_default_program(QString());
    }

    QString file(const QString& name) const { return dir.filePath(name); }

    // A decoder that never answers; each run writes its process id to the log first.
    QString hanging_decoder()
    {
        return write_file(file("hanging-decoder"),
                          QString("#!/bin/sh\necho $$ >> '%1'\nexec sleep 600\n").arg(decoder_log()).toUtf8(), true);
    }
    QString decoder_log() const { return file("decoder.log"); }

    // Everything a cancelled load must leave as it was.
    QStringList state() const
    {
        return {window->image_before_file,
                window->image_after_file,
                window->images[image_slot::preview].file,
                QString::number(pixel_of(window->image_before), 16),
                QString::number(pixel_of(window->image_after), 16),
                QString::number(pixel_of(window->image_preview), 16),
                window->lineedit_before_file->text(),
                window->lineedit_after_file->text(),
                window->preview_area->file_name,
                window->settings.value(QStringLiteral("image_before")).toString(),
                window->settings.value(QStringLiteral("image_after")).toString()};
    }

    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
};

} // namespace

// Every road a file takes into the window: the load answers while the decoder works, shows its progress window after
// the delay, and Cancel ends the decoder and the load with everything as it was and nothing said.
TEST_F(main_window_load_progress, cancel_ends_a_hanging_decoder_on_every_road_with_everything_as_it_was)
{
    // JPEG files: the program's own decoder reads them, the stand-in only the PNG.
    window->do_load_before_image(write_image(file("before.jpg"), 30, 20, 0xFF102030u), false);
    window->do_load_after_image(write_image(file("after.jpg"), 30, 20, 0xFF405060u), false);
    ASSERT_TRUE(window->preview_area->load_image(write_image(file("preview.jpg"), 30, 20, 0xFF708090u)));
    const QString hanging = write_image(file("hanging.png"), 8, 8, 0xFFFFFFFFu);
    lv::out_of_process_decoder::set_default_program(hanging_decoder());

    auto mime = std::make_unique<QMimeData>();
    mime->setUrls({QUrl::fromLocalFile(hanging)});
    const std::pair<const char*, std::function<void()>> roads[] = {
        {"To Match", [&] { window->do_load_before_image(hanging, false); }},
        {"Reference", [&] { window->do_load_after_image(hanging, false); }},
        {"drop on To Match", [&] { window->load_mime(mime.get(), 1); }},
        {"drop on Reference", [&] { window->load_mime(mime.get(), 2); }},
        {"Preview", [&] { window->preview_area->load_image(hanging); }},
        {"drop on Preview", [&] { window->load_mime(mime.get(), 3); }},
    };
    for (const auto& [road, load] : roads) {
        SCOPED_TRACE(road);
        QFile::remove(decoder_log());
        const QStringList before = state();
        modal_answer box([](QMessageBox* b) { b->done(QMessageBox::Ok); });
        progress_watch watch([this] { return !started(decoder_log()).isEmpty(); });
        load();
        const qint64 ended_after_ms = watch.clock.elapsed();
        // The timer kept ticking while the load waited, and the window came only after the delay.
        EXPECT_GT(watch.ticks_when_pressed, 0);
        EXPECT_GE(watch.shown_after_ms, lv::process_wait_progress::show_delay_ms);
        EXPECT_TRUE(watch.label.contains("hanging.png")) << watch.label.toStdString();
        // Cancel ended it: well before the decoder's own time limit, which would have shown a box.
        EXPECT_LT(ended_after_ms, 60000);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(state(), before);
        const QStringList pids = started(decoder_log());
        EXPECT_EQ(pids.size(), 1);
        EXPECT_TRUE(all_gone(pids)) << pids.join(' ').toStdString();
        QTest::qWait(300);
        EXPECT_FALSE(*box.seen);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

// The program's own JPEG decoder answers as the decoder process does. A valid file of 8 KB declares 16000 x 16000
// pixels in 480 scans, each a pass over four million blocks, that libjpeg decodes for most of a minute, filling in
// what the data does not say: the window keeps ticking, shows the progress window after the delay, and Cancel ends the
// decode at once, with the slot as it was and the memory the decode had taken given back.
TEST_F(main_window_load_progress, cancel_ends_the_programs_own_jpeg_decode_and_gives_its_memory_back)
{
    window->do_load_before_image(write_image(file("before.jpg"), 30, 20, 0xFF102030u), false);
    const std::string forged =
        forged_jpeg::arithmetic(forged_jpeg::layout::progressive_refined, 16000, 16000, 3, 8192, 480);
    const QString large = write_file(file("large.jpg"), QByteArray(forged.data(), int(forged.size())));
    const QStringList before = state();
    constexpr std::int64_t mb = 1 << 20;
    const std::int64_t held_before = process_memory::held_bytes();
    std::int64_t held_at_press = 0;
    modal_answer box([](QMessageBox* b) { b->done(QMessageBox::Ok); });
    // Pressed once the decode holds memory of its own.
    progress_watch watch([&] {
        held_at_press = process_memory::held_bytes();
        return held_at_press - held_before > 256 * mb;
    });
    EXPECT_FALSE(window->load_image_file(1, large, false));
    const qint64 ended_after_ms = watch.clock.elapsed();
    EXPECT_GT(watch.ticks_when_pressed, 0);
    EXPECT_GE(watch.shown_after_ms, lv::process_wait_progress::show_delay_ms);
    EXPECT_TRUE(watch.label.contains("large.jpg")) << watch.label.toStdString();
    // The user's wait from the press to the load's end: the decode stops at its next row group, then gives its 1.5 GB
    // back, which is most of the wait (well under a second here, a few seconds on a machine busy at four times its
    // processors). Ignoring Cancel would run the rest of the decode: most of a minute however idle the machine.
    ASSERT_GE(watch.pressed_after_ms, 0);
    EXPECT_LT(ended_after_ms - watch.pressed_after_ms, 20000);
    EXPECT_EQ(state(), before);
    EXPECT_LT(process_memory::held_bytes() - held_before, 128 * mb)
        << "MiB held when Cancel was pressed: " << (held_at_press - held_before) / mb;
    QTest::qWait(300);
    EXPECT_FALSE(*box.seen);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A drop that comes while a load waits (before the progress window holds input back from the window) is taken once
// the load has ended, cancelled or not: it is neither refused without a word nor replaced by the image of the load.
TEST_F(main_window_load_progress, a_drop_while_a_load_waits_is_taken_after_it)
{
    window->do_load_before_image(write_image(file("before.jpg"), 30, 20, 0xFF102030u), false);
    const QString dropped = write_image(file("dropped.jpg"), 12, 10, 0xFF305070u);
    const QString slow = write_image(file("slow.png"), 8, 8, 0xFFFFFFFFu);
    // The real decoder, a second late.
    lv::out_of_process_decoder::set_default_program(
        write_file(file("slow-decoder"),
                   QString("#!/bin/sh\necho $$ >> '%1'\nsleep 1\nexec '%2' \"$@\"\n")
                       .arg(decoder_log(), lv::out_of_process_decoder().program)
                       .toUtf8(),
                   true));
    QImage image(12, 10, QImage::Format_ARGB32);
    image.fill(0xFF305070u);
    struct drop_case
    {
        const char* what;
        bool file;
        bool cancelled;
    };
    for (const drop_case& c :
         {drop_case{"a file, the load ends", true, false}, drop_case{"a file, the load is cancelled", true, true},
          drop_case{"image data, the load ends", false, false},
          drop_case{"image data, the load is cancelled", false, true}}) {
        SCOPED_TRACE(c.what);
        QFile::remove(decoder_log());
        auto mime = std::make_unique<QMimeData>();
        if (c.file)
            mime->setUrls({QUrl::fromLocalFile(dropped)});
        else
            mime->setImageData(image);
        bool dropped_during_load = false;
        QTimer::singleShot(100, window.get(), [&] {
            window->load_mime(mime.get(), 1);
            dropped_during_load = true;
        });
        modal_answer box([](QMessageBox* b) { b->done(QMessageBox::Ok); });
        progress_watch watch([&] { return c.cancelled && dropped_during_load; });
        EXPECT_EQ(window->load_image_file(1, slow, false), !c.cancelled);
        ASSERT_TRUE(dropped_during_load);
        // The dropped file is a JPEG: its pixels are near the colour, its name exact.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return c.file ? window->image_before_file == dropped
                              : pixel_of(window->image_before) == 0xFF305070u && window->image_before_file.isEmpty();
            },
            10000));
        EXPECT_EQ(window->image_before.width(), 12);
        EXPECT_FALSE(*box.seen);
        EXPECT_TRUE(all_gone(started(decoder_log())));
    }
}

// A load that ends before the delay shows nothing; one that shows its window has waited at least the delay.
TEST_F(main_window_load_progress, a_quick_load_shows_no_progress_window)
{
    const QString quick = write_image(file("quick.png"), 16, 16, 0xFF224466u);
    // ExifTool started once, so that the loads below wait only for their answers.
    window->do_load_after_image(quick, false);
    for (int round = 0; round < 3; ++round) {
        // Never pressed: on a busy machine the window may come, and the load then ends all the same.
        progress_watch watch([] { return false; });
        ASSERT_TRUE(window->load_image_file(1, quick, false));
        const qint64 took = watch.clock.elapsed();
        EXPECT_EQ(pixel_of(window->image_before), 0xFF224466u);
        if (took < lv::process_wait_progress::show_delay_ms) {
            EXPECT_EQ(watch.shown_after_ms, -1) << "after " << took << " ms";
        } else if (watch.shown_after_ms >= 0) {
            EXPECT_GE(watch.shown_after_ms, lv::process_wait_progress::show_delay_ms);
        }
        EXPECT_EQ(window->load_progress->window(), nullptr);
    }
}

TEST_F(main_window_load_progress, a_cancelled_step_moves_neither_image_and_tries_no_further_neighbour)
{
    // To Match steps from 1.jpg to 2.png (which hangs) and would go on to 3.jpg; the Reference has a readable
    // neighbour at every place.
    QDir().mkpath(file("m"));
    QDir().mkpath(file("r"));
    for (const char* name : {"1.jpg", "3.jpg"})
        write_image(file("m/") + name, 10, 10, 0xFF010101u);
    write_image(file("m/2.png"), 10, 10, 0xFF020202u);
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg"})
        write_image(file("r/") + name, 12, 10, 0xFF030303u);
    window->do_load_before_image(file("m/1.jpg"), false);
    window->do_load_after_image(file("r/1.jpg"), false);
    lv::out_of_process_decoder::set_default_program(hanging_decoder());

    for (int step : {1, -1}) {
        SCOPED_TRACE(step);
        QFile::remove(decoder_log());
        if (step < 0) {
            // Backwards the hanging file is the Reference's neighbour.
            QFile::rename(file("m/2.png"), file("m/2.jpg"));
            write_image(file("r/0.png"), 10, 10, 0xFF020202u);
            QFile::remove(file("r/3.jpg"));
        }
        const QStringList before = state();
        modal_answer box([](QMessageBox* b) { b->done(QMessageBox::Ok); });
        progress_watch watch([this] { return !started(decoder_log()).isEmpty(); });
        window->step_image_pair(step);
        EXPECT_GT(watch.ticks_when_pressed, 0);
        EXPECT_EQ(state(), before);
        // One decoder started, for the one neighbour; it has gone.
        const QStringList pids = started(decoder_log());
        EXPECT_EQ(pids.size(), 1);
        EXPECT_TRUE(all_gone(pids));
        QTest::qWait(300);
        EXPECT_FALSE(*box.seen);
    }
}

// ExifTool's wait is part of the load: before the decoder (a PNG), beside it and after it (a TIFF file whose
// directories do not settle its tags). A stand-in for perl that never answers holds the wait; Cancel ends it, also
// when it is the decoder that is waited for: nothing keeps working for a cancelled load.
TEST_F(main_window_load_progress, cancelling_the_wait_for_exiftool_cancels_the_load)
{
    window->do_load_before_image(write_image(file("before.jpg"), 30, 20, 0xFF102030u), false);
    // Its tags read now by ExifTool itself: the window's later read would go to the stand-in, and wait there.
    if (window->image_before.exif_pending)
        window->image_before.exif_pending->tags();
    const QString png = write_image(file("tags.png"), 8, 8, 0xFFFFFFFFu);
    // A 2 x 2 RGB TIFF with an XMP block in its main directory: ExifTool reads its tags while the decoder decodes.
    const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'></x:xmpmeta>";
    const std::string tiff = tiff_file({{256, tiff_entry::short_, {2}},
                                        {257, tiff_entry::short_, {2}},
                                        {258, tiff_entry::short_, {8, 8, 8}},
                                        {259, tiff_entry::short_, {1}},
                                        {262, tiff_entry::short_, {2}},
                                        {273, tiff_entry::long_, {0xDA7A}},
                                        {277, tiff_entry::short_, {3}},
                                        {278, tiff_entry::short_, {2}},
                                        {279, tiff_entry::long_, {12}},
                                        {700, tiff_entry::byte, std::vector<std::int64_t>(xmp.begin(), xmp.end())}},
                                       std::string(12, '\x40'));
    const QString tif = write_file(file("tags.tif"), QByteArray(tiff.data(), int(tiff.size())));

    QDir().mkpath(file("bin"));
    const QString perl_log = file("perl.log");
    write_file(file("bin/perl"), QString("#!/bin/sh\necho $$ >> '%1'\nexec sleep 600\n").arg(perl_log).toUtf8(), true);
    // The real decoder, started through a stand-in that notes when it runs.
    const QString decoder = lv::out_of_process_decoder().program;
    const QString noting_decoder = write_file(
        file("noting-decoder"),
        QString("#!/bin/sh\necho $$ >> '%1'\nexec '%2' \"$@\"\n").arg(decoder_log(), decoder).toUtf8(), true);
    lv::exiftool::shutdown();
    const QByteArray path_variable = qgetenv("PATH");
    qputenv("PATH", file("bin").toUtf8() + ":" + path_variable);
    // Started here, so that the loads wait only for its answers.
    lv::exiftool_worker_init();
    const watchdog dog(
        "the wait", [] { watchdog::kill_children(); }, std::chrono::seconds(120));

    enum class waiting_for
    {
        exiftool_before_decoding,
        exiftool_after_decoding,
        decoder_beside_exiftool,
    };
    struct exif_case
    {
        QString path;
        waiting_for wait;
    };
    for (const exif_case& c :
         {exif_case{png, waiting_for::exiftool_before_decoding}, exif_case{tif, waiting_for::exiftool_after_decoding},
          exif_case{tif, waiting_for::decoder_beside_exiftool}}) {
        SCOPED_TRACE(int(c.wait));
        const QStringList before = state();
        QFile::remove(decoder_log());
        lv::out_of_process_decoder::set_default_program(
            c.wait == waiting_for::decoder_beside_exiftool ? hanging_decoder() : noting_decoder);
        modal_answer box([](QMessageBox* b) { b->done(QMessageBox::Ok); });
        progress_watch watch([&] {
            const QStringList decoders = started(decoder_log());
            if (started(perl_log).isEmpty())
                return false;
            switch (c.wait) {
            case waiting_for::exiftool_before_decoding:
                return decoders.isEmpty();
            case waiting_for::exiftool_after_decoding:
                return !decoders.isEmpty() && all_gone(decoders);
            case waiting_for::decoder_beside_exiftool:
                return !decoders.isEmpty();
            }
            return false;
        });
        EXPECT_FALSE(window->load_image_file(1, c.path, false));
        EXPECT_GT(watch.ticks_when_pressed, 0);
        EXPECT_EQ(started(decoder_log()).size(), c.wait == waiting_for::exiftool_before_decoding ? 0 : 1);
        EXPECT_EQ(state(), before);
        // The cancelled load's ExifTool and decoder have ended: the next load starts them anew.
        EXPECT_TRUE(all_gone(started(decoder_log())));
        EXPECT_TRUE(all_gone(started(perl_log))) << started(perl_log).join(' ').toStdString();
        QTest::qWait(300);
        EXPECT_FALSE(*box.seen);
    }
    qputenv("PATH", path_variable);
    lv::exiftool::shutdown();
    // ExifTool answers again.
    EXPECT_EQ(lv::exiftool::read_tags(tif, false, false)["FileName"], "tags.tif");
}

// Cancel in the wait for ExifTool ends that ExifTool at once: a TIFF file that sends it round a loop of directories,
// its memory growing, is cancelled; the next load (a sound PNG) neither waits until the loop reaches ExifTool's time or
// memory limit nor shares the machine with it.
TEST_F(main_window_load_progress, a_cancelled_exiftool_loop_ends_at_once_and_the_next_load_does_not_wait)
{
    const QString looping = write_looping_tiff(file("looping.tif"));
    const QString sound = write_image(file("sound.png"), 64, 64, 0xFF336699u);
    // ExifTool started first, so that the load waits for its answer alone.
    ASSERT_FALSE(lv::exiftool::read_tags(sound, false, false).empty());
    const std::vector<pid_t> looping_exiftool = exiftool_children();
    ASSERT_EQ(looping_exiftool.size(), 1u);
    const watchdog dog(
        "the wait", [] { watchdog::kill_children(); }, std::chrono::seconds(120));

    const QStringList before = state();
    modal_answer box([](QMessageBox* b) { b->done(QMessageBox::Ok); });
    {
        progress_watch watch([] { return true; });
        EXPECT_FALSE(window->load_image_file(1, looping, false));
        EXPECT_GT(watch.ticks_when_pressed, 0);
        EXPECT_TRUE(watch.label.contains("looping.tif")) << watch.label.toStdString();
    }
    EXPECT_EQ(state(), before);
    // Killed and reaped by the time the cancelled load has returned.
    EXPECT_FALSE(QFileInfo::exists(QString("/proc/%1").arg(looping_exiftool[0])));

    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(window->load_image_file(1, sound, false));
    // Left running, the loop would hold the load until ExifTool's 30 s limit or its memory limit.
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_EQ(pixel_of(window->image_before), 0xFF336699u);
    for (const pid_t pid : exiftool_children())
        EXPECT_NE(pid, looping_exiftool[0]);
    QTest::qWait(300);
    EXPECT_FALSE(*box.seen);
}

// The images restored at start-up load under the same wait: a cancelled one leaves its slot empty under its
// stored name, as a file that has gone does, and the window starts.
TEST_F(main_window_load_progress, a_cancelled_restore_at_start_up_leaves_the_slot_empty_under_its_name)
{
    window.reset();
    const QString hanging = write_image(file("stored.png"), 8, 8, 0xFFFFFFFFu);
    lv::out_of_process_decoder::set_default_program(hanging_decoder());
    QSettings().setValue(QStringLiteral("image_before"), hanging);
    modal_answer box([](QMessageBox* b) { b->done(QMessageBox::Ok); });
    progress_watch watch([this] { return !started(decoder_log()).isEmpty(); });
    window = std::make_unique<MainWindow>(nullptr);
    EXPECT_GT(watch.ticks_when_pressed, 0);
    EXPECT_FALSE(window->image_before.image);
    EXPECT_EQ(window->image_before_file, hanging);
    EXPECT_TRUE(all_gone(started(decoder_log())));
    QTest::qWait(300);
    EXPECT_FALSE(*box.seen);
}
