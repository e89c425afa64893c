#include "lv/image/out_of_process_decoder.h"

#include "lv/foundation/child_process.h"
#include "lv/foundation/process_wait.h"
#include "lv/foundation/qstring_ostream.h"
#include "lv/image/decoded_bitmap_frame.h"
#include "lv/image/image_declared_size.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

namespace lv {

namespace {

using u64 = std::uint64_t;

constexpr u64 mebibyte = u64(1) << 20;
// The time limit is a backstop that no sound file reaches on a busy machine (the user can cancel a load sooner): a
// floor for every decode, then time in proportion to the file's size and its declared pixels, at rates far below
// what the slowest reader (camera files: demosaicing and two noise reductions) needs on a loaded machine.
constexpr u64 time_floor_ms = 30000;
constexpr u64 ms_per_file_mebibyte = 1000;
constexpr u64 ms_per_declared_megapixel = 4000;
// Sanitizer builds run the decoder several times slower.
#ifdef __SANITIZE_ADDRESS__
constexpr u64 slowdown = 4;
#else
constexpr u64 slowdown = 1;
#endif
constexpr u64 longest_time_limit_ms = 600000;
// The widest answer: 16 bytes a pixel (complex numbers), with room for a camera file whose processed image is
// larger than the sensor size it declares (rotated sensors).
constexpr u64 answer_bytes_per_declared_pixel = 32;
constexpr u64 answer_floor_bytes = 64 * mebibyte;
// Undeclared sizes: no reader of a format without a declared size expands a byte into more than this.
constexpr u64 answer_bytes_per_file_byte = 256;
// The address space a decoder starts with (it lowers it once it knows the declared size).
constexpr u64 address_space_floor_bytes = u64(2) << 30;
constexpr u64 address_space_per_file_byte = 64;
// Processor time is never the limit that ends a decode: its threads cannot use more than every processor for the
// longest time limit.
constexpr u64 cpu_seconds_per_processor = longest_time_limit_ms / 1000;
constexpr std::size_t error_text_limit = 4096;
constexpr int status_line_limit = 64;
constexpr std::size_t status_limit_bytes = 16384;

std::mutex default_program_mutex;
QString default_program_override;

QString default_program()
{
    {
        const std::lock_guard<std::mutex> lock(default_program_mutex);
        if (!default_program_override.isEmpty())
            return default_program_override;
    }
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + "/tonequill-decode";
        if (QFileInfo(beside).isExecutable())
            return beside;
    }
    return QStringLiteral(TQ_DECODE_PROGRAM);
}

u64 saturating_add(u64 a, u64 b)
{
    u64 sum;
    return __builtin_add_overflow(a, b, &sum) ? ~u64(0) : sum;
}

u64 saturating_times(u64 a, u64 b)
{
    u64 product;
    return __builtin_mul_overflow(a, b, &product) ? ~u64(0) : product;
}

struct descriptor
{
    int fd = -1;
    explicit descriptor(int value) : fd(value) {}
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

QString format_shown(const QString& format)
{
    return format.isEmpty() ? QStringLiteral("image") : format;
}

// Seconds as a message says them: "0.3", "30", "57.6".
QString seconds_shown(int ms)
{
    return QString::number(ms / 1000.0, 'g', 3);
}

} // namespace

out_of_process_decoder::out_of_process_decoder() : program(default_program()), memory_bytes(physical_memory_bytes()) {}

void out_of_process_decoder::set_default_program(const QString& program)
{
    const std::lock_guard<std::mutex> lock(default_program_mutex);
    default_program_override = program;
}

int out_of_process_decoder::time_limit_ms_for(std::uint64_t file_bytes, std::uint64_t declared_pixels)
{
    // Whole milliseconds of exact products: no step anywhere, and more bytes or pixels never give less time.
    const u64 from_file = saturating_times(file_bytes, ms_per_file_mebibyte) / mebibyte;
    const u64 from_pixels = saturating_times(declared_pixels, ms_per_declared_megapixel) / mebibyte;
    const u64 ms = saturating_add(time_floor_ms, saturating_times(saturating_add(from_file, from_pixels), slowdown));
    return int(std::min(ms, longest_time_limit_ms));
}

std::uint64_t out_of_process_decoder::answer_limit_bytes_for(std::uint64_t file_bytes, std::uint64_t declared_pixels)
{
    const u64 from_file = declared_pixels ? saturating_times(declared_pixels, answer_bytes_per_declared_pixel)
                                          : saturating_times(file_bytes, answer_bytes_per_file_byte);
    return std::max(answer_floor_bytes, from_file);
}

out_of_process_decoder::result out_of_process_decoder::decode_file(int descriptor, std::uint64_t file_bytes,
                                                                   const QString& name, const QString& suffix) const
{
    return run(descriptor, file_bytes, name, suffix);
}

out_of_process_decoder::result out_of_process_decoder::decode_data(const QByteArray& bytes, const QString& name) const
{
    // The bytes go in a memory file of their own, which the decoder maps as it maps a file.
    const descriptor input(::memfd_create("tonequill-encoded", MFD_CLOEXEC));
    result failed;
    if (input.fd < 0) {
        failed.failure =
            QString("The image decoder could not be run: %1.").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return failed;
    }
    for (qint64 written = 0; written < bytes.size();) {
        const ssize_t count = ::write(input.fd, bytes.constData() + written, std::size_t(bytes.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            failed.failure = QStringLiteral("Not enough memory.");
            return failed;
        }
        written += count;
    }
    return run(input.fd, u64(bytes.size()), name, QString());
}

out_of_process_decoder::result out_of_process_decoder::run(int input, std::uint64_t file_bytes, const QString& name,
                                                           const QString& suffix) const
{
    result out;
    // The user may end the decode while it runs; a wait begun inside another one's events does not start.
    process_wait wait(name);
    if (wait.cancelled()) {
        out.cancelled = true;
        return out;
    }
    const QString missing = QStringLiteral("The image cannot be opened: its decoder is missing.");
    if (!QFileInfo(program).isExecutable()) {
        std::cerr << "The decoder " << program << " is missing or cannot be run." << std::endl;
        out.failure = missing;
        return out;
    }
    const descriptor answer(::memfd_create("tonequill-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (answer.fd < 0) {
        out.failure =
            QString("The image decoder could not be run: %1.").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return out;
    }

    child_process child;
    child_process::limits limits;
    limits.cpu_seconds =
        cpu_seconds ? cpu_seconds : cpu_seconds_per_processor * std::max(1u, std::thread::hardware_concurrency());
    limits.no_core_file = true;
    limits.oom_score_adj = 1000;
    limits.file_size_bytes =
        saturating_add(std::min(saturating_times(memory_bytes, 2), ~u64(0) / 4), decoded_bitmap_frame_overhead_limit);
#ifndef __SANITIZE_ADDRESS__
    // The decoder lowers this to what its declared size needs; a format that declares none keeps it.
    limits.address_space_bytes =
        std::min(saturating_add(address_space_floor_bytes, saturating_times(file_bytes, address_space_per_file_byte)),
                 saturating_add(saturating_times(memory_bytes, 2), file_bytes));
#endif
    child.set_limits(limits);
    // Its findings and messages come through pipes of this side's own, drained for as long as it runs and kept up to
    // their limits: a decoder never waits on a full pipe, and one that says too much is still answered when it ends.
    int status_ends[2], error_ends[2];
    if (::pipe2(status_ends, O_CLOEXEC) != 0) {
        out.failure =
            QString("The image decoder could not be run: %1.").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return out;
    }
    const descriptor status_read(status_ends[0]);
    descriptor status_write(status_ends[1]);
    if (::pipe2(error_ends, O_CLOEXEC) != 0) {
        out.failure =
            QString("The image decoder could not be run: %1.").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return out;
    }
    const descriptor errors_read(error_ends[0]);
    descriptor errors_write(error_ends[1]);
    ::fcntl(status_read.fd, F_SETFL, O_NONBLOCK);
    ::fcntl(errors_read.fd, F_SETFL, O_NONBLOCK);
    child.pass_descriptor(input, 0);
    child.pass_descriptor(status_write.fd, 1);
    child.pass_descriptor(errors_write.fd, 2);
    child.pass_descriptor(answer.fd, 3);
    child.setStandardInputFile(QProcess::nullDevice());
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());

    QElapsedTimer clock;
    clock.start();
    int time_limit = time_limit_ms > 0 ? time_limit_ms : time_limit_ms_for(file_bytes, 0);
    // The decoders allocate their bitmaps with malloc, zero-filled.
    child.setProcessEnvironment(child_process::huge_page_environment());
    // The size rule counts against what the system can give now, never more than memory_bytes.
    child.start(program, {name, suffix, QString::number(std::min(memory_bytes, available_memory_bytes()))},
                QIODevice::ReadOnly);
    if (!child.waitForStarted(30000)) {
        std::cerr << "The decoder " << program << " cannot be run: " << child.errorString() << std::endl;
        out.failure = missing;
        return out;
    }
    // Only the child writes now: the pipes end when it does.
    status_write.reset();
    errors_write.reset();

    u64 declared_pixels = 0;
    bool declared = false;
    QString failure_line;
    std::string errors, status;
    bool errors_cut = false;
    int lines = 0;
    // True when some of what came is dropped. A megabyte at most a time, so that a decoder that writes without end
    // cannot keep this from its time limit.
    const auto read_pipe = [](int fd, std::string& into, std::size_t limit) {
        char buffer[16384];
        bool cut = false;
        for (int chunk = 0; chunk < 64; ++chunk) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            const std::size_t kept = std::min(std::size_t(got), limit - std::min(limit, into.size()));
            into.append(buffer, kept);
            cut = cut || kept < std::size_t(got);
        }
        return cut;
    };
    const auto read_status = [&] {
        read_pipe(status_read.fd, status, status_limit_bytes);
        errors_cut = read_pipe(errors_read.fd, errors, error_text_limit) || errors_cut;
        for (std::size_t end; lines < status_line_limit && (end = status.find('\n')) != std::string::npos;) {
            ++lines;
            const QString line = QString::fromUtf8(status.data(), int(end)).trimmed();
            status.erase(0, end + 1);
            const QString key = line.section(' ', 0, 0), value = line.section(' ', 1);
            if (key == "format" && out.format.isEmpty()) {
                out.format = value.left(32);
            } else if (key == "declared" && !declared) {
                // The first declaration only: it comes before any reader has run.
                declared = true;
                const u64 width = value.section(' ', 0, 0).toULongLong(),
                          height = value.section(' ', 1, 1).toULongLong();
                declared_pixels = std::max<u64>(saturating_times(width, height), 1);
                if (time_limit_ms <= 0)
                    time_limit = time_limit_ms_for(file_bytes, declared_pixels);
            } else if (key == "damage" && out.damage.isEmpty()) {
                out.damage = value.left(1024);
            } else if (key == "failure" && failure_line.isEmpty()) {
                failure_line = value.left(1024);
            }
        }
    };
    bool timed_out = false;
    while (child.state() != QProcess::NotRunning) {
        const qint64 left = time_limit - clock.elapsed();
        if (left <= 0) {
            timed_out = true;
            break;
        }
        const int slice = int(std::min<qint64>(left, 20));
        if (!wait.handled())
            child.waitForFinished(slice);
        else if (!wait.wait_for(slice))
            break;
        read_status();
    }
    child.end();
    if (wait.cancelled()) {
        out.cancelled = true;
        out.format.clear();
        out.damage.clear();
        return out;
    }
    read_status();
    if (!errors.empty())
        std::cerr << "tonequill-decode " << name << ": " << errors << (errors.back() == '\n' ? "" : "\n")
                  << (errors_cut ? "...\n" : "");

    out.time_limit_ms = time_limit;
    const QString shown = format_shown(out.format);
    const QString out_of_memory = QString("The %1 image needs more memory than this machine can give.").arg(shown);
    if (timed_out) {
        out.failure = QString("The %1 file could not be read within %2 seconds.").arg(shown, seconds_shown(time_limit));
        return out;
    }
    if (child.exitStatus() != QProcess::NormalExit) {
        // The signal that ended the child comes as its exit code. A SIGKILL this side did not send is the
        // kernel's out-of-memory killer (the decoder is its first choice); its processor-time limit ends it with
        // SIGXCPU; any other signal is a reader that broke down.
        if (child.exitCode() == SIGKILL)
            out.failure = out_of_memory;
        else if (child.exitCode() == SIGXCPU)
            out.failure = QString("The %1 file could not be read within the processor time it was given.").arg(shown);
        else
            out.failure = QString("The %1 file is damaged: its decoder broke down on it.").arg(shown);
        return out;
    }
    switch (child.exitCode()) {
    case decoder_exit_decoded:
        break;
    case decoder_exit_unknown_format:
        out.failure = QStringLiteral("Unknown image format.");
        return out;
    case decoder_exit_refused:
        out.failure = failure_line.isEmpty()
                          ? QStringLiteral("Its declared size does not fit in memory or its file is too short for it.")
                          : failure_line;
        return out;
    case decoder_exit_out_of_memory:
        out.failure = out_of_memory;
        return out;
    case decoder_exit_not_decoded:
    case decoder_exit_no_output:
        out.failure = failure_line.isEmpty() ? QString("The %1 data cannot be decoded.").arg(shown) : failure_line;
        return out;
    case decoder_exit_not_run:
        out.failure = missing;
        return out;
    default:
        // An exit the decoder itself does not give (a sanitizer's report).
        out.failure = QString("The %1 file is damaged: its decoder broke down on it.").arg(shown);
        return out;
    }

    // The decoder has ended and been reaped: nothing can change the answer's size once it is sealed.
    if (::fcntl(answer.fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        out.failure = QString("The %1 data cannot be decoded: its answer cannot be sealed.").arg(shown);
        return out;
    }
    const u64 limit = std::min(answer_limit_bytes_for(file_bytes, declared ? declared_pixels : 0), memory_bytes);
    std::string frame_failure;
    decoded_bitmap_frame_narrowing narrow;
    if (narrow_rgba16)
        narrow = [&](const void* profile, std::size_t profile_bytes) {
            return narrow_rgba16(out.format, profile, profile_bytes);
        };
    decoded_bitmap_frame_bitmap frame = read_decoded_bitmap_frame(answer.fd, limit, frame_failure, narrow);
    if (!frame) {
        out.failure = QString("The %1 data cannot be decoded: %2.").arg(shown, QString::fromStdString(frame_failure));
        return out;
    }
    out.bitmap.reset(frame.release());
    return out;
}

} // namespace lv
