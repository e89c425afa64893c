/*
 * Checks how a rendered image reaches the disk: encoding, pixels, colour profile, metadata,
 * failure messages, cancelling and the save dialog. The fixture loads a 90 by 60 image with its
 * own profile into the preview and renders it; a test then either calls save_rendered_image with a
 * path or emits signal_image_save to go through the dialog. Results are read back with FreeImage,
 * Little CMS or the exiftool program, which must be on the PATH. Dialogs and message boxes block
 * the call that opens them, so whatever answers them is set up before that call.
 */
#include "main_window/main_window.h"

#include "main_window/dialog_saving.h"

#include "app/main_window/main_window_test_support.h"

#include "engine/color_point_meta_types.h"

#include "lv/foundation/qstring_ostream.h"
#include "lv/image/exiftool.h"
#include "lv/shell/process_wait_progress.h"
#include "lv/views/widget_image_area.h"
#include "lv/widgets/button_custom.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "app/main_window/progress_watch.h"
#include "exiftool_stand_in.h"
#include "freeimage_encode.h"
#include "modal_answer.h"
#include "test_support.h"
#include "watchdog.h"

namespace {

// A wide-gamut profile, so that a saved sRGB profile could not pass for it.
lv::image_freeimage::profile_ptr wide_profile()
{
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    // Red and blue have the chromaticities of sRGB and only green lies further out. The colorants
    // are scaled to add up to the white, so moving green changes red's too: its X is about 0.61
    // here against 0.44 in sRGB.
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    // One curve serves all three channels. The profile takes copies, so the curve is freed once,
    // after the profile is made.
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    return lv::image_freeimage::profile_ptr(profile);
}

// Black, white and one colour: pixels the hatching would mark.
lv::image_unified<lv::image_freeimage> test_image(int w, int h)
{
    lv::image_unified<lv::image_freeimage> image(w, h, false);
    const lv::image_access_argb32 view = image.image.to_image_access_argb32();
    // The bands come from integer division: at width 90, columns 0 to 29 are black, 30 to 59 white
    // and 60 to 89 coloured; at width 20 the borders are at 6 and 13.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            view.at(x, y) = lv::pixel_argb(x < w / 3 ? 0xFF000000u : x < 2 * w / 3 ? 0xFFFFFFFFu : 0xFF3C6E8Cu);
    return image;
}

// Three times -s leaves the bare value without the tag name, and -n keeps numbers as numbers, so
// that Orientation reads "1" and not a phrase. A missing tag or a program that does not start
// gives an empty string, which matches no expected value.
QString exiftool_value(const QString& path, const QString& tag)
{
    QProcess process;
    process.start("exiftool", {"-s", "-s", "-s", "-n", "-" + tag, path});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The bytes are returned untrimmed: a binary value may begin or end with bytes that look like
// white space.
QByteArray exiftool_binary(const QString& path, const QString& tag)
{
    QProcess process;
    process.start("exiftool", {"-b", "-" + tag, path});
    process.waitForFinished(30000);
    return process.readAllStandardOutput();
}

// The quantisation tables (DQT segments) of a JPEG file's bytes.
QByteArray quantisation_tables(const QByteArray& jpeg)
{
    QByteArray tables;
    // The first segment follows the two bytes of the start-of-image marker.
    int at = 2;
    while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
        const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
        // The length is big-endian and counts its own two bytes but not the marker's. With 00 43
        // it is 67: 65 bytes of payload start at at + 4, and the next marker is at at + 69.
        const int length = static_cast<unsigned char>(jpeg[at + 2]) << 8 | static_cast<unsigned char>(jpeg[at + 3]);
        if (marker == 0xDB)
            tables += jpeg.mid(at + 4, length - 2);
        // Compressed data follows the start-of-scan segment and cannot be walked by lengths, so
        // the search ends here.
        if (marker == 0xDA)
            break;
        at += 2 + length;
    }
    return tables;
}

class main_window_save_image : public testing::Test
{
protected:
    void SetUp() override
    {
        register_color_point_meta_types();
        // Cleared before the window is built, so that it starts without values from an earlier run
        // or test.
        QSettings().clear();
        QSettings().setValue("settings_reopen", false);
        window = shown_main_window();
        ASSERT_TRUE(window);
        lv::image_unified<lv::image_freeimage> image = test_image(90, 60);
        // The image gets the bare pointer while the fixture's member keeps the profile, which the
        // JPEG test reads again for its expected colorant.
        image.image.set_icc_profile(static_cast<void*>(profile.get()));
        window->preview_area->load_image(image);
        window->update_image();
    }
    void TearDown() override
    {
        // The window goes first, so that anything it might store while closing is cleared as well.
        window.reset();
        QSettings().clear();
    }

