/*
 * Tests the check boxes, radio button, combo box, label, panel and line edit. Widgets styled by
 * text are compared with expected style sheets, in full or in part, while the flat check box is
 * checked through its geometry and its prepared images. Mouse and wheel events are sent straight
 * to the widgets, and the signals they cause are counted.
 */
#include "lv/widgets/checkbox.h"
#include "lv/widgets/checkbox_flat.h"
#include "lv/widgets/clickable_label.h"
#include "lv/widgets/combobox.h"
#include "lv/widgets/lineedit.h"
#include "lv/widgets/panel.h"
#include "lv/widgets/radio.h"

#include <QLayout>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Shared by the check box and radio button sheets. In the radio sheet it must be the very last
// part.
const QString tool_tip =
    "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}";

} // namespace

TEST(checkbox, sheets_of_init)
{
    // The spacing of 4 and the text colour are the first and last arguments of the init() call
    // below.
    const QString base = "QCheckBox{spacing:4px;color:rgb(198,213,210);margin: 2px 0px 2px 2px;}" + tool_tip;
    struct case_t
    {
        QColor fill;
        QString checked_image, unchecked_image;
        QString indicator;
    };
    // A fill with alpha 0 selects images, an opaque one plain coloured boxes. A custom image
    // replaces the built-in one in both the enabled and disabled state, while a state without one
    // keeps its built-in images, as the third case shows. Framed indicators are 16 pixels wide
    // either way: 14 + 2 * 1 unchecked and 10 + 2 * 3 checked.
    const case_t cases[] = {
        {QColor(0, 0, 0, 0), "", "",
         "QCheckBox::indicator:enabled:unchecked{image:url(:/gui/checkbox/unchecked.png);}QCheckBox::indicator:"
         "enabled:checked{image:url(:/gui/checkbox/checked.png);}QCheckBox::indicator:!enabled:unchecked{image:url(:/"
         "gui/checkbox/disabled_unchecked.png);}QCheckBox::indicator:!enabled:checked{image:url(:/gui/checkbox/"
         "disabled_checked.png);}"},
        {QColor(255, 0, 0), "", "",
         "QCheckBox::indicator:unchecked{background-color:rgba(255,0,0,255);border:1px solid "
         "rgb(99,99,99);width:14px;height:14px;}QCheckBox::indicator:checked{background-color:rgba(255,0,0,255);"
         "border:3px solid rgb(255,255,255);width:10px;height:10px;}"},
        {QColor(0, 0, 0, 0), ":/c.png", "",
         "QCheckBox::indicator:enabled:unchecked{image:url(:/gui/checkbox/unchecked.png);}QCheckBox::indicator:"
         "enabled:checked{image:url(:/c.png);border:3px solid "
         "rgb(255,255,255);width:10px;height:10px;}QCheckBox::indicator:!enabled:unchecked{image:url(:/gui/checkbox/"
         "disabled_unchecked.png);}QCheckBox::indicator:!enabled:checked{image:url(:/c.png);border:3px solid "
         "rgb(255,255,255);width:10px;height:10px;}"},
        {QColor(0, 0, 0, 0), ":/c.png", ":/u.png",
         "QCheckBox::indicator:enabled:unchecked{image:url(:/u.png);border:1px solid "
         "rgb(99,99,99);width:14px;height:14px;}QCheckBox::indicator:enabled:checked{image:url(:/c.png);border:3px "
         "solid rgb(255,255,255);width:10px;height:10px;}QCheckBox::indicator:!enabled:unchecked{image:url(:/u.png);"
         "border:1px solid rgb(99,99,99);width:14px;height:14px;}QCheckBox::indicator:!enabled:checked{image:url(:/"
         "c.png);border:3px solid rgb(255,255,255);width:10px;height:10px;}"},
    };
    for (const auto& c : cases) {
        lv::checkbox box("x");
        box.init(4, c.fill, c.checked_image, c.unchecked_image, QColor(198, 213, 210));
        EXPECT_EQ(box.styleSheet(), base + c.indicator);
    }
    // The constructor alone must give the sheet of the first case, so its defaults have to stay
    // equal to those init() arguments.
    lv::checkbox fresh("x", nullptr, true);
    EXPECT_EQ(fresh.styleSheet(), base + cases[0].indicator);
    EXPECT_TRUE(fresh.isChecked());
}

