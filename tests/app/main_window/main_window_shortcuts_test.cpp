/*
 * Sends synthetic key presses to a real MainWindow and checks what follows in its public state,
 * its settings, the clipboard and the files it exports. The fixture gives each test a cleared
 * settings store, a new active window and an empty temporary folder for quick exports; press()
 * delivers one chord and exported() lists what was written. Files and dialogs are told apart by
 * deliberately different sizes, colours and captions. Modal dialogs and message boxes are answered
 * from timers or callbacks set up before the key is pressed, because such a box can hold the press
 * in its own event loop.
 */
#include "main_window/main_window.h"

#include "engine/color_point_meta_types.h"

#include "lv/foundation/qstring_ostream.h"
#include "lv/views/view_widget.h"
#include "lv/views/widget_image_area.h"
#include "lv/widgets/button_custom.h"

#include "freeimage_encode.h"
#include "modal_answer.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMimeData>
#include <QSettings>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <sstream>

namespace {

// Fills the whole image with one ARGB colour, so that a size and a single pixel are enough to
// recognise it later.
lv::image_unified<lv::image_freeimage> plain(int w, int h, std::uint32_t colour)
{
    lv::image_unified<lv::image_freeimage> image(w, h, false);
    image.fill(lv::pixel_argb(colour));
    return image;
}

// A failed ASSERT returns from this helper only, not from the calling test, which records the
// failure and carries on.
void write_image(const QString& path, int w, int h, std::uint32_t colour)
{
    ASSERT_TRUE(plain(w, h, colour).save(path, "", -1, lv::save_libraries::freeimage, false, true, true)) << path;
}

// Closes the next file dialog and tells whether one came, with its caption.
struct dialog_watch
{
    // Shared with the timer's callback. It stays empty if no file dialog appears, so comparing it
    // with an expected caption also proves that a dialog came.
    std::shared_ptr<QString> caption = std::make_shared<QString>();
    QTimer timer;
    dialog_watch()
    {
        auto seen = caption;
        // The lambda holds the shared string rather than this object, and the connection ends with
        // the timer that sends the signal.
        QObject::connect(&timer, &QTimer::timeout, [seen] {
            // With no modal widget, or one of another type, the cast gives null and the tick does
            // nothing; the next tick looks again.
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                *seen = dialog->windowTitle();
                // Rejecting counts as a cancel, so the dialog ends without a file chosen and
                // control goes back to the key handler.
                dialog->reject();
            }
        });
        // The ticks need a running event loop; a modal dialog's own loop delivers them while the
        // key press is still being handled.
        timer.start(20);
    }
};

class main_window_shortcuts : public testing::Test
{
protected:
    // The order matters: the settings are prepared before the window is constructed, and the
    // export folder is set before any key is pressed.
    void SetUp() override
    {
        register_color_point_meta_types();
        // This empties the application's default settings store, so values left by an earlier test
        // cannot shape the new window.
        QSettings().clear();
        QSettings().setValue("settings_reopen", false);
        window = std::make_unique<MainWindow>(nullptr);
        window->resize(1300, 800);
        window->show();
        window->activateWindow();
        // Shortcuts with window context fire only while their window is active, so no test may
        // start before activation has arrived.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->last_lut_export_path = exports.path();
        window->bt_eye_log_conversion->setChecked(true); // no "hidden effects" notice before the quick exports
    }
    void TearDown() override
    {
        // The window goes first, so that anything it stores while being destroyed is cleared as
        // well.
        window.reset();
        QSettings().clear();
    }

