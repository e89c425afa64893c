/*
 * Checks the dark button family through what can be seen from outside: the exact style sheet text,
 * the pixels of painted icons, and the check state, signals and popup after simulated mouse
 * events. The helpers at the top build the expected sheets, write small icon files to a temporary
 * folder and measure where an icon lands. The tests for sheets and icon positions run tables of
 * cases, with a new button for each case so that no state carries over. Sheets are mostly compared
 * character by character, so the order and spacing of the rules count.
 */
#include "lv/widgets/button_combobox.h"
#include "lv/widgets/button_custom.h"
#include "lv/widgets/button_dark.h"
#include "lv/widgets/button_dark_flat.h"
#include "lv/widgets/button_dark_round.h"

#include <QButtonGroup>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Used as one block between the hover rule and the checked or pressed rules, so it must match the
// button's text exactly, without added spaces.
const QString tool_tip =
    "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}";

// Builds the sheet a button_dark is expected to produce. The type selects the image files, extra
// goes between text-align and background, and disabled is appended last. Among style rules of
// equal weight the later one wins, so the order is part of the result: pressed follows checked and
// therefore shows on a checked button that is held down.
QString dark_sheet(const QString& type, const QString& extra, bool checked_rule, const QString& disabled)
{
    // The padding is always part of this text, so the helper only fits buttons built while
    // enable_padding is true.
    QString sheet = "QPushButton{color:rgb(198,213,210);border-style:none;border-width:3px;border-image:url(:/gui/"
                    "button/" +
                    type + "_normal.png) 3 stretch;text-align:center;" + extra +
                    ";background:transparent;padding: 0.25em 1em;}QPushButton::hover{color:#f0f0f0;}" + tool_tip;
    // Left out for buttons whose set_style() call turns the checked look off; the pressed rule
    // stays in either case.
    if (checked_rule)
        sheet += "QPushButton::checked{border-style:none;border-width:3px;border-image:url(:/gui/button/" + type +
                 "_pressed.png) 3 stretch;}";
    sheet += "QPushButton::pressed{border-style:none;border-width:3px;border-image:url(:/gui/button/" + type +
             "_pressed.png) 3 stretch;}";
    return sheet + disabled;
}

// The disabled rule used while no text colour is set. With a colour of its own, the button repeats
// that colour here at 50% instead.
const QString default_disabled = "QPushButton::disabled{color:rgba(129,136,133,50%);}";

// Writes a 16 x 16 icon of one colour and alpha into a temporary folder.
QString write_icon(const QTemporaryDir& dir, const QString& name, const std::vector<QColor>& pixels, int size = 16)
{
    // ARGB32 keeps an alpha value for each pixel, which the tinting test depends on.
    QImage image(size, size, QImage::Format_ARGB32);
    // The colours repeat along the rows, so the list must not be empty. With two colours and the
    // even width of 16, every row starts with the first colour again: even columns get the first
    // and odd columns the second.
    for (int i = 0; i < size * size; ++i)
        image.setPixelColor(i % size, i / size, pixels[static_cast<size_t>(i) % pixels.size()]);
    const QString path = dir.path() + "/" + name;
    image.save(path);
    return path;
}

// The rectangle the icon painter fills, found by painting onto a transparent image.
QRect painted_rect(lv::button_dark& button)
{
    // The canvas has the size of the button, so set that size before calling this. Anything
    // painted outside is clipped and does not show in the result.
    QImage canvas(button.size(), QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    button.icon_paint_callback(painter, &button);
    painter.end();
    // Starts as a null rectangle, and uniting it with a pixel gives that pixel. The result is the
    // bounding box of all pixels with some alpha, or still null if nothing was painted.
    QRect found;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (qAlpha(canvas.pixel(x, y)) > 0)
                found |= QRect(x, y, 1, 1);
    return found;
}

} // namespace

