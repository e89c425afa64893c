/*
 * Tests how the main window lists, applies, deletes and stores saved chart colours kept as .ccsc
 * files. The fixture opens a window, empties its folder and lets the window list it. A test then
 * writes files straight to disk, calls color_chart_saved_colors_load so that the window sees them,
 * drives rows, buttons or window methods, and checks window fields and the files left behind.
 * Steps that open a message box need a modal_answer in place beforehand. Colour channels are read
 * as c[0] blue, c[1] green, c[2] red and c[3] alpha.
 */
#include "main_window/main_window.h"

#include "app/main_window/main_window_test_support.h"

#include "app/targets/saved_colors_fixtures.h"

#include "modal_answer.h"

#include "lv/widgets/button_combobox.h"
#include "lv/widgets/button_custom.h"
#include "lv/widgets/combobox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QImageWriter>
#include <QTest>

#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// An entry of n points at x = i / 100 with colour (i, 2i, 3i).
color_chart_saved_colors_record entry_of(int n)
{
    color_chart_saved_colors_record e;
    for (int i = 0; i < n; ++i) {
        color_chart_point_new p;
        p.x = float(i) / 100.0f;
        p.y = 0.5f;
        e.points.push_back(p);
        // The three channels rise at different rates, so a swapped channel or a shifted index
        // shows up: colour 2 is red 2, green 4, blue 6. Points and colours are pushed in pairs,
        // which keeps the two lists matched index for index.
        e.colors.push_back(saved_colour(i, 2 * i, 3 * i));
    }
    e.radius = 1.5f;
    e.image_after = plain_jpeg(80, 60);
    return e;
}

class main_window_saved_colors : public testing::Test
{
protected:
    // A fatal assertion here makes googletest skip the test body but still run TearDown, where
    // resetting a null pointer does nothing.
    void SetUp() override
    {
        window = shown_main_window();
        ASSERT_TRUE(window);
        folder = window->location_color_chart_saved_colors;
        // Each test starts with an empty folder and a window that listed it.
        for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(folder + "/" + f);
        // The files were removed without the window taking part, so its list in memory catches up
        // only with this load.
        window->color_chart_saved_colors_load();
        QApplication::processEvents();
    }
    void TearDown() override { window.reset(); }