    // Sends a single chord as a press and release, then runs the events already pending. Work the
    // window delays with a timer may still be outstanding on return, so tests of late messages
    // wait for them separately.
    void press(const QKeySequence& keys)
    {
        // Only the first chord is sent, so a longer sequence would be cut short. A standard key
        // with no binding on the platform has a count of 0 and stops here too.
        ASSERT_EQ(keys.count(), 1);
        // A dialog that just closed may have left another window active; the shortcuts live in this one.
        if (QApplication::activeWindow() != window.get()) {
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        }
        // One integer carries the key code and the modifier bits. Ctrl+D is 0x04000000 | 0x44: the
        // inverted mask leaves 0x44, Qt::Key_D, and the mask leaves 0x04000000, the Ctrl modifier.
        const int combined = keys[0];
        QTest::keyClick(window.get(), Qt::Key(combined & ~Qt::KeyboardModifierMask),
                        Qt::KeyboardModifiers(combined & Qt::KeyboardModifierMask));
        QApplication::processEvents();
    }

    // Returns bare file names, so comparing it with a one-element list also shows that nothing
    // else was written.
    QStringList exported() const { return QDir(exports.path()).entryList(QDir::Files); }

    // Declared before the window and therefore destroyed after it; the folder is deleted from disk
    // with the fixture, once per test.
    QTemporaryDir exports;
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(main_window_shortcuts, thirty_shortcuts_in_order)
{
    struct shortcut_case
    {
        QKeySequence keys;
        bool auto_repeat;
    };
    // The rows follow the order in which the window's shortcuts were added as children, because
    // they are matched by index. A shortcut inserted in the middle needs its row at the same
    // place.
    const shortcut_case expected[] = {
        {QKeySequence::Paste, true},
        {QKeySequence::Copy, true},
        {QKeySequence::Open, true},
        {Qt::Key_A, true},
        {Qt::Key_D, true},
        {Qt::CTRL | Qt::Key_A, true},
        {Qt::CTRL | Qt::Key_D, true},
        {Qt::CTRL | Qt::Key_0, true},
        {Qt::ALT | Qt::Key_0, true},
        {Qt::CTRL | Qt::Key_Q, true},
        {Qt::ALT | Qt::Key_F4, true},
        {Qt::CTRL | Qt::Key_W, true},
        {Qt::Key_Z, true},
        {Qt::Key_Escape, true},
        {Qt::Key_1, false},
        {Qt::Key_2, false},
        {Qt::Key_3, false},
        {Qt::Key_4, false},
        {Qt::Key_Q, false},
        {Qt::Key_W, false},
        {Qt::Key_E, false},
        {Qt::Key_R, false},
        {Qt::ALT | Qt::Key_I, false},
        {Qt::Key_S, false},
        {QKeySequence::Save, false},
        {Qt::Key_Left, false},
        {Qt::Key_Right, false},
        {Qt::Key_Down, false},
        {Qt::CTRL | Qt::Key_Down, false},
        {Qt::CTRL | Qt::Key_P, true},
    };
    // Besides the information box's Ctrl+Shift+G.
    QList<QShortcut*> shortcuts;
    // Direct children only, so shortcuts owned by nested widgets stay out. The Shift filter
    // applies to any chord, so a new Shift shortcut on the window would not be checked here.
    for (QShortcut* s : window->findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly))
        if (!(s->key()[0] & Qt::SHIFT))
            shortcuts.append(s);
    // This must stop the test: the loop below indexes 30 entries in both lists.
    ASSERT_EQ(shortcuts.size(), 30);
    for (int i = 0; i < 30; ++i) {
        // The number printed on failure is the position counted from 1, as in the table.
        EXPECT_EQ(shortcuts[i]->key(), expected[i].keys) << i + 1;
        EXPECT_EQ(shortcuts[i]->autoRepeat(), expected[i].auto_repeat) << i + 1;
        EXPECT_EQ(shortcuts[i]->context(), Qt::WindowShortcut) << i + 1;
    }
}