TEST(button_dark, style_sheets_of_the_setters)
{
    struct case_t
    {
        // Printed when a comparison fails, to tell which row of the table it was.
        const char* name;
        std::function<void(lv::button_dark&)> change;
        QString expected;
    };
    // Each change starts from a new button. The two rows that set a value and take it back expect
    // the same sheet as "new", so nothing may be left behind. The colour 0xFF0A141E splits into
    // alpha 255, red 10, green 20 and blue 30; it appears in the normal rule with its alpha and in
    // the disabled rule at 50%.
    const case_t cases[] = {
        {"new", [](lv::button_dark&) {}, dark_sheet("dark", "", true, default_disabled)},
        {"padding", [](lv::button_dark& b) { b.set_extra_padding(5); },
         dark_sheet("dark", "padding-left: 5px; padding-right: 5px;", true, default_disabled)},
        {"padding off", [](lv::button_dark& b) { b.set_extra_padding(5), b.set_extra_padding(0); },
         dark_sheet("dark", "", true, default_disabled)},
        {"text colour", [](lv::button_dark& b) { b.set_text_color(lv::pixel_argb(0xFF0A141E)); },
         dark_sheet("dark", "color:rgba(10,20,30,255);", true, "QPushButton::disabled{color:rgba(10,20,30,50%);}")},
        {"text colour reset",
         [](lv::button_dark& b) { b.set_text_color(lv::pixel_argb(0xFF0A141E)), b.reset_text_color(); },
         dark_sheet("dark", "", true, default_disabled)},
        {"no checked rule", [](lv::button_dark& b) { b.set_style(false, false, true, true); },
         dark_sheet("dark", "", false, default_disabled)},
        {"header", [](lv::button_dark& b) { b.set_type("header"); }, dark_sheet("header", "", true, default_disabled)},
    };
    for (const auto& c : cases) {
        lv::button_dark button("x");
        c.change(button);
        EXPECT_EQ(button.styleSheet(), c.expected) << c.name;
    }
    // This flag is shared by all buttons and takes effect while the sheet is built in the
    // constructor. It is set back right after the one construction, because later buttons in the
    // same process would otherwise miss the padding that dark_sheet() expects.
    lv::button_dark::enable_padding = false;
    lv::button_dark unpadded;
    lv::button_dark::enable_padding = true;
    EXPECT_FALSE(unpadded.styleSheet().contains("padding: 0.25em 1em;"));
    EXPECT_EQ(unpadded.focusPolicy(), Qt::NoFocus);
}

TEST(button_dark, variants_ignore_type_alignment_and_padding)
{
    // Written out in full because dark_sheet() does not fit: the tool tip has its own colour and
    // font size, and the checked rule occurs twice with a run of spaces. The comparison is exact,
    // so keep both.
    const QString flat = "QPushButton{color:rgb(146,152,148);border-style:none;border-width:3px;border-image:url(:/"
                         "gui/button/blank_normal.png) 3 stretch;font-size:12px;}QPushButton::hover{color:#d0d0d0;}"
                         "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,"
                         "47);color:rgb(228,228,228);font-size:10px;}QPushButton::checked      "
                         "{color:rgb(228,228,228);}QPushButton::checked:hover{color:rgb(255,255,255);}QPushButton::"
                         "checked      {color:rgb(228,228,228);}" +
                         default_disabled;
    lv::button_dark_flat flat_button("x");
    EXPECT_EQ(flat_button.styleSheet(), flat);
    // The setters may be called on this variant but must leave the sheet as it was, unlike on
    // button_dark, where type and padding change the text.
    flat_button.set_type("header");
    flat_button.set_text_align("left");
    flat_button.set_extra_padding(9);
    EXPECT_EQ(flat_button.styleSheet(), flat);

    lv::button_dark_round round_button("x");
    // Only the start and end are fixed here. The whole text is kept to compare it with the sheet
    // after the setters.
    const QString round = round_button.styleSheet();
    EXPECT_TRUE(round.startsWith("QPushButton{color:rgb(146,152,148);border:1px solid rgb(75,75,75);"));
    EXPECT_TRUE(round.endsWith(default_disabled));
    round_button.set_type("dark");
    round_button.set_extra_padding(3);
    EXPECT_EQ(round_button.styleSheet(), round);
}

