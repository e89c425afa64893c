/*
 * Exercises the image area through each way an image can arrive: path, drop, file-open event,
 * clipboard, memory, folder stepping and the open dialog. A successful load fills loaded_image
 * and, where the area shows the loaded picture itself, display_loaded, and then emits
 * signal_image_load; a failure goes to the owner's report. The owner renders into render_view and
 * calls set_image, after which the eye button and the right mouse button choose which of the two
 * pictures the scene points to. The files are written into a temporary folder for each test.
 */
#include "lv/views/widget_image_area.h"

#include "lv/foundation/qstring_ostream.h"
#include "lv/views/cc_widget_image_area.h"
#include "lv/views/graphics_view.h"
#include "lv/views/scene_image.h"
#include "lv/views/view_widget.h"
#include "lv/widgets/button_dark.h"

#include "exiftool_stand_in.h"
#include "modal_answer.h"
#include "test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileOpenEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Writes a w x h image of one colour through FreeImage (so that TIFF works too).
void write_image(const QString& path, int w, int h, QRgb colour)
{
    QImage q(w, h, QImage::Format_ARGB32);
    q.fill(colour);
    // A failed ASSERT leaves only this helper; the calling test goes on and fails later at its own
    // checks.
    ASSERT_TRUE(
        lv::to_image_unified_freeimage(q).save(path, "", 100, lv::save_libraries::freeimage, false, false, true))
        << path.toStdString();
}

// The first pixel of the loaded image as the area shows it.
QRgb shown_pixel(const lv::widget_image_area& area)
{
    // Reads the display copy, not the scene item. A null image gives 0, which is fully transparent
    // and so differs from the opaque colours used in the tests.
    const QImage& image = area.display_loaded.image;
    return image.isNull() ? 0 : image.pixel(0, 0);
}

// Wraps one area with a temporary folder and records what it tells its owner. The report lambda
// keeps the fixture's address, so the fixture has to stay where it was built.
struct area_fixture
{
    QTemporaryDir dir;
    std::unique_ptr<lv::widget_image_area> area;
    std::unique_ptr<QSignalSpy> loads;
    // What the area handed to its owner's report.
    std::vector<lv::failure> failures;