TEST_F(main_window_shortcuts, toggles_and_tabs)
{
    struct click_case
    {
        QKeySequence keys;
        // A function rather than a pointer, so the member is read after the key press and not when
        // the table is built.
        std::function<QAbstractButton*()> button;
        bool checked_after;
    };
    // Each row builds on the state left by the ones before. The tab keys end with 3, leaving
    // Preview selected, and Q expects false because SetUp switched that button on.
    const click_case cases[] = {
        {Qt::Key_2, [this] { return window->bt_image_before; }, true},
        {Qt::Key_1, [this] { return window->bt_image_after; }, true},
        {Qt::Key_4, [this] { return window->bt_image_lut; }, true},
        {Qt::Key_3, [this] { return window->bt_image_preview; }, true},
        {Qt::Key_Q, [this] { return window->bt_eye_log_conversion; }, false},
        {Qt::Key_W, [this] { return window->bt_eye_target_matching; }, false},
        {Qt::Key_E, [this] { return window->bt_hatching; }, true},
        {Qt::ALT | Qt::Key_I, [this] { return window->bt_icc; }, false},
        {Qt::Key_R, [this] { return window->bt_rotate_chart; }, false},
    };
    for (const click_case& c : cases) {
        SCOPED_TRACE(c.keys.toString().toStdString());
        press(c.keys);
        // A button no panel has built yet: the key does nothing.
        if (QAbstractButton* button = c.button()) {
            EXPECT_EQ(button->isChecked(), c.checked_after);
        }
    }
    // Key 3 was the last tab key, so the other three tabs must have been released by it.
    for (lv::button_custom* tab : {window->bt_image_before, window->bt_image_after, window->bt_image_lut})
        EXPECT_FALSE(tab->isChecked()) << "one tab at a time";

    window->showFullScreen();
    QApplication::processEvents();
    // The first Escape leaves full screen; the second meets a normal window and must not bring
    // full screen back.
    press(Qt::Key_Escape);
    EXPECT_FALSE(window->windowState() & Qt::WindowFullScreen);
    press(Qt::Key_Escape);
    EXPECT_FALSE(window->windowState() & Qt::WindowFullScreen);
}

TEST_F(main_window_shortcuts, stepping_with_a_and_d_rebuilds_the_to_match_thumbnail)
{
    QTemporaryDir folder;
    // Swapped sides and different colours let the thumbnail's size and its corner pixel each show
    // which file it was built from.
    write_image(folder.path() + "/a.png", 8, 6, 0xFF102030);
    write_image(folder.path() + "/b.png", 6, 8, 0xFFC08040);
    window->do_load_before_image(folder.path() + "/a.png", false);
    window->do_load_after_image(folder.path() + "/a.png", false);
    const QSize first = window->thumbnail_before.image.size();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(window->thumbnail_before.image.pixel(0, 0), 0xFF102030u);

    // The file name is asserted first, so a step that never happened is not mistaken for a stale
    // thumbnail. Stepping back must restore both the first size and the first colour.
    press(Qt::Key_D);
    ASSERT_EQ(QFileInfo(window->image_before_file).fileName(), "b.png");
    EXPECT_NE(window->thumbnail_before.image.size(), first);
    EXPECT_EQ(window->thumbnail_before.image.pixel(0, 0), 0xFFC08040u);
    press(Qt::Key_A);
    ASSERT_EQ(QFileInfo(window->image_before_file).fileName(), "a.png");
    EXPECT_EQ(window->thumbnail_before.image.size(), first);
    EXPECT_EQ(window->thumbnail_before.image.pixel(0, 0), 0xFF102030u);
}

