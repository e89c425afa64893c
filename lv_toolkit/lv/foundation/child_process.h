#pragma once

#include <QObject>
#include <QProcess>

#include <sys/types.h>

#include <cstdint>

namespace lv {

// A QProcess whose child never outlives the program: the kernel kills it when the thread that started it ends,
// however the program ends (an abort, a crash, SIGKILL). Optional resource limits hold in the child.
class child_process : public QProcess
{
    Q_OBJECT
public:
    struct limits
    {
        // 0: no limit.
        std::uint64_t address_space_bytes = 0;
        std::uint64_t cpu_seconds = 0;
        // No core file when the child crashes.
        bool no_core_file = false;
    };

    explicit child_process(QObject* parent = nullptr);

    void set_limits(const limits& value) { child_limits = value; }

protected:
    // Runs in the child between fork and exec: only async-signal-safe calls.
    void setupChildProcess() override;

private:
    limits child_limits;
    pid_t parent_pid;
};

} // namespace lv
