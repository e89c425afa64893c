/*
 * Checks that lv::exception keeps its message through copying and throwing, writes nothing to
 * stderr, and can be caught as std::exception or lv::toolkit_error.
 */
#include "lv/foundation/exception.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The failure is logged by whoever reports it; constructing, copying or throwing one prints nothing.
TEST(exception, prints_nothing_itself)
{
    testing::internal::CaptureStderr();
    {
        const lv::exception original("Edge length must be at least 2");
        const lv::exception copy(original);
        EXPECT_STREQ(copy.what(), "Edge length must be at least 2");
    }
    try {
        throw lv::exception("Unsupported bit depth: 12");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Unsupported bit depth: 12");
    }
    // Fetching the text also ends the capture, so it comes after both the copy and the throw.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(exception, is_a_toolkit_error_like_the_assertion)
{
    try {
        throw lv::exception("Malformed LUT file");
    } catch (const lv::toolkit_error& e) {
        EXPECT_STREQ(e.what(), "Malformed LUT file");
    }
}

} // namespace