    // Writes the bytes under the exact name given, without going through the window, so a test can
    // place names and contents that the window would not write itself. The file is flushed and
    // closed when the helper returns, so a load that follows reads the full content. A failed
    // assertion leaves only this helper, not the calling test.
    void put(const QString& file, const QByteArray& bytes)
    {
        QFile f(folder + "/" + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // entry_of leaves e.name unset. The listed name comes from the file name instead.
    void put_entry(const QString& name, const color_chart_saved_colors_record& e)
    {
        put(name + ".ccsc", saved_colors_to_json(e));
    }
    // Gives the names in the order the window holds them, so a comparison checks the sorting as
    // well as the content.
    QStringList names() const
    {
        QStringList out;
        for (const color_chart_saved_colors_record& e : window->color_chart_saved_colors)
            out << e.name;
        return out;
    }
    // Entry i of the list sits in row i + 1, because row 0 holds no push button. Column 0 applies
    // the entry and column 1 deletes it. An empty cell and a cell with another kind of widget both
    // give nullptr, so a caller that dereferences the result relies on the row being filled.
    QPushButton* row_button(int row, int column) const
    {
        QLayoutItem* item = window->layout_saved_colors_rows->itemAtPosition(row, column);
        return item ? qobject_cast<QPushButton*>(item->widget()) : nullptr;
    }
    void set_reference(int w, int h, lv::pixel_argb colour)
    {
        // The image is replaced before the view is taken; a view of the earlier image would not
        // write into the new one.
        window->image_after = lv::image_unified<lv::image_freeimage>(w, h, false);
        const lv::image_access_argb32 pixels = window->image_after.image.to_image_access_argb32();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels.at(x, y) = colour;
        // Filling image_after is not enough: the window works through this pointer, which may
        // still refer to the picture of a saved entry.
        window->image_after_in_use = &window->image_after;
    }

    std::unique_ptr<MainWindow> window;
    QString folder;
};

TEST_F(main_window_saved_colors, lists_the_folder_in_name_order_with_rows_and_drop_down_size)
{
    // The height follows from the number of entries: (0 + 3) * 30 + 24 = 114 for the empty folder,
    // and (5 + 3) * 30 + 24 = 264 after the load below.
    EXPECT_EQ(window->menu_image_after->popup->size(), QSize(300, 114));
    put_entry(QStringLiteral("b"), entry_of(2));
    put_entry(QStringLiteral("a"), entry_of(2));
    put_entry(QStringLiteral("Z"), entry_of(2));
    // An upper-case suffix is accepted too, so this file is listed as x. The dot file and
    // notes.txt are passed over.
    put(QStringLiteral("x.CCSC"), saved_colors_to_json(entry_of(1)));
    put(QStringLiteral(".hidden.ccsc"), saved_colors_to_json(entry_of(1)));
    put(QStringLiteral("notes.txt"), "x");
    put(QStringLiteral("broken.ccsc"), "{\"colors\": [");
    window->color_chart_saved_colors_load();

    // Seven files went in and five are listed. The order goes by character code, which puts the
    // upper-case Z before a.
    EXPECT_EQ(names(), (QStringList{"Z", "a", "b", "broken", "x"}));
    ASSERT_EQ(window->combo_color_chart_saved_colors->count(), 5);
    EXPECT_EQ(window->combo_color_chart_saved_colors->itemText(1), QStringLiteral("a"));
    // A combo box that is filled from empty tends to make its first item current. Listing must not
    // look like a choice, so the index is expected at -1.
    EXPECT_EQ(window->combo_color_chart_saved_colors->currentIndex(), -1);
    EXPECT_EQ(window->combo_color_chart_saved_colors->currentText(), QString());
    EXPECT_EQ(window->menu_image_after->popup->size(), QSize(300, (5 + 3) * 30 + 24));
    ASSERT_NE(row_button(1, 0), nullptr);
    EXPECT_EQ(row_button(1, 0)->text(), QStringLiteral("Z"));
    EXPECT_EQ(row_button(5, 0)->text(), QStringLiteral("x"));
    EXPECT_NE(row_button(5, 1), nullptr);
    EXPECT_EQ(row_button(0, 0), nullptr);
    // The unreadable file is listed as an empty entry with its reason.
    const color_chart_saved_colors_record& broken = window->color_chart_saved_colors[3];
    EXPECT_TRUE(broken.points.empty());
    EXPECT_FALSE(broken.read_error.isEmpty());
}

TEST_F(main_window_saved_colors, a_row_click_makes_the_entry_stand_in_for_the_reference)
{
    put_entry(QStringLiteral("Studio"), entry_of(3));
    window->color_chart_saved_colors_load();
    // Mode 0 and one deleted point give the click something to change: applying an entry switches
    // to mode 1 and, without Alt, forgets the deletions.
    window->mode = 0;
    window->color_chart_deleted_points = {0};
    // QTest sends mouse events to the row itself, so the popup is opened and its pending events
    // are handled before the click.
    window->menu_image_after->showPopup();
    QApplication::processEvents();
    QPushButton* row = row_button(1, 0);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    QApplication::processEvents();

    EXPECT_TRUE(window->rb_color_chart_saved_after_colors->isChecked());
    EXPECT_EQ(window->mode, 1);
    EXPECT_EQ(window->color_chart_saved_after_colors_name, QStringLiteral("Studio"));
    EXPECT_EQ(window->bt_image_after->toolTip(), QStringLiteral("Studio"));
    EXPECT_EQ(window->combo_color_chart_saved_colors->currentText(), QStringLiteral("Studio"));
    ASSERT_EQ(window->color_chart_points.size(), 3u);
    EXPECT_FLOAT_EQ(window->color_chart_points[2].x, 0.02f);
    ASSERT_EQ(window->color_chart_colors.size(), 3u);
    // Colour 2 of the entry is (2, 4, 6), so blue 6 is in the first channel and red 2 in the
    // third. Both colour lists are filled from the entry.
    EXPECT_EQ(window->color_chart_colors[2].c[0], 6);
    EXPECT_EQ(window->color_chart_colors_not_white_balanced[2].c[2], 2);
    EXPECT_TRUE(window->color_chart_deleted_points.empty());
    // The radius is static, so applying an entry changes it for chart points everywhere, not just
    // for those of this window.
    EXPECT_FLOAT_EQ(color_chart_point_new::radius, 1.5f);
    EXPECT_EQ(window->image_after_in_use, &window->image_after_saved_colors);
    EXPECT_EQ(window->image_after_saved_colors.width(), 80);
    // 285 * 80 / 60 = 380: the 80 by 60 picture keeps its shape at a height of 285.
    EXPECT_EQ(window->thumbnail_after.width(), 285 * 80 / 60);

    // An entry whose file could not be read empties the chart and shows no image.
    put(QStringLiteral("Broken.ccsc"), "not json");
    window->color_chart_saved_colors_load();
    // Broken sorts before Studio and is therefore entry 0. Applying it has to clear what Studio
    // left behind, not keep the old chart on display.
    window->apply_color_chart_saved_colors(window->color_chart_saved_colors[0], Qt::NoModifier);
    EXPECT_TRUE(window->color_chart_points.empty());
    EXPECT_TRUE(window->color_chart_colors.empty());
    EXPECT_EQ(window->image_after_saved_colors.width(), 0);
}

TEST_F(main_window_saved_colors, alt_click_keeps_deleted_points_deleted_and_refuses_another_chart)
{
    const color_chart_saved_colors_record entry = entry_of(27);
    window->color_chart_points = entry_of(24).points;
    window->color_chart_deleted_points = {1, 5, 9};

    // 24 + 3 deleted = 27: the same chart, applied without the deleted points.
    window->apply_color_chart_saved_colors(entry, Qt::AltModifier);
    // lround undoes the division by 100 from entry_of; a plain cast could cut a value such as
    // 6.9999 down to 6.
    std::vector<int> xs;
    for (const color_chart_point_new& p : window->color_chart_points)
        xs.push_back(static_cast<int>(std::lround(p.x * 100.0f)));
    // Deletion indices apply one after another, each to the list as it stands by then. Index 1
    // removes point 1, index 5 of the remaining list is point 6, and index 9 after that is point
    // 11. So 1, 6 and 11 are missing here, not 1, 5 and 9.
    const std::vector<int> expected{0,  2,  3,  4,  5,  7,  8,  9,  10, 12, 13, 14,
                                    15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};
    EXPECT_EQ(xs, expected);
    ASSERT_EQ(window->color_chart_colors.size(), 24u);
    // The colours lose the same places as the points, so the second colour now belongs to point 2,
    // whose red is 2.
    EXPECT_EQ(window->color_chart_colors[1].c[2], 2);
    EXPECT_EQ(window->color_chart_deleted_points, (std::vector<std::size_t>{1, 5, 9}));

    // 24 + 3 is not 24: another chart, refused with nothing changed.
    QString title;
    // The box holds up the call that opens it until it is answered, so the handler has to exist
    // before that call.
    modal_answer answer([&title](QMessageBox* box) {
        title = box->windowTitle();
        box->accept();
    });
    const std::vector<color_chart_point_new> before = window->color_chart_points;
    window->apply_color_chart_saved_colors(entry_of(24), Qt::AltModifier);
    EXPECT_TRUE(answer.came());
    EXPECT_EQ(title, QStringLiteral("Wrong Color Chart"));
    EXPECT_EQ(window->color_chart_points.size(), before.size());

    // The real click with Alt held reaches the same road.
    put_entry(QStringLiteral("Same"), entry);
    window->color_chart_saved_colors_load();
    window->menu_image_after->showPopup();
    QApplication::processEvents();
    // The chart still has 24 points and 3 deletions, which fits the 27 points of Same, so the Alt
    // click ends at 24 again. The plain click takes the entry whole and clears the deletions, so
    // it has to come second.
    QTest::mouseClick(row_button(1, 0), Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(window->color_chart_points.size(), 24u);
    QTest::mouseClick(row_button(1, 0), Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(window->color_chart_points.size(), 27u);
    EXPECT_TRUE(window->color_chart_deleted_points.empty());
}

TEST_F(main_window_saved_colors, deleting_removes_only_the_file_the_entry_was_read_from)
{
    // A colon is dropped when a name is turned into a file name, as the storing test shows with
    // "Studio: A". A path rebuilt from the name a:b would therefore hit ab.ccsc, and having both
    // files here brings that mistake to light.
    put(QStringLiteral("a:b.ccsc"), saved_colors_to_json(entry_of(2)));
    put(QStringLiteral("ab.ccsc"), saved_colors_to_json(entry_of(3)));
    put(QStringLiteral("notes.txt"), "keep");
    window->color_chart_saved_colors_load();
    ASSERT_EQ(names(), (QStringList{"a:b", "ab"}));

    // No, and a box closed without an answer, keep the file.
    for (const auto answer : {QMessageBox::No, QMessageBox::Cancel}) {
        // Made anew in each pass, so it answers the one box opened by this click. Cancel only
        // selects the reject() path here; no Cancel button is pressed.
        modal_answer no([answer](QMessageBox* box) {
            if (answer == QMessageBox::No)
                box->button(QMessageBox::No)->click();
            else
                box->reject();
        });
        // Row 1 is a:b, since the colon sorts before the letter b.
        row_button(1, 1)->click();
        QApplication::processEvents();
        EXPECT_TRUE(*no.seen);
    }
    EXPECT_TRUE(QFileInfo::exists(folder + "/a:b.ccsc"));
    {
        modal_answer yes([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
        row_button(1, 1)->click();
        QApplication::processEvents();
    }
    EXPECT_FALSE(QFileInfo::exists(folder + "/a:b.ccsc"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/ab.ccsc"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/notes.txt"));
    // The list has lost the entry without a further load call from the test.
    EXPECT_EQ(names(), (QStringList{"ab"}));
}

TEST_F(main_window_saved_colors, storing_samples_the_reference_and_writes_a_thumbnail)
{
    window->color_chart_points = entry_of(3).points;
    // No Reference image: refused with a message, nothing written.
    QString why;
    // The chart has points but no image to sample, so the direct call and the button must both
    // stop before writing. The call gives its reason through why, the button through a message
    // box.
    EXPECT_FALSE(window->color_chart_saved_colors_add(QStringLiteral("None"), &why));
    EXPECT_FALSE(why.isEmpty());
    QString title;
    {
        modal_answer answer([&title](QMessageBox* box) {
            title = box->windowTitle();
            box->accept();
        });
        window->bt_after_save_as_template->click();
        EXPECT_TRUE(answer.came());
    }
    EXPECT_EQ(title, QStringLiteral("No Reference Image Loaded"));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());

    // A flat colour makes the samples independent of where the points fall: red 0x0A, green 0x14,
    // blue 0x1E.
    set_reference(400, 300, lv::pixel_argb(0xFF0A141Eu));
    ASSERT_TRUE(window->color_chart_saved_colors_add(QStringLiteral("Studio: A"), &why)) << why.toStdString();
    const QString path = folder + "/Studio A.ccsc";
    ASSERT_TRUE(QFileInfo::exists(path));
    // Reading the file back checks the disk and not the window's memory. Only the points of
    // entry_of were given to the window, not its colours, so the values below come from sampling.
    const color_chart_saved_colors_record read = read_saved_colors_file(path);
    ASSERT_EQ(read.colors.size(), 3u);
    EXPECT_EQ(read.colors[1].c[2], 0x0A);
    EXPECT_EQ(read.colors[1].c[1], 0x14);
    EXPECT_EQ(read.colors[1].c[0], 0x1E);
    EXPECT_EQ(window->color_chart_colors_not_white_balanced[1].c[3], 255);
    EXPECT_TRUE(saved_colors_thumbnail_is_jpeg(read.image_after));
    // The 400 by 300 reference is stored enlarged to 800 by 600, with its shape kept.
    EXPECT_EQ(QImage::fromData(read.image_after, "JPG").size(), QSize(800, 600));
    EXPECT_EQ(window->combo_color_chart_saved_colors->count(), 1);
    EXPECT_TRUE(window->color_chart_saved_colors.back().modified);

    // Names that would leave the folder, or that clean to another entry's file, are refused.
    for (const QString& name :
         {QStringLiteral("../up"), QStringLiteral("a/b"), QStringLiteral(".dot"), QStringLiteral("Studio A?")}) {
        EXPECT_FALSE(window->color_chart_saved_colors_add(name, &why)) << name.toStdString();
        EXPECT_FALSE(why.isEmpty());
    }
    // Hidden files are included because a name such as .dot would give a file that a plain listing
    // leaves out.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"Studio A.ccsc"}));
    EXPECT_FALSE(QFileInfo::exists(window->location_color_chart_saved_colors + "/../up.ccsc"));
}

TEST_F(main_window_saved_colors, unreadable_files_are_never_overwritten)
{
    const QByteArray broken = "{\"colors\": [ {\"r\": 1} ";
    put(QStringLiteral("Broken.ccsc"), broken);
    window->color_chart_saved_colors_load();
    // With points and a reference image in place, the refusal below cannot be put down to a
    // missing image.
    set_reference(40, 30, lv::pixel_argb(0xFF808080u));
    window->color_chart_points = entry_of(2).points;
    QString why;
    EXPECT_FALSE(window->color_chart_saved_colors_add(QStringLiteral("Broken"), &why));
    EXPECT_TRUE(why.contains(QLatin1String("could not be read")));
    ASSERT_TRUE(window->color_chart_saved_colors_add(QStringLiteral("Other"), &why));
    window->color_chart_saved_colors_remove(QStringLiteral("nobody"));
    // Compared byte for byte after a refused store, a store under another name and the removal of
    // an unknown name.
    EXPECT_EQ(read_file(folder + "/Broken.ccsc"), broken);
}

TEST_F(main_window_saved_colors, storing_while_an_entry_is_in_use_keeps_its_exact_colours)
{
    color_chart_saved_colors_record entry = entry_of(5);
    // Replaces (3, 6, 9), so the colours no longer follow the regular series of entry_of.
    entry.colors[3] = saved_colour(201, 7, 99);
    put_entry(QStringLiteral("Source"), entry);
    window->color_chart_saved_colors_load();
    window->apply_color_chart_saved_colors(window->color_chart_saved_colors[0], Qt::NoModifier);
    ASSERT_EQ(window->image_after_in_use, &window->image_after_saved_colors);

    QString why;
    // An entry carries its picture only as a JPEG, which is lossy, so sampling it could shift the
    // colours. While that picture is in use, storing copies the entry's own colours and passes the
    // JPEG bytes on without encoding them again.
    ASSERT_TRUE(window->color_chart_saved_colors_add(QStringLiteral("Copy"), &why)) << why.toStdString();
    const color_chart_saved_colors_record copy = read_saved_colors_file(folder + "/Copy.ccsc");
    ASSERT_EQ(copy.colors.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(copy.colors[i].c[c], entry.colors[i].c[c]) << i;
    EXPECT_EQ(copy.image_after, entry.image_after);
}

TEST_F(main_window_saved_colors, start_up_restore_applies_the_named_entry_and_the_stored_colours_win)
{
    put_entry(QStringLiteral("Last"), entry_of(4));
    window->color_chart_saved_colors_load();
    // A template is selected first, so the index of -1 expected later is a real change.
    window->combo_color_chart_template->addItem(QStringLiteral("Template"));
    window->combo_color_chart_template->setCurrentIndex(0);
    window->rb_color_chart_saved_after_colors->setChecked(true);
    window->combo_color_chart_saved_colors->setCurrentText(QStringLiteral("Last"));
    // The numbers run red, green, blue, alpha. The string is skipped, which leaves two colours,
    // and [300,-5] is limited to red 255 and green 0.
    window->settings.setValue(QStringLiteral("color_chart_colors"), QStringLiteral("[[1,2,3,4],\"x\",[300,-5]]"));
    // With no stored list of their own, these colours stay as the entry gave them, four in number,
    // while the other list is replaced by the two stored ones.
    window->settings.remove(QStringLiteral("color_chart_colors_not_white_balanced"));
    window->load_selected_color_chart_saved_color();

    EXPECT_EQ(window->color_chart_points.size(), 4u);
    // A different point count clears the template combo.
    EXPECT_EQ(window->combo_color_chart_template->currentIndex(), -1);
    ASSERT_EQ(window->color_chart_colors.size(), 2u);
    EXPECT_EQ(window->color_chart_colors[0].c[2], 1);
    EXPECT_EQ(window->color_chart_colors[0].c[3], 4);
    EXPECT_EQ(window->color_chart_colors[1].c[2], 255);
    EXPECT_EQ(window->color_chart_colors[1].c[1], 0);
    EXPECT_EQ(window->color_chart_colors_not_white_balanced.size(), 4u);
    EXPECT_EQ(window->image_after_in_use, &window->image_after_saved_colors);
    window->settings.remove(QStringLiteral("color_chart_colors"));
}

} // namespace

namespace {

TEST_F(main_window_saved_colors, sampling_truncates_averages_and_greys_white_balance_points_under_multi_level_wb)
{
    // No To Match image: the point radius is 1 pixel, so each point averages a 3 x 3 square.
    set_reference(40, 40, lv::pixel_argb(0xFF240000u)); // red 36
    const lv::image_access_argb32 pixels = window->image_after.image.to_image_access_argb32();
    // This is the outermost corner of the square from 9 to 11 around the first point. An expected
    // 35 shows two things: the corner pixel counts, as the average would be 36 without it, and the
    // fraction is cut off, as rounding would give 36 too.
    pixels.at(9, 9) = lv::pixel_argb(0xFF230000u); // one red 35: 323 / 9 = 35.9
    for (int y = 29; y < 32; ++y)
        for (int x = 29; x < 32; ++x)
            pixels.at(x, y) = lv::pixel_argb(0xFFC86432u); // (200, 100, 50)
    color_chart_saved_colors_record e = entry_of(2);
    // Point coordinates 0 and 1 mean the corners of the chart's square, not of the image. A square
    // from 0.25 to 0.75 of 40 pixels puts them at 10 and 30.
    e.points[0].x = 0.0f;
    e.points[0].y = 0.0f; // corner 0 of the default square: pixel (10, 10)
    e.points[1].x = 1.0f;
    e.points[1].y = 1.0f; // corner 2: pixel (30, 30)
    e.points[1].white_balance = true;
    window->color_chart_points = e.points;

    for (const bool multi_level_wb : {false, true}) {
        window->cb_neutralize_picked_after_colors->setChecked(multi_level_wb);
        // The measured colours must be the same in both passes. The checkbox may change only the
        // colour used for the point marked as white balance.
        window->color_chart_saved_colors_calculate();
        ASSERT_EQ(window->color_chart_colors.size(), 2u);
        EXPECT_EQ(window->color_chart_colors_not_white_balanced[0].c[2], 35);
        EXPECT_EQ(window->color_chart_colors_not_white_balanced[0].c[3], 255);
        const lv::pixel<4, unsigned char>& measured = window->color_chart_colors_not_white_balanced[1];
        EXPECT_EQ((std::array<int, 3>{measured.c[2], measured.c[1], measured.c[0]}),
                  (std::array<int, 3>{200, 100, 50}));
        const lv::pixel<4, unsigned char>& used = window->color_chart_colors[1];
        const std::array<int, 3> expected =
            multi_level_wb ? std::array<int, 3>{117, 117, 117} : std::array<int, 3>{200, 100, 50};
        EXPECT_EQ((std::array<int, 3>{used.c[2], used.c[1], used.c[0]}), expected) << multi_level_wb;
    }
    // The last pass leaves the box checked, and its state is among the settings a closing window
    // can save.
    window->cb_neutralize_picked_after_colors->setChecked(false);
}

} // namespace
