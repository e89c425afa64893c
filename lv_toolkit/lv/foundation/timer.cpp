/*
 * Collects steady-clock marks while the work runs and turns them into durations and rates only in
 * the destructor. A step stores just its label, time and byte count, so nothing is printed between
 * the marks.
 */
#include "lv/foundation/timer.h"

#include <iostream>

namespace lv {

namespace {

// Whole microseconds (truncated), as seconds.
double seconds_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    // 1999 ns counts as 1 microsecond and anything shorter than 1000 ns as 0, which is why the
    // callers check for a positive time before they divide by it.
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
    return static_cast<double>(nanoseconds / 1000) / 1000000.0;
}

double gigabytes_per_second(double bytes, double seconds)
{
    return bytes / seconds / 1024.0 / 1024.0 / 1024.0;
}

} // namespace

timer::timer(const std::string& name, bool enabled, std::uint64_t bytes)
    : name_(name), enabled_(enabled), bytes_(bytes), start_(std::chrono::steady_clock::now())
{
}

void timer::add_step(const std::string& name, std::int64_t bytes)
{
    // The count before this step is added is its index, so a first step named "load" is labelled
    // "0 load".
    std::string text = std::to_string(steps_.size());
    if (!name.empty())
        text += " " + name;
    steps_.push_back(step{std::move(text), std::chrono::steady_clock::now(), bytes});
}

timer::~timer()
{
    if (!enabled_)
        return;
    // Read before anything is printed, so that the output's own time stays out of the total.
    const double total = seconds_between(start_, std::chrono::steady_clock::now());
    if (!name_.empty()) {
        std::cout << total << " \t<- " << name_;
        if (bytes_ != 0 && total > 0)
            std::cout << " \t" << gigabytes_per_second(static_cast<double>(bytes_), total) << " GB/s";
        std::cout << std::endl;
    } else {
        std::cout << "timer time: " << total << std::endl;
    }
    if (steps_.empty())
        return;
    auto previous = start_;
    for (const step& s : steps_) {
        const double seconds = seconds_between(previous, s.time);
        std::cout << "  " << seconds << " \t<- " << s.text;
        if (s.bytes != 0 && seconds > 0)
            std::cout << " \t" << gigabytes_per_second(static_cast<double>(s.bytes), seconds) << " GB/s";
        std::cout << std::endl;
        // The next step is measured from this mark, not from the start.
        previous = s.time;
    }
    std::cout << "  " << seconds_between(previous, std::chrono::steady_clock::now()) << " to end" << std::endl;
}

} // namespace lv
