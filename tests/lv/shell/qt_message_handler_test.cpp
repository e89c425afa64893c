/*
 * Checks where Qt log messages end up and how their lines look once lv::install_qt_message_handler
 * is in place. The fixture sets the message pattern and installs the handler before each test, and
 * captured_streams then swaps the buffers of std::cout and std::cerr so that the written lines can
 * be compared. The handler, the pattern, the hook and the stream buffers are process-wide, so
 * whatever a test changes has to be put back. Fatal messages end the process and are therefore
 * tested as death tests, which match the child's stderr.
 */
#include "lv/shell/qt_message_handler.h"

#include <QApplication>
#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// The category part appears only for messages outside the default category, so
// qCWarning(test_category) gives "tq.test: " and a plain qWarning gives nothing there.
const char* const pattern = "%{time hh:mm:ss.zzz} %{if-category}%{category}: %{endif}%{message}";

// Redirects std::cout and std::cerr into strings for the lifetime of the object.
struct captured_streams
{
    std::ostringstream out, err;
    // Initialised after `out` and `err`, whose buffers must exist before the swap. The previous
    // buffers are kept for the destructor.
    std::streambuf* old_out = std::cout.rdbuf(out.rdbuf());
    std::streambuf* old_err = std::cerr.rdbuf(err.rdbuf());
    ~captured_streams()
    {
        // The destructor body runs before the string streams are destroyed, so std::cout and
        // std::cerr are never left pointing at a dead buffer.
        std::cout.rdbuf(old_out);
        std::cerr.rdbuf(old_err);
    }
};

Q_LOGGING_CATEGORY(test_category, "tq.test")

class qt_message_handler_test : public testing::Test
{
protected:
    void SetUp() override
    {
        qSetMessagePattern(pattern);
        // The second argument is the context flag; it stays off unless a test installs the handler
        // again.
        lv::install_qt_message_handler(true, false);
    }
    void TearDown() override { lv::install_qt_message_handler(false, false); }
};

} // namespace

TEST_F(qt_message_handler_test, routes_by_type_with_prefix_and_pattern)
{
    const std::string t = "[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}";
    // Each case holds the logging call, then the patterns for stdout and stderr. An empty pattern
    // means that nothing may be written there.
    const std::vector<std::tuple<std::function<void()>, std::string, std::string>> cases = {
        {[] { qDebug("plain debug"); }, "Debug: " + t + " plain debug\n", ""},
        {[] { qInfo("some info"); }, "Info: " + t + " some info\n", ""},
        {[] { qWarning("a warning"); }, "Warning: " + t + " a warning\n", ""},
        {[] { qCritical("critical thing"); }, "", "Critical: " + t + " critical thing\n"},
        {[] { qCWarning(test_category) << "in category"; }, "Warning: " + t + " tq.test: in category\n", ""},
        // Only the exact libpng text is dropped.
        {[] { qWarning("libpng warning: iCCP: known incorrect sRGB profile"); }, "", ""},
        {[] { qWarning("libpng warning: iCCP: known incorrect sRGB profile!"); },
         "Warning: " + t + " libpng warning: iCCP: known incorrect sRGB profile!\n", ""},
        // No source position while the context flag is off, even though the message carries one.
        {[] { QMessageLogger("file.cpp", 12, "void f()").warning("with context"); },
         "Warning: " + t + " with context\n", ""},
    };
    for (const auto& [log, out, err] : cases) {
        SCOPED_TRACE(out + err);
        // New streams for each case, so that the full match sees the output of one message alone.
        captured_streams streams;
        log();
        if (out.empty())
            EXPECT_EQ(streams.out.str(), "");
        else
            EXPECT_TRUE(testing::internal::RE::FullMatch(streams.out.str(), testing::internal::RE(out)))
                << streams.out.str();
        if (err.empty())
            EXPECT_EQ(streams.err.str(), "");
        else
            EXPECT_TRUE(testing::internal::RE::FullMatch(streams.err.str(), testing::internal::RE(err)))
                << streams.err.str();
    }
}