TEST_F(main_window_shortcuts, stepping_through_folders)
{
    QTemporaryDir to_match, reference, preview;
    for (const char* name : {"a.png", "b.png", "Z.png"}) {
        write_image(to_match.path() + "/" + name, 8, 6, 0xFF102030);
        write_image(reference.path() + "/" + name, 8, 6, 0xFF405060);
        write_image(preview.path() + "/" + name, 10, 4, 0xFF708090);
    }
    // The pair starts at different places to show that each image walks its own folder. To Match
    // goes b, a, b, Z while Reference goes a, Z, a, b under A, D, D.
    window->do_load_before_image(to_match.path() + "/b.png", false);
    window->do_load_after_image(reference.path() + "/a.png", false);
    // Sorted case-sensitively: Z.png, a.png, b.png.
    press(Qt::Key_A);
    EXPECT_EQ(QFileInfo(window->image_before_file).fileName(), "a.png");
    EXPECT_EQ(QFileInfo(window->image_after_file).fileName(), "Z.png");
    // A step has to update the stored path and the tab's tooltip along with the image, or the
    // three would name different files.
    EXPECT_EQ(QSettings().value("image_before").toString(), window->image_before_file);
    EXPECT_EQ(window->bt_image_before->toolTip(), window->image_before_file);
    press(Qt::Key_D);
    press(Qt::Key_D);
    EXPECT_EQ(QFileInfo(window->image_before_file).fileName(), "Z.png") << "wraps around";
    EXPECT_EQ(QFileInfo(window->image_after_file).fileName(), "b.png");
    EXPECT_EQ(window->image_before.width(), 8);

    // Ctrl+D exports the Combined LUT of the pair shown, then steps; the name comes from the path fields.
    const bool named = window->lineedit_before_file && window->lineedit_after_file;
    // The name proves the order: the pair shown is Z and b, and the step then makes it a and Z.
    // Stepping before exporting would have written a_Z.cube. Without both path fields the two name
    // parts are empty and just the underscore remains.
    press(Qt::CTRL | Qt::Key_D);
    EXPECT_EQ(exported(), QStringList{named ? "Z_b.cube" : "_.cube"});
    EXPECT_EQ(QFileInfo(window->image_before_file).fileName(), "a.png");
    // Both exports may be called _.cube, so a file left from the first could hide a second that
    // was never written. The removal takes the folder itself too, hence the mkpath.
    QDir(exports.path()).removeRecursively();
    QDir().mkpath(exports.path());
    press(Qt::CTRL | Qt::Key_A);
    EXPECT_EQ(exported(), QStringList{named ? "a_Z.cube" : "_.cube"});
    EXPECT_EQ(QFileInfo(window->image_before_file).fileName(), "Z.png");

    // An image without a file of its own is never replaced.
    window->image_after = plain(5, 5, 0xFF000000);
    // The empty path is what marks the image as having no file. Its width of 5 differs from the 8
    // of the files on disk, so a replacement would show.
    window->image_after_file.clear();
    press(Qt::Key_D);
    EXPECT_EQ(QFileInfo(window->image_before_file).fileName(), "a.png");
    EXPECT_TRUE(window->image_after_file.isEmpty());
    EXPECT_EQ(window->image_after.width(), 5);

    // Preview: Left and Right walk the folder; without a file of its own nothing happens.
    window->preview_area->load_image(preview.path() + "/a.png");
    // The area's file_name is the bare name without the folder. From a.png the presses lead to
    // b.png, Z.png and back to b.png.
    press(Qt::Key_Right);
    EXPECT_EQ(window->preview_area->file_name, "b.png");
    press(Qt::Key_Right);
    EXPECT_EQ(window->preview_area->file_name, "Z.png");
    press(Qt::Key_Left);
    EXPECT_EQ(window->preview_area->file_name, "b.png");
    // Loading from an image instead of a path leaves the file name empty, so there is no folder
    // position to step from.
    window->preview_area->load_image(plain(3, 3, 0xFFFFFFFF));
    press(Qt::Key_Right);
    EXPECT_TRUE(window->preview_area->file_name.isEmpty());
    EXPECT_EQ(window->image_preview.width(), 3);
}

