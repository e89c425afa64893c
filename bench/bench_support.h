#pragma once

// Helpers shared by the benchmark programs.

#include "lv/foundation/global_storage.h"

#include <QByteArray>
#include <QFile>

#include <cstring>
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

// A field of /proc/self/status in kB (VmRSS, VmHWM); -1 when it cannot be read.
inline long status_kb(const char* field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').front().toLong();
    return -1;
}

} // namespace bench