    lv::image_freeimage::profile_ptr profile = wide_profile();
    QTemporaryDir folder;
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(main_window_save_image, jpeg_with_quality_orientation_and_profile)
{
    // The upper-case suffix checks that the type is chosen without regard to case.
    const QString path = folder.path() + "/saved.JPG";
    ASSERT_TRUE(window->save_rendered_image(path));
    EXPECT_EQ(window->dir_save, folder.path());

    // ImageWidth and ImageHeight come from the JPEG data itself, ExifImageWidth from the metadata
    // written beside it, so both are checked.
    EXPECT_EQ(exiftool_value(path, "Orientation"), "1");
    EXPECT_EQ(exiftool_value(path, "ImageWidth"), "90");
    EXPECT_EQ(exiftool_value(path, "ImageHeight"), "60");
    EXPECT_EQ(exiftool_value(path, "ExifImageWidth"), "90");

    // Quality 95: the same tables as FreeImage's own JPEG writer at 95.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    lv::image_unified<lv::image_freeimage> reference = test_image(90, 60);
    FIBITMAP* rgb = FreeImage_ConvertTo24Bits(reference.image.get_bitmap());
    // The low bits of the flags carry the quality, combined with the subsampling flag. The tables
    // depend on the quality and not on the pixels, so they can be compared although the two files
    // differ elsewhere.
    const std::string plain = freeimage_encode(rgb, FIF_JPEG, JPEG_SUBSAMPLING_422 | 95);
    FreeImage_Unload(rgb);
    // Two empty results would be equal, so the comparison means something only once tables were
    // found.
    ASSERT_FALSE(quantisation_tables(saved).isEmpty());
    EXPECT_EQ(quantisation_tables(saved), quantisation_tables(QByteArray::fromStdString(plain)));

    // The image's own profile, read back with Little CMS.
    const QByteArray icc = exiftool_binary(path, "ICC_Profile");
    cmsHPROFILE read = cmsOpenProfileFromMem(icc.constData(), cmsUInt32Number(icc.size()));
    ASSERT_NE(read, nullptr);
    // The tag data belongs to its profile, so the profile is closed only after the last
    // comparison.
    const auto* red = static_cast<const cmsCIEXYZ*>(cmsReadTag(read, cmsSigRedColorantTag));
    const auto* expected_red = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile.get(), cmsSigRedColorantTag));
    ASSERT_TRUE(red && expected_red);
    // A profile file stores colorants as fixed-point numbers, hence a tolerance; it is far smaller
    // than the distance to sRGB's red.
    EXPECT_NEAR(red->X, expected_red->X, 1e-3);
    EXPECT_NEAR(red->Y, expected_red->Y, 1e-3);
    cmsCloseProfile(read);
}

TEST_F(main_window_save_image, both_jpeg_suffixes_use_the_quality_setting)
{
    // Set after the window was built: the save must use the value of the moment, not one read at
    // the start.
    window->settings.setValue("settings_jpeg_quality", 60);
    lv::image_unified<lv::image_freeimage> reference = test_image(90, 60);
    FIBITMAP* rgb = FreeImage_ConvertTo24Bits(reference.image.get_bitmap());
    const std::string plain = freeimage_encode(rgb, FIF_JPEG, JPEG_SUBSAMPLING_422 | 60);
    FreeImage_Unload(rgb);
    const QByteArray expected = quantisation_tables(QByteArray::fromStdString(plain));
    ASSERT_FALSE(expected.isEmpty());
    for (const char* name : {"saved.jpg", "saved.jpeg", "saved.JPEG"}) {
        SCOPED_TRACE(name);
        const QString path = folder.path() + "/" + name;
        ASSERT_TRUE(window->save_rendered_image(path));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(quantisation_tables(file.readAll()), expected);
    }
}

TEST_F(main_window_save_image, full_resolution_without_hatching)
{
    // Hatching is a viewing aid and must not reach the file. Both eyes are closed as well, so that
    // the saved pixels can be compared exactly with the source; PNG loses nothing.
    window->bt_hatching->setChecked(true);
    window->bt_eye_target_matching->setChecked(false);
    // The Log Conversion is on from the start; at its neutral values its table is close to, not exactly, the identity.
    window->bt_eye_log_conversion->setChecked(false);
    const QString path = folder.path() + "/saved.png";
    ASSERT_TRUE(window->save_rendered_image(path));
    lv::image_unified<lv::image_freeimage> back;
    ASSERT_TRUE(back.load(path, true, false, false));
    ASSERT_EQ(back.width(), 90);
    ASSERT_EQ(back.height(), 60);
    const lv::image_unified<lv::image_freeimage> expected = test_image(90, 60);
    // Differences are counted, so that a wrong rendering gives one failure and not up to 5400.
    int different = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 90; ++x)
            different += back.image.get(x, y).value() != expected.image.get(x, y).value();
    EXPECT_EQ(different, 0);
}

