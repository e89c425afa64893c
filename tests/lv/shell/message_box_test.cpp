/*
 * Drives modal message boxes from inside and checks both what they showed and what they answered.
 * A call under test blocks while its box is open, so a modal_answer has to exist first; its
 * callback inspects the box and then closes it, which lets the call return. run_and_answer wraps
 * this sequence and copies what it saw into a shown_box. The table test runs each form_case twice,
 * by Escape and by click, while the two later tests set up their own modal_answer for a close
 * without a button and for the styling.
 */
#include "lv/shell/message_box.h"

#include "modal_answer.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace {

using SB = QMessageBox::StandardButton;

// What the callback saw, copied out so that the test can check it after the box has closed.
struct shown_box
{
    std::vector<SB> buttons;
    std::map<SB, QString> texts;
    SB default_button = QMessageBox::NoButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    bool still_open_after_escape = false;
};

// Reads the box, then answers it: Escape when `press` is NoButton, else a click on `press`.
// A box that ignores Escape is then answered with its first button.
SB run_and_answer(const std::function<SB()>& call, SB press, shown_box& shown)
{
    // The callback runs while call() below is still blocked, so each path through it has to close
    // the box or call() would not return.
    modal_answer answer([&shown, press](QMessageBox* box) {
        auto* buttons = box->findChild<QDialogButtonBox*>();
        for (QAbstractButton* button : buttons->buttons()) {
            shown.buttons.push_back(box->standardButton(button));
            shown.texts[box->standardButton(button)] = button->text();
        }
        // Sorting by enum value makes the comparison independent of the order in which the button
        // box lists its buttons. Expected lists must therefore be ascending, as in Yes, YesToAll,
        // No, NoToAll.
        std::sort(shown.buttons.begin(), shown.buttons.end());
        // Without a default button the field keeps its initial NoButton, which is what the plain
        // yes/no case expects.
        if (box->defaultButton() != nullptr)
            shown.default_button = box->standardButton(box->defaultButton());
        shown.icon = box->icon();
        shown.title = box->windowTitle();
        shown.text = box->text();
        if (press == QMessageBox::NoButton) {
            QTest::keyClick(box, Qt::Key_Escape);
            // A box still visible here ignored Escape. It is closed through the button with the
            // lowest enum value, so Save for a Save/Discard box.
            if (box->isVisible()) {
                shown.still_open_after_escape = true;
                box->button(shown.buttons.front())->click();
            }
        } else {
            // `press` must be a button of this box, because button() returns null for one it does
            // not hold.
            box->button(press)->click();
        }
    });
    const SB result = call();
    // Without this check, a call that returned without its box being answered would leave `shown`
    // at its defaults and could go unnoticed.
    EXPECT_TRUE(*answer.seen);
    return result;
}

// One way of calling message_box, with the box it should build and the answers it should give.
struct form_case
{
    const char* name;
    std::function<SB()> call;
    QMessageBox::Icon icon;
    std::vector<SB> buttons;     // in the order the button box holds them
    std::map<SB, QString> texts; // empty: standard texts
    // NoButton: the box has no default button.
    SB expected_default;
    SB escape_answer; // NoButton: Escape does nothing
    // Has to be one of `buttons`, since the second run clicks it.
    SB click;
    SB click_answer;
};

} // namespace

