#include "lv/foundation/child_process.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

extern char** environ;

namespace lv {

namespace {

// Everything the new process needs, made ready before it exists: between its start and its program it may only make
// async-signal-safe calls, on memory it shares with the program.
struct start_plan
{
    const char* path;
    char* const* argv;
    char* const* envp;
    pid_t parent;
    // The descriptors the child gets, as (source, target); sources are the program's, targets 0 and up.
    int sources[7];
    int targets[7];
    int count;
    // Above this, every descriptor closes when the program runs; below 0: none is closed.
    int close_above;
    rlimit bounds[4];
    int bound_resources[4];
    int bound_count;
    char oom_text[8];
    int oom_length;
    // A test's pause at the child's start, before its checks: it writes a byte to the first and reads one from the
    // second descriptor.
    int pause_tell;
    int pause_wait;
    sigset_t mask;
    // Written by the child when it cannot run the program: the program waits for it to exec or end.
    volatile int failure;
};

constexpr std::size_t start_stack_bytes = 256 * 1024;

// Runs in the new process, on a stack of its own; the program's thread is held in clone until this execs or ends.
// Not instrumented: the sanitizer's marks for a stack that is unmapped before this function returns would outlive it.
__attribute__((no_sanitize_address)) int start_child(void* argument)
{
    start_plan& plan = *static_cast<start_plan*>(argument);
    if (plan.pause_tell >= 0) {
        char byte = 0;
        [[maybe_unused]] ssize_t said = ::write(plan.pause_tell, &byte, 1);
        said = ::read(plan.pause_wait, &byte, 1);
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The program may have died before the line above; the child then belongs to another parent.
    if (::getppid() != plan.parent)
        ::_exit(127);
    // The program's handlers would run here on its memory: none runs before the exec, which resets them.
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action;
        if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_DFL &&
            (action.sa_handler != SIG_IGN || signal == SIGPIPE)) {
            action.sa_handler = SIG_DFL;
            action.sa_flags = 0;
            ::sigaction(signal, &action, nullptr);
        }
    }
    // Moved above every target first, so that one descriptor never overwrites another.
    int moved[7];
    bool ready = true;
    for (int i = 0; ready && i < plan.count; ++i)
        ready = (moved[i] = ::fcntl(plan.sources[i], F_DUPFD_CLOEXEC, 64)) >= 0;
    for (int i = 0; ready && i < plan.count; ++i)
        ready = ::dup2(moved[i], plan.targets[i]) >= 0;
    if (ready) {
        if (plan.close_above >= 0)
            ::close_range(unsigned(plan.close_above) + 1, ~0u, CLOSE_RANGE_CLOEXEC);
        for (int i = 0; i < plan.bound_count; ++i)
            ::setrlimit(plan.bound_resources[i], &plan.bounds[i]);
        if (plan.oom_length) {
            const int file = ::open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
            if (file >= 0) {
                [[maybe_unused]] const ssize_t written = ::write(file, plan.oom_text, std::size_t(plan.oom_length));
                ::close(file);
            }
        }
        // Signals the program blocks on its threads would stay blocked in the child's program.
        ::sigprocmask(SIG_SETMASK, &plan.mask, nullptr);
        ::execve(plan.path, plan.argv, plan.envp);
    }
    plan.failure = errno ? errno : EINVAL;
    ::_exit(127);
}

void close_descriptor(int& descriptor)
{
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
}

void drop_notifier(QSocketNotifier*& notifier)
{
    if (!notifier)
        return;
    notifier->setEnabled(false);
    notifier->deleteLater();
    notifier = nullptr;
}

// The pause a test asks for at a child's start; -1: none.
std::atomic<int> start_pause_tell{-1};
std::atomic<int> start_pause_wait{-1};

} // namespace

child_process::child_process(QObject* parent) : QIODevice(parent) {}

