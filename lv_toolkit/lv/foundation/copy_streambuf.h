#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <thread>
#include <unordered_map>

// A stream buffer that takes a standard stream's place, hands every chunk written to it to a copy
// function and then writes the chunk to the stream's previous buffer. A chunk ends at every flush of the
// stream, or when 1023 bytes have been written without one.
//
// Every thread gathers its own chunk, so output of threads that write at once is never torn or lost;
// one mutex routes all writes, because the buffer has no put area for the stream's inline fast path.
// The chunk goes straight to the previous buffer instead of switching the stream back and forth, which
// another thread in the middle of an output operation could observe.
template <typename Char> class copy_streambuf : public std::basic_streambuf<Char>
{
public:
    using traits = typename std::basic_streambuf<Char>::traits_type;
    using int_type = typename traits::int_type;
    using copy_function = std::function<void(const Char* data, std::size_t size)>;

    static constexpr std::size_t chunk_size = 1023;

    copy_streambuf(std::basic_ostream<Char>& captured, copy_function copy)
        : previous_(captured.rdbuf()), captured_(&captured), copy_(std::move(copy))
    {
        captured_->rdbuf(this);
        captured_->clear();
    }

    ~copy_streambuf() override
    {
        // Bytes that were never flushed are dropped.
        captured_->rdbuf(previous_);
        captured_->clear();
    }

    copy_streambuf(const copy_streambuf&) = delete;
    copy_streambuf& operator=(const copy_streambuf&) = delete;

    std::basic_streambuf<Char>* previous() const { return previous_; }

protected:
    int_type overflow(int_type c) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (traits::eq_int_type(c, traits::eof())) {
            pass_on(pending());
            pending_.erase(std::this_thread::get_id());
            return traits::not_eof(c);
        }
        std::basic_string<Char>& chunk = pending();
        chunk.push_back(traits::to_char_type(c));
        if (chunk.size() >= chunk_size)
            pass_on(chunk);
        return c;
    }

    std::streamsize xsputn(const Char* data, std::streamsize count) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::basic_string<Char>& chunk = pending();
        for (std::streamsize done = 0; done < count;) {
            const auto room = static_cast<std::streamsize>(chunk_size - chunk.size());
            const std::streamsize part = std::min(room, count - done);
            chunk.append(data + done, static_cast<std::size_t>(part));
            done += part;
            if (chunk.size() >= chunk_size)
                pass_on(chunk);
        }
        if (chunk.empty())
            pending_.erase(std::this_thread::get_id());
        return count;
    }

    int sync() override
    {
        overflow(traits::eof());
        return 0;
    }

private:
    std::basic_string<Char>& pending() { return pending_[std::this_thread::get_id()]; }

    // Called with the mutex held: the copy first, then the real output.
    void pass_on(std::basic_string<Char>& chunk)
    {
        copy_(chunk.data(), chunk.size());
        if (!chunk.empty())
            previous_->sputn(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        previous_->pubsync();
        chunk.clear();
    }

    std::basic_streambuf<Char>* previous_;
    std::basic_ostream<Char>* captured_;
    copy_function copy_;
    std::mutex mutex_;
    std::unordered_map<std::thread::id, std::basic_string<Char>> pending_;
};
