#pragma once

#include <cstddef>

namespace lv {

// A read-only view of elements owned elsewhere: start and length.
template <typename T> struct view
{
    const T* start = nullptr;
    std::size_t length = 0;

    std::size_t size() const { return length; }
    // Positions at or past the end read as a default element, so readers stop there safely.
    T at(std::size_t position) const { return position < length ? start[position] : T(); }
};

} // namespace lv
