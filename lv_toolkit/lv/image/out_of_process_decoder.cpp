#include "lv/image/out_of_process_decoder.h"

#include "lv/foundation/qstring_ostream.h"
#include "lv/image/decoded_bitmap_frame.h"
#include "lv/image/image_declared_size.h"

#include <FreeImage.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace lv {

namespace {

// FreeImage's readers of rarely used formats, several known to break on damaged files. JPEG, PNG, TIFF, camera
// RAW, WebP, GIF, BMP and OpenEXR stay in the program: common, hardened, and too large to copy through a pipe
// at no cost.
constexpr int out_of_process_formats[] = {FIF_ICO,   FIF_JNG,  FIF_KOALA, FIF_LBM,    FIF_MNG, FIF_PBM,    FIF_PBMRAW,
                                          FIF_PCD,   FIF_PCX,  FIF_PGM,   FIF_PGMRAW, FIF_PPM, FIF_PPMRAW, FIF_RAS,
                                          FIF_TARGA, FIF_WBMP, FIF_PSD,   FIF_CUT,    FIF_XBM, FIF_XPM,    FIF_DDS,
                                          FIF_HDR,   FIF_SGI,  FIF_J2K,   FIF_JP2,    FIF_PFM, FIF_PICT,   FIF_JXR};

constexpr rlim_t cpu_seconds = 60;
constexpr std::size_t error_text_limit = 4096;
// The decoder's exit code for a file its reader refused, and for a program that could not be run.
constexpr int exit_not_decoded = 3;
constexpr int exit_not_run = 127;

QString default_program()
{
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + "/tonequill-decode";
        if (QFileInfo(beside).isExecutable())
            return beside;
    }
    return QStringLiteral(TQ_DECODE_PROGRAM);
}

struct descriptor
{
    int fd = -1;
    descriptor() = default;
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    ~descriptor() { reset(); }
    void reset()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

bool make_pipe(descriptor& read_end, descriptor& write_end)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    read_end.fd = ends[0];
    write_end.fd = ends[1];
    return true;
}

