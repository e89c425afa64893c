#pragma once

#include <atomic>
#include <cstdint>

namespace lv {

// A number that no other image state of the process has had, so that "the same pixels as before"
// can be told without comparing pixels or addresses (a new image may reuse a freed block). A copy
// gets a new number; a move hands the number over and gives the moved-from object a new one.
class image_generation
{
public:
    image_generation() : value_(next()) {}
    image_generation(const image_generation&) : value_(next()) {}
    image_generation& operator=(const image_generation&)
    {
        value_ = next();
        return *this;
    }
    image_generation(image_generation&& other) noexcept : value_(other.value_) { other.value_ = next(); }
    image_generation& operator=(image_generation&& other) noexcept
    {
        value_ = other.value_;
        other.value_ = next();
        return *this;
    }

    void renew() { value_ = next(); }
    // Never 0, which callers may use for "none".
    std::uint64_t value() const { return value_; }

private:
    static std::uint64_t next()
    {
        static std::atomic<std::uint64_t> counter{0};
        return ++counter;
    }

    std::uint64_t value_;
};

} // namespace lv
