#include "lv/foundation/child_process.h"

#include "child_process_support.h"
#include "watchdog.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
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
