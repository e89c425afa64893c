/*
 * Drives a copy_streambuf placed on an ostringstream and compares what its callback received with
 * what the stream behind it received. The recorder gathers one string per callback call, and the
 * capture object lives in an inner scope, so results are read only after its destructor has run.
 * The tests cover where chunks are cut, the return of the stream's former buffer, and lines
 * written by several threads at once. A recorder has to outlive the capture that calls it, hence
 * its declaration before the inner scope.
 */
#include "lv/foundation/copy_streambuf.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct recorder
{
    std::mutex mutex;
    std::vector<std::string> chunks;
    // The returned callable holds a pointer to this recorder, so the recorder must stay in place
    // while a copy_streambuf may still call it. The lock lets several writing threads append to
    // chunks.
    copy_streambuf<char>::copy_function function()
    {
        return [this](const char* data, std::size_t size) {
            std::lock_guard<std::mutex> lock(mutex);
            chunks.emplace_back(data, size);
        };
    }
};

} // namespace

TEST(copy_streambuf, chunks_end_at_flush_or_at_1023_bytes)
{
    struct chunk_case
    {
        const char* name;
        std::function<void(std::ostream&)> write;
        std::vector<std::string> chunks;
    };
    const std::string full(1023, 'a');
    // A chunk leaves at a flush or as soon as it holds 1023 bytes: 1024 bytes and a flush give one
    // chunk of 1023 and one of 1. A flush with nothing pending still gives one empty chunk.
    const std::vector<chunk_case> cases = {
        {"flush", [](std::ostream& s) { s << "abc" << std::flush; }, {"abc"}},
        {"endl", [](std::ostream& s) { s << "line" << std::endl; }, {"line\n"}},
        {"1023 bytes unflushed", [&](std::ostream& s) { s << full; }, {full}},
        {"1024 bytes then flush", [&](std::ostream& s) { s << full << 'b' << std::flush; }, {full, "b"}},
        {"flush with nothing written", [](std::ostream& s) { s.flush(); }, {""}},
        {"unflushed rest is not passed on", [](std::ostream& s) { s << "pending"; }, {}},
        {"unitbuf makes each operation a chunk",
         [](std::ostream& s) { s << std::unitbuf << "a" << 1 << std::nounitbuf; },
         {"a", "1"}},
    };
    for (const chunk_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream real;
        recorder copies;
        {
            copy_streambuf<char> capture(real, copies.function());
            c.write(real);
        }
        EXPECT_EQ(copies.chunks, c.chunks);
        std::string joined;
        for (const std::string& chunk : c.chunks)
            joined += chunk;
        // The real stream must hold exactly the chunks put together, so text never flushed, such
        // as "pending", is absent there too.
        EXPECT_EQ(real.str(), joined);
    }
}

TEST(copy_streambuf, gives_the_stream_its_buffer_back)
{
    std::ostringstream real;
    // The cast matters: ostringstream::rdbuf() returns the stream's own string buffer whatever is
    // installed, while the base class version returns the buffer in use.
    std::streambuf* original = static_cast<std::ostream&>(real).rdbuf();
    recorder copies;
    {
        copy_streambuf<char> capture(real, copies.function());
        EXPECT_EQ(static_cast<std::ostream&>(real).rdbuf(), &capture);
        EXPECT_EQ(capture.previous(), original);
    }
    EXPECT_EQ(static_cast<std::ostream&>(real).rdbuf(), original);
}

TEST(copy_streambuf, lines_from_many_threads_are_neither_torn_nor_lost)
{
    constexpr int thread_count = 8;
    constexpr int lines_per_thread = 400;
    std::ostringstream real;
    recorder copies;
    {
        copy_streambuf<char> capture(real, copies.function());
        std::vector<std::thread> threads;
        for (int t = 0; t < thread_count; ++t)
            threads.emplace_back([&real, t] {
                // Lines shorter than a chunk arrive whole, long ones among short ones.
                const std::string padding(t == 0 ? 1000 : 10, 'x');
                for (int i = 0; i < lines_per_thread; ++i)
                    real << "thread " << t << " line " << i << " " << padding << std::endl;
            });
        for (auto& thread : threads)
            thread.join();
    }
    for (const std::string& text : {[&] {
                                        std::string joined;
                                        for (const std::string& chunk : copies.chunks)
                                            joined += chunk;
                                        return joined;
                                    }(),
                                    real.str()}) {
        // Each line must be unique, so a set size of 8 * 400 = 3200 shows that none was lost.
        std::set<std::string> seen;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            int t = -1, i = -1;
            char padding[2] = {};
            // Three conversions prove the line has its whole prefix and at least one padding
            // character; %1s stores that character and a terminator, filling padding[2].
            ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d %1s", &t, &i, padding), 3) << line;
            ASSERT_EQ(line.size() - line.find_last_of(' ') - 1, t == 0 ? 1000u : 10u) << line;
            EXPECT_TRUE(seen.insert(line).second) << "duplicate " << line;
        }
        EXPECT_EQ(seen.size(), std::size_t(thread_count * lines_per_thread));
    }
}