TEST(message_box, every_form_buttons_default_escape_and_click)
{
    using M = QMessageBox;
    const QString t = "Title", x = "Text";
    // Escape answers Cancel where there is one, otherwise No or a lone Ok. It does nothing for
    // Save/Discard, nor for four texts, where No and NoToAll share a role and neither stands out.
    // Four texts go to Yes, No, YesToAll and NoToAll in that order, so "Three" belongs to YesToAll
    // although it sorts second.
    const std::vector<form_case> cases = {
        {"information ok",
         [&] { return lv::message_box::information(nullptr, t, x, M::Ok, M::NoButton); },
         M::Information,
         {M::Ok},
         {},
         M::Ok,
         M::Ok,
         M::Ok,
         M::Ok},
        {"question yes/no",
         [&] { return lv::message_box::question(nullptr, t, x, M::Yes | M::No, M::NoButton); },
         M::Question,
         {M::Yes, M::No},
         {},
         M::NoButton,
         M::No,
         M::Yes,
         M::Yes},
        {"question default no",
         [&] { return lv::message_box::question(nullptr, t, x, M::Yes | M::No, M::No); },
         M::Question,
         {M::Yes, M::No},
         {},
         M::No,
         M::No,
         M::No,
         M::No},
        {"warning ok/cancel",
         [&] { return lv::message_box::warning(nullptr, t, x, M::Ok | M::Cancel, M::NoButton); },
         M::Warning,
         {M::Ok, M::Cancel},
         {},
         M::Ok,
         M::Cancel,
         M::Ok,
         M::Ok},
        {"critical save/discard",
         [&] { return lv::message_box::critical(nullptr, t, x, M::Save | M::Discard, M::Discard); },
         M::Critical,
         {M::Save, M::Discard},
         {},
         M::Discard,
         M::NoButton,
         M::Save,
         M::Save},
        {"question two texts",
         [&] { return lv::message_box::question(nullptr, t, x, "Continue working", "Quit now", M::Yes); },
         M::Question,
         {M::Yes, M::No},
         {{M::Yes, "Continue working"}, {M::No, "Quit now"}},
         M::Yes,
         M::No,
         M::No,
         M::No},
        {"question three texts",
         [&] { return lv::message_box::question(nullptr, t, x, "One", "Two", "Three", M::NoButton); },
         M::Question,
         {M::Yes, M::No, M::Cancel},
         {{M::Yes, "One"}, {M::No, "Two"}, {M::Cancel, "Three"}},
         M::NoButton,
         M::Cancel,
         M::No,
         M::No},
        {"question four texts",
         [&] { return lv::message_box::question(nullptr, t, x, "One", "Two", "Three", "Four", M::NoButton); },
         M::Question,
         {M::Yes, M::YesToAll, M::No, M::NoToAll},
         {{M::Yes, "One"}, {M::No, "Two"}, {M::YesToAll, "Three"}, {M::NoToAll, "Four"}},
         M::NoButton,
         M::NoButton,
         M::NoToAll,
         M::NoToAll},
        {"critical two texts",
         [&] { return lv::message_box::critical(nullptr, t, x, "Retry", "Give up", M::NoButton); },
         M::Critical,
         {M::Yes, M::No},
         {{M::Yes, "Retry"}, {M::No, "Give up"}},
         M::NoButton,
         M::No,
         M::Yes,
         M::Yes},
    };
    for (const form_case& c : cases) {
        SCOPED_TRACE(c.name);
        shown_box escaped;
        // One answer closes the box, so Escape and the click each need a call of their own.
        const SB escape_result = run_and_answer(c.call, QMessageBox::NoButton, escaped);
        EXPECT_EQ(escaped.icon, c.icon);
        EXPECT_EQ(escaped.title, t);
        EXPECT_EQ(escaped.text, x);
        EXPECT_EQ(escaped.buttons, c.buttons);
        if (!c.texts.empty()) {
            EXPECT_EQ(escaped.texts, c.texts);
        }
        EXPECT_EQ(escaped.default_button, c.expected_default);
        if (c.escape_answer == QMessageBox::NoButton) {
            EXPECT_TRUE(escaped.still_open_after_escape);
            // The answer comes from the fallback click in run_and_answer: Save for Save/Discard,
            // Yes for the four texts.
            EXPECT_EQ(escape_result, c.buttons.front());
        } else {
            EXPECT_FALSE(escaped.still_open_after_escape);
            EXPECT_EQ(escape_result, c.escape_answer);
        }

        shown_box clicked;
        EXPECT_EQ(run_and_answer(c.call, c.click, clicked), c.click_answer);
    }
}

TEST(message_box, closed_without_a_button_answers_cancel)
{
    // -1 is the code of no standard button, so the call has to answer Cancel even though this box
    // offers only Save.
    modal_answer answer([](QMessageBox* box) { box->done(-1); });
    EXPECT_EQ(lv::message_box::critical(nullptr, "T", "X", QMessageBox::Save, QMessageBox::NoButton),
              QMessageBox::Cancel);
    EXPECT_TRUE(*answer.seen);
}

TEST(message_box, dark_style_and_icon_label)
{
    QString sheet, icon_sheet;
    modal_answer answer([&](QMessageBox* box) {
        sheet = box->styleSheet();
        // If the label is not found, icon_sheet stays empty and the comparison below fails.
        if (auto* label = box->findChild<QLabel*>("qt_msgboxex_icon_label"))
            icon_sheet = label->styleSheet();
        box->button(QMessageBox::Ok)->click();
    });
    lv::message_box::warning(nullptr, "T", "X", QMessageBox::Ok, QMessageBox::NoButton);
    EXPECT_TRUE(sheet.startsWith("* {background-color: rgb(47,47,47);color: rgb(198,213,210); }"));
    EXPECT_TRUE(sheet.contains("border-image:url(:/gui/button/dark_normal.png) 3 stretch;"));
    EXPECT_TRUE(sheet.contains("border-image:url(:/gui/button/dark_pressed.png) 3 stretch;"));
    EXPECT_EQ(icon_sheet, "background: none; background-color: rgb(47,47,47); color: rgb(184,196,191);");
    // The border images are compiled in and are real images.
    EXPECT_FALSE(QImage(":/gui/button/dark_normal.png").isNull());
    EXPECT_FALSE(QImage(":/gui/button/dark_pressed.png").isNull());
}