    explicit area_fixture(bool render_in_viewport = false, bool loaded_only = false, bool no_buttons = false)
    {
        area = std::make_unique<lv::widget_image_area>(nullptr, render_in_viewport, loaded_only, no_buttons);
        area->report = [this](const lv::failure& failure) { failures.push_back(failure); };
        area->resize(320, 240);
        loads = std::make_unique<QSignalSpy>(area.get(), &lv::widget_image_area::signal_image_load);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QStringList load_arguments() const
    {
        QStringList list;
        // Each recorded emission is a list of arguments, and its first entry is the path. It is
        // empty for images that did not come from a file.
        for (const QList<QVariant>& call : *loads)
            list << call.first().toString();
        return list;
    }
    void drop(QMimeData* mime)
    {
        // Straight to the widget: without a drag in progress QApplication would not deliver a drop.
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        // event() is protected in QWidget but public in QObject, so the cast makes the call
        // possible. It is virtual, so the area's own handling still runs.
        static_cast<QObject*>(area.get())->event(&event);
    }
};

TEST(widget_image_area, loads_a_file_by_path)
{
    area_fixture f;
    QStringList chosen;
    f.area->folder_chosen = [&chosen](const QString& folder) { chosen << folder; };
    write_image(f.path("red.png"), 40, 30, 0xFFFF0000);
    f.area->load_image(f.path("red.png"));
    EXPECT_EQ(f.load_arguments(), QStringList{f.path("red.png")});
    EXPECT_EQ(f.area->folder, QFileInfo(f.dir.path()).absoluteFilePath());
    EXPECT_EQ(f.area->file_name, "red.png");
    EXPECT_EQ(f.area->loaded_image.width(), 40);
    EXPECT_EQ(f.area->loaded_image.image.bytes_per_pixel(), 4); // converted on load
    EXPECT_EQ(shown_pixel(*f.area), 0xFFFF0000u);
    // The eye is open and nothing was rendered: the view keeps its own image until the owner renders.
    EXPECT_EQ(f.area->view_widget->item->image, f.area->view_widget->image_storage);
    // Only a folder chosen in the open dialog is one to remember.
    EXPECT_TRUE(chosen.isEmpty());

    // Empty and missing paths are ignored silently.
    f.area->load_image(QString());
    f.area->load_image(f.path("missing.png"));
    EXPECT_EQ(f.loads->count(), 1);
    EXPECT_EQ(f.area->file_name, "red.png");
}

// An undecodable file becomes the current file, so that stepping goes on from it; the image stays.
TEST(widget_image_area, undecodable_file_keeps_the_image_and_hands_the_failure_to_the_owner)
{
    area_fixture f;
    write_image(f.path("good.png"), 20, 10, 0xFF00FF00);
    f.area->load_image(f.path("good.png"));
    const QStringList broken_files = {"broken.png", "empty.jpg", "text.tif"};
    // Three ways to be unreadable: a PNG signature followed by junk, a file with no bytes, and
    // text under a TIFF name. The first needs its length spelled out, which also takes in the
    // literal's closing zero.
    const QByteArray contents[] = {QByteArray("\x89PNG\r\n\x1a\n broken", 16), QByteArray(), QByteArray("hello")};
    for (int i = 0; i < broken_files.size(); ++i) {
        QFile file(f.path(broken_files[i]));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents[i]);
        // Closing writes the buffered bytes out, so the load finds the complete content on disk.
        file.close();
        f.failures.clear();
        modal_answer none([](QMessageBox* box) { box->accept(); });
        f.area->load_image(f.path(broken_files[i]));
        // The area opens no message box of its own; whether to show one is left to the owner.
        EXPECT_FALSE(*none.seen);
        ASSERT_EQ(f.failures.size(), 1u) << broken_files[i].toStdString();
        EXPECT_EQ(f.failures[0].severity, lv::failure::level::warning);
        EXPECT_EQ(f.failures[0].title, "Could not load image");
        EXPECT_TRUE(f.failures[0].text.startsWith(QString("The file \"%1\" could not be read as an image.")
                                                      .arg(QDir::toNativeSeparators(f.path(broken_files[i])))));
        EXPECT_EQ(f.area->file_name, broken_files[i]);
        EXPECT_EQ(f.area->loaded_image.width(), 20);
        EXPECT_EQ(shown_pixel(*f.area), 0xFF00FF00u);
        // Still the one signal from good.png: a failed load announces no new image.
        EXPECT_EQ(f.loads->count(), 1);
    }
    // Sorted: broken.png, empty.jpg, good.png, text.tif. From text.tif each press meets the next file once.
    f.failures.clear();
    QStringList visited;
    for (int press = 0; press < 3; ++press) {
        f.area->button_next->click();
        visited << f.area->file_name;
    }
    EXPECT_EQ(visited, QStringList({"broken.png", "empty.jpg", "good.png"}));
    // broken.png and empty.jpg each fail once more, and good.png loads, which raises the count of
    // loads from 1 to 2. A failed file does not block the next press, because it has become the
    // current one.
    EXPECT_EQ(f.failures.size(), 2u);
    EXPECT_EQ(f.loads->count(), 2);
}

