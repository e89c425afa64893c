#include "lv/foundation/child_process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

namespace lv {

child_process::child_process(QObject* parent) : QProcess(parent), parent_pid(::getpid()) {}

child_process::~child_process()
{
    end();
}

bool child_process::pass_descriptor(int descriptor, int target)
{
    if (descriptor < 0 || target < 0 || passed_count == 4)
        return false;
    passed_descriptors[passed_count++] = passed{descriptor, target};
    return true;
}

bool child_process::end()
{
    if (state() == QProcess::NotRunning)
        return true;
    kill();
    // SIGKILL cannot be refused: the wait is for the kernel to tear the process down.
    return waitForFinished(30000) || state() == QProcess::NotRunning;
}

void child_process::setupChildProcess()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The program may have died between the fork and the line above; the child then belongs to another parent.
    if (::getppid() != parent_pid)
        ::_exit(127);
    // Signals the program blocks on its threads would stay blocked in the child's program.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (passed_count) {
        // Moved above every target first, so that one passed descriptor never overwrites another.
        int moved[4];
        for (int i = 0; i < passed_count; ++i) {
            moved[i] = ::fcntl(passed_descriptors[i].descriptor, F_DUPFD_CLOEXEC, 64);
            if (moved[i] < 0)
                ::_exit(127);
        }
        for (int i = 0; i < passed_count; ++i)
            if (::dup2(moved[i], passed_descriptors[i].target) < 0)
                ::_exit(127);
        int highest = 2;
        for (int i = 0; i < passed_count; ++i)
            highest = passed_descriptors[i].target > highest ? passed_descriptors[i].target : highest;
        // Closed when the program runs, the pipe through which QProcess learns of a failed exec included.
        ::close_range(unsigned(highest) + 1, ~0u, CLOSE_RANGE_CLOEXEC);
    }
    const auto limit = [](int resource, std::uint64_t value, std::uint64_t hard) {
        const rlimit bound{rlim_t(value), rlim_t(hard)};
        ::setrlimit(resource, &bound);
    };
    if (child_limits.address_space_bytes)
        limit(RLIMIT_AS, child_limits.address_space_bytes, child_limits.address_space_bytes);
    // The kernel sends SIGXCPU at the soft limit and SIGKILL at the hard one: a hard limit a little higher lets the
    // child end by SIGXCPU, which nothing else sends, where a SIGKILL would look like the out-of-memory killer's.
    if (child_limits.cpu_seconds) {
        std::uint64_t hard;
        if (__builtin_add_overflow(child_limits.cpu_seconds, cpu_hard_margin_seconds, &hard))
            hard = ~std::uint64_t(0);
        limit(RLIMIT_CPU, child_limits.cpu_seconds, hard);
    }
    if (child_limits.file_size_bytes)
        limit(RLIMIT_FSIZE, child_limits.file_size_bytes, child_limits.file_size_bytes);
    if (child_limits.no_core_file)
        limit(RLIMIT_CORE, 0, 0);
    if (child_limits.oom_score_adj >= -1000 && child_limits.oom_score_adj <= 1000) {
        char text[8];
        int value = child_limits.oom_score_adj, length = 0;
        const bool negative = value < 0;
        if (negative)
            value = -value;
        char digits[8];
        int count = 0;
        do {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value);
        if (negative)
            text[length++] = '-';
        while (count)
            text[length++] = digits[--count];
        const int file = ::open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
        if (file >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(file, text, std::size_t(length));
            ::close(file);
        }
    }
}

QProcessEnvironment child_process::huge_page_environment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString tunables = environment.value("GLIBC_TUNABLES");
    if (!tunables.contains("glibc.malloc.hugetlb"))
        environment.insert("GLIBC_TUNABLES", tunables.isEmpty() ? QString("glibc.malloc.hugetlb=1")
                                                                : tunables + ":glibc.malloc.hugetlb=1");
    return environment;
}

} // namespace lv