TEST(button_dark, icon_position_and_scaled_box)
{
    // The folder is deleted with this object, so it must stay in scope while icons are loaded from
    // it.
    QTemporaryDir dir;
    const QString path = write_icon(dir, "icon.png", {QColor(255, 255, 255, 255)});
    struct case_t
    {
        QSize button;
        bool scale;
        int box_width;
        QRect expected;
    };
    // A position of -1, -1 centres the icon. Unscaled, 23 - 16 = 7 leaves 3 pixels on the left
    // after integer division, the same as 22 - 16 = 6 does. In a 19 wide box the icon is 18 high,
    // which gives (23 - 19) / 2 = 2 and (22 - 18) / 2 = 2. A box width of 0 lets the icon fill the
    // button.
    const case_t cases[] = {
        {{23, 22}, false, 0, {3, 3, 16, 16}},
        {{22, 22}, false, 0, {3, 3, 16, 16}},
        {{23, 22}, true, 19, {2, 2, 19, 18}},
        {{23, 22}, true, 0, {0, 0, 23, 22}},
    };
    for (const auto& c : cases) {
        lv::button_dark button;
        button.setFixedSize(c.button);
        button.set_icon(path, -1, -1, lv::pixel_argb(0xFFF0F0F0), lv::pixel_argb(0xFF818885));
        button.scale_icon = c.scale;
        button.scaled_icon_width = c.box_width;
        EXPECT_EQ(painted_rect(button), c.expected);
    }
    lv::button_dark placed;
    placed.setFixedSize(40, 30);
    placed.set_icon(path, 5, 2);
    EXPECT_EQ(painted_rect(placed), QRect(5, 2, 16, 16));
    // The new width is 4 + 16 + 6 = 26, the icon width plus both arguments, and it replaces the
    // fixed width of 40.
    placed.adjust_width_to_icon(4, 6);
    EXPECT_EQ(placed.width(), 26);
}

TEST(button_dark, icon_tinting_pixels)
{
    QTemporaryDir dir;
    const lv::pixel_argb highlight(0xFFF0F0F0);
    const lv::pixel_argb normal(0xFF818885);
    // The colour of this pixel must not survive, only its alpha of 200. The tinted copies take
    // their colour from the arguments: 0x81, 0x88, 0x85 is 129, 136, 133. The disabled copy uses
    // the normal colour with half the alpha, 100.
    const QString mask = write_icon(dir, "mask.png", {QColor(10, 200, 30, 200)});
    lv::button_dark tinted;
    tinted.set_icon(mask, -1, -1, highlight, normal);
    EXPECT_EQ(tinted.icon.normal->pixelColor(0, 0), QColor(129, 136, 133, 200));
    EXPECT_EQ(tinted.icon.highlight->pixelColor(0, 0), QColor(240, 240, 240, 200));
    EXPECT_EQ(tinted.icon.disabled->pixelColor(0, 0), QColor(129, 136, 133, 100));
    EXPECT_EQ(tinted.icon.width, 16);

    const QString two_colours = write_icon(dir, "two.png", {QColor(250, 250, 250), QColor(120, 130, 130)});
    lv::button_dark multi;
    // Here the normal copy keeps the colours of the file. The pixel at x = 1 is within 9 of the
    // normal colour in each channel and becomes the highlight colour; the one at x = 0 is far from
    // it and is only brightened, from 250 to 255. Half of alpha 255 is cut to 127 in the disabled
    // copy.
    multi.set_multicolor_icon(two_colours, -1, -1, highlight, normal);
    EXPECT_EQ(multi.icon.normal->pixelColor(1, 0), QColor(120, 130, 130));
    EXPECT_EQ(multi.icon.highlight->pixelColor(1, 0), QColor(240, 240, 240));
    EXPECT_EQ(multi.icon.highlight->pixelColor(0, 0), QColor(255, 255, 255));
    EXPECT_EQ(multi.icon.disabled->pixelColor(0, 0), QColor(250, 250, 250, 127));

    lv::button_dark missing;
    missing.set_icon(dir.path() + "/none.png");
    // A file that cannot be loaded leaves the width at 0.
    EXPECT_EQ(missing.icon.width, 0);
    missing.grab(); // draws nothing, and must not fail
}