TEST_F(main_window_shortcuts, exports_clipboard_and_dialogs)
{
    QTemporaryDir folder;
    write_image(folder.path() + "/first.png", 30, 20, 0xFF204060);
    window->do_load_before_image(folder.path() + "/first.png", false);
    window->do_load_after_image(folder.path() + "/first.png", false);

    const QString name = window->lineedit_before_file && window->lineedit_after_file ? "first_first.cube" : "_.cube";
    press(QKeySequence::Save);
    EXPECT_EQ(exported(), QStringList{name});
    // Ctrl+Down writes under the same name as Save, so the first file has to go before the second
    // export can be proved.
    QFile::remove(exports.path() + "/" + name);
    press(Qt::CTRL | Qt::Key_Down);
    EXPECT_EQ(exported(), QStringList{name});

    struct dialog_case
    {
        QKeySequence keys;
        QString caption;
    };
    const dialog_case dialogs[] = {
        {Qt::Key_S, "Export LUT with general color modifications as"},
        {Qt::Key_Down, "Export LUT without general color modifications as"},
        {QKeySequence::Open, "Please select a file to open"},
    };
    for (const dialog_case& d : dialogs) {
        // A new watch for each key, so a caption from the previous dialog cannot count for this
        // one. It must be running before the press, since a dialog with its own event loop returns
        // only once it is closed.
        dialog_watch watch;
        press(d.keys);
        EXPECT_EQ(*watch.caption, d.caption) << d.keys.toString().toStdString();
    }

    // Paste: a copied file goes to the tab shown.
    write_image(folder.path() + "/pasted.png", 12, 9, 0xFF00FF00);
    // No delete is needed: setMimeData hands ownership to the clipboard.
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(folder.path() + "/pasted.png")});
    QApplication::clipboard()->setMimeData(mime);
    // Paste acts on the selected tab, so Preview is chosen first; width 12 then tells the pasted
    // file from the 30 wide one loaded before.
    window->bt_image_preview->click();
    press(QKeySequence::Paste);
    EXPECT_EQ(window->image_preview.width(), 12);

    // Copy: the image as rendered, at its own size; the Reference tab shows it without the LUTs.
    window->bt_image_after->click();
    // Lets updates queued by the tab change run before the image is copied.
    QApplication::processEvents();
    press(QKeySequence::Copy);
    const QImage copied = QApplication::clipboard()->image();
    ASSERT_EQ(copied.size(), QSize(30, 20));
    // The mask drops the alpha byte, so 0xFF204060 and 0x204060 compare equal whichever alpha the
    // clipboard image carries.
    EXPECT_EQ(copied.pixel(5, 5) & 0xFFFFFFu, 0x204060u);
    window->bt_image_preview->click();
    press(QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(12, 9));

    // Zoom: 1:1 and fit.
    press(Qt::ALT | Qt::Key_0);
    EXPECT_FLOAT_EQ(window->preview_area->view_widget->get_zoom_level(), 1.0f);
    press(Qt::CTRL | Qt::Key_0);
    EXPECT_GT(window->preview_area->view_widget->get_zoom_level(), 1.0f) << "a 12 x 9 image fits at a larger scale";
    // The view is at the fitted scale here, and Z has to bring it back to 1:1.
    press(Qt::Key_Z);
    EXPECT_FLOAT_EQ(window->preview_area->view_widget->get_zoom_level(), 1.0f);

    // The colour under the mouse.
    window->mouse_pos = QPoint(3, 3);
    std::ostringstream out;
    // Standard output is captured for one key press and restored before the checks. A failed
    // ASSERT placed in between would leave std::cout writing to a destroyed stream.
    std::streambuf* old = std::cout.rdbuf(out.rdbuf());
    press(Qt::CTRL | Qt::Key_P);
    std::cout.rdbuf(old);
    // rfind with start position 0 can match only at the beginning, which makes this a prefix test.
    EXPECT_EQ(out.str().rfind("color_at_mouse_position: (", 0), 0u) << out.str();
    EXPECT_EQ(out.str().substr(out.str().size() - 4), ")  \n");

    // Closing.
    press(Qt::CTRL | Qt::Key_Q);
    EXPECT_FALSE(window->isVisible());
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    press(Qt::ALT | Qt::Key_F4);
    EXPECT_FALSE(window->isVisible());
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    press(Qt::CTRL | Qt::Key_W);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(main_window_shortcuts, blinking_stops_when_the_window_loses_focus)
{
    // Pressed and not released, unlike press(): blinking lasts while F is held, and here losing
    // focus must end it without a key release.
    QTest::keyPress(window.get(), Qt::Key_F);
    EXPECT_TRUE(window->timer_blink.isActive());
    EXPECT_TRUE(window->points_blink_phase);
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(window->timer_blink.isActive());
    EXPECT_FALSE(window->points_blink_phase);
}

