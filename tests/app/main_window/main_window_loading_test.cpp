/*
 * Drives a real MainWindow through loads by drop, paste, folder step, stored settings and direct
 * call, and checks that a slot's image, file name, tool tip, path field, thumbnail and settings
 * key agree afterwards. The fixture clears the settings and builds a window and a temporary folder
 * per test; the tests write small pictures in known colours there, so that one pixel or a width
 * identifies what was loaded. Failures surface as message boxes that can open after the failing
 * call has returned, so a box_seen or modal_answer has to exist before that call, while
 * boxes_shown drains pending reports afterwards. Restart tests destroy the window, prepare
 * settings and files, and build another, because stored images are read during construction.
 */
#include "main_window/main_window.h"

#include "app/main_window/main_window_test_support.h"

#include "../../modal_answer.h"
#include "damaged_image_files.h"
#include "exiftool_stand_in.h"
#include "test_support.h"

#include "lv/foundation/qstring_ostream.h"
#include "lv/views/graphics_view.h"
#include "lv/views/view_widget.h"
#include "lv/views/widget_image_area.h"
#include "lv/widgets/button_custom.h"
#include "lv/widgets/lineedit.h"

#include <QApplication>
#include <QClipboard>
#include <QColorSpace>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The URLs keep the order of the paths, which matters because a drop of several files takes the
// first. The caller owns the result; a temporary passed straight into drop_on or load_mime lives
// until the end of that statement.
std::unique_ptr<QMimeData> urls_mime(const QStringList& paths)
{
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    mime->setUrls(urls);
    return mime;
}

// Stands for clipboard content: pixels of one colour with neither a URL nor a file name, so a load
// from it has to leave the slot without a file.
std::unique_ptr<QMimeData> image_mime(int w, int h, QRgb colour)
{
    // The format has no alpha channel, so pixels read back opaque. That is why the expected values
    // in the tests carry 0xFF in the top byte.
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(colour);
    auto mime = std::make_unique<QMimeData>();
    mime->setImageData(image);
    return mime;
}

// Delivers a drag of mime onto a widget and its drop, the way Qt does (the entered widget receives the drop).
void drop_on(QWidget* widget, const QMimeData* mime)
{
    // sendEvent delivers before it returns, so both events can sit on the stack and the load has
    // been carried out, or refused, by the time this function ends.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The title and text of the next message box, which is closed.
struct box_seen
{
    // The strings are shared with the handler, which holds its own pointers to them. They must
    // stay declared above answer: members are initialised in declaration order, and the
    // constructor copies both pointers while it builds answer.
    std::shared_ptr<QString> title = std::make_shared<QString>();
    std::shared_ptr<QString> text = std::make_shared<QString>();
    modal_answer answer;
    box_seen()
        : answer([t = title, x = text](QMessageBox* box) {
              *t = box->windowTitle();
              *x = box->text();
              // The text is read before the box is ended; ending it also releases the code that
              // waits for the box, so nothing of the box is touched afterwards.
              box->done(QMessageBox::Ok);
          })
    {
    }
    // The window reports after the event that failed: the box may come a moment later.
    bool seen() const
    {
        // Runs the event loop until the flag is set and returns at once if it already is. A false
        // answer costs the full 3 seconds, which is the price of proving that no box came.
        return QTest::qWaitFor([s = answer.seen] { return *s; }, 3000);
    }
};

// The top left pixel speaks for the whole image, since the pictures compared through it are filled
// with one colour. It needs a loaded image, so tests for an empty slot look at the image itself
// instead.
QRgb pixel_of(const lv::image_unified<lv::image_freeimage>& image)
{
    return image.image.to_image_access_argb32().at(0, 0).value();
}

// Starts from empty settings with a shown window. Tests that need stored settings reset this
// window, write the keys and construct a second one in the same member.
class main_window_loading : public testing::Test
{
protected:
    void SetUp() override
    {
        // This has to precede the window, whose constructor loads the images named in the
        // settings; keys left by an earlier test would otherwise fill the slots.
        QSettings().clear();
        ASSERT_TRUE(dir.isValid());
        window = shown_main_window();
        ASSERT_TRUE(window);
    }
    // The window goes while the temporary folder still exists, since dir is destroyed later,
    // together with the fixture.
    void TearDown() override { window.reset(); }

    QString file(const QString& name) const { return dir.filePath(name); }
    // Leaves exactly the given tab checked. Loads with target 0 and drops on the window or the
    // view look at this state to pick their slot.
    void check_tab(lv::button_custom* tab)
    {
        for (lv::button_custom* t :
             {window->bt_image_before, window->bt_image_after, window->bt_image_preview, window->bt_image_lut})
            t->setChecked(t == tab);
    }
    // Reads through the window's own settings object. A missing key and a stored empty string both
    // come back as an empty string, so tests that care about the difference also ask contains().
    QString key(const char* name) const { return window->settings.value(QString::fromLatin1(name)).toString(); }

    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;
};

} // namespace