TEST(button_dark, a_foreign_button_gets_no_icon_and_no_exception)
{
    QTemporaryDir dir;
    lv::button_dark button;
    button.set_icon(write_icon(dir, "i.png", {QColor(255, 255, 255)}));
    QPushButton other;
    other.resize(30, 30);
    QImage canvas(30, 30, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    // The callback takes the button as a pointer, so it has to cope with one that is not a
    // button_dark and with null.
    EXPECT_NO_THROW(button.icon_paint_callback(painter, &other));
    EXPECT_NO_THROW(button.icon_paint_callback(painter, nullptr));
}

TEST(button_dark, momentary_check_and_exclusive_uncheck)
{
    lv::button_dark momentary("m");
    momentary.setCheckable(true);
    momentary.momentary_check = true;
    QSignalSpy clicks(&momentary, &QPushButton::clicked);
    // The left button checks on press and unchecks on release. The right button also checks on
    // press, but its release leaves the state alone. Neither pair emits clicked.
    QTest::mousePress(&momentary, Qt::LeftButton);
    EXPECT_TRUE(momentary.isChecked());
    QTest::mouseRelease(&momentary, Qt::LeftButton);
    EXPECT_FALSE(momentary.isChecked());
    QTest::mousePress(&momentary, Qt::RightButton);
    EXPECT_TRUE(momentary.isChecked());
    QTest::mouseRelease(&momentary, Qt::RightButton);
    EXPECT_TRUE(momentary.isChecked());
    EXPECT_EQ(clicks.count(), 0);

    QWidget window;
    auto* a = new lv::button_dark("a", &window);
    auto* b = new lv::button_dark("b", &window);
    QButtonGroup group;
    for (auto* button : {a, b}) {
        button->setCheckable(true);
        // An exclusive QButtonGroup normally keeps its checked button checked when it is clicked
        // again. With this flag the click clears it, and the group must still be exclusive
        // afterwards.
        button->uncheck_in_exclusive_group = true;
        group.addButton(button);
    }
    a->setChecked(true);
    int released = 0;
    a->mouse_release_callback = [&released](QMouseEvent*) { ++released; };
    QTest::mouseClick(a, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(group.checkedButton(), nullptr);
    EXPECT_TRUE(group.exclusive());
    EXPECT_EQ(released, 1);
}

TEST(button_dark, combobox_popup_opens_and_closes)
{
    QWidget window;
    window.resize(300, 200);
    auto* combo = new lv::button_combobox("Menu", 120, 60, &window, &window);
    combo->setGeometry(10, 10, 80, 22);
    // A child widget only counts as visible when its window is shown, so the popup checks need
    // this.
    window.show();
    QSignalSpy clicks(combo, &lv::button_combobox::clicked);
    QTest::mouseClick(combo, Qt::LeftButton);
    // Stops the test if there is no popup, because the next lines dereference it.
    ASSERT_TRUE(combo->popup);
    EXPECT_TRUE(combo->popup->isVisible());
    // The popup shares the left edge of the button and starts on its last pixel row: 10 + 22 - 1 =
    // 31.
    EXPECT_EQ(combo->popup->pos(), QPoint(10, 31));
    QTest::mouseClick(combo, Qt::LeftButton);
    EXPECT_FALSE(combo->popup->isVisible());
    // With active set and the popup closed, a click only clears the flag and does not open the
    // popup. The signal is still emitted, which makes three clicks in total.
    combo->active = true;
    QTest::mouseClick(combo, Qt::LeftButton);
    EXPECT_FALSE(combo->active);
    EXPECT_FALSE(combo->popup->isVisible());
    EXPECT_EQ(clicks.count(), 3);
}

TEST(button_dark, custom_button_without_callback_draws_nothing)
{
    lv::button_custom button("text");
    button.resize(40, 20);
    QImage canvas(40, 20, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps the widget background out of the image, so
    // any pixel that differs would come from the button's own painting.
    button.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(canvas, [] {
        QImage empty(40, 20, QImage::Format_ARGB32);
        empty.fill(Qt::transparent);
        return empty;
    }());
    int painted = 0;
    button.paint_callback = [&painted](QPainter&) { ++painted; };
    // grab() paints the widget at once, so the callback has run by the time the count is checked.
    button.grab();
    EXPECT_EQ(painted, 1);
}