TEST_F(qt_message_handler_test, context_flag_appends_the_source_position_and_hook_gets_raw_text)
{
    lv::install_qt_message_handler(true, true);
    QStringList hooked;
    // The hook refers to the local list, so it is cleared below before that list goes out of
    // scope.
    lv::log_message_hook = [&hooked](const QString& text) { hooked << text; };
    captured_streams streams;
    QMessageLogger("file.cpp", 12, "void f()").warning("with context");
    // With no file name there is no position to append, even with the flag on.
    QMessageLogger(nullptr, 0, nullptr).warning("without context");
    lv::log_message_hook = nullptr;
    const std::string out = streams.out.str();
    EXPECT_NE(out.find(" with context (file.cpp:12, void f())\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" without context\n"), std::string::npos) << out;
    // The hook gets the type prefix and the message, without the time or the source position.
    EXPECT_EQ(hooked, QStringList({"Warning: with context\n", "Warning: without context\n"}));
}

// A line that failed before (a console that is a file on a full disk or under a file size limit) leaves its stream
// failed: every message is written all the same.
TEST_F(qt_message_handler_test, a_line_that_failed_before_costs_no_later_message)
{
    captured_streams streams;
    // Swapping a stream's buffer clears its error state, so the flags must be set after
    // captured_streams is built. Its destructor swaps again, which keeps them from reaching later
    // tests.
    std::cout.setstate(std::ios::badbit);
    std::cerr.setstate(std::ios::badbit);
    qWarning("a warning after a failed line");
    qCritical("a critical message after a failed line");
    EXPECT_NE(streams.out.str().find(" a warning after a failed line\n"), std::string::npos) << streams.out.str();
    EXPECT_NE(streams.err.str().find(" a critical message after a failed line\n"), std::string::npos)
        << streams.err.str();
}

TEST_F(qt_message_handler_test, lines_from_many_threads_stay_whole)
{
    captured_streams streams;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                qInfo("thread %d line %d end", t, i);
        });
    for (auto& thread : threads)
        thread.join();
    std::istringstream lines(streams.out.str());
    int count = 0;
    // A line torn by another thread fails the match, and a lost or split one changes the count
    // from 8 * 200 = 1600.
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_TRUE(testing::internal::RE::FullMatch(line, "Info: \\S+ thread [0-9] line [0-9]+ end")) << line;
    EXPECT_EQ(count, 8 * 200);
}

using qt_message_handler_death_test = qt_message_handler_test;

TEST_F(qt_message_handler_death_test, fatal_from_a_worker_thread_prints_and_ends_without_a_box)
{
    EXPECT_DEATH(
        {
            // Widgets belong to the GUI thread: a sink called here would end the process normally, which is no death.
            lv::install_qt_message_handler(true, false, [](const lv::failure&) { std::_Exit(0); });
            std::thread worker([] { qFatal("worker gave up"); });
            worker.join();
        },
        "Fatal: [0-9:.]+ worker gave up");
}

// The toolkit shows no box itself: the owner's sink gets the failure, with the raw message, before the end.
TEST_F(qt_message_handler_death_test, fatal_on_the_gui_thread_goes_to_the_owners_sink)
{
    EXPECT_DEATH(
        {
            QApplication::setApplicationDisplayName("Tonequill");
            lv::install_qt_message_handler(true, false, [](const lv::failure& failure) {
                // A death test sees only the child's stderr, so the sink prints the failure's
                // fields there for the pattern below to match.
                std::cerr << "sink: " << (failure.severity == lv::failure::level::critical ? "critical" : "other")
                          << " title: " << failure.title.toStdString() << " text: " << failure.text.toStdString()
                          << std::endl;
            });
            qFatal("gui gave up");
        },
        "Fatal: [0-9:.]+ gui gave up.*sink: critical title: Fatal error text: Tonequill encountered a fatal error and "
        "must be terminated:.gui gave up");
}