// Follows four ways in: a tab button, the window, the view and load_mime. In the names used here
// image_before is the To Match image and image_after the Reference.
TEST_F(main_window_loading, file_drops_reach_the_slot_of_the_tab_window_and_view)
{
    const QString a = write_image(file("a.png"), 1000, 500, 0xFF336699u);
    const QString b = write_image(file("b.jpg"), 400, 600, 0xFF808080u);
    const QString c = write_image(file("c.png"), 64, 48, 0xFF102030u);

    // Each tab takes its own slot, whatever tab is shown.
    check_tab(window->bt_image_after);
    // The Reference tab is the checked one, so a load that followed the shown tab instead of the
    // button dropped on would end up in image_after.
    drop_on(window->bt_image_before, urls_mime({a}).get());
    EXPECT_EQ(window->image_before.width(), 1000);
    EXPECT_EQ(pixel_of(window->image_before), 0xFF336699u);
    EXPECT_EQ(window->image_before_file, a);
    EXPECT_EQ(window->bt_image_before->toolTip(), a);
    EXPECT_EQ(window->lineedit_before_file->text(), a);
    EXPECT_EQ(key("image_before"), a);
    // The folder is stored with a trailing slash, unlike the path that QTemporaryDir returns.
    EXPECT_EQ(key("path_image_before"), dir.path() + "/");
    // Thumbnails fit into 500 by 285 with their proportions kept. Here 1000 x 500 is halved by the
    // width limit; the 400 x 600 file below is limited by height instead: 400 * 285 / 600 = 190.
    EXPECT_EQ(window->thumbnail_before.image.size(), QSize(500, 250));
    EXPECT_EQ(window->image_before.bytes_per_pixel(), 4);

    // Saved chart colours stood in for the Reference; a Reference file turns the image back on. Only the first of
    // three files counts.
    window->rb_color_chart_saved_after_colors->setChecked(true);
    // The pointer is moved off the Reference by hand, so the load has something to put back: it
    // must point to image_after again and the radio buttons must follow.
    window->image_after_in_use = &window->image_after_saved_colors;
    // The three files differ in width (400, 1000 and 64), so the width alone tells which one was
    // taken. The JPEG is lossy, hence no exact pixel is compared for it.
    drop_on(window->bt_image_after, urls_mime({b, a, c}).get());
    EXPECT_EQ(window->image_after.width(), 400);
    EXPECT_EQ(window->image_after_in_use, &window->image_after);
    EXPECT_TRUE(window->rb_color_chart_after_image->isChecked());
    EXPECT_FALSE(window->rb_color_chart_saved_after_colors->isChecked());
    EXPECT_EQ(window->thumbnail_after.image.size(), QSize(190, 285));
    EXPECT_EQ(key("image_after"), b);
    EXPECT_EQ(key("path_image_after"), dir.path() + "/");
    EXPECT_EQ(window->lineedit_after_file->text(), b);

    drop_on(window->bt_image_preview, urls_mime({c}).get());
    EXPECT_EQ(window->preview_area->file_name, QStringLiteral("c.png"));
    EXPECT_EQ(window->image_preview.width(), 64);
    EXPECT_EQ(key("settings_file_last_image"), c);
    EXPECT_EQ(window->bt_image_preview->toolTip(), c);

    // The window and the view load into the slot of the tab shown.
    check_tab(window->bt_image_before);
    // A selection is planted so that the drop has one to clear; an empty vector to begin with
    // would prove nothing.
    window->color_chart_points_selected = {1, 2};
    drop_on(window.get(), urls_mime({c}).get());
    EXPECT_EQ(window->image_before.width(), 64);
    EXPECT_TRUE(window->color_chart_points_selected.empty());
    EXPECT_TRUE(window->view_dirty);
    check_tab(window->bt_image_after);
    // The callback is called directly, without a drag enter event. Event and MIME data are both
    // temporaries that live until the end of this statement.
    window->preview_area->view_widget->drop_callback(std::make_unique<QDropEvent>(QPointF(1, 1), Qt::CopyAction,
                                                                                  urls_mime({a}).get(), Qt::LeftButton,
                                                                                  Qt::NoModifier)
                                                         .get());
    EXPECT_EQ(window->image_after.width(), 1000);

    // A web link and a drop without URLs or image data change nothing.
    auto web = std::make_unique<QMimeData>();
    // The URL is well formed but not a local file, so there is no path to load from.
    web->setUrls({QUrl(QStringLiteral("https://example.com/x.png"))});
    auto text = std::make_unique<QMimeData>();
    text->setText(QStringLiteral("hello"));
    // Target 1 names To Match outright, whatever tab is checked. The flag is cleared first because
    // the drops above set it; still false afterwards means that nothing was loaded.
    window->view_dirty = false;
    for (const QMimeData* m : {static_cast<const QMimeData*>(web.get()), static_cast<const QMimeData*>(text.get())})
        window->load_mime(m, 1);
    // A null pointer is accepted and ignored, like data without a usable image.
    window->load_mime(nullptr, 1);
    EXPECT_FALSE(window->view_dirty);
    EXPECT_EQ(window->image_before.width(), 64);
}

// Loads the Preview by four roads while the To Match tab is shown. The slot has to change, yet the
// screen, the histogram and the copied image have to stay those of To Match.
TEST_F(main_window_loading, a_new_preview_leaves_the_shown_to_match_image_on_screen)
{
    // Same size, so that nothing but the pixels tells the two apart.
    const QString to_match = write_image(file("to_match.png"), 64, 48, 0xFF204080u);
    // The Preview files get a folder of their own, so that a step from p1.png reaches p2.png and
    // cannot land on to_match.png.
    QDir folder(dir.filePath("previews"));
    ASSERT_TRUE(folder.mkpath("."));
    const QString first = write_image(folder.filePath("p1.png"), 64, 48, 0xFFC06010u);
    write_image(folder.filePath("p2.png"), 64, 48, 0xFFC06010u);
    // With these four switched off the test expects rendered pixels to equal those of the file,
    // which makes the exact comparisons below possible.
    window->bt_eye_log_conversion->setChecked(false);
    window->bt_eye_target_matching->setChecked(false);
    window->bt_icc->setChecked(false);
    window->bt_hatching->setChecked(false);
    window->do_load_before_image(to_match, false);
    window->select_view_tab(window->bt_image_before);
    window->update_image();

    // The checks sit in a lambda that returns nothing, as ASSERT_EQ requires. A failed assertion
    // leaves the lambda and not the test, so the remaining roads are still tried; the trace names
    // the road.
    auto shows_to_match = [this](const char* road) {
        SCOPED_TRACE(road);
        QApplication::processEvents();
        // Pending events run first, so that late effects of the load are in. The flag then forces
        // a fresh render; without it update_image could leave the picture from before the load,
        // and the check would pass for the wrong reason.
        window->view_dirty = true;
        window->update_image();
        const QImage& shown = window->preview_area->render_view.image;
        EXPECT_EQ(shown.pixel(shown.width() / 2, shown.height() / 2), 0xFF204080u);
        // The two colours share no channel value: To Match has 0x20, 0x40 and 0x80, the Preview
        // 0xC0, 0x60 and 0x10. Bin 0x20 can therefore be filled by To Match alone and bin 0xC0 by
        // the Preview alone.
        EXPECT_GT(window->result_histogram[0x20], 0.0f) << "red of To Match counted";
        EXPECT_EQ(window->result_histogram[0xC0], 0.0f) << "red of the Preview not counted";
        window->copy_rendered_image_to_clipboard();
        const QImage copied = QApplication::clipboard()->image();
        // The copy has the size of the image and not of the view. The size is asserted first so
        // that the pixel read below lies inside it.
        ASSERT_EQ(copied.size(), QSize(64, 48));
        EXPECT_EQ(copied.pixel(10, 10), 0xFF204080u);
    };
    drop_on(window->bt_image_preview, urls_mime({first}).get());
    EXPECT_EQ(window->image_preview.width(), 64);
    // Dropping on a tab button fills its slot without switching to that tab.
    EXPECT_TRUE(window->bt_image_before->isChecked());
    shows_to_match("drop on the Preview tab");
    window->step_preview_image(1);
    EXPECT_EQ(window->preview_area->file_name, "p2.png");
    shows_to_match("Right in the Preview's folder");
    window->load_mime(image_mime(64, 48, 0xFFC06010u).get(), 3);
    shows_to_match("pasted into the Preview");
    // Goes to the Preview area directly, past load_mime and the drop handling.
    window->preview_area->load_image(first);
    shows_to_match("a load of the Preview area");
}

TEST_F(main_window_loading, a_reference_keeps_the_point_selection_and_a_to_match_image_clears_it)
{
    // The points sit on the To Match image: only a new To Match image makes their selection stale.
    const QString a = write_image(file("a.png"), 30, 20, 0xFF336699u);
    // Both selections are filled before the first load, so the same values serve twice: kept by
    // the Reference load, then cleared by the To Match load of the very same file.
    window->color_chart_points_selected = {1, 2};
    window->free_color_points_selected = {0};
    window->do_load_after_image(a, false);
    ASSERT_EQ(window->image_after.width(), 30);
    EXPECT_EQ(window->color_chart_points_selected, (std::vector<int>{1, 2}));
    EXPECT_EQ(window->free_color_points_selected, std::vector<int>{0});
    window->do_load_before_image(a, false);
    ASSERT_EQ(window->image_before.width(), 30);
    EXPECT_TRUE(window->color_chart_points_selected.empty());
    EXPECT_TRUE(window->free_color_points_selected.empty());
}

