/*
 * Tests the JSON reader, which turns text into a tree of value objects, and the writer, to_json,
 * which turns such a tree back into text. The reader is lenient: malformed input yields a null or
 * whatever was read up to the fault. The writer has a spaced and a compact layout and takes a
 * printf-style format for doubles. The final test joins both halves by reading back what was
 * written.
 */
#include "lv/foundation/json.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>

using lv::json::value;

TEST(json, reads_nested_object_with_blanks)
{
    // Blanks, line ends and tabs stand around colons, commas and brackets to show they are
    // skipped. Members keep their order in the text, which is why they can be checked by index.
    const value v = lv::json::interpret("{ \"a\" : 1 ,\n \"b\" : [ 1.5 , true , null ] ,\r\n\t\"c\" : \"x\\ny\" }");
    ASSERT_EQ(v.type, lv::json::type_object);
    ASSERT_EQ(v.members.size(), 3u);
    EXPECT_EQ(v.members[0].key, "a");
    EXPECT_EQ(v.members[0].val.type, lv::json::type_integer);
    EXPECT_EQ(v.members[0].val.integer, 1);
    const value& b = v.members[1].val;
    ASSERT_EQ(b.type, lv::json::type_array);
    ASSERT_EQ(b.elements.size(), 3u);
    EXPECT_EQ(b.elements[0].type, lv::json::type_double);
    EXPECT_EQ(b.elements[0].number, 1.5);
    EXPECT_EQ(b.elements[1].type, lv::json::type_boolean);
    EXPECT_TRUE(b.elements[1].boolean);
    EXPECT_EQ(b.elements[2].type, lv::json::type_null);
    EXPECT_EQ(v.members[2].val.text, "x\ny");
}

TEST(json, reader_quirks)
{
    struct Case
    {
        const char* text;
        uint8_t type;
        int64_t integer;
        double number;
    };
    // Without a decimal point a number is read as an integer and ends at the first character that
    // is not a digit, so "1e5" gives 1, while "2.5e2" is a double and its exponent counts.
    // Integers beyond the 32-bit range stop at 2147483647 although the field has 64 bits. The
    // field that does not match the type stays 0.
    const Case cases[] = {
        {"-12", lv::json::type_integer, -12, 0},
        {"3.", lv::json::type_double, 0, 3.0},
        {"1e5", lv::json::type_integer, 1, 0},
        {"2.5e2", lv::json::type_double, 0, 250.0},
        {"", lv::json::type_null, 0, 0},
        {"nonsense", lv::json::type_null, 0, 0},
        {"99999999999", lv::json::type_integer, 2147483647, 0},
        {"-", lv::json::type_integer, 0, 0},
    };
    for (const Case& c : cases) {
        const value v = lv::json::interpret(c.text);
        EXPECT_EQ(v.type, c.type) << c.text;
        EXPECT_EQ(v.integer, c.integer) << c.text;
        EXPECT_EQ(v.number, c.number) << c.text;
    }
    EXPECT_EQ(lv::json::interpret("\"\\\\n\"").text, "\\n") << "an escaped backslash before n is no line feed";
    // The first string ends in an escaped backslash, so the quote after it closes the string.
    // Taking that quote as escaped would swallow the comma and the second element.
    EXPECT_EQ(lv::json::interpret("[\"a\\\\\",\"b\"]").elements.at(1).text, "b");
    EXPECT_EQ(lv::json::interpret("\"a\\tb\"").text, "a\\tb") << "unknown escapes stay as written";

    // The colon after "b" is missing. Reading stops there, keeping "a" and dropping the
    // well-formed "c" as well.
    const value partial = lv::json::interpret("{\"a\":1,\"b\"2,\"c\":3}");
    ASSERT_EQ(partial.members.size(), 1u);
    EXPECT_EQ(partial.members[0].key, "a");
}