child_process::~child_process()
{
    // Nothing hears of a child that goes with its owner.
    blockSignals(true);
    end();
    close_descriptors();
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

void child_process::start(const QString& program, const QStringList& arguments, OpenMode mode)
{
    program_name = program;
    program_arguments = arguments;
    start(mode);
}

void child_process::failed_to_start(const QString& why)
{
    close_descriptors();
    setOpenMode(NotOpen);
    last_error = QProcess::FailedToStart;
    setErrorString(why);
}

void child_process::start(OpenMode mode)
{
    if (pid) {
        qWarning("child_process::start: the process %s is already running", qUtf8Printable(program_name));
        return;
    }
    // A write to a child that closed its input fails instead of ending the program, as QProcess arranges it.
    static const bool pipe_signal_ignored = [] {
        struct sigaction action
        {
        };
        if (::sigaction(SIGPIPE, nullptr, &action) != 0 || action.sa_handler != SIG_DFL)
            return false;
        action.sa_handler = SIG_IGN;
        return ::sigaction(SIGPIPE, &action, nullptr) == 0;
    }();
    Q_UNUSED(pipe_signal_ignored)
    close_descriptors();
    for (QByteArray& buffer : buffers)
        buffer.clear();
    close_input_when_written = false;
    started = false;
    exit_code = 0;
    exit_status = QProcess::NormalExit;
    last_error = QProcess::UnknownError;
    if (isOpen())
        QIODevice::close();
    setErrorString(QString());
    QIODevice::open(mode | QIODevice::Unbuffered);

    // Found on the program's PATH, as QProcess finds it.
    QString path = program_name;
    if (!path.contains('/')) {
        const QString found = QStandardPaths::findExecutable(path);
        if (!found.isEmpty())
            path = found;
    }
    const QByteArray path_bytes = QFile::encodeName(path);
    std::vector<QByteArray> argument_bytes{QFile::encodeName(program_name)};
    for (const QString& argument : program_arguments)
        argument_bytes.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : argument_bytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> environment_bytes;
    std::vector<char*> envp;
    if (!environment.isEmpty()) {
        for (const QString& entry : environment.toStringList())
            environment_bytes.push_back(entry.toLocal8Bit());
        for (QByteArray& entry : environment_bytes)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
    }

    start_plan plan{};
    plan.path = path_bytes.constData();
    plan.argv = argv.data();
    plan.envp = envp.empty() ? environ : envp.data();
    plan.parent = ::getpid();
    plan.close_above = -1;
    plan.pause_tell = start_pause_tell.load();
    plan.pause_wait = start_pause_wait.load();
    if (plan.pause_tell < 0 || plan.pause_wait < 0)
        plan.pause_tell = plan.pause_wait = -1;
    // The ends the child gets of its pipes and files, closed here once it runs.
    int child_ends[3] = {-1, -1, -1};
    const auto close_child_ends = [&child_ends] {
        for (int& end : child_ends)
            close_descriptor(end);
    };
    bool passed_standard[3] = {};
    for (int i = 0; i < passed_count; ++i)
        if (passed_descriptors[i].target < 3)
            passed_standard[passed_descriptors[i].target] = true;
    for (int channel = 0; channel < 3; ++channel) {
        if (passed_standard[channel])
            continue;
        const bool input = channel == 0;
        QString file = channel_files[channel];
        // Without a write channel the child reads nothing.
        if (input && file.isEmpty() && !(mode & WriteOnly))
            file = QProcess::nullDevice();
        if (!file.isEmpty()) {
            child_ends[channel] = ::open(QFile::encodeName(file).constData(),
                                         input ? O_RDONLY | O_CLOEXEC : O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (child_ends[channel] < 0) {
                const int why = errno;
                close_child_ends();
                failed_to_start(QString("Could not open %1: %2").arg(file, QString::fromLocal8Bit(std::strerror(why))));
                return;
            }
            continue;
        }
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            const int why = errno;
            close_child_ends();
            failed_to_start(QString("Could not make a pipe: %1").arg(QString::fromLocal8Bit(std::strerror(why))));
            return;
        }
        pipes[channel] = input ? ends[1] : ends[0];
        child_ends[channel] = input ? ends[0] : ends[1];
        ::fcntl(pipes[channel], F_SETFL, O_NONBLOCK);
    }
    for (int channel = 0; channel < 3; ++channel)
        if (child_ends[channel] >= 0) {
            plan.sources[plan.count] = child_ends[channel];
            plan.targets[plan.count++] = channel;
        }
    for (int i = 0; i < passed_count; ++i) {
        plan.sources[plan.count] = passed_descriptors[i].descriptor;
        plan.targets[plan.count++] = passed_descriptors[i].target;
        plan.close_above = std::max({plan.close_above, 2, passed_descriptors[i].target});
    }

    const auto bound = [&plan](int resource, std::uint64_t value, std::uint64_t hard) {
        plan.bound_resources[plan.bound_count] = resource;
        plan.bounds[plan.bound_count++] = rlimit{rlim_t(value), rlim_t(hard)};
    };
    if (child_limits.address_space_bytes)
        bound(RLIMIT_AS, child_limits.address_space_bytes, child_limits.address_space_bytes);
    // The kernel sends SIGXCPU at the soft limit and SIGKILL at the hard one: a hard limit a little higher lets the
    // child end by SIGXCPU, which nothing else sends, where a SIGKILL would look like the out-of-memory killer's.
    if (child_limits.cpu_seconds) {
        std::uint64_t hard;
        if (__builtin_add_overflow(child_limits.cpu_seconds, cpu_hard_margin_seconds, &hard))
            hard = ~std::uint64_t(0);
        bound(RLIMIT_CPU, child_limits.cpu_seconds, hard);
    }
    if (child_limits.file_size_bytes)
        bound(RLIMIT_FSIZE, child_limits.file_size_bytes, child_limits.file_size_bytes);
    if (child_limits.no_core_file)
        bound(RLIMIT_CORE, 0, 0);
    if (child_limits.oom_score_adj >= -1000 && child_limits.oom_score_adj <= 1000)
        plan.oom_length = std::snprintf(plan.oom_text, sizeof plan.oom_text, "%d", child_limits.oom_score_adj);
    sigemptyset(&plan.mask);

    void* stack =
        ::mmap(nullptr, start_stack_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) {
        close_child_ends();
        failed_to_start(QStringLiteral("Not enough memory to start it"));
        return;
    }
    // Until it execs, the new process runs on the program's memory, on the stack mapped above and with the starting
    // thread's thread storage (its errno), while that thread is held in clone. A handler of the program's that ran
    // there, for a signal sent to the new process (one to the program's process group, as a terminal's Ctrl-C), would
    // run the program's code on the program's data as if it were the program: change its globals, write to its
    // descriptors, set the held thread's errno, or longjmp onto a stack that is not the new process's. The new process
    // takes its mask from this thread at clone and has no moment to block signals itself before its first step, so
    // every signal is blocked here: it sets each handled signal back to its default first and unblocks only then (to
    // the empty mask, not this thread's), right before the exec; a signal sent meanwhile waits for that and meets the
    // default action. This thread's own mask returns as soon as clone does.
    sigset_t all, mask;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &mask);
    int descriptor = -1;
    const pid_t child = ::clone(start_child, static_cast<char*>(stack) + start_stack_bytes,
                                CLONE_VM | CLONE_VFORK | CLONE_PIDFD | SIGCHLD, &plan, &descriptor);
    const int clone_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    ::munmap(stack, start_stack_bytes);
    close_child_ends();
    if (child < 0) {
        failed_to_start(
            QString("Could not start the process: %1").arg(QString::fromLocal8Bit(std::strerror(clone_error))));
        return;
    }
    if (plan.failure) {
        siginfo_t info{};
        while (::waitid(P_PID, id_t(child), &info, WEXITED) != 0 && errno == EINTR) {
        }
        ::close(descriptor);
        failed_to_start(QString("execve: %1").arg(QString::fromLocal8Bit(std::strerror(plan.failure))));
        return;
    }
    pid = child;
    pid_descriptor = descriptor;
    started = true;
    watch();
}