TEST_F(main_window_loading, pasted_image_data_goes_to_each_slot_without_a_file)
{
    const QString a = write_image(file("a.png"), 30, 20, 0xFF336699u);
    // Both slots get a file first, so that the pastes have a name, a tool tip and a settings key
    // to wipe.
    window->do_load_before_image(a, false);
    window->do_load_after_image(a, false);

    struct paste_case
    {
        lv::button_custom* tab;
        QRgb colour;
    };
    const paste_case cases[] = {{window->bt_image_before, 0xFF112233u},
                                {window->bt_image_after, 0xFF445566u},
                                {window->bt_image_preview, 0xFF778899u}};
    // Target 0 means the slot of the checked tab. The three colours differ, so a paste that went
    // to the wrong slot shows up in the pixel checks after the loop.
    for (const paste_case& c : cases) {
        check_tab(c.tab);
        window->load_mime(image_mime(120, 80, c.colour).get(), 0);
    }
    EXPECT_EQ(pixel_of(window->image_before), 0xFF112233u);
    EXPECT_EQ(window->image_before.width(), 120);
    EXPECT_TRUE(window->image_before_file.isEmpty());
    EXPECT_TRUE(window->bt_image_before->toolTip().isEmpty());
    // The key must exist and be empty. An empty value records that the slot holds an image without
    // a file, which a restart then takes from the working copy.
    EXPECT_TRUE(window->settings.contains(QStringLiteral("image_before")));
    EXPECT_EQ(key("image_before"), QString());
    // Pasted data brings no colour profile, and none may be left over from the file that was
    // loaded before.
    EXPECT_EQ(window->image_before.image.get_icc_profile_handle(), nullptr);
    // Small images are enlarged to the limit: 120 * 285 / 80 = 427.5, and the fraction is dropped.
    EXPECT_EQ(window->thumbnail_before.image.size(), QSize(427, 285));

    EXPECT_EQ(pixel_of(window->image_after), 0xFF445566u);
    EXPECT_TRUE(window->image_after_file.isEmpty());
    EXPECT_EQ(key("image_after"), QString());
    EXPECT_EQ(window->image_after_in_use, &window->image_after);

    EXPECT_EQ(pixel_of(window->image_preview), 0xFF778899u);
    EXPECT_TRUE(window->preview_area->file_name.isEmpty());
    EXPECT_EQ(key("settings_file_last_image"), QString());
    EXPECT_TRUE(window->bt_image_preview->toolTip().isEmpty());
    // The explicit target wins over the tab shown.
    check_tab(window->bt_image_after);
    window->load_mime(image_mime(10, 10, 0xFF010203u).get(), 1);
    EXPECT_EQ(pixel_of(window->image_before), 0xFF010203u);
}

// With the LUT tab shown there is no slot to fill, so target 0 is refused just like target 4,
// which names the LUT outright, for pixels and for files alike.
TEST_F(main_window_loading, the_lut_visualisation_refuses_content_with_a_message)
{
    const QString a = write_image(file("a.png"), 30, 20, 0xFF336699u);
    check_tab(window->bt_image_lut);
    struct refusal_case
    {
        std::unique_ptr<QMimeData> mime;
        int target;
    };
    refusal_case cases[] = {{image_mime(20, 20, 0xFF00FF00u), 0}, {urls_mime({a}), 0}, {urls_mime({a}), 4}};
    // The cases are walked by reference because they own their MIME data and cannot be copied.
    for (refusal_case& c : cases) {
        // One box_seen per case: it has to be in place before the load, and it answers one box and
        // holds that box's title and text.
        box_seen box;
        window->load_mime(c.mime.get(), c.target);
        ASSERT_TRUE(box.seen()) << c.target;
        EXPECT_EQ(*box.title, QStringLiteral("Can't paste or drop into the LUT visualization"));
        EXPECT_EQ(*box.text, QStringLiteral("An image can't be pasted or dropped into the LUT visualisation.\nSelect a "
                                            "different viewing mode first to specify which image you want to "
                                            "replace."));
    }
    // No slot was filled before, so an image in one of them now would mean that a refused load
    // went through after all.
    EXPECT_FALSE(window->image_before.image);
    EXPECT_FALSE(window->image_after.image);
    EXPECT_FALSE(window->image_preview.image);

    // A drop on the LUT tab itself.
    box_seen box;
    // The button answers a drop itself, with a shorter message that does not speak of pasting, so
    // its title and text differ from those in the loop.
    drop_on(window->bt_image_lut, urls_mime({a}).get());
    ASSERT_TRUE(box.seen());
    EXPECT_EQ(*box.title, QStringLiteral("Can't drop into the LUT visualization"));
    EXPECT_EQ(*box.text, QStringLiteral("An image can't be dropped into the LUT visualisation."));
    EXPECT_FALSE(window->image_before.image);
}