TEST(json, malformed_text_never_reads_past_the_end)
{
    const char* texts[] = {"{", "[", "\"abc", "{\"a",      "{\"a\":", "{\"a\":[1,", "[[[[", "[{\"x\":\"",
                           "t", "f", "\"\\",  "{\"a\":1,", "]",       "}",          "[1,2", "{'a':1}"};
    // No particular result is expected; reading has to end, and whatever comes back must be fit
    // for writing.
    for (const char* text : texts) {
        const value v = lv::json::interpret(text);
        (void)v.to_json(true, 0, "%f");
    }
    // Nesting this deep could exhaust the stack if each bracket cost an unlimited recursive call.
    // The outermost array must still be returned, and destroying the result must work too.
    const value deep = lv::json::interpret(std::string(100000, '['));
    EXPECT_EQ(deep.type, lv::json::type_array);
}

TEST(json, writer_output)
{
    value object = value::object();
    value list = value::array();
    list.push_back(value(int64_t(1)));
    list.push_back(value(int64_t(2)));
    object.add("k", list);
    // In the spaced layout object members get a line each, indented by four blanks, while arrays
    // stay on one line.
    EXPECT_EQ(object.to_json(true, 0, "%f"), "{\n    \"k\": [1, 2]\n}");
    EXPECT_EQ(object.to_json(false, 0, "%f"), "{\"k\":[1,2]}");

    value nested = value::object();
    nested.add("o", object);
    // The tab is written as it is, while quotes, backslashes and line feeds are escaped. An
    // escaped tab would not survive reading, since the reader leaves \t as two characters.
    nested.add("s", value(std::string("tab\there \"q\" \\ \n")));
    nested.add("n", value());
    EXPECT_EQ(nested.to_json(true, 0, "%f"), "{\n    \"o\": \n    {\n        \"k\": [1, 2]\n    },\n"
                                             "    \"s\": \"tab\there \\\"q\\\" \\\\ \\n\",\n    \"n\": null\n}");
    EXPECT_EQ(value(0.5).to_json(true, 0, "%f"), "0.500000");
    EXPECT_EQ(value(int64_t(-7)).to_json(), "-7");
    EXPECT_EQ(value(false).to_json(), "false");
}

TEST(json, numbers_do_not_depend_on_the_locale)
{
    const char* previous = setlocale(LC_NUMERIC, nullptr);
    // The name is copied because a later setlocale call may overwrite the string behind the
    // returned pointer.
    const std::string saved = previous ? previous : "C";
    // A failed setlocale leaves the locale as it was, so skipping needs no restoring. The French
    // locale is tried only if the German one is missing.
    if (!setlocale(LC_NUMERIC, "de_DE.UTF-8") && !setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    // Plain printf would give "0,100000" under such a locale, and the comma would split the number
    // in JSON.
    EXPECT_EQ(value(0.1).to_json(false, 0, "%f"), "0.100000");
    EXPECT_EQ(lv::json::interpret("[0.25]").elements.at(0).number, 0.25);
    setlocale(LC_NUMERIC, saved.c_str());
}

TEST(json, write_then_read_round_trip)
{
    value object = value::object();
    object.add("title", value(std::string("a 'quoted' \"title\"\r\n")));
    object.add("edge_length", value(int64_t(17)));
    value values = value::array();
    for (int i = 0; i < 3; ++i) {
        value entry = value::array();
        for (int c = 0; c < 4; ++c)
            entry.push_back(value(double(i * 4 + c) / 16.0));
        values.push_back(entry);
    }
    object.add("values", values);
    // "%f" keeps six decimals, and multiples of 1/16 need at most four, so values such as 11 / 16
    // = 0.6875 come back exactly and can be compared for equality.
    const value back = lv::json::interpret(object.to_json(true, 0, "%f"));
    ASSERT_EQ(back.members.size(), 3u);
    EXPECT_EQ(back.members[0].val.text, "a 'quoted' \"title\"\r\n");
    EXPECT_EQ(back.members[1].val.integer, 17);
    ASSERT_EQ(back.members[2].val.elements.size(), 3u);
    EXPECT_EQ(back.members[2].val.elements[2].elements[3].number, 11.0 / 16.0);
}