namespace {

// A 16-bit greyscale TIFF with signed samples (SampleFormat 2): a file FreeImage reads but that has no 8-bit form.
void write_signed_tiff(const QString& path)
{
    // The deleter frees the bitmap on each way out, including the early returns of the ASSERT
    // lines.
    const auto unload = [](FIBITMAP* bitmap) { FreeImage_Unload(bitmap); };
    std::unique_ptr<FIBITMAP, decltype(unload)> bitmap(FreeImage_AllocateT(FIT_INT16, 8, 6, 16), unload);
    ASSERT_TRUE(bitmap);
    for (unsigned y = 0; y < 6; ++y) {
        // FreeImage returns the row as bytes, while the samples are 16-bit. It stores rows
        // bottom-up, which makes no difference because the rows are identical.
        auto* row = reinterpret_cast<short*>(FreeImage_GetScanLine(bitmap.get(), int(y)));
        // The samples run from -1000 at x = 0 to -1000 + 300 * 7 = 1100 at x = 7, so the row
        // really contains negative values.
        for (unsigned x = 0; x < 8; ++x)
            row[x] = short(-1000 + 300 * int(x));
    }
    const std::string bytes = freeimage_encode(bitmap.get(), FIF_TIFF, TIFF_NONE);
    ASSERT_FALSE(bytes.empty());
    // The destructor closes the file, so its content is on disk when the function returns.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), qint64(bytes.size()));
}

} // namespace

TEST_F(main_window_shortcuts, stepping_onto_a_file_that_cannot_be_had_keeps_the_images)
{
    QTemporaryDir folder;
    const QString first = folder.path() + "/a.jpg";
    write_image(first, 8, 6, 0xFF204060);
    // With just two files in the folder, a step in either direction lands on this one.
    write_signed_tiff(folder.path() + "/b.tif");
    window->do_load_before_image(first, false);
    ASSERT_EQ(window->image_before.width(), 8);

    // D, A, Ctrl+D and Ctrl+A all meet the file (the folder wraps); each fails with a message, never the program.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_D), QKeySequence(Qt::Key_A),
                                     QKeySequence(Qt::CTRL | Qt::Key_D), QKeySequence(Qt::CTRL | Qt::Key_A)}) {
        SCOPED_TRACE(keys.toString().toStdString());
        auto text = std::make_shared<QString>();
        // The text is taken before the box is closed. The string is shared with the callback,
        // which can run at any time while the answer object is alive.
        modal_answer answer([text](QMessageBox* box) {
            *text = box->text();
            box->close();
        });
        press(keys);
        // The message may come after press() has returned, so the event loop runs until it is
        // answered, for at most five seconds.
        ASSERT_TRUE(QTest::qWaitFor([&answer] { return *answer.seen; }, 5000));
        EXPECT_TRUE(text->contains("b.tif")) << text->toStdString();
        // A failed step is all or nothing: path, text field, stored setting, pixels and tooltip
        // must still agree on the first file.
        EXPECT_EQ(window->image_before_file, first);
        EXPECT_EQ(window->lineedit_before_file->text(), first);
        EXPECT_EQ(QSettings().value("image_before").toString(), first);
        EXPECT_EQ(window->image_before.width(), 8);
        // Four bytes per pixel shows that the image kept its loaded form; a 16-bit grey sample
        // would take two.
        EXPECT_EQ(window->image_before.bytes_per_pixel(), 4);
        EXPECT_EQ(window->bt_image_before->toolTip(), first);
    }
    // Still alive and working: the view renders the image kept.
    window->bt_image_before->click();
    window->update_image();
    // Compares addresses, not content: the view has to render the kept image itself.
    ASSERT_EQ(window->rendered_image(), &window->image_before);
    EXPECT_EQ(window->rendered_image()->width(), 8);
}