// Gives the three slots known contents, then sends a corrupt and a missing file to each and
// compares against those contents. A load therefore has to succeed before it may touch the slot.
TEST_F(main_window_loading, a_corrupt_or_missing_file_leaves_everything_as_it_was)
{
    const QString good = write_image(file("good.png"), 40, 30, 0xFF336699u);
    const QString corrupt = file("corrupt.jpg");
    {
        // The inner scope closes the file, which writes its bytes out before a load reads them.
        QFile f(corrupt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The first four bytes are those of a JPEG, so the start of the file looks right while
        // nothing after it can be decoded. The length of 30 covers these 4 bytes and the 26
        // characters of text.
        f.write(QByteArray("\xFF\xD8\xFF\xE0 this is not really a JPEG", 30));
    }
    const QString missing = file("missing.png");

    window->do_load_before_image(good, false);
    // The Reference is a pasted image: a failed drop must not cost it.
    check_tab(window->bt_image_after);
    window->load_mime(image_mime(50, 50, 0xFF445566u).get(), 2);
    window->load_mime(urls_mime({good}).get(), 3);
    ASSERT_EQ(window->preview_area->file_name, QStringLiteral("good.png"));

    // The order matters for the Preview's file_name: the corrupt file exists and sets it in the
    // first round, and the missing one must leave it in the second. That is why both rounds expect
    // corrupt.jpg.
    for (const QString& bad : {corrupt, missing}) {
        for (int slot : {1, 2, 3}) {
            window->view_dirty = false;
            // Flag and selection are set again for each attempt, so that one failing slot cannot
            // hide behind the state another left.
            window->color_chart_points_selected = {3};
            box_seen box;
            // Slot 1 takes the direct load and the other two go through load_mime, so both ways in
            // are held to the same rule.
            if (slot == 1)
                window->do_load_before_image(bad, false);
            else
                window->load_mime(urls_mime({bad}).get(), slot);
            EXPECT_TRUE(box.seen()) << bad.toStdString() << " " << slot;
            EXPECT_FALSE(window->view_dirty);
            EXPECT_EQ(window->color_chart_points_selected.size(), 1u);
        }
        EXPECT_EQ(pixel_of(window->image_before), 0xFF336699u);
        EXPECT_EQ(window->image_before_file, good);
        EXPECT_EQ(window->lineedit_before_file->text(), good);
        EXPECT_EQ(window->bt_image_before->toolTip(), good);
        EXPECT_EQ(key("image_before"), good);
        EXPECT_EQ(pixel_of(window->image_after), 0xFF445566u);
        EXPECT_TRUE(window->image_after_file.isEmpty());
        EXPECT_EQ(key("image_after"), QString());
        // This is the thumbnail of the pasted 50 x 50 image, enlarged until its height reaches
        // 285; the failed loads must not have replaced it.
        EXPECT_EQ(window->thumbnail_after.image.size(), QSize(285, 285));
        // The Preview keeps its file; the arrows go on from the one that exists but could not be read.
        EXPECT_EQ(window->images[image_slot::preview].file, good);
        EXPECT_EQ(window->preview_area->file_name, QStringLiteral("corrupt.jpg"));
        EXPECT_EQ(window->image_preview.width(), 40);
        EXPECT_EQ(key("settings_file_last_image"), good);
        EXPECT_EQ(window->bt_image_preview->toolTip(), good);
    }
}

// The second argument of the load functions marks a transient load: the image and the path field
// are filled, but no file, tool tip, key or folder is remembered.
TEST_F(main_window_loading, transient_loads_forget_their_file)
{
    const QString a = write_image(file("a.png"), 30, 20, 0xFF336699u);
    // A made-up folder is planted so that an overwrite by the load would be seen. The Reference
    // gets none, so its key must still be absent afterwards.
    window->settings.setValue(QStringLiteral("path_image_before"), QStringLiteral("/somewhere/"));
    window->do_load_before_image(a, true);
    window->do_load_after_image(a, true);
    EXPECT_EQ(window->image_before.width(), 30);
    EXPECT_EQ(key("path_image_before"), QStringLiteral("/somewhere/"));
    EXPECT_FALSE(window->settings.contains(QStringLiteral("path_image_after")));
    EXPECT_EQ(window->lineedit_before_file->text(), a);
    EXPECT_EQ(window->lineedit_after_file->text(), a);
    for (const QString* f : {&window->image_before_file, &window->image_after_file})
        EXPECT_TRUE(f->isEmpty());
    EXPECT_TRUE(window->bt_image_before->toolTip().isEmpty());
    EXPECT_TRUE(window->bt_image_after->toolTip().isEmpty());
    EXPECT_EQ(key("image_before"), QString());
    EXPECT_EQ(key("image_after"), QString());
}

// Loads neutral, profiled and pasted images in turn and watches one entry of the table. Each step
// depends on the table the step before it left, so the order of the loads is part of the test.
TEST_F(main_window_loading, a_load_into_the_tab_shown_rebuilds_the_display_table)
{
    // The last argument gives the file a colour profile; plain.png holds the same numbers without
    // it, so a difference between the two can come from the profile alone.
    const QString adobe = write_image(file("adobe.png"), 20, 20, 0xFF20A040u, true);
    const QString plain = write_image(file("plain.png"), 20, 20, 0xFF20A040u);
    // A window without a table shows every colour as it is.
    const auto entry = [this](std::uint32_t colour) { return window->all_colors.at(colour).value(); };
    check_tab(window->bt_image_before);
    window->update_icc_lut();
    // Establishes the neutral starting point; without it the inequality after the drop would not
    // show that the drop changed anything.
    ASSERT_EQ(entry(0x20A040u), 0xFF20A040u);
    drop_on(window->bt_image_before, urls_mime({adobe}).get());
    ASSERT_NE(window->image_before.image.get_icc_profile_handle(), nullptr);
    // Adobe RGB green shown on an sRGB display is more saturated than the same numbers in sRGB.
    EXPECT_NE(entry(0x20A040u), 0xFF20A040u);
    // A pasted image has no profile: the table is neutral again.
    window->load_mime(image_mime(10, 10, 0xFF000000u).get(), 0);
    EXPECT_EQ(entry(0x20A040u), 0xFF20A040u);
    window->do_load_before_image(adobe, false);
    EXPECT_NE(entry(0x20A040u), 0xFF20A040u);
    // Another photograph with that profile takes over the display transforms instead of building them again.
    void* const transform = window->image_before.image.get_icc_profile_transform();
    ASSERT_NE(transform, nullptr);
    const QString adobe_too = write_image(file("adobe_too.png"), 30, 10, 0xFF102030u, true);
    window->do_load_before_image(adobe_too, false);
    EXPECT_EQ(window->image_before.width(), 30);
    EXPECT_EQ(window->image_before.image.get_icc_profile_transform(), transform);
    EXPECT_NE(entry(0x20A040u), 0xFF20A040u);
    // The plain file does get a transform, and one different from the profiled file's, yet its
    // entry is neutral. A transform that is not null therefore does not mean that colours change.
    window->do_load_before_image(plain, false);
    EXPECT_EQ(entry(0x20A040u), 0xFF20A040u);
    EXPECT_NE(window->image_before.image.get_icc_profile_transform(), nullptr);
    EXPECT_NE(window->image_before.image.get_icc_profile_transform(), transform);
}

// A camera file of a photograph taken upright (Orientation 6) comes into the window upright, as a portrait: the
// upright copy turned a quarter clockwise, to the pixel.
TEST_F(main_window_loading, a_portrait_camera_file_loads_upright)
{
    const QString landscape = file("landscape.dng"), portrait = file("portrait.dng");
    write_file(landscape, damaged_image::bayer_dng(48, 32, 256, 4095));
    // Both files hold the same picture data and differ in the orientation tag alone, so the pixels
    // can be compared one by one.
    ASSERT_TRUE(QFile::copy(landscape, portrait));
    QProcess exiftool;
    // The -n switch makes ExifTool take 6 as the raw tag value, and -overwrite_original keeps it
    // from leaving a backup next to the file.
    exiftool.start("/usr/bin/exiftool", {"-q", "-overwrite_original", "-n", "-Orientation=6", portrait});
    ASSERT_TRUE(exiftool.waitForFinished(60000) && exiftool.exitCode() == 0);

    window->do_load_before_image(landscape, false);
    ASSERT_EQ(window->image_before.width(), 48);
    ASSERT_EQ(window->image_before.height(), 32);
    // Taken before the next load puts the portrait into image_before.
    const lv::image_unified<lv::image_freeimage> upright = window->image_before;
    window->do_load_before_image(portrait, false);
    ASSERT_EQ(window->image_before_file, portrait);
    ASSERT_EQ(window->image_before.width(), 32);
    ASSERT_EQ(window->image_before.height(), 48);
    EXPECT_LT(window->thumbnail_before.image.width(), window->thumbnail_before.image.height());
    const auto shown = window->image_before.image.to_image_access_argb32();
    const auto source = upright.image.to_image_access_argb32();
    // Mismatches are counted and checked once, since an expectation per pixel could print up to 32
    // * 48 = 1536 failures.
    int differing = 0;
    // The loops cover the 32 x 48 portrait. Its pixel (x, y) comes from column y and row 31 - x of
    // the landscape: portrait (0, 0) from landscape (0, 31), the bottom left corner, and portrait
    // (31, 0) from landscape (0, 0).
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 32; ++x)
            differing += shown.at(x, y).value() != source.at(y, 31 - x).value();
    EXPECT_EQ(differing, 0);
}

