/*
 * Parses style text into selectors, each a map of keys to values, and writes it back. Appending
 * new text to the old merges the two, since a later value for a key replaces the earlier one. The
 * output is sorted by key, whatever the input order.
 */
#include "lv/widgets/stylesheet.h"

#include <QWidget>

#include <gtest/gtest.h>

TEST(stylesheet, parse_merge_and_serialise)
{
    struct case_t
    {
        const char* current;
        const char* added;
        const char* expected;
    };
    // Entries lacking a colon, a key or a value are dropped. Spaces are kept, so "
    // background-color" sorts before "background-image". Only the first colon separates key and
    // value, which keeps url(:/gui/a.png) whole.
    const case_t cases[] = {
        {"font-size:12px;", "font-size:14px;", "font-size:14px;"},
        {"", "border:none;", "border:none;"},
        {"", "margin:0px 0px 0px 0px;border:2px solid rgb(222,222,222);",
         "border:2px solid rgb(222,222,222);margin:0px 0px 0px 0px;"},
        {"", "font-weight: bold;", "font-weight: bold;"},
        {"", "background-image:none; background-color:none;", " background-color:none;background-image:none;"},
        {"", "border-image:url(:/gui/a.png) 3 stretch;", "border-image:url(:/gui/a.png) 3 stretch;"},
        {"", "nocolon;:value;key:;", ""},
        {"", "", ""},
        {"color:red;color:blue;", "", "color:blue;"},
        {"b:1;a:2", "", "a:2;b:1;"},
        {"", "QPushButton::disabled{color:rgba(129,136,133,50%);}",
         "QPushButton::disabled{color:rgba(129,136,133,50%);"},
    };
    for (const auto& c : cases) {
        QWidget widget;
        widget.setStyleSheet(c.current);
        lv::qt::stylesheet(widget.styleSheet() + c.added).apply(&widget);
        EXPECT_EQ(widget.styleSheet().toStdString(), c.expected) << c.current << " + " << c.added;
    }
}

TEST(stylesheet, selectors_other_than_the_empty_one_are_written_in_braces)
{
    lv::qt::stylesheet sheet("color:red;");
    sheet.selectors["QLabel"]["border"] = "none";
    sheet.selectors["QFrame"]; // empty entries are skipped
    // The empty selector comes first and has neither braces nor a line break.
    EXPECT_EQ(sheet.to_string(), "color:red;QLabel{border:none;}\n");
}
