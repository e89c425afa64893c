/*
 * Checks the exception and the exact text of a failed assertion, both from lv::toolkit_assert()
 * called directly and through LV_ASSERT. Direct calls pass made-up locations, while
 * check_positive() uses the macro and stores its line in assertion_line, from which the expected
 * text is built.
 */
#include "lv/foundation/toolkit_assert.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

std::string failure_text(int condition, const char* file, int line, const char* function, const char* expression)
{
    try {
        lv::toolkit_assert(condition, file, line, function, expression);
    } catch (const lv::assertion_failure& failure) {
        return failure.what();
    }
    // Returned as text so that a missing exception shows up as a plain mismatch in the comparison.
    return "<no throw>";
}

TEST(toolkit_assert, non_zero_condition_does_nothing)
{
    for (int condition : {1, -1, 2, 0x7fffffff}) {
        SCOPED_TRACE(condition);
        EXPECT_NO_THROW(lv::toolkit_assert(condition, "a.cpp", 12, "void f()", "x>0"));
    }
}

TEST(toolkit_assert, failed_check_throws_the_report_text)
{
    struct Case
    {
        const char* file;
        int line;
        const char* function;
        const char* expression;
        std::string expected;
    };
    const Case cases[] = {
        {"a.cpp", 12, "void f()", "x>0", "assert \"x>0\" failed at a.cpp:12 in void f()\n"},
        {"/src/lv/curve.cpp", 0, "int lv::g(int)", "curve.size()==256",
         "assert \"curve.size()==256\" failed at /src/lv/curve.cpp:0 in int lv::g(int)\n"},
        {"", -3, "", "", "assert \"\" failed at :-3 in \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(failure_text(0, c.file, c.line, c.function, c.expression), c.expected);
    }
}

int assertion_line = 0;

void check_positive(int x)
{
    // Names the line right below, so the assertion must stay directly after this one.
    assertion_line = __LINE__ + 1;
    LV_ASSERT(x > 0);
}

TEST(toolkit_assert, macro_fills_in_file_line_function_and_expression)
{
    testing::internal::CaptureStderr();
    std::string text;
    try {
        check_positive(0);
    } catch (const lv::assertion_failure& thrown) {
        text = thrown.what();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The condition appears as spelled in the source, spaces included, and "{anonymous}" is GCC's
    // way of writing an unnamed namespace.
    EXPECT_EQ(text, std::string("assert \"x > 0\" failed at ") + __FILE__ + ":" + std::to_string(assertion_line) +
                        " in void {anonymous}::check_positive(int)\n");
    EXPECT_NO_THROW(check_positive(1));
}

TEST(toolkit_assert, failed_check_is_a_toolkit_error_caught_as_std_exception)
{
    // A handler of std::exception (every user action has one) sees the text; nothing is echoed.
    testing::internal::CaptureStderr();
    std::string text;
    try {
        check_positive(-1);
    } catch (const lv::toolkit_error& e) {
        const std::exception& base = e;
        text = base.what();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("assert \"x > 0\" failed at ", 0), 0u) << text;
    EXPECT_THROW(check_positive(0), std::exception);
}

TEST(toolkit_assert, macro_does_not_truncate_wide_conditions)
{
    const std::size_t wide = std::size_t(1) << 32; // would be 0 when narrowed to int
    EXPECT_NO_THROW(LV_ASSERT(wide));
}

} // namespace