void child_process::watch()
{
    // A thread without Qt's events (a plain std::thread) learns everything in the waits.
    if (!QAbstractEventDispatcher::instance(thread()))
        return;
    for (int channel = 1; channel < 3; ++channel)
        if (pipes[channel] >= 0) {
            notifiers[channel] = new QSocketNotifier(pipes[channel], QSocketNotifier::Read, this);
            connect(notifiers[channel], &QSocketNotifier::activated, this, [this, channel] {
                if (read_pipe(channel))
                    emit channel == 1 ? readyReadStandardOutput() : readyReadStandardError();
            });
        }
    if (pipes[0] >= 0) {
        notifiers[0] = new QSocketNotifier(pipes[0], QSocketNotifier::Write, this);
        notifiers[0]->setEnabled(false);
        connect(notifiers[0], &QSocketNotifier::activated, this, &child_process::write_pending);
    }
    end_notifier = new QSocketNotifier(pid_descriptor, QSocketNotifier::Read, this);
    connect(end_notifier, &QSocketNotifier::activated, this, &child_process::reap);
}

bool child_process::read_pipe(int channel)
{
    // A bounded share at a time, so that a child that writes without end cannot hold the program here.
    constexpr qint64 share = 1 << 20;
    qint64 got_total = 0;
    while (pipes[channel] >= 0 && got_total < share) {
        char chunk[16384];
        const ssize_t got = ::read(pipes[channel], chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            break;
        if (got <= 0) {
            drop_notifier(notifiers[channel]);
            close_descriptor(pipes[channel]);
            break;
        }
        buffers[channel].append(chunk, int(got));
        got_total += got;
    }
    // Channels count from the input (0); QProcess's read channels from the output.
    if (got_total && read_channel == (channel == 1 ? QProcess::StandardOutput : QProcess::StandardError))
        emit readyRead();
    return got_total > 0;
}

void child_process::write_pending()
{
    while (pipes[0] >= 0 && !buffers[0].isEmpty()) {
        const ssize_t written = ::write(pipes[0], buffers[0].constData(), std::size_t(buffers[0].size()));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno == EAGAIN)
            break;
        if (written < 0) {
            // The child closed its input: what it did not read is dropped, as a pipe's reader that left drops it.
            buffers[0].clear();
            last_error = QProcess::WriteError;
            break;
        }
        buffers[0].remove(0, int(written));
        emit bytesWritten(written);
    }
    if (notifiers[0])
        notifiers[0]->setEnabled(pipes[0] >= 0 && !buffers[0].isEmpty());
    if (buffers[0].isEmpty() && close_input_when_written) {
        drop_notifier(notifiers[0]);
        close_descriptor(pipes[0]);
    }
}

