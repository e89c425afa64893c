#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace lv {

// A stopwatch for one piece of work. It records named steps with optional byte counts and,
// when enabled, prints the total and the per-step durations and throughputs (GB = 2^30 bytes)
// to standard output when it goes out of scope. Each step line shows the time since the
// previous step (or since construction).
class timer
{
public:
    struct step
    {
        std::string text;
        std::chrono::steady_clock::time_point time;
        // 64 bits, so that steps over images of more than 2 GB report correctly.
        std::int64_t bytes = 0;
    };

    explicit timer(const std::string& name = std::string(), bool enabled = true, std::uint64_t bytes = 0);
    ~timer();

    // Labels the step with its index, then a blank and the name when the name is not empty.
    // bytes: processed since the previous mark, 0 for no throughput.
    void add_step(const std::string& name, std::int64_t bytes = 0);

    const std::vector<step>& steps() const { return steps_; }

private:
    std::string name_;
    std::vector<step> steps_;
    bool enabled_;
    std::uint64_t bytes_;
    std::chrono::steady_clock::time_point start_;
};

} // namespace lv