TEST_F(main_window_save_image, failure_is_reported_and_keeps_the_file)
{
    const QString kept = folder.path() + "/kept.xyz";
    {
        // The inner scope closes the file, and so flushes it, before a save is tried on it.
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("older file");
    }
    // The box names the writer's reason, not a guess.
    const auto system = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    struct failure_case
    {
        QString path;
        QString reason;
    };
    // One case per cause: a suffix without a writer, a folder that does not exist, and a path that
    // treats the regular file kept.xyz as a folder.
    const failure_case failures[] = {
        {kept, "\".xyz\" is no image type known for saving"},
        {folder.path() + "/missing/x.jpg", system(ENOENT)},
        {kept + "/x.png", system(ENOTDIR)},
    };
    for (const failure_case& f : failures) {
        QString title, text;
        modal_answer answer([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            box->accept();
        });
        EXPECT_FALSE(window->save_rendered_image(f.path)) << f.path;
        ASSERT_TRUE(answer.came()) << f.path;
        EXPECT_EQ(title, "Could not save image");
        EXPECT_EQ(text, "The image could not be saved as \"" + f.path + "\": " + f.reason + ".");
    }
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "older file");
    // Hidden files are listed too, so that a leftover temporary file with a leading dot would be
    // noticed.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.xyz"});
}

TEST_F(main_window_save_image, metadata_that_cannot_be_written_is_reported)
{
    // perl cannot be found: ExifTool cannot write the orientation and size into the PNG file.
    lv::exiftool::shutdown();
    // An ExifTool process already running would not notice a new PATH, which is why shutdown comes
    // before the change, and again after PATH is restored.
    const QByteArray path_variable = qgetenv("PATH");
    QTemporaryDir empty;
    qputenv("PATH", empty.path().toUtf8());
    const QString path = folder.path() + "/saved.png";
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    modal_answer answer([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        box->accept();
    });
    const bool saved = window->save_rendered_image(path);
    // Restored before the first check, since a failing ASSERT leaves the test at once and later
    // tests would then run without their tools.
    qputenv("PATH", path_variable);
    lv::exiftool::shutdown();
    // The image itself was written, so the save counts as done; the lost metadata is only a
    // warning.
    EXPECT_TRUE(saved);
    EXPECT_TRUE(QFile::exists(path));
    ASSERT_TRUE(answer.came());
    EXPECT_EQ(title, "Image saved without its metadata");
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_TRUE(text.startsWith("The image was saved as \"" + path + "\", but its metadata could not be written: "))
        << text.toStdString();

    // With ExifTool there, nothing to report.
    const QString tagged = folder.path() + "/tagged.png";
    // Should a box come after all, it is closed, and the test fails on came() instead of hanging.
    modal_answer none([&](QMessageBox* box) { box->accept(); });
    EXPECT_TRUE(window->save_rendered_image(tagged));
    EXPECT_FALSE(none.came());
    EXPECT_EQ(exiftool_value(tagged, "Orientation"), "1");
}