TEST(widget_image_area, truncated_file_loads_and_hands_the_warning_to_the_owner)
{
    area_fixture f;
    QImage pattern(400, 300, QImage::Format_ARGB32);
    // A varied pattern gives the JPEG plenty of pixel data, so a cut at half its length leaves the
    // header whole and ends within the picture.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            pattern.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
    ASSERT_TRUE(lv::to_image_unified_freeimage(pattern).save(f.path("whole.jpg"), "", 90, lv::save_libraries::freeimage,
                                                             false, false, true));
    QFile whole(f.path("whole.jpg"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QFile half(f.path("half.jpg"));
    ASSERT_TRUE(half.open(QIODevice::WriteOnly));
    half.write(bytes.left(bytes.size() / 2));
    half.close();

    // A cut file still counts as loaded: the call returns true and the image has its full width of
    // 400, with the warning reported beside it.
    EXPECT_TRUE(f.area->load_image(f.path("half.jpg")));
    ASSERT_EQ(f.failures.size(), 1u);
    EXPECT_EQ(f.failures[0].title, "Image truncated or damaged");
    EXPECT_TRUE(f.failures[0].text.contains("Premature end of JPEG file")) << f.failures[0].text.toStdString();
    EXPECT_EQ(f.area->file_name, "half.jpg");
    EXPECT_EQ(f.area->loaded_image.width(), 400);
}

// A JPEG with XMP waits for ExifTool's read of its tags at the load: when that read is ended the picture still
// loads, unturned, and the owner hears why, after the damage when the file is also cut short.
TEST(widget_image_area, a_file_whose_tags_cannot_be_read_loads_and_hands_the_warning_to_the_owner)
{
    area_fixture f;
    QImage pattern(400, 300, QImage::Format_ARGB32);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            pattern.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
    const QString whole = f.path("dies.jpg"), half = f.path("dies-half.jpg");
    ASSERT_TRUE(
        lv::to_image_unified_freeimage(pattern).save(whole, "", 90, lv::save_libraries::freeimage, false, false, true));
    ASSERT_TRUE(lv::exiftool::write_tags(whole, {{"Orientation#", "6"}, {"XMP-dc:Creator", "Ann"}}));
    const QByteArray bytes = read_file(whole);
    // Metadata stands near the start of a JPEG, so the first half still carries the tags and meets
    // both problems.
    write_file(half, bytes.left(bytes.size() / 2));
    const QString tags_text = "The tags of \"%1\" could not be read: ExifTool was ended by signal 9 before it "
                              "answered. Its orientation and colour profile were not taken from them.";
    struct tags_case
    {
        QString path;
        QStringList titles;
    };
    const tags_case cases[] = {
        {whole, {"Image tags not read"}},
        {half, {"Image truncated or damaged", "Image tags not read"}},
    };
    {
        const exiftool_stand_in stand_in(f.dir.path());
        // Only the kill ends the read.
        const command_time_limit_scope limit(600000);
        for (const tags_case& c : cases) {
            SCOPED_TRACE(c.path.toStdString());
            f.failures.clear();
            testing::internal::CaptureStderr();
            // The tag failure does not fail the load. What is written to stderr meanwhile is
            // captured and dropped, so it does not clutter the test's output.
            EXPECT_TRUE(f.area->load_image(c.path));
            testing::internal::GetCapturedStderr();
            QStringList titles;
            for (const lv::failure& failure : f.failures)
                titles << failure.title;
            EXPECT_EQ(titles, c.titles);
            // EXPECT does not stop the test when the titles differ, and back() on an empty vector
            // is undefined, hence the guard.
            if (!f.failures.empty()) {
                EXPECT_EQ(f.failures.back().severity, lv::failure::level::warning);
                EXPECT_EQ(f.failures.back().text, tags_text.arg(QDir::toNativeSeparators(c.path)));
            }
            EXPECT_EQ(f.area->loaded_image.width(), 400);
        }
    }
    // Read by ExifTool, the same file says nothing more and comes turned.
    f.failures.clear();
    EXPECT_TRUE(f.area->load_image(whole));
    // The message is evaluated only when the check fails, and then the list has a first entry, so
    // front() is valid.
    EXPECT_TRUE(f.failures.empty()) << f.failures.front().title.toStdString();
    EXPECT_EQ(f.area->loaded_image.width(), 300);
}

TEST(widget_image_area, drops_load_the_first_local_file_only)
{
    area_fixture f;
    write_image(f.path("a.png"), 8, 8, 0xFF0000FF);
    write_image(f.path("b.png"), 8, 8, 0xFFFFFF00);
    // A folder with an image suffix: judging by the name alone would accept it.
    QDir(f.dir.path()).mkdir("folder.png");
    const struct
    {
        QList<QUrl> urls;
        QString loaded;
    } cases[] = {
        {{QUrl("https://example.com/a.png")}, ""},
        {{QUrl::fromLocalFile(f.path("folder.png"))}, ""},
        {{QUrl::fromLocalFile(f.path("b.png")), QUrl::fromLocalFile(f.path("a.png"))}, "b.png"},
        {{QUrl::fromLocalFile(f.path("a.png"))}, "a.png"},
    };
    for (const auto& c : cases) {
        // Clears the name left by the previous row, so an empty result means that this drop loaded
        // nothing.
        f.area->file_name.clear();
        QMimeData mime;
        mime.setUrls(c.urls);
        f.drop(&mime);
        EXPECT_EQ(f.area->file_name, c.loaded);
    }
    QMimeData text;
    text.setText("not a file");
    f.drop(&text);
    // Two of the four URL rows load a file; the web address, the folder and the plain text add no
    // signal.
    EXPECT_EQ(f.loads->count(), 2);
}

TEST(widget_image_area, file_open_events)
{
    area_fixture f;
    write_image(f.path("opened.bmp"), 12, 6, 0xFF123456);
    QFileOpenEvent folder_event(f.dir.path());
    // The folder event counts as handled, so sendEvent returns true although no image is loaded.
    EXPECT_TRUE(QApplication::sendEvent(f.area.get(), &folder_event)); // handled, nothing loaded
    EXPECT_EQ(f.loads->count(), 0);

    // A posted event belongs to Qt, which deletes it after delivery, so it comes from the heap.
    // Nothing arrives until processEvents runs.
    QApplication::postEvent(f.area.get(), new QFileOpenEvent(f.path("opened.bmp")));
    QApplication::processEvents();
    EXPECT_EQ(f.load_arguments(), QStringList{f.path("opened.bmp")});
    EXPECT_EQ(f.area->file_name, "opened.bmp");
    EXPECT_EQ(shown_pixel(*f.area), 0xFF123456u);
}

TEST(widget_image_area, paste_from_the_clipboard)
{
    area_fixture f;
    // A file is loaded first so that the area has a name and a folder. Pasting pixels must then
    // clear the name but keep the folder.
    write_image(f.path("on_disk.png"), 5, 5, 0xFF010203);
    f.area->load_image(f.path("on_disk.png"));

    QImage pasted(16, 9, QImage::Format_RGB32);
    pasted.fill(0xFF808000);
    auto* image_mime = new QMimeData;
    image_mime->setImageData(pasted);
    // The clipboard takes ownership of the mime object, so the test does not delete it.
    QApplication::clipboard()->setMimeData(image_mime);
    int seen_width = 0;
    f.area->paste_callback = [&seen_width](lv::image_unified<lv::image_freeimage>& image) {
        seen_width = image.width();
    };
    f.area->button_paste->click();
    EXPECT_EQ(seen_width, 16);
    EXPECT_EQ(f.area->loaded_image.width(), 16);
    EXPECT_EQ(f.area->file_name, "");
    EXPECT_EQ(f.area->folder, QFileInfo(f.dir.path()).absoluteFilePath()); // kept
    EXPECT_EQ(f.load_arguments().last(), "");
    EXPECT_EQ(shown_pixel(*f.area), 0xFF808000u);

    auto* url_mime = new QMimeData;
    url_mime->setUrls({QUrl::fromLocalFile(f.path("on_disk.png"))});
    QApplication::clipboard()->setMimeData(url_mime);
    // A pasted file URL is loaded like a path, so the area has a file name again.
    f.area->button_paste->click();
    EXPECT_EQ(f.area->file_name, "on_disk.png");

    auto* text_mime = new QMimeData;
    text_mime->setText("nothing to load");
    QApplication::clipboard()->setMimeData(text_mime);
    f.area->button_paste->click();
    // The file, the pasted pixels and the pasted URL make three loads; pasted text adds none.
    EXPECT_EQ(f.loads->count(), 3);
}

TEST(widget_image_area, folder_stepping_order_and_wrap)
{
    area_fixture f;
    // Upper case sorts before lower case; only image patterns count (in any letter case).
    for (const char* name : {"a.jpg", "b.png", "c.tif", "D.PNG"})
        write_image(f.path(name), 4, 4, 0xFF000000);
    QFile(f.path("notes.txt")).open(QIODevice::WriteOnly);
    // A folder with an image suffix must not be listed either, since stepping would try to load
    // it.
    QDir(f.dir.path()).mkdir("sub.png");
    QStringList names;
    for (const QFileInfo& info : lv::image_files_in_dir(f.dir.path()))
        names << info.fileName();
    EXPECT_EQ(names, QStringList({"D.PNG", "a.jpg", "b.png", "c.tif"}));

    struct step_case
    {
        QString start;
        QString presses; // n next, p previous
        QStringList visited;
    };
    // With the order D.PNG, a.jpg, b.png, c.tif, the first row goes from b.png to c.tif, wraps to
    // D.PNG, and one step back wraps to c.tif again.
    const std::vector<step_case> cases = {
        {"b.png", "nnp", {"c.tif", "D.PNG", "c.tif"}},
        {"D.PNG", "p", {"c.tif"}},
        {"c.tif", "nn", {"D.PNG", "a.jpg"}},
        {"a.jpg", "pp", {"D.PNG", "c.tif"}},
    };
    for (const auto& c : cases) {
        f.area->load_image(f.path(c.start));
        QStringList visited;
        for (const QChar press : c.presses) {
            (press == 'n' ? f.area->button_next : f.area->button_previous)->click();
            // click() runs the load before it returns, so the new name can be read at once.
            visited << f.area->file_name;
        }
        EXPECT_EQ(visited, c.visited) << c.start.toStdString() << " " << c.presses.toStdString();
    }

    // A current file that left the folder: next takes the first entry, previous stays.
    f.area->file_name = "gone.png";
    f.area->button_previous->click();
    EXPECT_EQ(f.area->file_name, "gone.png");
    f.area->button_next->click();
    EXPECT_EQ(f.area->file_name, "D.PNG");
}

TEST(widget_image_area, stepping_without_a_current_file_does_nothing)
{
    area_fixture f;
    write_image(f.path("only.png"), 4, 4, 0xFF000000);
    // Sets the folder by hand instead of loading, so the expected count of signals stays 0.
    f.area->folder = f.dir.path();
    f.area->file_name.clear(); // as after a paste
    f.area->button_next->click();
    f.area->button_previous->click();
    EXPECT_EQ(f.loads->count(), 0);

    // No folder at all: the working folder is never listed.
    const QString working = QDir::currentPath();
    // An empty path given to QDir means the working folder. Making that the folder with only.png
    // would expose a listing made without a folder.
    ASSERT_TRUE(QDir::setCurrent(f.dir.path()));
    f.area->folder.clear();
    f.area->file_name = "only.png";
    f.area->button_next->click();
    // Restores the working folder for the tests that follow, and before the temporary one is
    // deleted.
    QDir::setCurrent(working);
    EXPECT_EQ(f.loads->count(), 0);
}

TEST(widget_image_area, eye_and_right_button_switch_what_is_shown)
{
    area_fixture f;
    f.area->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.area.get()));
    write_image(f.path("loaded.png"), 30, 20, 0xFFFF0000);
    f.area->load_image(f.path("loaded.png"));
    f.area->render_view = lv::image_unified<lv::image_crossbreed>(30, 20, true); // the owner's rendering (black)
    f.area->set_image(false);
    // The scene item holds a pointer to one of the area's images, so comparing addresses tells
    // which picture is shown without looking at pixels.
    QImage* const rendered = &f.area->render_view.image;
    QImage* const loaded = &f.area->display_loaded.image;
    EXPECT_EQ(f.area->view_widget->item->image, rendered);

    QWidget* viewport = f.area->view_widget->view->viewport();
    // The loaded image shows while the right button is held, and the release brings the rendering
    // back.
    QTest::mousePress(viewport, Qt::RightButton, Qt::NoModifier, QPoint(30, 30));
    EXPECT_EQ(f.area->view_widget->item->image, loaded);
    QTest::mouseRelease(viewport, Qt::RightButton, Qt::NoModifier, QPoint(30, 30));
    EXPECT_EQ(f.area->view_widget->item->image, rendered);

    f.area->button_eye->setChecked(true);
    EXPECT_EQ(f.area->view_widget->item->image, loaded);
    f.area->button_eye->setChecked(false);
    EXPECT_EQ(f.area->view_widget->item->image, rendered);

    int displayed = 0;
    f.area->display_callback = [&displayed] { ++displayed; };
    f.area->set_image(true); // the hook replaces the area's own showing
    EXPECT_EQ(displayed, 1);
    // The hook only counted, so the item still points to the rendering: the area did not change it
    // by itself.
    EXPECT_EQ(f.area->view_widget->item->image, rendered);
}