TEST_F(main_window_loading, stored_images_are_loaded_at_construction)
{
    // The window of the fixture has already read its settings; the keys and the copy prepared
    // below take effect for a window constructed after them.
    window.reset();
    const QString a = write_image(file("a.png"), 60, 30, 0xFF336699u);
    const QString app_data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(app_data);
    // This is the name under which the window keeps the pixels of a Reference that has no file. It
    // lies outside the fixture's folder, so the test removes it itself further down.
    const QString copy = app_data + "/image_after_data.png";
    write_image(copy, 20, 40, 0xFF445566u);
    {
        // The object ends with this scope, which writes its changes out before the new window
        // reads them.
        QSettings s;
        s.setValue(QStringLiteral("image_before"), a);
        s.setValue(QStringLiteral("image_after"), QString());
    }
    // Constructed directly and never shown here, and no event loop runs before the checks, so what
    // they find is the work of the constructor.
    window = std::make_unique<MainWindow>(nullptr);
    EXPECT_EQ(pixel_of(window->image_before), 0xFF336699u);
    EXPECT_EQ(window->image_before_file, a);
    EXPECT_EQ(window->bt_image_before->toolTip(), a);
    EXPECT_EQ(window->thumbnail_before.image.size(), QSize(500, 250));
    EXPECT_EQ(window->lineedit_before_file->text(), a);
    // The image without a file comes back from its working copy, still without a file.
    EXPECT_EQ(pixel_of(window->image_after), 0xFF445566u);
    EXPECT_TRUE(window->image_after_file.isEmpty());
    EXPECT_TRUE(window->bt_image_after->toolTip().isEmpty());
    EXPECT_TRUE(window->lineedit_after_file->text().isEmpty());
    EXPECT_EQ(window->image_after_in_use, &window->image_after);
    // 20 * 285 / 40 = 142.5, and the fraction is dropped.
    EXPECT_EQ(window->thumbnail_after.image.size(), QSize(142, 285));

    // Neither a key nor a copy: empty images and tab images, no file named anywhere.
    window.reset();
    // Both sources have to go: the keys name the files, and the copy could supply the Reference
    // without one.
    QFile::remove(copy);
    QSettings().clear();
    window = std::make_unique<MainWindow>(nullptr);
    EXPECT_FALSE(window->image_before.image);
    EXPECT_FALSE(window->image_after.image);
    EXPECT_TRUE(window->image_before_file.isEmpty());
    EXPECT_TRUE(window->bt_image_before->toolTip().isEmpty());
}

TEST_F(main_window_loading, a_stored_image_is_shown_with_its_display_correction_from_the_start)
{
    window.reset();
    const QString adobe = write_image(file("adobe.png"), 20, 20, 0xFF20A040u, true);
    {
        QSettings s;
        s.setValue(QStringLiteral("image_before"), adobe);
        // The checked state of each tab button is stored under the name of the button. One is
        // written true and three false, so the window starts with To Match shown.
        for (const char* tab : {"bt_image_preview", "bt_image_before", "bt_image_after", "bt_image_lut"})
            s.setValue(QLatin1String(tab), std::strcmp(tab, "bt_image_before") == 0);
    }
    window = std::make_unique<MainWindow>(nullptr);
    ASSERT_TRUE(window->bt_image_before->isChecked());
    // Guards the access below and shows that the table was built during construction; this test
    // never calls update_icc_lut.
    ASSERT_FALSE(window->all_colors.empty());
    // Adobe RGB green shown on an sRGB display is more saturated than the same numbers in sRGB.
    EXPECT_NE(window->all_colors.at(0x20A040u).value(), 0xFF20A040u);
}

// Runs a whole cycle of load, close and restart, then uses the restored state for an export and
// for stepping, where a wrongly remembered file name would show.
TEST_F(main_window_loading, a_restart_keeps_the_files_their_names_and_the_images_without_file)
{
    // The export gets a folder of its own, so that listing it returns the exported file and none
    // of the pictures.
    QTemporaryDir exports;
    const QString a = write_image(file("a.png"), 20, 10, 0xFF336699u);
    write_image(file("b.png"), 20, 10, 0xFF446688u);
    const QString c = write_image(file("c.png"), 20, 10, 0xFF557799u);
    window->do_load_before_image(a, false);
    window->load_mime(image_mime(12, 8, 0xFF102030u).get(), 2); // pasted: no file
    // Closing comes before destruction, as when a user quits; the second window then has just the
    // stored settings and working copies to go by.
    window->close();
    window.reset();

    window = shown_main_window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->image_before_file, a);
    EXPECT_EQ(window->lineedit_before_file->text(), a);
    EXPECT_EQ(window->bt_image_before->toolTip(), a);
    EXPECT_TRUE(window->image_after_file.isEmpty());
    EXPECT_EQ(pixel_of(window->image_after), 0xFF102030u);

    // The proposed export name comes from the restored file; the pasted Reference adds nothing.
    window->last_lut_export_path = exports.path();
    window->bt_eye_log_conversion->setChecked(true);
    ASSERT_TRUE(window->save_lut_with_everything(true));
    // The name joins the base names of the two files with an underscore: a.png and no Reference
    // file give a_.cube, while two files give to_match_reference.cube in the ffmpeg test.
    EXPECT_EQ(QDir(exports.path()).entryList(QDir::Files), QStringList{"a_.cube"});

    // D steps the To Match file and leaves the pasted Reference where it is; no working copy is ever named.
    window->step_image_pair(1);
    EXPECT_EQ(window->image_before_file, file("b.png"));
    EXPECT_TRUE(window->image_after_file.isEmpty());
    EXPECT_EQ(pixel_of(window->image_after), 0xFF102030u);
    window->step_image_pair(1);
    EXPECT_EQ(window->image_before_file, c);
    // Saving again after the steps covers names that changed since the restart: the keys may hold
    // real files or nothing, but not the internal copies.
    window->save_settings();
    for (const char* name : {"image_before", "image_after", "settings_file_last_image"})
        EXPECT_FALSE(QSettings().value(QString::fromLatin1(name)).toString().contains("_data.png")) << name;
}

