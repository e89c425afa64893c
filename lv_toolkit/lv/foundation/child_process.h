#pragma once

#include <QObject>
#include <QProcess>

#include <sys/types.h>

#include <cstdint>

namespace lv {

// A QProcess whose child never outlives the program: the kernel kills it when the thread that started it ends,
// however the program ends (an abort, a crash, SIGKILL), and the owner kills and reaps it when it goes (a return,
// an exception) before the child has ended. Optional resource limits hold in the child.
class child_process : public QProcess
{
    Q_OBJECT
public:
    struct limits
    {
        // 0: no limit.
        std::uint64_t address_space_bytes = 0;
        // The child's processor time: it ends by SIGXCPU once it has used this, or by SIGKILL
        // cpu_hard_margin_seconds later if it goes on.
        std::uint64_t cpu_seconds = 0;
        // The largest file the child may write or grow (its shared-memory answer included); 0: no limit.
        std::uint64_t file_size_bytes = 0;
        // No core file when the child crashes.
        bool no_core_file = false;
        // The child's /proc/self/oom_score_adj (up to 1000: the first the kernel ends when memory runs out);
        // below -1000: left as inherited.
        int oom_score_adj = -1001;
    };

    static constexpr std::uint64_t cpu_hard_margin_seconds = 5;

    explicit child_process(QObject* parent = nullptr);
    ~child_process() override;
    child_process(const child_process&) = delete;
    child_process& operator=(const child_process&) = delete;

    void set_limits(const limits& value) { child_limits = value; }

    // Hands the open descriptor to the child as descriptor target (0 to 2 in place of the standard channel, which
    // should then be QProcess's null device; 3 and up for more); up to four. Every other descriptor of the program is
    // closed in the child when it runs its program.
    bool pass_descriptor(int descriptor, int target);

    // Kills the child if it runs and waits until it has ended; true once it has.
    bool end();

    // The program's environment with glibc's allocator told to ask for huge pages (a GLIBC_TUNABLES of the user's
    // kept): a child that grows its memory in many steps takes a page fault per 2 MB instead of per 4 KB.
    static QProcessEnvironment huge_page_environment();

protected:
    // Runs in the child between fork and exec: only async-signal-safe calls.
    void setupChildProcess() override;

private:
    limits child_limits;
    pid_t parent_pid;
    struct passed
    {
        int descriptor;
        int target;
    };
    passed passed_descriptors[4] = {};
    int passed_count = 0;
};

} // namespace lv