TEST_F(main_window_shortcuts, a_failed_combined_lut_export_does_not_step)
{
    QTemporaryDir folder;
    for (const char* name : {"a.png", "b.png"})
        write_image(folder.path() + "/" + name, 8, 6, 0xFF102030);
    window->do_load_before_image(folder.path() + "/a.png", false);
    window->do_load_after_image(folder.path() + "/a.png", false);
    // A folder that does not exist: the quick export cannot be written.
    window->last_lut_export_path = exports.path() + "/missing/deeper";

    // Both directions are tried from the same pair. As neither may step, the second key starts
    // from a.png just as the first did.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_D), QKeySequence(Qt::CTRL | Qt::Key_A)}) {
        SCOPED_TRACE(keys.toString().toStdString());
        auto title = std::make_shared<QString>();
        modal_answer answer([title](QMessageBox* box) {
            *title = box->windowTitle();
            box->close();
        });
        press(keys);
        ASSERT_TRUE(QTest::qWaitFor([&answer] { return *answer.seen; }, 5000));
        EXPECT_EQ(*title, "Could not export filter as Lut");
        EXPECT_EQ(QFileInfo(window->image_before_file).fileName(), "a.png");
        EXPECT_EQ(QFileInfo(window->image_after_file).fileName(), "a.png");
    }

    // With the folder back, the export is written and the pair steps.
    window->last_lut_export_path = exports.path();
    press(Qt::CTRL | Qt::Key_D);
    // The earlier attempts wrote nothing here, so a single file must come from this press. The
    // count is checked because the name depends on the path fields.
    EXPECT_EQ(exported().size(), 1);
    EXPECT_EQ(QFileInfo(window->image_before_file).fileName(), "b.png");
}

namespace {

// Closes every message box that comes while it lives and keeps the texts, in order.
struct boxes_seen
{
    std::shared_ptr<QStringList> texts = std::make_shared<QStringList>();
    QTimer timer;
    boxes_seen()
    {
        // The callback gets its own copy of the shared pointer, so it does not refer back to this
        // object.
        QObject::connect(&timer, &QTimer::timeout, [texts = texts] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // done() hides the box, so the visibility test keeps a later tick from recording the
            // same box twice.
            if (box && box->isVisible()) {
                texts->append(box->text());
                box->done(QMessageBox::Ok);
            }
        });
        timer.start(10);
    }
    // The window reports after the event that failed.
    void settle() const { QTest::qWait(150); }
};

// A folder of a.png, b.png and c.png whose middle file is no image at all.
struct folder_with_an_unreadable_middle
{
    // Must stay ahead of the paths: members are initialised in declaration order, and the paths
    // are built from this folder.
    QTemporaryDir dir;
    QString a, b, c;
    folder_with_an_unreadable_middle() : a(dir.filePath("a.png")), b(dir.filePath("b.png")), c(dir.filePath("c.png"))
    {
        // Width 8 here against 10 for c.png tells which of the two the Preview shows.
        write_image(a, 8, 6, 0xFF102030);
        QFile text(b);
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a constructor.
        EXPECT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not an image\n");
        text.close();
        write_image(c, 10, 6, 0xFF405060);
    }
};

} // namespace

