#include "lv/foundation/child_process.h"

#include "watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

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
