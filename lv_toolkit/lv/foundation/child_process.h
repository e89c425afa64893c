#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <cstdint>

class QSocketNotifier;

namespace lv {

// A child program that never outlives the program: the kernel kills it when the thread that started it ends, however
// the program ends (an abort, a crash, SIGKILL), and the owner kills and reaps it when it goes (a return, an
// exception) before the child has ended. Optional resource limits hold in the child.
//
// It is started without QProcess, whose fork makes the new process wait for the program's all-clear before any code
// of ours runs there: a program killed in that moment left the copy waiting for ever. Here the new process shares the
// program's memory and holds the starting thread until it runs its program, as posix_spawn does (no page tables are
// copied however large the program is), and ends itself at once when the program is already gone. The members are
// QProcess's, as far as the program uses them; Qt's own handling of its children never sees this one.
class child_process : public QIODevice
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

    // Hands the open descriptor to the child as descriptor target (0 to 2 in place of the standard channel; 3 and up
    // for more); up to four. Every other descriptor of the program is closed in the child when it runs its program.
    bool pass_descriptor(int descriptor, int target);

    // Kills the child if it runs and waits until it has ended; true once it has.
    bool end();

    // The program's environment with glibc's allocator told to ask for huge pages (a GLIBC_TUNABLES of the user's
    // kept): a child that grows its memory in many steps takes a page fault per 2 MB instead of per 4 KB.
    static QProcessEnvironment huge_page_environment();

    // For tests, which kill the program while a child starts: each new child writes a byte to descriptor tell right
    // after it exists, before its checks, and waits for one from descriptor wait; -1 for no pause.
    static void set_start_pause(int tell, int wait);

    void setProgram(const QString& value) { program_name = value; }
    QString program() const { return program_name; }
    void setArguments(const QStringList& value) { program_arguments = value; }
    QStringList arguments() const { return program_arguments; }
    void setProcessEnvironment(const QProcessEnvironment& value) { environment = value; }
    // A file in place of a standard channel's pipe (QProcess::nullDevice() for none).
    void setStandardInputFile(const QString& path) { channel_files[0] = path; }
    void setStandardOutputFile(const QString& path) { channel_files[1] = path; }
    void setStandardErrorFile(const QString& path) { channel_files[2] = path; }
    // The channel that read() and readyRead() are about.
    void setReadChannel(QProcess::ProcessChannel channel) { read_channel = channel; }

    // The child has run its program, or failed to (error() and errorString() say why), when these return.
    void start(const QString& program, const QStringList& arguments, OpenMode mode = ReadWrite);
    void start(OpenMode mode = ReadWrite);
    bool waitForStarted(int msecs = 30000);
    bool waitForReadyRead(int msecs = 30000) override;
    bool waitForFinished(int msecs = 30000);

    QProcess::ProcessState state() const { return pid ? QProcess::Running : QProcess::NotRunning; }
    QProcess::ProcessError error() const { return last_error; }
    // The signal that ended the child for a CrashExit.
    int exitCode() const { return exit_code; }
    QProcess::ExitStatus exitStatus() const { return exit_status; }

    QByteArray readAllStandardOutput();
    QByteArray readAllStandardError();
    // Closes the child's standard input once what was written has gone to it.
    void closeWriteChannel();
    void terminate();
    void kill();

    qint64 bytesAvailable() const override;
    // What was written and has not gone to the child yet; what a child that closed its input did not take is dropped.
    qint64 bytesToWrite() const override { return buffers[0].size(); }
    bool isSequential() const override { return true; }

signals:
    void readyReadStandardOutput();
    void readyReadStandardError();
    void finished(int exit_code, QProcess::ExitStatus exit_status);

protected:
    qint64 readData(char* data, qint64 max_size) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    enum event : unsigned
    {
        got_output = 1,
        got_errors = 2,
        ended = 4,
    };
    // Waits up to timeout_ms for the child's pipes and its end, handles what came and says what it was.
    unsigned wait_once(int timeout_ms);
    // Reads what a pipe holds into its buffer; false when nothing came.
    bool read_pipe(int channel);
    void write_pending();
    // Reaps the child, whose pipes are read to their end first, and tells that it finished.
    void reap();
    void close_descriptors();
    void watch();
    void failed_to_start(const QString& why);

    QString program_name;
    QStringList program_arguments;
    QProcessEnvironment environment;
    QString channel_files[3];
    QProcess::ProcessChannel read_channel = QProcess::StandardOutput;
    limits child_limits;
    struct passed
    {
        int descriptor;
        int target;
    };
    passed passed_descriptors[4] = {};
    int passed_count = 0;

    pid_t pid = 0;
    int pid_descriptor = -1;
    // The program's ends of the child's standard input, output and error; -1 where there is no pipe.
    int pipes[3] = {-1, -1, -1};
    QSocketNotifier* notifiers[3] = {};
    QSocketNotifier* end_notifier = nullptr;
    QByteArray buffers[3];
    bool close_input_when_written = false;
    bool started = false;
    int exit_code = 0;
    QProcess::ExitStatus exit_status = QProcess::NormalExit;
    QProcess::ProcessError last_error = QProcess::UnknownError;
};

} // namespace lv
