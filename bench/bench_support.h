#pragma once

// Helpers shared by the benchmark programs.

#include "lv/foundation/global_storage.h"

#include <iostream>
#include <string>

namespace bench {

// The number of band workers for the calls that follow.
inline void set_workers(int n)
{
    lv::global_storage<std::string, int>::remove("custom_core_count");
    lv::global_storage<std::string, int>::set("custom_core_count", n);
}

// The operations print their stopwatch reports; the benchmark output stays readable without them.
struct quiet_stdout
{
    std::streambuf* saved = std::cout.rdbuf(nullptr);
    quiet_stdout() = default;
    quiet_stdout(const quiet_stdout&) = delete;
    quiet_stdout& operator=(const quiet_stdout&) = delete;
    ~quiet_stdout()
    {
        std::cout.rdbuf(saved);
        std::cout.clear();
    }
};

} // namespace bench
