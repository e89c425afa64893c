#include "main_window/settings_file_check.h"

#include "engine/color_point_meta_types.h"

#include "lv/foundation/child_process.h"
#include "lv/foundation/descriptor_io.h"
#include "lv/foundation/write_file_whole.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStringList>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The child maps the whole program (Qt, the image libraries) before it reads a byte; what a settings file asks
// beyond this is damage. Qt asks for the count a stream declares at once, so a damaged count fails here.
constexpr std::uint64_t address_space_bytes = std::uint64_t(1) << 30;
// Under AddressSanitizer the address space cannot be bounded (its shadow memory reserves terabytes); its
// allocator refuses single blocks beyond this instead.
constexpr int sanitizer_allocation_mb = 256;
constexpr std::uint64_t cpu_seconds = 10;
// What the child said on its error channel, shown when it broke down.
constexpr int error_text_shown = 2000;
constexpr qint64 record_size_limit = 4096;
// The program writes a few kilobytes; Qt holds a file several times over while it reads it, so a file this large
// is no settings file of the program's (and is not hashed to its end).
constexpr qint64 settings_size_limit = qint64(64) << 20;
constexpr qint64 read_chunk = 64 * 1024;

// What identifies one state of the settings file. The record also names the reader (the program's and Qt's
// versions), so that a new reader checks the file again.
struct file_state
{
    QString path;
    qint64 size = -1;
    qint64 modified_ms = 0;
    QByteArray sha256;

    QByteArray record() const
    {
        const QByteArray reader =
            "settings check 2, " + QCoreApplication::applicationVersion().toUtf8() + ", Qt " + QByteArray(qVersion());
        return reader + '\n' + path.toUtf8() + '\n' + QByteArray::number(size) + '\n' +
               QByteArray::number(modified_ms) + '\n' + sha256.toHex() + '\n';
    }
};