// A save whose wait for ExifTool lasts shows the progress window after the delay, naming the file; its Cancel ends
// ExifTool at once and abandons the save: the file is as it was, nothing is left beside it and no message comes.
TEST_F(main_window_save_image, cancel_in_the_wait_for_exiftool_abandons_the_save)
{
    const QString path = folder.path() + "/hang.png";
    // The target exists beforehand, so that an abandoned save can be told from one that replaced
    // or removed the file.
    write_file(path, "the file before");
    QTemporaryDir tools;
    const exiftool_stand_in stand_in(tools.path());
    // Should Cancel not work, the child processes are killed after 120 seconds, long before the
    // time limit of 600000 ms below runs out.
    const watchdog dog(
        "the wait", [] { watchdog::kill_children(); }, std::chrono::seconds(120));
    // Far beyond the test: only Cancel ends the write.
    const command_time_limit_scope limit(600000);
    modal_answer box([](QMessageBox* b) { b->done(QMessageBox::Ok); });
    progress_watch watch([&] { return !stand_in.pids().empty(); });
    EXPECT_FALSE(window->save_rendered_image(path));
    EXPECT_GT(watch.ticks_when_pressed, 0);
    EXPECT_GE(watch.shown_after_ms, lv::process_wait_progress::show_delay_ms);
    EXPECT_EQ(watch.title, "Saving image");
    EXPECT_EQ(watch.label, QString::fromUtf8("Saving \"hang.png\"\u2026"));
    EXPECT_EQ(read_file(path), "the file before");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"hang.png"});
    const std::vector<pid_t> pids = stand_in.pids();
    ASSERT_FALSE(pids.empty());
    // A process that ended but was not yet waited for still has its /proc entry, so its absence
    // shows that it was also reaped.
    EXPECT_FALSE(QFileInfo::exists(QString("/proc/%1").arg(pids[0])));
    // Events run a little longer, to give a late message box the chance to appear.
    QTest::qWait(300);
    EXPECT_FALSE(*box.seen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(main_window_save_image, dialog_proposes_the_base_name_in_the_save_folder)
{
    QTemporaryDir source;
    ASSERT_TRUE(test_image(20, 10).save(source.path() + "/img.final.png", "", -1, lv::save_libraries::freeimage, false,
                                        true, true));
    window->preview_area->load_image(source.path() + "/img.final.png");
    window->dir_save = folder.path();
    auto proposed = std::make_shared<QString>();
    QTimer timer;
    // The timer fires inside the dialog's own event loop; rejecting the dialog there lets the emit
    // below return.
    QObject::connect(&timer, &QTimer::timeout, [proposed] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            // The name as proposed; the files the dialog would return carry the selected filter's suffix already.
            const auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            *proposed = dialog->directory().absolutePath() + "|" + (name ? name->text() : QString());
            dialog->reject();
        }
    });
    timer.start(20);
    emit window->preview_area->signal_image_save();
    // The base name ends at the first dot: "img.final.png" gives "img", not "img.final".
    EXPECT_EQ(*proposed, folder.path() + "|img");
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty()) << "cancelled: nothing written";
}

namespace {

// The cursor over the application when the save's own window ("Saving...") shows, which it does once the save is
// under way: a moment of the save itself, whatever the machine's speed.
class cursor_during_save : public QObject
{
public:
    // A filter on the application sees the events of its widgets, so the saving window needs no
    // handle from outside.
    cursor_during_save() { qApp->installEventFilter(this); }
    ~cursor_during_save() override { qApp->removeEventFilter(this); }
    cursor_during_save(const cursor_during_save&) = delete;
    cursor_during_save& operator=(const cursor_during_save&) = delete;

    // Null until the window showed; the override cursor's shape then, or Qt::ArrowCursor for none.
    std::optional<Qt::CursorShape> shape;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the first showing counts; a later one must not overwrite the shape.
        if (event->type() == QEvent::Show && !shape && qobject_cast<dialog_saving*>(watched)) {
            const QCursor* cursor = QApplication::overrideCursor();
            shape = cursor ? cursor->shape() : Qt::ArrowCursor;
        }
        // The event is only observed and goes on to its receiver.
        return false;
    }
};

} // namespace

// Save pressed on the proposed name writes it with the suffix of the selected filter (JPEG first), under the wait
// cursor, which is back afterwards.
TEST_F(main_window_save_image, the_proposed_name_is_saved_with_the_filters_suffix)
{
    // Qt's own dialog has the button box as a child widget that the test can find and click; a
    // native one would not.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QTemporaryDir source;
    ASSERT_TRUE(test_image(20, 10).save(source.path() + "/img.final.png", "", -1, lv::save_libraries::freeimage, false,
                                        true, true));
    window->preview_area->load_image(source.path() + "/img.final.png");
    window->dir_save = folder.path();
    bool pressed = false;
    const cursor_during_save during;
    // Presses Save once the dialog shows, however long that takes.
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // A message box would block the save for good, so it is reported as a failure and closed.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            ADD_FAILURE() << "unexpected message: " << box->text().toStdString();
            box->done(QMessageBox::Ok);
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // The timer goes on firing while the dialog opens and during the save, so ticks without a
        // visible dialog, or after the click, do nothing.
        if (!dialog || !dialog->isVisible() || pressed)
            return;
        // Set before the click, whose handling may run events and with them this timer again.
        pressed = true;
        auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
        ASSERT_NE(buttons, nullptr);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Save), Qt::LeftButton);
    });
    timer.start(5);
    emit window->preview_area->signal_image_save();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"img.jpg"});
    // The type is recognised by the file's content, so a PNG merely named .jpg would fail.
    EXPECT_EQ(FreeImage_GetFileType(QString(folder.path() + "/img.jpg").toUtf8().constData(), 0), FIF_JPEG);
    // If the saving window never showed, the shape is empty and differs from the wait cursor, so
    // that case fails too.
    EXPECT_EQ(during.shape, std::optional<Qt::CursorShape>(Qt::WaitCursor));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
