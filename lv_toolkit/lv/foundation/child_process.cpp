#include "lv/foundation/child_process.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

namespace lv {

child_process::child_process(QObject* parent) : QProcess(parent), parent_pid(::getpid()) {}

void child_process::setupChildProcess()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The program may have died between the fork and the line above; the child then belongs to another parent.
    if (::getppid() != parent_pid)
        ::_exit(127);
    const auto limit = [](int resource, std::uint64_t value) {
        const rlimit bound{rlim_t(value), rlim_t(value)};
        ::setrlimit(resource, &bound);
    };
    if (child_limits.address_space_bytes)
        limit(RLIMIT_AS, child_limits.address_space_bytes);
    if (child_limits.cpu_seconds)
        limit(RLIMIT_CPU, child_limits.cpu_seconds);
    if (child_limits.no_core_file)
        limit(RLIMIT_CORE, 0);
}

} // namespace lv
