/*
 * Tests the blocking input helpers, which return only after their dialog has closed. Each test
 * first queues an action with when_open and then calls the helper; the action runs inside the
 * dialog's own event loop, fills in or inspects the dialog and closes it. Without an action that
 * closes it, the call would wait forever.
 */
#include "lv/widgets/input_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Acts on the input dialog once it is open (from the event loop of its exec).
void when_open(const std::function<void(QInputDialog&)>& action)
{
    // The zero timer fires only once an event loop runs. The action is captured by copy because
    // the caller's temporary is gone by then.
    QTimer::singleShot(0, [action] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QInputDialog*>(widget); dialog && dialog->isVisible()) {
                action(*dialog);
                return;
            }
        }
        ADD_FAILURE() << "no input dialog open";
    });
}

} // namespace

TEST(input_dialog, text_results)
{
    struct case_t
    {
        bool accept;
        QString typed;
        bool expected_null;
        QString expected;
    };
    for (const auto& c :
         {case_t{false, "x", true, ""}, case_t{true, "", false, ""}, case_t{true, "Name", false, "Name"}}) {
        when_open([c](QInputDialog& dialog) {
            dialog.setTextValue(c.typed);
            c.accept ? dialog.accept() : dialog.reject();
        });
        // Starts as the opposite of the expected flag, so the test fails if get_text leaves it
        // untouched.
        bool ok = !c.accept;
        const QString result = lv::input_dialog::get_text(nullptr, "Title", "Label", QLineEdit::Normal, "start", &ok);
        // QString treats a null and an empty string as equal, so only isNull tells a cancelled
        // dialog from an accepted empty text. Cancelling also drops the typed "x".
        EXPECT_EQ(result.isNull(), c.expected_null);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(ok, c.accept);
    }
}

TEST(input_dialog, button_texts_and_styles)
{
    for (const bool flat : {false, true}) {
        lv::input_dialog::new_flat_style = flat;
        QString ok_text, cancel_text, sheet;
        // Capturing by reference works because get_text blocks until the action has run, while the
        // three strings are still alive.
        when_open([&](QInputDialog& dialog) {
            auto* box = dialog.findChild<QDialogButtonBox*>();
            ok_text = box->button(QDialogButtonBox::Ok)->text();
            cancel_text = box->button(QDialogButtonBox::Cancel)->text();
            sheet = dialog.styleSheet();
            dialog.reject();
        });
        // "Save" replaces the text of the OK button; the empty string leaves the cancel button
        // with its own text.
        lv::input_dialog::get_text(nullptr, "T", "L", QLineEdit::Normal, "", nullptr, Qt::WindowFlags(), Qt::ImhNone,
                                   "Save", "");
        EXPECT_EQ(ok_text, "Save");
        EXPECT_FALSE(cancel_text.isEmpty());
        EXPECT_EQ(sheet.contains("dark_normal.png"), !flat);
        EXPECT_EQ(sheet.contains("QLineEdit {background:rgb(38,38,38);color:rgb(220,220,220);border:none;"), flat);
    }
    // The style flag is static and outlives the test, so it is put back for the tests that follow.
    lv::input_dialog::new_flat_style = false;
}

TEST(input_dialog, numbers_and_items_when_cancelled)
{
    when_open([](QInputDialog& dialog) { dialog.reject(); });
    // A cancelled number dialog gives back the start value, here 5.
    EXPECT_EQ(lv::input_dialog::get_int(nullptr, "T", "L", 5, 0, 10, 2), 5);
    when_open([](QInputDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(lv::input_dialog::get_double(nullptr, "T", "L", 2.5, 0, 10, 2), 2.5);
    when_open([](QInputDialog& dialog) { dialog.reject(); });
    // Index 3 is one past the last item; the cancelled call gives an empty string, not a start
    // item.
    EXPECT_EQ(lv::input_dialog::get_item(nullptr, "T", "L", {"a", "b", "c"}, 3), "");
    when_open([](QInputDialog& dialog) {
        dialog.setIntValue(8);
        dialog.accept();
    });
    bool ok = false;
    EXPECT_EQ(lv::input_dialog::get_int(nullptr, "T", "L", 5, 0, 10, 2, &ok), 8);
    EXPECT_TRUE(ok);
    when_open([](QInputDialog& dialog) { dialog.accept(); });
    EXPECT_EQ(lv::input_dialog::get_item(nullptr, "T", "L", {"a", "b", "c"}, 1, false), "b");
}