TEST(checkbox, flat_mark_box_and_images)
{
    lv::checkbox_flat box("Flat", nullptr, true);
    // The mark is 14 pixels high and centred, so a height of 20 puts it at (20 - 14) / 2 = 3.
    box.setFixedHeight(20);
    // The pixel loops below read 22 x 22 positions, so a different size ends the test here.
    ASSERT_EQ(box.image_checked.size(), QSize(22, 22));
    EXPECT_EQ(box.mark_rect(), QRect(0, 3, 14, 14));
    // Addresses are compared, so current_image() has to return a reference to the member and not
    // to a copy.
    EXPECT_EQ(&box.current_image(), &box.image_checked);
    box.setChecked(false);
    EXPECT_EQ(&box.current_image(), &box.image_unchecked);
    // Disabled takes priority over the check state: the same image is used unchecked and checked.
    box.setEnabled(false);
    EXPECT_EQ(&box.current_image(), &box.image_disabled);
    box.setChecked(true);
    EXPECT_EQ(&box.current_image(), &box.image_disabled);
    // Copies at 50 % and 30 % brightness, truncated, alpha kept.
    for (int y = 0; y < 22; ++y) {
        for (int x = 0; x < 22; ++x) {
            const QColor full = box.image_checked.pixelColor(x, y);
            const QColor half = box.image_unchecked.pixelColor(x, y);
            const QColor dim = box.image_disabled.pixelColor(x, y);
            // The cast cuts off the fraction: 255 * 0.5 = 127.5 becomes 127. Rounding in the
            // widget would fail here.
            ASSERT_EQ(half.red(), static_cast<int>(full.red() * 0.5f));
            ASSERT_EQ(dim.green(), static_cast<int>(full.green() * 0.3f));
            ASSERT_EQ(dim.alpha(), full.alpha());
        }
    }
    box.grab();
}

TEST(checkbox, radio_sheet_carries_its_spacing)
{
    lv::radio radio("r");
    EXPECT_TRUE(radio.styleSheet().startsWith("QRadioButton{spacing:4px;}"));
    radio.spacing = 9;
    // init() writes the sheet anew from the field. The text must begin with the new spacing, so
    // appending to the old sheet would not pass.
    radio.init();
    EXPECT_TRUE(radio.styleSheet().startsWith("QRadioButton{spacing:9px;}"));
    EXPECT_TRUE(radio.styleSheet().endsWith(tool_tip));
}

TEST(checkbox, combobox_wheel_and_clicked)
{
    for (const bool ignore : {true, false}) {
        QScrollArea area;
        auto* content = new QWidget;
        // Much taller than the 200 pixels of the area, so there is something to scroll when the
        // wheel event is passed on.
        content->setFixedSize(200, 2000);
        auto* combo = new lv::combobox(ignore, content);
        combo->addItems({"a", "b", "c"});
        combo->setGeometry(10, 10, 100, 22);
        // The scroll area takes ownership of content, and the combo box is deleted along with it
        // as a child.
        area.setWidget(content);
        area.resize(220, 200);
        area.show();
        // An angle delta of -120 is one wheel step down, which moves the selection from entry 0 to
        // entry 1 if the box handles it.
        QWheelEvent wheel(QPointF(20, 10), combo->mapToGlobal(QPoint(20, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(combo, &wheel);
        // Ignored, the event goes on to the parents (the scroll area) and the selection stays.
        EXPECT_EQ(combo->currentIndex(), ignore ? 0 : 1);
        QSignalSpy clicks(combo, &lv::combobox::clicked);
        // The releases are sent without a press before them. clicked depends on the release alone
        // and comes for either mouse button.
        QTest::mouseRelease(combo, Qt::LeftButton);
        QTest::mouseRelease(combo, Qt::RightButton);
        EXPECT_EQ(clicks.count(), 2);
    }
}

TEST(checkbox, clickable_label_emits_on_left_press_only)
{
    lv::clickable_label plain("link", false);
    QSignalSpy clicks(&plain, &lv::clickable_label::clicked);
    QTest::mousePress(&plain, Qt::RightButton);
    EXPECT_EQ(clicks.count(), 0);
    // The modifiers held during the press are stored for whoever handles clicked, and the release
    // sets them back to 0.
    QTest::mousePress(&plain, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(plain.modifiers(), static_cast<int>(Qt::ShiftModifier));
    QTest::mouseRelease(&plain, Qt::LeftButton);
    EXPECT_EQ(plain.modifiers(), 0);
    EXPECT_NE(plain.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(plain.styleSheet().contains("text-decoration: none;"));
    // The second argument turns on the hand cursor; without it the label keeps another cursor and
    // has no underline.
    lv::clickable_label hover("link", true);
    EXPECT_EQ(hover.cursor().shape(), Qt::PointingHandCursor);
}

TEST(checkbox, panel_frames_and_lineedit_border)
{
    for (const bool topless : {false, true}) {
        lv::panel panel(new QVBoxLayout, topless);
        // The frame is dereferenced in the next lines, so a null pointer has to end the test
        // first.
        ASSERT_NE(panel.frame(), nullptr);
        EXPECT_EQ(panel.frame()->objectName(), topless ? "lv--panel_topless" : "lv--panel");
        // A topless panel drops only the upper margin and keeps 3 pixels on the other sides.
        EXPECT_EQ(panel.frame()->layout()->contentsMargins(), QMargins(3, topless ? 0 : 3, 3, 3));
        // "border.png" is not contained in "border_topless.png", so each search matches only its
        // own image.
        EXPECT_TRUE(panel.styleSheet().contains(topless ? "border_topless.png" : "border.png"));
    }
    lv::lineedit edit("text");
    EXPECT_TRUE(edit.styleSheet().contains("border: 1px solid rgb(99,99,99);"));
    edit.border_colour = QColor(200, 0, 0);
    // Writes the assigned colour into the sheet; the grey of 99,99,99 checked above is the
    // default.
    edit.update_style();
    EXPECT_TRUE(edit.styleSheet().contains("border: 1px solid rgb(200,0,0);"));
}