// A write to a decoder that has died raises SIGPIPE, which would end the program: blocked for this thread while
// the pipe is written, and a SIGPIPE raised meanwhile is taken off the thread.
class sigpipe_blocked
{
public:
    sigpipe_blocked()
    {
        sigset_t pipe_only;
        sigemptyset(&pipe_only);
        sigaddset(&pipe_only, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        was_pending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
    }
    ~sigpipe_blocked()
    {
        if (!was_pending) {
            sigset_t pipe_only;
            sigemptyset(&pipe_only);
            sigaddset(&pipe_only, SIGPIPE);
            const timespec none{0, 0};
            while (sigtimedwait(&pipe_only, nullptr, &none) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    sigpipe_blocked(const sigpipe_blocked&) = delete;
    sigpipe_blocked& operator=(const sigpipe_blocked&) = delete;

private:
    sigset_t previous;
    bool was_pending = false;
};

// What a run of the decoder gave.
struct run_result
{
    QString start_failure;
    bool timed_out = false;
    bool too_large = false;
    int status = 0;
    std::string output;
    std::string errors;
};

run_result run_decoder(const QByteArray& program, const QByteArray& format_name, const QByteArray& input,
                       std::uint64_t output_limit, std::uint64_t address_space_bytes, int time_limit_ms)
{
    run_result result;
    descriptor input_read, input_write, output_read, output_write, errors_read, errors_write;
    if (!make_pipe(input_read, input_write) || !make_pipe(output_read, output_write) ||
        !make_pipe(errors_read, errors_write)) {
        result.start_failure = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    // Everything the child needs is made before the fork: between fork and exec only async-signal-safe calls.
    const QByteArray name = "tonequill-decode";
    char* const arguments[] = {const_cast<char*>(name.constData()), const_cast<char*>(format_name.constData()),
                               nullptr};
    const pid_t parent = ::getpid();
    sigset_t no_signals;
    sigemptyset(&no_signals);

    sigpipe_blocked quiet_pipe;
    const pid_t child = ::fork();
    if (child < 0) {
        result.start_failure = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }
    if (child == 0) {
        // Dies with the thread that waits for it, whatever ends the program.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(exit_not_run);
        if (::dup2(input_read.fd, STDIN_FILENO) < 0 || ::dup2(output_write.fd, STDOUT_FILENO) < 0 ||
            ::dup2(errors_write.fd, STDERR_FILENO) < 0)
            ::_exit(exit_not_run);
        ::close_range(3, ~0u, 0);
        ::signal(SIGPIPE, SIG_DFL);
        ::sigprocmask(SIG_SETMASK, &no_signals, nullptr);
        const rlimit cpu{cpu_seconds, cpu_seconds + 1};
        ::setrlimit(RLIMIT_CPU, &cpu);
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        if (address_space_bytes) {
            const rlimit address_space{rlim_t(address_space_bytes), rlim_t(address_space_bytes)};
            ::setrlimit(RLIMIT_AS, &address_space);
        }
        ::execv(program.constData(), arguments);
        ::_exit(exit_not_run);
    }
    input_read.reset();
    output_write.reset();
    errors_write.reset();
    ::fcntl(input_write.fd, F_SETFL, ::fcntl(input_write.fd, F_GETFL) | O_NONBLOCK);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(time_limit_ms);
    qint64 written = 0;
    if (input.isEmpty())
        input_write.reset();
    char buffer[1 << 16];
    while (output_read.fd >= 0 || errors_read.fd >= 0) {
        pollfd watched[3];
        descriptor* owners[3];
        nfds_t count = 0;
        for (descriptor* d : {&input_write, &output_read, &errors_read})
            if (d->fd >= 0) {
                watched[count] = pollfd{d->fd, short(d == &input_write ? POLLOUT : POLLIN), 0};
                owners[count++] = d;
            }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            result.timed_out = true;
            break;
        }
        const int ready = ::poll(watched, count, int(std::min<long long>(left, 1000)));
        if (ready < 0 && errno != EINTR) {
            result.start_failure = QString::fromLocal8Bit(std::strerror(errno));
            break;
        }
        for (nfds_t i = 0; ready > 0 && i < count; ++i) {
            if (!watched[i].revents)
                continue;
            descriptor& d = *owners[i];
            if (&d == &input_write) {
                const ssize_t sent = ::write(d.fd, input.constData() + written, std::size_t(input.size() - written));
                if (sent > 0)
                    written += sent;
                // A decoder that stopped reading (it failed or has all it needs) closes the way in.
                if ((sent < 0 && errno != EAGAIN && errno != EINTR) || written == input.size())
                    d.reset();
                continue;
            }
            const ssize_t got = ::read(d.fd, buffer, sizeof buffer);
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (got <= 0) {
                d.reset();
                continue;
            }
            if (&d == &errors_read) {
                result.errors.append(
                    buffer,
                    std::min(std::size_t(got), error_text_limit - std::min(error_text_limit, result.errors.size())));
            } else if (result.output.size() + std::size_t(got) > output_limit) {
                result.too_large = true;
                break;
            } else {
                result.output.append(buffer, std::size_t(got));
            }
        }
        if (result.too_large || !result.start_failure.isEmpty())
            break;
    }
    // A decoder that closed its output may still run: it gets until the deadline to end.
    bool ended = false;
    while (!result.timed_out && result.start_failure.isEmpty() && !result.too_large && !ended) {
        const pid_t waited = ::waitpid(child, &result.status, WNOHANG);
        if (waited == child || (waited < 0 && errno != EINTR))
            ended = true;
        else if (std::chrono::steady_clock::now() >= deadline)
            result.timed_out = true;
        else
            ::usleep(1000);
    }
    if (!ended) {
        ::kill(child, SIGKILL);
        while (::waitpid(child, &result.status, 0) < 0 && errno == EINTR) {
        }
    }
    return result;
}

} // namespace

out_of_process_decoder::out_of_process_decoder() : program(default_program()), memory_bytes(physical_memory_bytes()) {}

bool out_of_process_decoder::decodes(int format)
{
    return std::find(std::begin(out_of_process_formats), std::end(out_of_process_formats), format) !=
           std::end(out_of_process_formats);
}

image_freeimage::bitmap_ptr out_of_process_decoder::decode(int format, const QByteArray& bytes, QString& failure) const
{
    const char* format_name = FreeImage_GetFormatFromFIF(FREE_IMAGE_FORMAT(format));
    const QString shown = format_name ? QString(format_name) : QStringLiteral("image");
    const QString missing = QString("The image cannot be opened: the decoder for %1 files is missing.").arg(shown);
    if (!format_name || !decodes(format)) {
        failure = QString("The %1 data cannot be decoded.").arg(shown);
        return nullptr;
    }
    if (!QFileInfo(program).isExecutable()) {
        std::cerr << "The decoder " << program << " is missing or cannot be run." << std::endl;
        failure = missing;
        return nullptr;
    }
    // The decoder holds the encoded file, FreeImage's bitmap and the answer at once.
    std::uint64_t address_space = 0;
#ifndef __SANITIZE_ADDRESS__
    address_space = 2 * memory_bytes + 2 * std::uint64_t(bytes.size()) + (std::uint64_t(1) << 30);
#endif
    run_result run = run_decoder(QFile::encodeName(program), format_name, bytes,
                                 memory_bytes + decoded_bitmap_frame_overhead_limit, address_space, time_limit_ms);
    if (!run.errors.empty())
        std::cerr << "tonequill-decode " << format_name << ": " << run.errors
                  << (run.errors.back() == '\n' ? "" : "\n");
    if (!run.start_failure.isEmpty()) {
        failure = QString("The %1 decoder could not be run: %2.").arg(shown, run.start_failure);
        return nullptr;
    }
    if (run.timed_out) {
        failure = QString("The %1 data cannot be decoded: its decoder took longer than %2 seconds.")
                      .arg(shown)
                      .arg(time_limit_ms / 1000.0);
        return nullptr;
    }
    if (run.too_large) {
        failure = QString("The %1 data cannot be decoded: the decoded image is larger than the memory of this "
                          "machine can hold.")
                      .arg(shown);
        return nullptr;
    }
    const int code = WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
    if (code == exit_not_run && run.output.empty()) {
        failure = missing;
        return nullptr;
    }
    if (code == exit_not_decoded) {
        failure = QString("The %1 data cannot be decoded.").arg(shown);
        return nullptr;
    }
    // A signal, or an exit the decoder itself does not give (a sanitizer's report).
    if (code != 0) {
        failure = QString("The %1 file is damaged: its decoder broke down on it.").arg(shown);
        return nullptr;
    }
    std::string frame_failure;
    decoded_bitmap_frame_bitmap frame = read_decoded_bitmap_frame(
        reinterpret_cast<const unsigned char*>(run.output.data()), run.output.size(), memory_bytes, frame_failure);
    if (!frame) {
        failure = QString("The %1 data cannot be decoded: %2.").arg(shown, QString::fromStdString(frame_failure));
        return nullptr;
    }
    return image_freeimage::bitmap_ptr(frame.release());
}

} // namespace lv
