#include "lv/foundation/exception.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(exception, echoes_its_message_on_standard_error_even_when_never_thrown)
{
    testing::internal::CaptureStderr();
    {
        const lv::exception unused("Edge length must be at least 2");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Edge length must be at least 2\n");
}

TEST(exception, is_caught_as_std_exception_with_its_message)
{
    testing::internal::CaptureStderr();
    try {
        throw lv::exception("Unsupported bit depth: 12");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Unsupported bit depth: 12");
    }
    // One echo at construction; throwing and catching by reference add none.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unsupported bit depth: 12\n");
}

TEST(exception, copy_keeps_the_message_without_a_second_echo)
{
    testing::internal::CaptureStderr();
    const lv::exception original("first");
    const lv::exception copy(original);
    EXPECT_STREQ(copy.what(), "first");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "first\n");
}

TEST(exception, is_a_toolkit_error_like_the_assertion)
{
    testing::internal::CaptureStderr();
    try {
        throw lv::exception("Malformed LUT file");
    } catch (const lv::toolkit_error& e) {
        EXPECT_STREQ(e.what(), "Malformed LUT file");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Malformed LUT file\n");
}

} // namespace