TEST(widget_image_area, loaded_only_always_shows_the_loaded_image)
{
    area_fixture f(false, true, false);
    EXPECT_EQ(f.area->button_save, nullptr);
    ASSERT_NE(f.area->button_eye, nullptr);
    write_image(f.path("loaded.png"), 30, 20, 0xFFFF0000);
    // A rendering exists here, so showing the loaded image is a choice and not a fallback.
    f.area->render_view = lv::image_unified<lv::image_crossbreed>(30, 20, true);
    f.area->load_image(f.path("loaded.png"));
    QImage* const loaded = &f.area->display_loaded.image;
    EXPECT_EQ(f.area->view_widget->item->image, loaded);
    EXPECT_EQ(f.area->view_widget->view->sceneRect(), QRectF(0, 0, 30, 20)); // fitted at once
    f.area->button_eye->setChecked(false);
    // Neither the open eye, nor set_image, nor the right button may switch to the rendering in
    // this mode.
    f.area->set_image(false);
    EXPECT_EQ(f.area->view_widget->item->image, loaded);
    QTest::mousePress(f.area->view_widget->view->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(f.area->view_widget->view->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(f.area->view_widget->item->image, loaded);
}

TEST(widget_image_area, render_in_viewport_gives_the_scene_the_size_without_pixels)
{
    area_fixture f(true, false, true);
    EXPECT_EQ(f.area->button_paste, nullptr);
    write_image(f.path("landscape.png"), 40, 30, 0xFF00FF00);
    write_image(f.path("portrait.png"), 30, 40, 0xFF00FF00);
    f.area->load_image(f.path("landscape.png"));
    // Nothing shows the loaded image itself here: no full-size display copy is made.
    EXPECT_FALSE(f.area->shows_loaded_image());
    EXPECT_TRUE(f.area->display_loaded.image.isNull());
    EXPECT_EQ(f.area->loaded_image.width(), 40);

    // No rendering yet: the scene keeps what it shows.
    QImage* const before = f.area->view_widget->item->image;
    // render_view is still empty, so the call must not replace what the scene has.
    f.area->set_image(false);
    EXPECT_EQ(f.area->view_widget->item->image, before);

    // The item stands for the loaded image's size and holds no image, also once the owner took the image over.
    f.area->render_view = lv::image_unified<lv::image_crossbreed>(10, 10, true);
    f.area->loaded_image = lv::image_unified<lv::image_freeimage>();
    f.area->set_image(false);
    EXPECT_EQ(f.area->view_widget->item->image, nullptr);
    EXPECT_EQ(f.area->view_widget->item->boundingRect(), QRectF(0, 0, 40, 30));
    f.area->load_image(f.path("portrait.png"));
    f.area->set_image(false);
    EXPECT_EQ(f.area->view_widget->item->boundingRect(), QRectF(0, 0, 30, 40));
    // Fitting works on that size.
    f.area->view_widget->fit_image(true);
    EXPECT_EQ(f.area->view_widget->view->sceneRect(), QRectF(0, 0, 30, 40));
}

TEST(widget_image_area, loads_from_memory)
{
    area_fixture f;
    write_image(f.path("file.png"), 4, 4, 0xFF000000);
    f.area->load_image(f.path("file.png"));
    // A 24-bit source checks the conversion to the 32-bit display format: 10, 20, 30 becomes 0A,
    // 14, 1E with full alpha.
    QImage q(6, 3, QImage::Format_RGB888);
    q.fill(QColor(10, 20, 30));
    f.area->load_image(q);
    EXPECT_EQ(f.area->file_name, "");
    EXPECT_EQ(f.area->loaded_image.width(), 6);
    EXPECT_EQ(f.area->display_loaded.image.format(), QImage::Format_ARGB32);
    EXPECT_EQ(shown_pixel(*f.area), 0xFF0A141Eu);

    QImage other(7, 2, QImage::Format_ARGB32);
    other.fill(0xFF646464);
    lv::image_unified<lv::image_freeimage> image = lv::to_image_unified_freeimage(other);
    // The flag must survive into both the loaded image and its display copy.
    image.is_jpeg = true;
    f.area->load_image(image);
    EXPECT_EQ(f.area->loaded_image.width(), 7);
    EXPECT_TRUE(f.area->loaded_image.is_jpeg);
    EXPECT_TRUE(f.area->display_loaded.is_jpeg);
    EXPECT_EQ(f.area->folder, QFileInfo(f.dir.path()).absoluteFilePath());
    // Loads from memory announce an empty path, and the folder of the earlier file is kept.
    EXPECT_EQ(f.load_arguments(), QStringList({f.path("file.png"), "", ""}));
}

TEST(widget_image_area, open_dialog)
{
    area_fixture f;
    write_image(f.path("chosen.png"), 9, 9, 0xFF445566);
    f.area->folder = f.dir.path();
    QStringList chosen;
    f.area->folder_chosen = [&chosen](const QString& folder) { chosen << folder; };
    QString dialog_folder;
    QStringList filters;
    // click() blocks in the dialog's own event loop until it closes. The zero timer, set
    // beforehand, fires inside that loop and operates the dialog.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialog_folder = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        dialog->selectFile(f.path("chosen.png"));
        // accept is protected in QFileDialog, so it is invoked by name through the meta-object
        // system.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    f.area->button_load->click();
    EXPECT_EQ(dialog_folder, QFileInfo(f.dir.path()).absoluteFilePath());
    ASSERT_FALSE(filters.isEmpty());
    EXPECT_TRUE(filters.first().startsWith("All Supported Image Files (*.png *.jpg *.jpeg *.jif"));
    EXPECT_EQ(f.area->file_name, "chosen.png");
    // Unlike a load by path, a choice in the dialog reports its folder to the owner.
    EXPECT_EQ(chosen, QStringList{QFileInfo(f.dir.path()).absoluteFilePath()});
}

TEST(widget_image_area, buttons_and_signals)
{
    area_fixture with_bar;
    QSignalSpy saves(with_bar.area.get(), &lv::widget_image_area::signal_image_save);
    with_bar.area->button_save->click();
    EXPECT_EQ(saves.count(), 1);
    EXPECT_EQ(with_bar.area->button_eye->size(), QSize(23, 22));
    EXPECT_TRUE(with_bar.area->button_eye->momentary_check);

    cc_widget_image_area plain(nullptr, true, false, true);
    QSignalSpy moves(&plain, &lv::widget_image_area::moved);
    plain.move(40, 50);
    QApplication::processEvents();
    plain.show();
    plain.move(60, 70);
    QApplication::processEvents();
    // Qt may hold back the move event of a hidden widget until it is shown, so the exact number of
    // signals is left open.
    EXPECT_GE(moves.count(), 1);
    EXPECT_EQ(plain.button_save, nullptr);
    EXPECT_TRUE(plain.button_eye->isCheckable());
}

} // namespace

// A load shows the wait cursor, also while the owner renders the new image from signal_image_load; the cursor is
// back before a failure's message box and after every load.
TEST(widget_image_area, wait_cursor_during_loads)
{
    area_fixture f;
    write_image(f.path("good.png"), 20, 10, 0xFF00FF00);
    QFile broken(f.path("broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("\x89PNG\r\n\x1a\n broken");
    broken.close();

    std::vector<int> shapes; // -1: no override cursor
    const auto current_shape = [] {
        // overrideCursor returns null when no override is set, which is recorded as -1.
        const QCursor* cursor = QApplication::overrideCursor();
        return cursor ? int(cursor->shape()) : -1;
    };
    // The lambda runs during the emission, so it sees the cursor that is in force while an owner
    // would be rendering.
    QObject::connect(f.area.get(), &lv::widget_image_area::signal_image_load,
                     [&] { shapes.push_back(current_shape()); });
    f.area->load_image(f.path("good.png"));
    EXPECT_EQ(shapes, std::vector<int>{int(Qt::WaitCursor)});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The owner's report may show a box at once: the wait is over by then.
    int during_report = 0;
    // Replaces the fixture's collecting report, so f.failures stays empty in this test.
    f.area->report = [&](const lv::failure&) { during_report = current_shape(); };
    f.area->load_image(f.path("broken.png"));
    EXPECT_EQ(during_report, -1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
