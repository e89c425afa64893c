#include "lv/foundation/write_file_whole.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <mutex>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace lv {

namespace {

std::atomic<long> reported_name_max{0};
std::mutex made_beside_target_lock;
std::function<void(const QString&)> made_beside_target;

QString system_reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

file_write_result failure(const QString& path, file_write_result::step step, const QString& reason, int error_code)
{
    file_write_result result;
    result.failed = step;
    result.path = path;
    result.reason = reason;
    result.error_code = error_code;
    return result;
}

// The file a path names, symbolic links followed (a chain that loops ends at its last link).
QString resolved_target(const QString& path)
{
    QString target = path;
    for (int links = 0; links < 40; ++links) {
        const QFileInfo info(target);
        if (!info.isSymLink())
            break;
        target = info.symLinkTarget();
    }
    return target;
}

int open_retrying(const QByteArray& name, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = ::open(name.constData(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int open_at_retrying(int folder, const QByteArray& name, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = ::openat(folder, name.constData(), flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// The longest name, in bytes, that a folder takes. No file system Linux has needs a name shorter than 255 bytes
// where it reports more: vfat and exFAT report 1530 (255 UTF-16 units at up to 6 bytes each) and take 255 units,
// which 255 bytes of UTF-8 never exceed.
int longest_name(const QString& folder)
{
    long reported = reported_name_max.load(std::memory_order_relaxed);
    if (reported <= 0)
        reported = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return reported > 0 ? int(std::min(reported, 255L)) : 255;
}

// Bytes a writer's name leaves free for the writer's own temporary beside it, named by appending to it (ExifTool's
// "<name>_exiftool_tmp" adds 13).
constexpr int room_for_writers_temporary = 16;

QString random_text()
{
    return QString::number(QRandomGenerator::global()->generate64(), 36).rightJustified(13, '0');
}

// "<as much of base as fits>-<13 random characters><ending>" in at most that many bytes, never half a character.
QString name_within(QString base, const QString& ending, int bytes)
{
    const QString rest = "-" + random_text() + ending;
    const int room = bytes - QFile::encodeName(rest).size();
    while (!base.isEmpty() && QFile::encodeName(base).size() > room)
        base.chop(base.size() > 1 && QChar(base.back()).isLowSurrogate() ? 2 : 1);
    return base + rest;
}

// The names in a folder, "." and ".." left out.
std::vector<QByteArray> entry_names(int folder)
{
    std::vector<QByteArray> names;
    if (DIR* listing = ::fdopendir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))) {
        while (const dirent* entry = ::readdir(listing))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        ::closedir(listing);
    }
    return names;
}

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A folder of the write's own beside the target: on its file system, so that the rename out of it stays one step,
// and open to this user alone, so that no one else can put anything in it. A writer that works by name (ExifTool
// writes "<file>_exiftool_tmp" beside the file it is given, and follows a link found there) meets nothing in it that
// the write did not make. Hidden and named after the target for a reader who finds one left by a crash. Removed with
// everything in it when this ends.
class private_folder
{
public:
    private_folder() = default;
    ~private_folder() { remove(); }
    private_folder(const private_folder&) = delete;
    private_folder& operator=(const private_folder&) = delete;

    // Makes it; errno when it cannot be made.
    bool make(const QString& target)
    {
        const QFileInfo info(target);
        parent_ = QFile::encodeName(info.absolutePath());
        longest_ = longest_name(info.absolutePath());
        for (int attempt = 0; attempt < 100 && path_.isEmpty(); ++attempt) {
            const QByteArray path =
                parent_ + "/." + QFile::encodeName(name_within(info.completeBaseName(), ".tmp", longest_ - 1));
            if (::mkdir(path.constData(), 0700) == 0)
                path_ = path;
            else if (errno != EEXIST)
                return false;
        }
        if (path_.isEmpty()) {
            errno = EEXIST;
            return false;
        }
        fd_ = open_retrying(path_, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (fd_ < 0 || ::fstat(fd_, &own_) != 0) {
            const int error = errno;
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = -1;
            ::rmdir(path_.constData());
            errno = error;
            return false;
        }
        reach_ = pinned_path();
        pinned_ = !reach_.isEmpty();
        if (!pinned_)
            reach_ = QFile::decodeName(path_);
        return true;
    }

    int fd() const { return fd_; }
    QString path() const { return QFile::decodeName(path_); }
    // The longest name its file system takes.
    int longest() const { return longest_; }

    // The path by which writers reach a file in it.
    QString path_of(const QByteArray& name) const { return reach_ + "/" + QFile::decodeName(name); }

    // Whether the folder is the one this write made: whoever could remove it while it was empty could have put a
    // folder of their own at its name, which would be theirs; what this user makes in the folder is owned by the
    // folder's owner only in a folder of this user's (or on a file system without owners, which has no links either).
    bool owns(int file) const
    {
        struct stat made
        {
        };
        return ::fstat(file, &made) == 0 && own_.st_uid == made.st_uid;
    }

    // Whether the writers' path led to this folder all along: it does through the descriptor; by name only while the
    // name still leads here (where it did not, they wrote elsewhere, and this folder holds nothing of theirs).
    bool reached() const { return pinned_ || named_so(); }

    // Leaves a folder that is not the write's own, taking only the file the write made in it.
    void forsake(const QByteArray& name)
    {
        ::unlinkat(fd_, name.constData(), 0);
        ::close(fd_);
        fd_ = -1;
    }

    // Removes what a writer left in it, and the folder, also when someone renamed it.
    void remove()
    {
        if (fd_ < 0)
            return;
        for (const QByteArray& name : entry_names(fd_))
            if (::unlinkat(fd_, name.constData(), 0) != 0 && errno == EISDIR)
                ::unlinkat(fd_, name.constData(), AT_REMOVEDIR);
        const bool at_its_name = named_so();
        ::close(fd_);
        fd_ = -1;
        if (at_its_name) {
            ::rmdir(path_.constData());
            return;
        }
        const int parent = open_retrying(parent_, O_RDONLY | O_DIRECTORY);
        if (parent < 0)
            return;
        for (const QByteArray& name : entry_names(parent)) {
            struct stat found
            {
            };
            if (::fstatat(parent, name.constData(), &found, AT_SYMLINK_NOFOLLOW) == 0 && same_file(found, own_)) {
                ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
                break;
            }
        }
        ::close(parent);
    }

private:
    bool named_so() const
    {
        struct stat named
        {
        };
        return ::lstat(path_.constData(), &named) == 0 && same_file(own_, named);
    }

    // The folder through this process's descriptor of it, where the system gives that path to other processes of
    // this user too (ExifTool): someone who may write in the target's folder can rename the folder and put a link at
    // its name, which a path through the name would follow. Empty where there is no such path.
    QString pinned_path() const
    {
        // A process that may not be dumped keeps its /proc entries from other processes.
        if (::prctl(PR_GET_DUMPABLE) != 1)
            return QString();
        const QString path = QStringLiteral("/proc/%1/fd/%2").arg(::getpid()).arg(fd_);
        struct stat seen
        {
        };
        if (::stat(QFile::encodeName(path).constData(), &seen) != 0 || !same_file(seen, own_))
            return QString();
        return path;
    }

    QByteArray parent_;
    QByteArray path_;
    int longest_ = 255;
    int fd_ = -1;
    struct stat own_
    {
    };
    QString reach_;
    bool pinned_ = false;
};

// The name of the file the writer gets: named after the target, with its suffix for writers that choose the type by
// it, and short enough that the writer may name its own temporary after it. Not to be guessed, so that no writer that
// is led elsewhere by name (where the folder cannot be reached through its descriptor) meets a file of that name.
QByteArray writers_file_name(const QString& target, int longest)
{
    const QFileInfo info(target);
    const int room = longest - room_for_writers_temporary;
    QString suffix = info.suffix().isEmpty() ? QString() : "." + info.suffix();
    // No image type has a suffix that long.
    if (QFile::encodeName(suffix).size() > room / 2)
        suffix.clear();
    return QFile::encodeName(name_within(info.completeBaseName(), suffix, room));
}

void tell_made_beside_target(const QString& made)
{
    std::function<void(const QString&)> hook;
    {
        const std::lock_guard<std::mutex> held(made_beside_target_lock);
        hook = made_beside_target;
    }
    if (hook)
        hook(made);
}

QString write_all(const QString& temporary, const QByteArray& bytes, int& error)
{
    const int fd = open_retrying(QFile::encodeName(temporary), O_WRONLY | O_TRUNC | O_NOFOLLOW);
    if (fd < 0) {
        error = errno;
        return system_reason(error);
    }
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t count = ::write(fd, data, std::size_t(left));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            error = count < 0 ? errno : EIO;
            ::close(fd);
            return system_reason(error);
        }
        data += count;
        left -= count;
    }
    if (::close(fd) != 0 && errno != EINTR) {
        error = errno;
        return system_reason(error);
    }
    return QString();
}

} // namespace

void set_reported_name_max(long bytes)
{
    reported_name_max.store(bytes, std::memory_order_relaxed);
}

void set_made_beside_target_hook(std::function<void(const QString& made)> hook)
{
    const std::lock_guard<std::mutex> held(made_beside_target_lock);
    made_beside_target = std::move(hook);
}

QString file_write_result::message() const
{
    if (failed == step::none)
        return QString();
    return QStringLiteral("Could not write \"%1\": %2.").arg(path, reason);
}

void file_write_result::print() const
{
    std::cerr << message().toStdString() << std::endl;
    std::cerr.clear();
}

file_write_result write_file_whole(const QString& path, const QByteArray& bytes, file_link link)
{
    int error = 0;
    file_write_result result = write_file_whole(
        path, [&](const QString& temporary) { return write_all(temporary, bytes, error); }, link);
    if (result.failed == file_write_result::step::write)
        result.error_code = error;
    return result;
}

file_write_result write_file_whole(const QString& path, const std::function<QString(const QString& temporary)>& write,
                                   file_link link)
{
    using step = file_write_result::step;
    if (path.isEmpty())
        return failure(path, step::open, system_reason(ENOENT), ENOENT);
    const QString target = link == file_link::write_through ? resolved_target(path) : path;
    struct stat existing
    {
    };
    // The rename below replaces the name's own entry, so that is what is looked at when a link is replaced.
    const bool replaces =
        (link == file_link::write_through ? ::stat(QFile::encodeName(target).constData(), &existing)
                                          : ::lstat(QFile::encodeName(target).constData(), &existing)) == 0;
    if (replaces && S_ISDIR(existing.st_mode))
        return failure(path, step::open, system_reason(EISDIR), EISDIR);
    if (replaces && link == file_link::replace && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode))
        return failure(path, step::open, QStringLiteral("it is not a regular file"), 0);
    // A replaced file keeps who may read it.
    const bool keeps_mode = replaces && S_ISREG(existing.st_mode);

    private_folder folder;
    if (!folder.make(target)) {
        const int error = errno;
        return failure(path, step::open, system_reason(error), error);
    }
    const QByteArray name = writers_file_name(target, folder.longest());
    const int fd = open_at_retrying(folder.fd(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0) {
        const int error = errno;
        return failure(path, step::open, system_reason(error), error);
    }
    const bool owned = folder.owns(fd);
    if (keeps_mode)
        ::fchmod(fd, existing.st_mode & 07777);
    ::close(fd);
    if (!owned) {
        folder.forsake(name);
        return failure(path, step::open, QStringLiteral("the folder made for it beside it was replaced"), 0);
    }

    tell_made_beside_target(folder.path());
    const QString problem = write(folder.path_of(name));
    if (!problem.isEmpty())
        return failure(path, step::write, problem, 0);
    if (!folder.reached())
        return failure(path, step::commit, QStringLiteral("the folder made for it beside it was replaced"), 0);
    // What is put in the target's place is the regular file in the write's own folder; a writer that worked by name
    // may have replaced the file it was given (ExifTool), so it is opened anew, and the mode set again through it.
    const int written = open_at_retrying(folder.fd(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (written < 0) {
        const int error = errno;
        return failure(path, step::commit, system_reason(error), error);
    }
    struct stat made
    {
    };
    if (::fstat(written, &made) != 0 || !S_ISREG(made.st_mode)) {
        ::close(written);
        return failure(path, step::commit, QStringLiteral("the file written is no regular file"), 0);
    }
    if (keeps_mode)
        ::fchmod(written, existing.st_mode & 07777);
    const int sync_error = ::fsync(written) == 0 ? 0 : errno;
    ::close(written);
    if (sync_error)
        return failure(path, step::commit, system_reason(sync_error), sync_error);
    if (::renameat(folder.fd(), name.constData(), AT_FDCWD, QFile::encodeName(target).constData()) != 0) {
        const int error = errno;
        return failure(path, step::commit, system_reason(error), error);
    }
    folder.remove();
    // The folder's entries too, so that the new name survives a crash right after.
    if (const int parent = open_retrying(QFile::encodeName(QFileInfo(target).absolutePath()), O_RDONLY | O_DIRECTORY);
        parent >= 0) {
        ::fsync(parent);
        ::close(parent);
    }
    return file_write_result{};
}

} // namespace lv