class descriptor
{
public:
    explicit descriptor(int fd) : fd_(fd) {}
    ~descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Opens a file for reading only when it is a regular one, looked at before it is opened (opening a pipe waits for a
// writer, opening a device may act on it) and again through the descriptor, without waiting: something swapped in
// between is found too. `flags` adds to the opening (O_NOFOLLOW). -1 when it cannot be opened or is no regular file.
int open_regular_file(const QByteArray& name, int flags, struct stat& seen)
{
    if (::stat(name.constData(), &seen) != 0 || !S_ISREG(seen.st_mode))
        return -1;
    int fd;
    do
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &seen) != 0 || !S_ISREG(seen.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QString kind_of(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("no regular file");
}

enum class file_reading
{
    // Missing or unreadable: Qt reads nothing from it.
    nothing_to_read,
    read,
    damaged,
};

// Reads the file's state, its hash over at most settings_size_limit bytes. A path that is no regular file is not
// opened.
file_reading read_file_state(const QString& path, file_state& state)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat seen
    {
    };
    if (::stat(name.constData(), &seen) != 0)
        return file_reading::nothing_to_read;
    if (!S_ISREG(seen.st_mode)) {
        struct stat own
        {
        };
        const bool link = ::lstat(name.constData(), &own) == 0 && S_ISLNK(own.st_mode);
        qWarning("The settings file %s is %s%s, not a regular file", qUtf8Printable(path), link ? "a link to " : "",
                 qUtf8Printable(kind_of(seen.st_mode)));
        return file_reading::damaged;
    }
    const descriptor file(open_regular_file(name, 0, seen));
    if (file.get() < 0) {
        // Gone or unreadable since the look, or something else in its place now.
        if (::stat(name.constData(), &seen) == 0 && !S_ISREG(seen.st_mode)) {
            qWarning("The settings file %s is %s, not a regular file", qUtf8Printable(path),
                     qUtf8Printable(kind_of(seen.st_mode)));
            return file_reading::damaged;
        }
        return file_reading::nothing_to_read;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk(int(read_chunk), Qt::Uninitialized);
    qint64 size = 0;
    while (size <= settings_size_limit) {
        const std::int64_t count =
            lv::read_at(file.get(), chunk.data(), std::uint64_t(read_chunk), std::uint64_t(size));
        if (count < 0)
            return file_reading::nothing_to_read;
        if (count == 0)
            break;
        hash.addData(chunk.constData(), int(count));
        size += count;
    }
    if (size > settings_size_limit) {
        qWarning("The settings file %s is larger than %lld MiB", qUtf8Printable(path),
                 static_cast<long long>(settings_size_limit >> 20));
        return file_reading::damaged;
    }
    state.path = QFileInfo(path).absoluteFilePath();
    state.size = size;
    state.modified_ms = qint64(seen.st_mtim.tv_sec) * 1000 + seen.st_mtim.tv_nsec / 1000000;
    state.sha256 = hash.result();
    return file_reading::read;
}

// A record that is missing, damaged, of another file or reader, or no regular file of its own (a link) just does not
// match.
bool recorded_as_sound(const QString& record_path, const file_state& state)
{
    if (record_path.isEmpty())
        return false;
    struct stat seen
    {
    };
    const descriptor record(open_regular_file(QFile::encodeName(record_path), O_NOFOLLOW, seen));
    if (record.get() < 0 || seen.st_size > record_size_limit)
        return false;
    QByteArray bytes(int(record_size_limit) + 1, Qt::Uninitialized);
    const std::int64_t count = lv::read_at(record.get(), bytes.data(), std::uint64_t(bytes.size()), 0);
    if (count < 0 || count > record_size_limit)
        return false;
    bytes.resize(int(count));
    return bytes == state.record();
}

void record_as_sound(const QString& record_path, const file_state& state)
{
    if (record_path.isEmpty())
        return;
    QDir().mkpath(QFileInfo(record_path).absolutePath());
    // A link at the record's name is replaced, never written through.
    const lv::file_write_result written = lv::write_file_whole(record_path, state.record(), lv::file_link::replace);
    if (!written)
        qWarning("The record of the settings check could not be written: %s", qUtf8Printable(written.message()));
}

enum class child_verdict
{
    sound,
    damaged,
    not_run,
};

child_verdict run_check_child(const QString& path, const settings_check_options& options)
{
    lv::child_process child;
    lv::child_process::limits limits;
    limits.cpu_seconds = cpu_seconds;
    limits.no_core_file = true;
#ifdef __SANITIZE_ADDRESS__
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString asan = environment.value("ASAN_OPTIONS");
    environment.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + ":") +
                                           QString("max_allocation_size_mb=%1").arg(sanitizer_allocation_mb));
    child.setProcessEnvironment(environment);
#else
    limits.address_space_bytes = address_space_bytes;
#endif
    child.set_limits(limits);
    child.setStandardInputFile(QProcess::nullDevice());
    child.start(options.program, {QString(settings_check_option), path});
    if (!child.waitForStarted(options.time_limit_ms)) {
        qWarning("The settings file %s could not be checked: %s", qUtf8Printable(path),
                 qUtf8Printable(child.errorString()));
        return child_verdict::not_run;
    }
    const bool finished = child.waitForFinished(options.time_limit_ms);
    if (!finished) {
        child.kill();
        child.waitForFinished(-1);
    }
    // A child that ended before it began to read (its program missing a library, a loader that failed under the
    // limits, a machine too busy to start it in time) says nothing about the file.
    const QByteArray said = child.readAllStandardError().right(error_text_shown).trimmed();
    if (!child.readAllStandardOutput().split('\n').contains(settings_check_started)) {
        qWarning("The settings file %s could not be checked: the check ended before it started%s%s",
                 qUtf8Printable(path), said.isEmpty() ? "" : ":\n", said.constData());
        return child_verdict::not_run;
    }
    if (!finished) {
        qWarning("Reading the settings file %s took longer than %d seconds", qUtf8Printable(path),
                 options.time_limit_ms / 1000);
        return child_verdict::damaged;
    }
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        return child_verdict::sound;
    if (child.exitStatus() == QProcess::CrashExit)
        qWarning("Reading the settings file %s broke down%s%s", qUtf8Printable(path), said.isEmpty() ? "" : ":\n",
                 said.constData());
    else
        qWarning("Reading the settings file %s failed with exit code %d%s%s", qUtf8Printable(path), child.exitCode(),
                 said.isEmpty() ? "" : ":\n", said.constData());
    return child_verdict::damaged;
}

} // namespace

int run_settings_file_check(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], settings_check_option) != 0)
        return -1;
    register_color_point_meta_types();
    std::printf("%s\n", settings_check_started);
    std::fflush(stdout);
    QSettings settings(QFile::decodeName(argv[2]), QSettings::IniFormat);
    for (const QString& key : settings.allKeys())
        settings.value(key);
    return 0;
}

bool settings_file_is_sound(const QString& path, const settings_check_options& options)
{
    file_state state;
    const file_reading reading = read_file_state(path, state);
    if (reading != file_reading::read)
        return reading == file_reading::nothing_to_read;
    if (recorded_as_sound(options.record_path, state))
        return true;
    const child_verdict verdict = run_check_child(path, options);
    if (verdict == child_verdict::sound)
        record_as_sound(options.record_path, state);
    return verdict != child_verdict::damaged;
}