void child_process::reap()
{
    if (!pid)
        return;
    // What the pipes still hold comes before the end, as QProcess hands it over.
    const bool output = read_pipe(1), errors = read_pipe(2);
    siginfo_t info{};
    while (::waitid(P_PID, id_t(pid), &info, WEXITED) != 0 && errno == EINTR) {
    }
    pid = 0;
    drop_notifier(end_notifier);
    close_descriptors();
    if (info.si_code == CLD_EXITED) {
        exit_status = QProcess::NormalExit;
    } else {
        exit_status = QProcess::CrashExit;
        last_error = QProcess::Crashed;
        setErrorString(QStringLiteral("Process crashed"));
    }
    exit_code = info.si_status;
    if (output)
        emit readyReadStandardOutput();
    if (errors)
        emit readyReadStandardError();
    emit finished(exit_code, exit_status);
}

void child_process::close_descriptors()
{
    for (int channel = 0; channel < 3; ++channel) {
        drop_notifier(notifiers[channel]);
        close_descriptor(pipes[channel]);
    }
    drop_notifier(end_notifier);
    close_descriptor(pid_descriptor);
}

unsigned child_process::wait_once(int timeout_ms)
{
    pollfd watched[4];
    int channels[4];
    nfds_t count = 0;
    for (int channel = 0; channel < 3; ++channel)
        if (pipes[channel] >= 0 && (channel || !buffers[0].isEmpty())) {
            watched[count] = pollfd{pipes[channel], short(channel ? POLLIN : POLLOUT), 0};
            channels[count++] = channel;
        }
    if (pid_descriptor >= 0) {
        watched[count] = pollfd{pid_descriptor, POLLIN, 0};
        channels[count++] = -1;
    }
    if (!count || ::poll(watched, count, timeout_ms) <= 0)
        return 0;
    unsigned what = 0;
    for (nfds_t i = 0; i < count; ++i) {
        if (!watched[i].revents)
            continue;
        if (channels[i] == 0) {
            write_pending();
        } else if (channels[i] > 0 && read_pipe(channels[i])) {
            what |= channels[i] == 1 ? got_output : got_errors;
            emit channels[i] == 1 ? readyReadStandardOutput() : readyReadStandardError();
        }
    }
    if (watched[count - 1].revents && channels[count - 1] < 0 && pid) {
        reap();
        what |= ended;
    }
    return what;
}