TEST_F(main_window_loading, stepping_passes_over_unreadable_files_and_keeps_the_pair_in_step)
{
    // Both images in one folder: 1 and 2 shown, 3 is text named .jpg, 4 a cut-off PNG (nothing decodable).
    write_image(file("1.png"), 10, 10, 0xFF010101u);
    write_image(file("2.png"), 11, 10, 0xFF020202u);
    {
        QFile text(file("3.jpg"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not an image\n");
    }
    {
        QFile cut(file("4.png"));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        // Just the eight signature bytes of a PNG. The length is passed explicitly because the
        // data is binary.
        cut.write("\x89PNG\r\n\x1a\n", 8);
    }
    write_image(file("5.png"), 15, 10, 0xFF050505u);
    write_image(file("6.png"), 16, 10, 0xFF060606u);
    window->do_load_before_image(file("1.png"), false);
    window->do_load_after_image(file("2.png"), false);

    struct step_case
    {
        int step;
        const char* to_match;
        const char* reference;
        QStringList named; // in the one message
    };
    // Each case starts where the previous one ended. From To Match 1 and Reference 2, a step of 1
    // tries the pairs 2 and 3, 3 and 4, 4 and 5, and settles on 5 and 6. The second wraps to 6 and
    // 1, the third goes back, and the fourth runs the first in reverse, so it meets 4.png before
    // 3.jpg.
    const step_case cases[] = {
        // The Reference meets 3 and 4, To Match then 4: both pass on until both can be read, four places on.
        {1, "5.png", "6.png", {"3.jpg", "4.png"}},
        {1, "6.png", "1.png", {}},
        {-1, "5.png", "6.png", {}},
        {-1, "1.png", "2.png", {"4.png", "3.jpg"}},
    };
    for (const step_case& c : cases) {
        SCOPED_TRACE(std::string(c.to_match) + " " + c.reference);
        // A fresh box per step, so that text seen in one case cannot satisfy the next.
        box_seen box;
        window->step_image_pair(c.step);
        QApplication::processEvents();
        EXPECT_EQ(window->image_before_file, file(c.to_match));
        EXPECT_EQ(window->image_after_file, file(c.reference));
        EXPECT_EQ(window->lineedit_before_file->text(), file(c.to_match));
        EXPECT_EQ(key("image_after"), file(c.reference));
        // Cases without names must stay silent, so here seen() waits out its full time before it
        // answers false.
        EXPECT_EQ(box.seen(), !c.named.isEmpty());
        for (const QString& name : c.named)
            EXPECT_TRUE(box.text->contains(name)) << box.text->toStdString();
    }
}

TEST_F(main_window_loading, a_folder_without_a_readable_neighbour_moves_neither_image)
{
    // This folder holds one image and one text file, while the Reference's folder gets two good
    // images. The Reference could move, but must not do so without its partner.
    write_image(file("1.png"), 10, 10, 0xFF010101u);
    {
        QFile text(file("2.jpg"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not an image\n");
    }
    window->do_load_before_image(file("1.png"), false);
    QDir other(dir.filePath("other"));
    ASSERT_TRUE(other.mkpath("."));
    window->do_load_after_image(write_image(other.filePath("r.png"), 9, 9, 0xFF090909u), false);
    write_image(other.filePath("s.png"), 9, 9, 0xFF0A0A0Au);
    // To Match's only neighbour is the text file: the first place both can be read is a whole turn on, where both
    // started.
    box_seen box;
    // The first place tried is 2.jpg with s.png, which fails on To Match; the second is 1.png with
    // r.png, the starting pair. The step ends there and still has to report 2.jpg.
    window->step_image_pair(1);
    QApplication::processEvents();
    EXPECT_TRUE(box.seen());
    EXPECT_TRUE(box.text->contains("2.jpg")) << box.text->toStdString();
    EXPECT_EQ(window->image_before_file, file("1.png"));
    EXPECT_EQ(window->image_after_file, other.filePath("r.png"));
}

namespace {

// A JPEG with an XMP packet and orientation 6: only ExifTool can tell its orientation, so the load waits for its read.
// Cut in half when asked, the pixels after the middle missing.
QString write_tagged_jpeg(const QString& path, bool cut = false)
{
    // The 400 x 300 size makes the turn measurable: a picture loaded unturned is 400 wide, one
    // turned by orientation 6 is 300 wide.
    QImage pattern(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            pattern.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
    // EXPECT is used because the ASSERT macros return without a value, which a function returning
    // a string does not allow.
    EXPECT_TRUE(pattern.save(path)) << path.toStdString();
    // The # after the tag name makes ExifTool take 6 as the raw value. The tags go in while the
    // file is still whole; cutting comes last.
    EXPECT_TRUE(lv::exiftool::write_tags(path, {{"Orientation#", "6"}, {"XMP-dc:Creator", "Ann"}}));
    if (cut) {
        const QByteArray bytes = read_file(path);
        // The first half keeps the header, so the size can still be read: the load test finds a
        // width of 400 in such a file.
        write_file(path, bytes.left(bytes.size() / 2));
    }
    return path;
}

// The titles of the boxes the window showed for the reports it holds now, each closed; once none is left.
QStringList boxes_shown(MainWindow& window)
{
    // Shared between this function and the timer's handler, which fills it while the wait below
    // runs.
    auto titles = std::make_shared<QStringList>();
    QTimer closer;
    // The timer also fires inside the event loop of a modal box, where the wait below cannot
    // continue until that box is closed. Invisible or foreign modal widgets are left alone.
    QObject::connect(&closer, &QTimer::timeout, [titles] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && box->isVisible()) {
            titles->append(box->windowTitle());
            box->done(QMessageBox::Ok);
        }
    });
    closer.start(5);
    // The wait ends when the window has no reports left. Callers must inspect pending_reports
    // before this call, because it is empty afterwards; with nothing pending the result is an
    // empty list.
    EXPECT_TRUE(QTest::qWaitFor([&window] { return window.pending_reports.empty(); }, 60000));
    return *titles;
}

// The text for a single load; %1 takes the path with native separators. A step over several files
// has a wording of its own.
const QString tags_not_read = "The tags of \"%1\" could not be read: ExifTool was ended by signal 9 before it "
                              "answered. Its orientation and colour profile were not taken from them.";

} // namespace

// A load whose read of the tags is ended shows the picture unturned and says why, after the damage of a file also cut
// short; a load whose read answers says nothing and turns the picture.
TEST_F(main_window_loading, a_load_whose_tag_read_fails_says_so_beside_any_damage)
{
    const QString whole = write_tagged_jpeg(file("dies.jpg"));
    const QString half = write_tagged_jpeg(file("dies-half.jpg"), true);
    struct load_case
    {
        QString path;
        int slot;
        QStringList titles;
    };
    const load_case cases[] = {
        {whole, 1, {"Image tags not read"}},
        {half, 2, {"Image truncated or damaged", "Image tags not read"}},
    };
    {
        const exiftool_stand_in stand_in(dir.path());
        // Only the kill ends the read.
        const command_time_limit_scope limit(600000);
        for (const load_case& c : cases) {
            SCOPED_TRACE(c.path.toStdString());
            // What the load prints to stderr is captured and dropped, which keeps the expected
            // failure out of the test output.
            testing::internal::CaptureStderr();
            // The load counts as successful although it warns: a picture without its tags is still
            // shown.
            ASSERT_TRUE(window->load_image_file(c.slot, c.path, false));
            testing::internal::GetCapturedStderr();
            // The event loop has not run since the load, so the reports are still queued and can
            // be examined before their boxes open.
            ASSERT_EQ(window->pending_reports.size(), std::size_t(c.titles.size()));
            // The report on the tags comes after any report of damage, so it is the last one. The
            // reference points into the queue and must not be used after boxes_shown has emptied
            // it.
            const lv::failure& tags = window->pending_reports.back();
            EXPECT_EQ(tags.severity, lv::failure::level::warning);
            EXPECT_EQ(tags.text, tags_not_read.arg(QDir::toNativeSeparators(c.path)));
            EXPECT_EQ(boxes_shown(*window), c.titles);
            // The full 400 shows that the orientation was not applied.
            EXPECT_EQ((c.slot == 1 ? window->image_before : window->image_after).width(), 400);
        }
    }
    ASSERT_TRUE(window->load_image_file(1, whole, false));
    // The streamed text is evaluated when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(window->pending_reports.empty()) << window->pending_reports.front().title.toStdString();
    // The same file with its tags read is turned a quarter, so its height of 300 becomes the
    // width.
    EXPECT_EQ(window->image_before.width(), 300);
}

// A step onto files whose tags cannot be read names them all in one message, after the one that names the damaged
// one; a step onto files whose tags are read says nothing.
TEST_F(main_window_loading, stepping_names_the_files_whose_tags_could_not_be_read_in_one_message)
{
    // Separate folders let each image step through its own neighbours, so one step brings up both
    // prepared files.
    QDir to_match_folder(dir.filePath("to_match")), reference_folder(dir.filePath("reference"));
    ASSERT_TRUE(to_match_folder.mkpath(".") && reference_folder.mkpath("."));
    const QString to_match = write_image(to_match_folder.filePath("1.png"), 10, 10, 0xFF010101u);
    const QString reference = write_image(reference_folder.filePath("1.png"), 11, 10, 0xFF020202u);
    const QString to_match_next = write_tagged_jpeg(to_match_folder.filePath("2-dies.jpg"));
    const QString reference_next = write_tagged_jpeg(reference_folder.filePath("2-dies-half.jpg"), true);
    window->do_load_before_image(to_match, false);
    window->do_load_after_image(reference, false);
    ASSERT_TRUE(window->pending_reports.empty());

    // Created after the files were tagged and the first pair loaded, so that it affects the two
    // steps and nothing before them.
    const exiftool_stand_in stand_in(dir.path());
    const command_time_limit_scope limit(600000);
    testing::internal::CaptureStderr();
    window->step_image_pair(1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(window->image_before_file, to_match_next);
    EXPECT_EQ(window->image_after_file, reference_next);
    // Three things went wrong, the damage and two unread tags, yet two reports are expected: both
    // tag failures share the second.
    ASSERT_EQ(window->pending_reports.size(), 2u);
    EXPECT_EQ(window->pending_reports[1].severity, lv::failure::level::warning);
    const QString reason = ": ExifTool was ended by signal 9 before it answered";
    // Inside the shared message the Reference is listed before To Match, each path on a line of
    // its own with its reason.
    EXPECT_EQ(window->pending_reports[1].text,
              "The tags of these files could not be read; their orientation and colour profile were not taken from "
              "them:\n\n" +
                  QDir::toNativeSeparators(reference_next) + reason + "\n" + QDir::toNativeSeparators(to_match_next) +
                  reason);
    EXPECT_EQ(boxes_shown(*window), QStringList({"Image truncated or damaged", "Image tags not read"}));
    EXPECT_EQ(window->image_before.width(), 400);

    // The stand-in answers a PNG's read.
    window->step_image_pair(-1);
    EXPECT_EQ(window->image_before_file, to_match);
    EXPECT_TRUE(window->pending_reports.empty()) << window->pending_reports.front().title.toStdString();
}

// A step that passes over a file that is no image onto one cut short names both: the damage of the image shown, and
// the file passed over.
TEST_F(main_window_loading, stepping_past_an_unreadable_file_onto_a_damaged_one_names_both)
{
    // The third files are the first place where both can be read: 2-no-image.png fails, so the
    // Reference's readable 2.png is passed over with it to keep the pair in step.
    QDir to_match_folder(dir.filePath("to_match")), reference_folder(dir.filePath("reference"));
    ASSERT_TRUE(to_match_folder.mkpath(".") && reference_folder.mkpath("."));
    const QString to_match = write_image(to_match_folder.filePath("1.png"), 10, 10, 0xFF010101u);
    write_file(to_match_folder.filePath("2-no-image.png"), "not an image");
    const QString to_match_next = write_tagged_jpeg(to_match_folder.filePath("3-half.jpg"), true);
    const QString reference = write_image(reference_folder.filePath("1.png"), 11, 10, 0xFF020202u);
    write_image(reference_folder.filePath("2.png"), 12, 10, 0xFF030303u);
    const QString reference_next = write_image(reference_folder.filePath("3.png"), 13, 10, 0xFF040404u);
    window->do_load_before_image(to_match, false);
    window->do_load_after_image(reference, false);
    ASSERT_TRUE(window->pending_reports.empty());

    testing::internal::CaptureStderr();
    window->step_image_pair(1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(window->image_before_file, to_match_next);
    EXPECT_EQ(window->image_after_file, reference_next);
    // The damage of the picture now shown comes first, and the file passed over second; the box
    // titles below confirm the same order.
    ASSERT_EQ(window->pending_reports.size(), 2u);
    EXPECT_TRUE(window->pending_reports[0].text.contains(QDir::toNativeSeparators(to_match_next)))
        << window->pending_reports[0].text.toStdString();
    EXPECT_TRUE(
        window->pending_reports[1].text.contains(QDir::toNativeSeparators(to_match_folder.filePath("2-no-image.png"))))
        << window->pending_reports[1].text.toStdString();
    EXPECT_EQ(boxes_shown(*window), QStringList({"Image truncated or damaged", "Could not load image"}));
}

// Uses the counter colour_match_runs to tell a new computation of the match from a mere render, so
// each part compares it with a value read just before.
TEST_F(main_window_loading, the_match_is_computed_once_per_change_of_its_inputs)
{
    write_image(file("1.png"), 40, 30, 0xFF204060u);
    write_image(file("2.png"), 40, 30, 0xFF406080u);
    window->do_load_before_image(file("1.png"), false);
    window->do_load_after_image(file("1.png"), false);
    check_tab(window->bt_image_before);
    window->update_image();

    // D: one run for the new pair, whatever renders follow.
    std::uint64_t runs = window->colour_match_runs;
    window->step_image_pair(1);
    window->update_image();
    QApplication::processEvents();
    EXPECT_EQ(window->colour_match_runs, runs + 1);

    // Pan and zoom: renders, no run.
    runs = window->colour_match_runs;
    lv::graphics_view* view = window->preview_area->view_widget->view;
    // The view is changed from outside, so the test itself calls the function that reacts to a
    // changed view, once after the zoom and once after the pan.
    view->setTransform(QTransform::fromScale(8, 8));
    window->render_trigger_view_change();
    view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + 30);
    window->render_trigger_view_change();
    QApplication::processEvents();
    EXPECT_EQ(window->colour_match_runs, runs);

    // A changed input is one run again.
    window->cb_keep_grey->setChecked(!window->cb_keep_grey->isChecked());
    window->view_dirty = true;
    window->update_image();
    window->update_image();
    EXPECT_EQ(window->colour_match_runs, runs + 1);
}

// The pairs of To Match and Reference run from (1, 2) back to (3, 1), then forward to (1, 2), (2,
// 3) and (3, 1). Each image thus wraps in both directions on its own, and the widths 10, 11 and 12
// identify the files.
TEST_F(main_window_loading, folder_stepping_wraps_at_both_ends)
{
    const QString first = write_image(file("1.png"), 10, 10, 0xFF010101u);
    write_image(file("2.png"), 11, 10, 0xFF020202u);
    const QString last = write_image(file("3.png"), 12, 10, 0xFF030303u);
    window->do_load_before_image(first, false);
    window->do_load_after_image(file("2.png"), false);
    window->before_after_previous_files(false);
    EXPECT_EQ(window->image_before_file, last);
    EXPECT_EQ(window->image_before.width(), 12);
    EXPECT_EQ(window->image_after_file, first);
    window->before_after_next_files(false);
    window->before_after_next_files(false);
    EXPECT_EQ(window->image_after_file, last);
    EXPECT_EQ(window->image_before.width(), 11);
    window->before_after_next_files(false);
    EXPECT_EQ(window->image_after_file, first);
    EXPECT_EQ(key("image_after"), first);
    EXPECT_EQ(window->lineedit_after_file->text(), first);
}

// Renders the grade inside the window, exports the same grade as a cube, lets ffmpeg apply it to
// the original file and compares the two results channel by channel.
TEST_F(main_window_loading, an_exported_cube_applied_by_ffmpeg_reproduces_the_preview)
{
    // Two photographs of one scene in two colour grades: the Reference warmer, brighter and less blue.
    const int w = 240;
    const int h = 160;
    QImage to_match(w, h, QImage::Format_RGB32);
    QImage reference(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The ramps stay clear of both ends: red runs from 20 to 219, green from 30 to 218 and
            // blue from 40 to 209. The Reference's red then peaks at 219 * 11 / 10 + 12 = 252, so
            // its clamps do not cut anything off.
            const int r = 20 + x * 200 / w;
            const int g = 30 + y * 190 / h;
            const int b = 40 + (x + y) * 170 / (w + h);
            to_match.setPixel(x, y, qRgb(r, g, b));
            reference.setPixel(x, y, qRgb(std::min(255, r * 11 / 10 + 12), std::min(255, g + 8), b * 85 / 100));
        }
    const QString to_match_path = file("to_match.png");
    const QString reference_path = file("reference.png");
    ASSERT_TRUE(to_match.save(to_match_path));
    ASSERT_TRUE(reference.save(reference_path));

    window->mode = 0;
    window->cb_before_after_color_matching->setChecked(false);
    window->do_load_before_image(to_match_path, false);
    window->do_load_after_image(reference_path, false);
    window->select_view_tab(window->bt_image_before);
    // Contrast and strength are moved so that the exported grade has to include more than the bare
    // match of the two pictures.
    window->slider_constrast->set_value(150, true);
    window->slider_lut_before_after_strength->set_value(80, true);
    window->update_image();

    // The preview at full size, without the display correction (the file holds the grade alone).
    lv::image_unified<lv::image_crossbreed> preview(w, h, false);
    preview_render_mapping full_size;
    // Source and target are both the whole 240 x 160 picture, so pixels correspond one to one and
    // no scaling blurs the comparison.
    full_size.source_rect = QRect(0, 0, w, h);
    window->calc_image(window->image_before.image.to_image_access_argb32(), preview, QRect(0, 0, w, h), full_size,
                       window->take_render_snapshot(), true, false, false);

    window->last_lut_export_path = dir.path();
    window->save_lut_with_everything(true);
    const QString cube = dir.filePath("to_match_reference.cube");
    ASSERT_TRUE(QFileInfo::exists(cube));
    const QString graded = file("graded.png");
    QProcess ffmpeg;
    // The cube holds a grid of colours and ffmpeg interpolates between its points, so small
    // differences from the window's own result are to be expected.
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", to_match_path, "-vf",
                                            "lut3d=file=" + cube + ":interp=trilinear", "-pix_fmt", "rgb24", graded});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    // Brought to the same 32-bit layout as the other two pictures, so that the shifts below pick
    // the same channel in all three.
    const QImage by_ffmpeg = QImage(graded).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(by_ffmpeg.size(), QSize(w, h));

    // The grade is real, and ffmpeg's copy of it is within a few levels of the preview.
    double sum = 0.0;
    double changed = 0.0;
    int worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb p = preview.image.pixel(x, y);
            const QRgb f = by_ffmpeg.pixel(x, y);
            const QRgb o = to_match.pixel(x, y);
            // The shifts pick blue, green and red; alpha is left out.
            for (int shift : {0, 8, 16}) {
                const int d = std::abs(int((p >> shift) & 0xFF) - int((f >> shift) & 0xFF));
                sum += d;
                worst = std::max(worst, d);
                changed += std::abs(int((p >> shift) & 0xFF) - int((o >> shift) & 0xFF));
            }
        }
    // Three channels per pixel: 3 * 240 * 160 = 115200 samples.
    const double samples = 3.0 * w * h;
    // Guards the two limits below: a grade that changes nothing would make preview and ffmpeg
    // agree trivially. The mean then bounds the overall match, and the largest difference bounds
    // single outliers.
    EXPECT_GT(changed / samples, 3.0);
    EXPECT_LT(sum / samples, 1.0);
    EXPECT_LE(worst, 6);
}

// A To Match or Reference load shows the wait cursor while it works (the path field is filled in the middle of it);
// the cursor is back before a failure's message box and after every load.
TEST_F(main_window_loading, loads_show_the_wait_cursor_until_they_end)
{
    const QString good = write_image(file("good.png"), 40, 30, 0xFF336699u);
    const QString missing = file("missing.png");
    const auto current_shape = [] {
        const QCursor* cursor = QApplication::overrideCursor();
        // -1 stands for no override cursor at all, which keeps it apart from every cursor shape.
        return cursor ? int(cursor->shape()) : -1;
    };
    std::vector<int> shapes;
    // Each field emits textChanged while the load sets its path, so the handler samples the cursor
    // in the middle of the load. Both fields start empty, so the new text is a change.
    for (lv::lineedit* field : {window->lineedit_before_file, window->lineedit_after_file})
        QObject::connect(field, &QLineEdit::textChanged, [&] { shapes.push_back(current_shape()); });
    window->do_load_before_image(good, false);
    window->do_load_after_image(good, false);
    // Exactly two samples, one per load, both taken under the wait cursor.
    EXPECT_EQ(shapes, (std::vector<int>{int(Qt::WaitCursor), int(Qt::WaitCursor)}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    int during_box = 0;
    // Installed before the failing load. It samples the cursor while the box is open and before it
    // is closed, the moment at which a leftover wait cursor would be visible.
    modal_answer answer([&](QMessageBox* box) {
        during_box = current_shape();
        box->done(QMessageBox::Ok);
    });
    window->do_load_before_image(missing, false);
    // The box follows the failed load, after the wait cursor has gone.
    EXPECT_TRUE(QTest::qWaitFor([&answer] { return *answer.seen; }, 3000));
    // The start value was 0, so -1 also proves that the handler ran.
    EXPECT_EQ(during_box, -1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
