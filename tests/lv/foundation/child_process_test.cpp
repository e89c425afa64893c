#include "lv/foundation/child_process.h"

#include "child_process_support.h"
#include "watchdog.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

// A child that runs past its processor time ends by SIGXCPU, which says time; SIGKILL would look like the kernel's
// out-of-memory killer. One that ignores SIGXCPU still ends, by SIGKILL a little later.
TEST(child_process, the_processor_time_limit_ends_a_child_by_sigxcpu)
{
    const struct
    {
        const char* what;
        const char* script;
        int signal;
    } cases[] = {
        {"busy", "while :; do :; done", SIGXCPU},
        {"busy, deaf to SIGXCPU", "trap '' XCPU; while :; do :; done", SIGKILL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lv::child_process child;
        lv::child_process::limits limits;
        limits.cpu_seconds = 1;
        limits.no_core_file = true;
        child.set_limits(limits);
        // Far above the 1 + 5 s of processor time it may use, on a busy machine.
        const watchdog dog(c.what, watchdog::kill_children, std::chrono::seconds(120));
        child.start("/bin/sh", {"-c", c.script});
        ASSERT_TRUE(child.waitForStarted(30000));
        ASSERT_TRUE(child.waitForFinished(-1));
        EXPECT_FALSE(dog.fired());
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(child.exitCode(), c.signal);
    }
}

namespace {

// The pause the test below asks for, at the moment a new process exists and the program has not yet heard of it:
// tells the test, then waits for its word.
void pause_at_start()
{
    const QList<QByteArray> descriptors = qgetenv("TQ_CHILD_START_PAUSE").split(',');
    char byte = 0;
    if (descriptors.size() == 2 && ::write(descriptors[0].toInt(), &byte, 1) == 1) {
        [[maybe_unused]] const ssize_t got = ::read(descriptors[1].toInt(), &byte, 1);
    }
}

} // namespace

// The program that is killed in the test below while its child starts.
TEST(child_process_holder, DISABLED_starts_a_child)
{
    // A child made by fork pauses its parent here, right after the fork; one started as the program starts it
    // pauses itself at the same moment.
    pthread_atfork(nullptr, pause_at_start, nullptr);
    const QList<QByteArray> descriptors = qgetenv("TQ_CHILD_START_PAUSE").split(',');
    ASSERT_EQ(descriptors.size(), 2);
    lv::child_process::set_start_pause(descriptors[0].toInt(), descriptors[1].toInt());
    lv::child_process child;
    child.start("/bin/sleep", {"600"});
    child.waitForFinished(-1);
}

// A program killed at any moment of a child's start leaves no process behind: neither a copy of itself nor the
// child's program.
TEST(child_process, a_program_killed_while_its_child_starts_leaves_nothing)
{
    // Inherited by the holder and its child: the paused process writes to the first and reads from the second.
    int tell[2], wait[2];
    ASSERT_EQ(::pipe(tell), 0);
    ASSERT_EQ(::pipe(wait), 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TQ_CHILD_START_PAUSE", QString("%1,%2").arg(tell[1]).arg(wait[0]));
    QProcess holder;
    holder.setProcessEnvironment(environment);
    holder.setProcessChannelMode(QProcess::ForwardedChannels);
    holder.start(QCoreApplication::applicationFilePath(),
                 {"--gtest_also_run_disabled_tests", "--gtest_filter=child_process_holder.*"});
    ASSERT_TRUE(holder.waitForStarted(30000));
    pollfd paused{tell[0], POLLIN, 0};
    ASSERT_EQ(::poll(&paused, 1, 120000), 1);
    const std::vector<pid_t> children = children_of(pid_t(holder.processId()));
    EXPECT_FALSE(children.empty());
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(30000));
    const char go[16] = {};
    ASSERT_EQ(::write(wait[1], go, sizeof go), ssize_t(sizeof go));
    for (const pid_t child : children) {
        const QDeadlineTimer gone(30000);
        while (process_runs(child) && !gone.hasExpired())
            QThread::msleep(20);
        EXPECT_FALSE(process_runs(child)) << child;
        ::kill(child, SIGKILL);
    }
    for (const int descriptor : {tell[0], tell[1], wait[0], wait[1]})
        ::close(descriptor);
}

// What the program's callers rely on: the child's output and errors apart, its exit code, a write to a child that
// no longer reads that fails without ending the program, and a program that cannot run said at its start.
TEST(child_process, runs_a_program_as_its_callers_expect)
{
    lv::child_process child;
    child.start("sh", {"-c", "exec 0<&-; echo out; echo err >&2; exit 3"});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.write(QByteArray(1 << 20, 'x')), -1);
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 3);
    EXPECT_EQ(child.readAllStandardOutput(), "out\n");
    EXPECT_EQ(child.readAllStandardError(), "err\n");

    lv::child_process reader;
    reader.start("sh", {"-c", "exec 0<&-; echo closed; exec sleep 60"});
    ASSERT_TRUE(reader.waitForReadyRead(60000));
    reader.write(QByteArray(1 << 16, 'x'));
    EXPECT_EQ(reader.state(), QProcess::Running);
    EXPECT_TRUE(reader.end());

    lv::child_process missing;
    missing.start("/nonexistent/program", {});
    EXPECT_FALSE(missing.waitForStarted());
    EXPECT_EQ(missing.error(), QProcess::FailedToStart);
    EXPECT_EQ(missing.state(), QProcess::NotRunning);
}