// The Preview arrows go on from a file that could not be read instead of meeting it again; the Preview keeps its
// image and its file meanwhile.
TEST_F(main_window_shortcuts, right_past_an_unreadable_preview_neighbour_reaches_the_next_file)
{
    folder_with_an_unreadable_middle folder;
    window->preview_area->load_image(folder.a);
    ASSERT_EQ(window->image_preview.width(), 8);

    struct press_case
    {
        Qt::Key key;
        QString area_file; // the area's current file after the press
        QString preview;   // the Preview's file
        int width;
    };
    // The area's position and the image shown part ways at b.png: the position moves there while
    // the Preview keeps its file and width. The next press goes on from b.png, so Right reaches
    // c.png instead of trying b.png again.
    const press_case cases[] = {
        {Qt::Key_Right, "b.png", folder.a, 8},
        {Qt::Key_Right, "c.png", folder.c, 10},
        {Qt::Key_Left, "b.png", folder.c, 10},
        {Qt::Key_Left, "a.png", folder.a, 8},
    };
    boxes_seen boxes;
    for (const press_case& c : cases) {
        SCOPED_TRACE(c.area_file.toStdString());
        press(c.key);
        // The message has to be closed before the next key, since an open modal box would keep
        // input from the window.
        boxes.settle();
        EXPECT_EQ(window->preview_area->file_name, c.area_file);
        EXPECT_EQ(window->images[image_slot::preview].file, c.preview);
        EXPECT_EQ(window->image_preview.width(), c.width);
        EXPECT_EQ(window->bt_image_preview->toolTip(), c.preview);
    }
    // The next start shows the Preview that was shown, not the file that could not be read.
    window.reset();
    // Read after the window is destroyed, so this is the value left for the next start. TearDown
    // may reset the empty pointer again without effect.
    EXPECT_EQ(QSettings().value("settings_file_last_image").toString(), folder.a);
}

// A press that meets an unreadable file names it in one message; the next press moves on without naming it again.
TEST_F(main_window_shortcuts, an_unreadable_preview_neighbour_is_named_once)
{
    folder_with_an_unreadable_middle folder;
    window->preview_area->load_image(folder.a);
    boxes_seen boxes;
    press(Qt::Key_Right);
    // The first message must be in before the second press, so that a repeated one would show up
    // as a second entry.
    ASSERT_TRUE(QTest::qWaitFor([&boxes] { return !boxes.texts->isEmpty(); }, 5000));
    press(Qt::Key_Right);
    boxes.settle();
    // Stops the test on a wrong count, as front() below needs an entry.
    ASSERT_EQ(boxes.texts->size(), 1) << boxes.texts->join(" | ").toStdString();
    EXPECT_EQ(boxes.texts->front().count("b.png"), 1) << boxes.texts->front().toStdString();
    EXPECT_EQ(window->images[image_slot::preview].file, folder.c);
}

// D passes a file that both images meet, one after the other: the one message names it once.
TEST_F(main_window_shortcuts, a_file_both_images_skip_is_named_once)
{
    QTemporaryDir folder;
    write_image(folder.filePath("1.png"), 8, 6, 0xFF010101);
    write_image(folder.filePath("2.png"), 8, 6, 0xFF020202);
    {
        // The inner scope closes the file, so its text is written out before the folder is walked.
        QFile text(folder.filePath("3.jpg"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not an image\n");
    }
    write_image(folder.filePath("4.png"), 8, 6, 0xFF040404);
    write_image(folder.filePath("5.png"), 8, 6, 0xFF050505);
    window->do_load_before_image(folder.filePath("1.png"), false);
    window->do_load_after_image(folder.filePath("2.png"), false);

    // The Reference meets 3.jpg one place on, To Match two places on.
    boxes_seen boxes;
    // The pair moves together until both files can be read. One place on gives 2 and 3, two places
    // give 3 and 4, and both fail on 3.jpg; three places give 4.png and 5.png.
    press(Qt::Key_D);
    ASSERT_TRUE(QTest::qWaitFor([&boxes] { return !boxes.texts->isEmpty(); }, 5000));
    // Waits on after the first message, so that a second one about the same file would be caught.
    boxes.settle();
    EXPECT_EQ(window->image_before_file, folder.filePath("4.png"));
    EXPECT_EQ(window->image_after_file, folder.filePath("5.png"));
    ASSERT_EQ(boxes.texts->size(), 1) << boxes.texts->join(" | ").toStdString();
    EXPECT_EQ(boxes.texts->front().count("3.jpg"), 1) << boxes.texts->front().toStdString();
}
