/*
 * Checks the report that lv::timer writes to standard output and the step labels it keeps. Tests
 * of the output let the timer die in an inner scope, so that its report is complete before the
 * capture is read. leading_number() takes the varying time off a line and leaves fixed text to
 * compare. Times can't be predicted, so they are checked by lower bounds and by multiplying a
 * throughput back by its seconds.
 */
#include "lv/foundation/timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // getline drops the newline, and a final newline adds no empty entry: "a\nb\n" gives two
    // lines.
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Splits a report line into its leading number (after the given indent) and the text after it.
// The number is in the stream's default format (six significant digits, maybe scientific).
bool leading_number(const std::string& line, const std::string& indent, double& number, std::string& rest)
{
    if (line.compare(0, indent.size(), indent) != 0)
        return false;
    const char* begin = line.c_str() + indent.size();
    char* end = nullptr;
    number = std::strtod(begin, &end);
    // strtod itself skips blanks and takes a sign, so the first character is checked too: a line
    // indented deeper than expected, or a negative time, is refused. With a two-space indent, "
    // 0.002 to end" gives 0.002 and " to end".
    if (end == begin || *begin == ' ' || *begin == '-')
        return false;
    rest = end;
    return true;
}

TEST(timer, disabled_timer_prints_nothing)
{
    testing::internal::CaptureStdout();
    {
        lv::timer t("quiet", false, 1000);
        t.add_step("one", 100);
        t.add_step("", 0);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(timer, unnamed_timer_without_steps_prints_one_line)
{
    testing::internal::CaptureStdout();
    {
        lv::timer t("", true, 0);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    double seconds = -1;
    std::string rest;
    ASSERT_TRUE(leading_number(out, "timer time: ", seconds, rest)) << out;
    EXPECT_GE(seconds, 0.0);
    EXPECT_EQ(rest, "\n");
}

TEST(timer, step_labels_are_the_index_and_the_name)
{
    // A disabled timer still records its steps, so labels can be checked without any output. An
    // empty name leaves the bare index with no trailing space, and the byte count does not show in
    // the label.
    lv::timer t("labels", false, 0);
    t.add_step("init", 0);
    t.add_step("", 0);
    t.add_step("", 5);
    t.add_step("sample pixels", 0);
    std::vector<std::string> texts;
    for (const auto& step : t.steps())
        texts.push_back(step.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"0 init", "1", "2", "3 sample pixels"}));
}

TEST(timer, report_shape_with_named_steps_and_throughput)
{
    // 3 * 2^30 is 3221225472, above the signed 32-bit maximum of 2147483647.
    const std::int64_t over_two_gigabytes = std::int64_t(3) << 30;
    testing::internal::CaptureStdout();
    {
        lv::timer t("before after LUT", true, std::uint64_t(1) << 30);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        t.add_step("init", 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        t.add_step("convert", over_two_gigabytes);
        t.add_step("", 0);
    }
    const auto lines = lines_of(testing::internal::GetCapturedStdout());
    // One line for the total, three for the steps and one for the time from the last step to the
    // end.
    ASSERT_EQ(lines.size(), 5u);
    double seconds[5];
    std::string rest[5];
    const char* indents[5] = {"", "  ", "  ", "  ", "  "};
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(leading_number(lines[i], indents[i], seconds[i], rest[i])) << lines[i];
        EXPECT_GE(seconds[i], 0.0);
    }
    const auto throughput_after = [](const std::string& text, const std::string& prefix, double& throughput) {
        std::string tail;
        return text.compare(0, prefix.size(), prefix) == 0 && leading_number(text, prefix, throughput, tail) &&
               tail == " GB/s";
    };
    double total_throughput = 0;
    EXPECT_TRUE(throughput_after(rest[0], " \t<- before after LUT \t", total_throughput)) << lines[0];
    // Throughput times seconds gives back the size, here 2^30 bytes as 1.0, so a GB is 2^30 bytes.
    // The tolerance covers the rounding of both printed numbers to six digits.
    EXPECT_NEAR(total_throughput * seconds[0], 1.0, 1e-4);
    EXPECT_EQ(rest[1], " \t<- 0 init");
    // Three GB in a few milliseconds: hundreds of GB/s, which a 32-bit count could not carry.
    double step_throughput = 0;
    EXPECT_TRUE(throughput_after(rest[2], " \t<- 1 convert \t", step_throughput)) << lines[2];
    EXPECT_GT(seconds[2], 0.0);
    EXPECT_NEAR(step_throughput * seconds[2], 3.0, 3e-4);
    // Zero bytes get no throughput part.
    EXPECT_EQ(rest[3], " \t<- 2");
    EXPECT_EQ(rest[4], " to end");
    // Each step counts from the previous mark; the sleeps lie before steps 0 and 1.
    EXPECT_GE(seconds[1], 0.002);
    EXPECT_GE(seconds[2], 0.002);
    EXPECT_GE(seconds[0], seconds[1] + seconds[2]);
}

TEST(timer, named_timer_without_bytes_prints_no_throughput)
{
    testing::internal::CaptureStdout();
    {
        lv::timer t("gamma", true, 0);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    double seconds = -1;
    std::string rest;
    ASSERT_TRUE(leading_number(out, "", seconds, rest)) << out;
    EXPECT_EQ(rest, " \t<- gamma\n");
}

} // namespace