namespace {

// The program's open descriptors, by number.
std::vector<int> open_descriptors()
{
    std::vector<int> numbers;
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder)
        return numbers;
    while (const dirent* entry = ::readdir(folder))
        if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != ::dirfd(folder))
            numbers.push_back(std::atoi(entry->d_name));
    ::closedir(folder);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// An event dispatcher that hands the ready notifiers over in the order the test chooses and counts what it hands
// over. Qt's own dispatchers follow an order of their own (the plain one a hash of the descriptor), so a child's end
// may come before or after its output there. No timers: nothing run on it asks for one.
class ordered_dispatcher : public QAbstractEventDispatcher
{
public:
    enum order
    {
        as_registered,
        newest_first,
    };

    explicit ordered_dispatcher(order value) : handing(value), wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~ordered_dispatcher() override { ::close(wake); }

    int activations(QSocketNotifier::Type type) const { return counts[type]; }

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override
    {
        emit awake();
        QCoreApplication::sendPostedEvents();
        std::vector<pollfd> watched{pollfd{wake, POLLIN, 0}};
        for (const QSocketNotifier* notifier : notifiers)
            watched.push_back(pollfd{int(notifier->socket()),
                                     short(notifier->type() == QSocketNotifier::Write ? POLLOUT : POLLIN), 0});
        const bool block = flags & QEventLoop::WaitForMoreEvents;
        if (block)
            emit aboutToBlock();
        if (::poll(watched.data(), nfds_t(watched.size()), block ? -1 : 0) <= 0)
            return false;
        if (watched[0].revents) {
            std::uint64_t woken;
            [[maybe_unused]] const ssize_t got = ::read(wake, &woken, sizeof woken);
        }
        std::vector<QPointer<QSocketNotifier>> ready;
        for (std::size_t i = 1; i < watched.size(); ++i)
            if (watched[i].revents)
                ready.push_back(notifiers[i - 1]);
        if (handing == newest_first)
            std::reverse(ready.begin(), ready.end());
        bool handed = false;
        for (const QPointer<QSocketNotifier>& notifier : ready) {
            // One handed over before may have disabled this one.
            if (!notifier || std::find(notifiers.begin(), notifiers.end(), notifier.data()) == notifiers.end())
                continue;
            ++counts[notifier->type()];
            QEvent activation(QEvent::SockAct);
            QCoreApplication::sendEvent(notifier, &activation);
            handed = true;
        }
        return handed;
    }
    bool hasPendingEvents() override { return false; }
    void registerSocketNotifier(QSocketNotifier* notifier) override { notifiers.push_back(notifier); }
    void unregisterSocketNotifier(QSocketNotifier* notifier) override
    {
        notifiers.erase(std::remove(notifiers.begin(), notifiers.end(), notifier), notifiers.end());
    }
    void registerTimer(int, int, Qt::TimerType, QObject*) override {}
    bool unregisterTimer(int) override { return false; }
    bool unregisterTimers(QObject*) override { return false; }
    QList<TimerInfo> registeredTimers(QObject*) const override { return {}; }
    int remainingTime(int) override { return -1; }
    void wakeUp() override
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
    }
    void interrupt() override { wakeUp(); }
    void flush() override {}

private:
    order handing;
    int wake;
    std::vector<QSocketNotifier*> notifiers;
    int counts[3] = {};
};