bool child_process::waitForStarted(int)
{
    return started && state() == QProcess::Running;
}

bool child_process::waitForReadyRead(int msecs)
{
    const QDeadlineTimer deadline(msecs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(msecs));
    const unsigned wanted = read_channel == QProcess::StandardOutput ? got_output : got_errors;
    while (pid) {
        const unsigned what = wait_once(int(std::min<qint64>(deadline.remainingTime(), 1 << 30)));
        if (what & wanted)
            return true;
        if (!(what & ended) && deadline.hasExpired()) {
            last_error = QProcess::Timedout;
            return false;
        }
    }
    return false;
}

bool child_process::waitForFinished(int msecs)
{
    if (!pid)
        return false;
    const QDeadlineTimer deadline(msecs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(msecs));
    while (pid) {
        wait_once(int(std::min<qint64>(deadline.remainingTime(), 1 << 30)));
        if (pid && deadline.hasExpired()) {
            last_error = QProcess::Timedout;
            return false;
        }
    }
    return true;
}

QByteArray child_process::readAllStandardOutput()
{
    return std::exchange(buffers[1], QByteArray());
}

QByteArray child_process::readAllStandardError()
{
    return std::exchange(buffers[2], QByteArray());
}

void child_process::closeWriteChannel()
{
    close_input_when_written = true;
    write_pending();
}

void child_process::terminate()
{
    if (pid)
        ::kill(pid, SIGTERM);
}

void child_process::kill()
{
    if (pid)
        ::kill(pid, SIGKILL);
}

qint64 child_process::bytesAvailable() const
{
    return buffers[read_channel == QProcess::StandardOutput ? 1 : 2].size() + QIODevice::bytesAvailable();
}

qint64 child_process::readData(char* data, qint64 max_size)
{
    QByteArray& buffer = buffers[read_channel == QProcess::StandardOutput ? 1 : 2];
    const int count = int(std::min<qint64>(max_size, buffer.size()));
    std::memcpy(data, buffer.constData(), std::size_t(count));
    buffer.remove(0, count);
    return count;
}

qint64 child_process::writeData(const char* data, qint64 size)
{
    if (pipes[0] < 0 || close_input_when_written)
        return -1;
    buffers[0].append(data, int(size));
    write_pending();
    return size;
}

void child_process::set_start_pause(int tell, int wait)
{
    start_pause_wait.store(wait);
    start_pause_tell.store(tell);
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