// Runs work on a thread of its own whose events the dispatcher hands over.
void run_with(ordered_dispatcher::order order, const std::function<void(ordered_dispatcher&)>& work)
{
    const std::unique_ptr<QThread> thread(
        QThread::create([&work] { work(*static_cast<ordered_dispatcher*>(QAbstractEventDispatcher::instance())); }));
    // The thread owns it.
    thread->setEventDispatcher(new ordered_dispatcher(order));
    thread->start();
    thread->wait();
}

} // namespace

// Every start gives back what it took, however the child ends and when its program cannot run: the program's ends of
// the child's pipes and files and the descriptor that watches its end are closed, and the child is reaped.
TEST(child_process, starts_leave_no_descriptor_and_no_child_behind)
{
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString not_executable = folder.filePath("not-executable");
    QFile script(not_executable);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexit 0\n");
    script.close();
    ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    int passed[2];
    ASSERT_EQ(::pipe2(passed, O_CLOEXEC), 0);
    const watchdog dog("the children", watchdog::kill_children, std::chrono::seconds(120));

    const auto starts = [&] {
        {
            lv::child_process child;
            QEventLoop loop;
            QObject::connect(&child, &lv::child_process::finished, &loop, &QEventLoop::quit);
            child.start("sh", {"-c", "cat; echo err >&2"});
            ASSERT_TRUE(child.waitForStarted());
            child.write("in\n");
            child.closeWriteChannel();
            loop.exec();
            EXPECT_EQ(child.readAllStandardOutput(), "in\n");
            EXPECT_EQ(child.readAllStandardError(), "err\n");
        }
        {
            lv::child_process child;
            child.setStandardInputFile(QProcess::nullDevice());
            child.setStandardErrorFile(folder.filePath("errors"));
            ASSERT_TRUE(child.pass_descriptor(passed[1], 3));
            child.start("sh", {"-c", "echo err >&2; echo passed >&3; exit 3"});
            ASSERT_TRUE(child.waitForFinished(60000));
            EXPECT_EQ(child.exitCode(), 3);
            char got[7] = {};
            EXPECT_EQ(::read(passed[0], got, sizeof got), ssize_t(sizeof got));
        }
        {
            lv::child_process child;
            child.start("sleep", {"60"});
            ASSERT_TRUE(child.waitForStarted());
            child.kill();
            ASSERT_TRUE(child.waitForFinished(60000));
            EXPECT_EQ(child.exitCode(), SIGKILL);
        }
        {
            // Its owner goes while it runs.
            lv::child_process child;
            child.start("sleep", {"60"});
            EXPECT_TRUE(child.waitForStarted());
        }
        for (const QString& program : {QString("/nonexistent/program"), not_executable}) {
            SCOPED_TRACE(program.toStdString());
            lv::child_process child;
            child.start(program, {});
            EXPECT_FALSE(child.waitForStarted());
            EXPECT_EQ(child.error(), QProcess::FailedToStart);
        }
        {
            // The input's pipe is made before the output's file fails to open.
            lv::child_process child;
            child.setStandardOutputFile(folder.filePath("missing/output"));
            child.start("true", {});
            EXPECT_EQ(child.error(), QProcess::FailedToStart);
        }
    };
    // Whatever the first starts leave open for good (Qt's and the sanitizer's own files) is there before the count.
    starts();
    const std::vector<int> descriptors = open_descriptors();
    const std::vector<pid_t> children = watchdog::children();
    starts();
    starts();
    EXPECT_EQ(open_descriptors(), descriptors);
    EXPECT_EQ(watchdog::children(), children);
    EXPECT_FALSE(dog.fired());
    ::close(passed[0]);
    ::close(passed[1]);
}

// All the output a child wrote before it ended can be read when it is said to have ended, and was told before: the
// ExifTool worker reads there whether the process had taken its command. Whichever the event loop hands over first of
// the child's end and its output (the child has ended before the loop looks), and when the program waits.
TEST(child_process, output_is_read_and_told_before_the_end)
{
    QByteArray expected_output;
    for (int i = 0; i < 100; ++i)
        expected_output += QByteArray("line ") + QByteArray::number(i) + '\n';
    const struct
    {
        const char* what;
        ordered_dispatcher::order order;
        bool wait;
    } cases[] = {
        {"event loop, in the order registered", ordered_dispatcher::as_registered, false},
        {"event loop, newest first", ordered_dispatcher::newest_first, false},
        {"waited for", ordered_dispatcher::as_registered, true},
    };
    const watchdog dog("the children", watchdog::kill_children, std::chrono::seconds(120));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run_with(c.order, [&](ordered_dispatcher& dispatcher) {
            lv::child_process child;
            QStringList told;
            QByteArray output, errors;
            QObject::connect(&child, &QIODevice::readyRead, [&] { told << "readyRead"; });
            QObject::connect(&child, &lv::child_process::readyReadStandardOutput,
                             [&] { told << "readyReadStandardOutput"; });
            QObject::connect(&child, &lv::child_process::readyReadStandardError,
                             [&] { told << "readyReadStandardError"; });
            QObject::connect(&child, &lv::child_process::finished, [&] {
                told << "finished";
                output = child.readAllStandardOutput();
                errors = child.readAllStandardError();
            });
            const std::vector<pid_t> before = watchdog::children();
            child.start("sh", {"-c", "i=0; while [ $i -lt 100 ]; do echo \"line $i\"; i=$((i + 1)); done; "
                                     "echo taken >&2; exit 5"});
            ASSERT_TRUE(child.waitForStarted());
            std::vector<pid_t> started;
            const std::vector<pid_t> after = watchdog::children();
            std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(started));
            ASSERT_EQ(started.size(), 1u);
            // Ended, not reaped: its output and its end are both there when the program next looks.
            siginfo_t info{};
            while (::waitid(P_PID, id_t(started[0]), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
            }
            if (c.wait) {
                EXPECT_TRUE(child.waitForFinished(60000));
            }
            while (child.state() == QProcess::Running)
                dispatcher.processEvents(QEventLoop::WaitForMoreEvents);
            EXPECT_EQ(child.exitCode(), 5);
            EXPECT_EQ(output, expected_output);
            EXPECT_EQ(errors, "taken\n");
            ASSERT_FALSE(told.isEmpty());
            EXPECT_EQ(told.count("finished"), 1);
            EXPECT_EQ(told.last(), "finished");
            for (const char* signal : {"readyRead", "readyReadStandardOutput", "readyReadStandardError"})
                EXPECT_TRUE(told.contains(signal)) << signal;
        });
    }
    EXPECT_FALSE(dog.fired());
}

// What a child that closed its input did not take is dropped, whether it was waiting to go when the child closed it
// or written after: nothing is left to write, so the write notifier is off and the event loop does not spin on the
// pipe's error.
TEST(child_process, a_write_to_a_child_that_closed_its_input_is_dropped)
{
    const watchdog dog("the child", watchdog::kill_children, std::chrono::seconds(120));
    run_with(ordered_dispatcher::as_registered, [](ordered_dispatcher& dispatcher) {
        int go[2];
        ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
        lv::child_process child;
        ASSERT_TRUE(child.pass_descriptor(go[0], 3));
        child.start("sh", {"-c", "read -r go <&3; exec 0<&- 3<&-; echo closed; exec sleep 60"});
        ASSERT_TRUE(child.waitForStarted());
        ::close(go[0]);
        // More than the pipe holds, while the child reads none of it.
        constexpr qint64 size = 1 << 20;
        EXPECT_EQ(child.write(QByteArray(size, 'x')), size);
        EXPECT_GT(child.bytesToWrite(), 0);
        EXPECT_EQ(::write(go[1], "\n", 1), 1);
        ::close(go[1]);
        // The child closes its input before it says so.
        while (child.bytesAvailable() == 0 && child.state() == QProcess::Running)
            dispatcher.processEvents(QEventLoop::WaitForMoreEvents);
        EXPECT_EQ(child.readAll(), "closed\n");
        EXPECT_EQ(child.bytesToWrite(), 0);
        EXPECT_EQ(child.error(), QProcess::WriteError);
        const int writes = dispatcher.activations(QSocketNotifier::Write);
        for (int i = 0; i < 3; ++i)
            dispatcher.processEvents(QEventLoop::AllEvents);
        EXPECT_EQ(dispatcher.activations(QSocketNotifier::Write), writes);

        child.write(QByteArray(size, 'y'));
        EXPECT_EQ(child.bytesToWrite(), 0);
        for (int i = 0; i < 3; ++i)
            dispatcher.processEvents(QEventLoop::AllEvents);
        EXPECT_EQ(dispatcher.activations(QSocketNotifier::Write), writes);
        EXPECT_EQ(child.state(), QProcess::Running);
        EXPECT_TRUE(child.end());
    });
    EXPECT_FALSE(dog.fired());
}
