#include "lv/foundation/write_file_whole.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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
std::mutex test_hooks_lock;
std::function<void(const QString&)> made_beside_target;
std::function<void(const QString&)> folder_made;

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

// The folder the last name of a path lies in, as the kernel reaches it: the links and ".." on the way resolved in that
// order, never ".." taken off as text ("link/../x" lies beside the folder the link leads to). Empty where it cannot be
// reached.
QString real_folder(const QString& path)
{
    const int slash = path.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : QFile::encodeName(slash == 0 ? "/" : path.left(slash));
    // Opened by the kernel, whose rules for links on the way hold; its descriptor's name is the real path.
    const int fd = open_retrying(folder, O_PATH | O_DIRECTORY);
    if (fd < 0)
        return QString();
    char real[PATH_MAX + 1];
    const ssize_t length = ::readlink(("/proc/self/fd/" + QByteArray::number(fd)).constData(), real, PATH_MAX);
    ::close(fd);
    if (length > 0 && real[0] == '/')
        return QFile::decodeName(QByteArray(real, int(length)));
    // Without /proc.
    char* resolved = ::realpath(folder.constData(), nullptr);
    if (!resolved)
        return QString();
    const QString found = QFile::decodeName(resolved);
    std::free(resolved);
    return found;
}

// The path in its real folder: what follows "<folder>/" in it names one entry there.
QString in_real_folder(const QString& path)
{
    const QString folder = real_folder(path);
    if (folder.isEmpty())
        return path;
    return (folder == QLatin1String("/") ? folder : folder + '/') + path.mid(path.lastIndexOf('/') + 1);
}

// Whether the kernel follows a link in that folder (fs.protected_symlinks, which binds root too): in a sticky folder
// that anyone may write in, only a link of this user's or of the folder's owner, so that no one else's link there leads
// a write to a file of this user's.
bool may_follow(const QString& folder, const struct stat& found)
{
    struct stat folder_itself
    {
    };
    if (::stat(QFile::encodeName(folder).constData(), &folder_itself) != 0)
        return false;
    if ((folder_itself.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
        return true;
    return found.st_uid == ::geteuid() || found.st_uid == folder_itself.st_uid;
}

// Makes a path in its real folder the file it names, symbolic links followed as the kernel would (a chain that loops
// ends at its last link): a relative link's text from the folder the link really lies in; false at a link the kernel
// would not follow.
bool resolve_links(QString& target)
{
    for (int links = 0; links < 40; ++links) {
        const QByteArray name = QFile::encodeName(target);
        struct stat found
        {
        };
        if (::lstat(name.constData(), &found) != 0 || !S_ISLNK(found.st_mode))
            break;
        const QString folder = target.left(std::max(1, int(target.lastIndexOf('/'))));
        if (!may_follow(folder, found))
            return false;
        std::vector<char> text(std::size_t(std::max<off_t>(found.st_size, PATH_MAX)) + 1);
        const ssize_t length = ::readlink(name.constData(), text.data(), text.size());
        if (length <= 0 || std::size_t(length) >= text.size())
            break;
        const QString leads_to = QFile::decodeName(QByteArray(text.data(), int(length)));
        target = in_real_folder(leads_to.startsWith('/') ? leads_to : folder + '/' + leads_to);
    }
    return true;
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

// "<as much of base as fits><marker>-<13 random characters><ending>" in at most that many bytes, never half a
// character.
QString name_within(QString base, const QString& ending, int bytes, const QString& marker = QString())
{
    const QString rest = marker + "-" + random_text() + ending;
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

// Runs the hook a test set, if any, outside the lock so that it may set hooks itself.
void tell(const std::function<void(const QString&)>& set, const QString& made)
{
    std::function<void(const QString&)> hook;
    {
        const std::lock_guard<std::mutex> held(test_hooks_lock);
        hook = set;
    }
    if (hook)
        hook(made);
}

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes what is in a folder: files, and folders a writer left empty.
void remove_entries(int folder)
{
    for (const QByteArray& name : entry_names(folder))
        if (::unlinkat(folder, name.constData(), 0) != 0 && errno == EISDIR)
            ::unlinkat(folder, name.constData(), AT_REMOVEDIR);
}

bool all_digits(const QByteArray& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A process's start time after boot in clock ticks (field 22 of /proc/PID/stat); empty where unknown. With the
// process's id it tells that process from a later one given the same id.
QByteArray start_time(long pid)
{
    const int fd = open_retrying("/proc/" + QByteArray::number(qlonglong(pid)) + "/stat", O_RDONLY);
    if (fd < 0)
        return QByteArray();
    char text[2048];
    ssize_t count;
    do
        count = ::read(fd, text, sizeof text);
    while (count < 0 && errno == EINTR);
    ::close(fd);
    if (count <= 0)
        return QByteArray();
    // The command name before the fields may hold anything, a ')' too; the fields follow the last one.
    const QByteArray line(text, int(count));
    const int name_end = line.lastIndexOf(')');
    if (name_end < 0)
        return QByteArray();
    const QList<QByteArray> fields = line.mid(name_end + 2).split(' ');
    constexpr int start_field = 22 - 3;
    if (fields.size() <= start_field)
        return QByteArray();
    return all_digits(fields[start_field]) ? fields[start_field] : QByteArray();
}

// The first 8 hex digits of this boot's id: a process id and start time name a process only on the machine and the
// boot that gave them (a folder shared over the network may hold live saves of another machine's); empty where unknown.
QByteArray boot_id()
{
    static const QByteArray id = [] {
        QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        const QByteArray digits = file.read(64).trimmed().replace('-', "").left(8);
        return digits.size() == 8 &&
                       std::all_of(digits.begin(), digits.end(),
                                   [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })
                   ? digits
                   : QByteArray();
    }();
    return id;
}

// "-<boot>-<process id>-<its start time>" ("0" where unknown), carried by the names of the folders this process makes.
QString process_marker()
{
    static std::mutex lock;
    static long marked = 0;
    static QString marker;
    const std::lock_guard<std::mutex> held(lock);
    const long pid = ::getpid();
    if (pid != marked) {
        const QByteArray start = start_time(pid);
        const QByteArray boot = boot_id();
        marker = QStringLiteral("-%1-%2-%3")
                     .arg(QString::fromLatin1(boot.isEmpty() ? "0" : boot))
                     .arg(pid)
                     .arg(QString::fromLatin1(start.isEmpty() ? "0" : start));
        marked = pid;
    }
    return marker;
}

// Whether the process that made a folder is gone: no process has its id, or a later one with another start time.
bool gone(const QByteArray& pid_text, const QByteArray& start)
{
    bool number = false;
    const long pid = pid_text.toLong(&number);
    if (!number || pid <= 0)
        return false;
    const QByteArray now = start_time(pid);
    if (!now.isEmpty())
        return start != "0" && start != now;
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Removes the folders that saves of the target killed before they ended left beside it
// ("<dot><base><marker>-<random>.tmp", their process of this boot gone): only this user's, open to this user alone, as
// saves make them, never through a link.
void remove_leftovers(int parent, const QString& target)
{
    // A folder's link count is 2 and one for each folder in it, where the file system counts them: at 2 there is no
    // leftover, and the listing, long in a folder of many photographs, is left out.
    struct stat folder_itself
    {
    };
    if (::fstat(parent, &folder_itself) == 0 && folder_itself.st_nlink == 2)
        return;
    const QByteArray base = QFile::encodeName(QFileInfo(target).completeBaseName());
    std::vector<QByteArray> leftovers;
    if (DIR* listing = ::fdopendir(::openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))) {
        while (const dirent* entry = ::readdir(listing)) {
            const std::size_t length = std::strlen(entry->d_name);
            if (entry->d_name[0] != '.' || length < 5 || std::strcmp(entry->d_name + length - 4, ".tmp") != 0)
                continue;
            const QByteArray made = QByteArray::fromRawData(entry->d_name + 1, int(length) - 5);
            const int random_at = made.lastIndexOf('-');
            const int start_at = random_at > 0 ? made.lastIndexOf('-', random_at - 1) : -1;
            const int pid_at = start_at > 0 ? made.lastIndexOf('-', start_at - 1) : -1;
            const int boot_at = pid_at > 0 ? made.lastIndexOf('-', pid_at - 1) : -1;
            if (boot_at < 0 || made.size() - random_at - 1 != 13 || !base.startsWith(made.left(boot_at)) ||
                boot_id().isEmpty() || made.mid(boot_at + 1, pid_at - boot_at - 1) != boot_id())
                continue;
            const QByteArray pid = made.mid(pid_at + 1, start_at - pid_at - 1);
            const QByteArray start = made.mid(start_at + 1, random_at - start_at - 1);
            if (all_digits(pid) && all_digits(start) && gone(pid, start))
                leftovers.emplace_back(entry->d_name);
        }
        ::closedir(listing);
    }
    for (const QByteArray& name : leftovers) {
        const int folder = open_at_retrying(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (folder < 0)
            continue;
        struct stat found
        {
        };
        if (::fstat(folder, &found) == 0 && S_ISDIR(found.st_mode) && found.st_uid == ::geteuid() &&
            (found.st_mode & 07777) == 0700) {
            remove_entries(folder);
            struct stat named
            {
            };
            if (::fstatat(parent, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(found, named))
                ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
        }
        ::close(folder);
    }
}

// A folder of the write's own beside the target: on its file system, so that the rename out of it stays one step,
// and open to this user alone, so that no one else can put anything in it. A writer that works by name (ExifTool
// writes "<file>_exiftool_tmp" beside the file it is given, and follows a link found there) meets nothing in it that
// the write did not make. Hidden and named after the target for a reader who finds one left by a crash, and after the
// process that made it, so that a later save of the target removes one whose process was killed. Removed with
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
                parent_ + "/." +
                QFile::encodeName(name_within(info.completeBaseName(), ".tmp", longest_ - 1, process_marker()));
            if (::mkdir(path.constData(), 0700) == 0)
                path_ = path;
            else if (errno != EEXIST)
                return false;
        }
        if (path_.isEmpty()) {
            errno = EEXIST;
            return false;
        }
        tell(folder_made, QFile::decodeName(path_));
        fd_ = open_retrying(path_, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (fd_ < 0 || ::fstat(fd_, &own_) != 0) {
            const int error = errno;
            // No folder at the name just made, or a link to one: someone put it there.
            replaced_ = fd_ < 0 && (error == ENOTDIR || error == ELOOP);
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

    // Whether it could not be made because someone put something else at its name as soon as it was made.
    bool replaced() const { return replaced_; }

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

    // Whether the writers' path leads to this folder whatever is done to its name: it does through the descriptor.
    bool pinned() const { return pinned_; }

    // Whether the writers' path leads to this folder now: by name only while the name leads here (where it does not,
    // they wrote elsewhere, and this folder holds nothing of theirs).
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
        remove_entries(fd_);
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
    bool replaced_ = false;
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

QString write_all(int folder, const QByteArray& name, const QByteArray& bytes, int& error)
{
    const int fd = open_at_retrying(folder, name, O_WRONLY | O_TRUNC | O_NOFOLLOW);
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

bool same_time(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether the file found in the write's own folder is one the writer wrote: a file put there since it was made (only
// this user can put one there), or the one made, written. Where writers got the folder by name, someone could have
// led them elsewhere and put the folder back afterwards, leaving the file made untouched.
bool written_since(const struct stat& made, const struct stat& found)
{
    return !same_file(made, found) || found.st_size > 0 || !same_time(made.st_mtim, found.st_mtim) ||
           !same_time(made.st_ctim, found.st_ctim);
}

// The writer gets the write's own folder, the name of its file there and the path by which a writer that works by
// name reaches it; by_name says whether it uses that path.
using writer_in_folder = std::function<QString(int folder, const QByteArray& name, const QString& temporary)>;

file_write_result write_whole(const QString& path, const writer_in_folder& write, bool by_name, file_link link)
{
    using step = file_write_result::step;
    if (path.isEmpty())
        return failure(path, step::open, system_reason(ENOENT), ENOENT);
    // Named in its real folder, so that the write's own folder is made where the rename puts the file (Qt takes ".."
    // off a path as text).
    QString target = in_real_folder(path);
    if (link == file_link::write_through && !resolve_links(target))
        return failure(path, step::open,
                       QStringLiteral("it is a link that another user put in a shared folder; it was not followed"), 0);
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
        if (folder.replaced())
            return failure(path, step::open, QStringLiteral("the folder made for it beside it was replaced"), 0);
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
    struct stat made
    {
    };
    const bool stated = ::fstat(fd, &made) == 0;
    ::close(fd);
    if (!owned) {
        folder.forsake(name);
        return failure(path, step::open, QStringLiteral("the folder made for it beside it was replaced"), 0);
    }
    if (!stated) {
        const int error = errno;
        return failure(path, step::open, system_reason(error), error);
    }

    tell(made_beside_target, folder.path());
    const QString problem = write(folder.fd(), name, folder.path_of(name));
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
    struct stat found
    {
    };
    if (::fstat(written, &found) != 0 || !S_ISREG(found.st_mode)) {
        ::close(written);
        return failure(path, step::commit, QStringLiteral("the file written is no regular file"), 0);
    }
    if (by_name && !folder.pinned() && !written_since(made, found)) {
        ::close(written);
        return failure(path, step::commit,
                       QStringLiteral("the folder made for it beside it was replaced while it was written"), 0);
    }
    if (keeps_mode) {
        // Its owner where this process may give it (root), else its group where this user may; before the mode, which
        // a change of owner clears the set-id bits of.
        if ((found.st_uid != existing.st_uid || found.st_gid != existing.st_gid) &&
            ::fchown(written, existing.st_uid, existing.st_gid) != 0 && found.st_gid != existing.st_gid)
            ::fchown(written, uid_t(-1), existing.st_gid);
        ::fchmod(written, existing.st_mode & 07777);
    }
    const int sync_error = ::fsync(written) == 0 ? 0 : errno;
    ::close(written);
    if (sync_error)
        return failure(path, step::commit, system_reason(sync_error), sync_error);
    if (::renameat(folder.fd(), name.constData(), AT_FDCWD, QFile::encodeName(target).constData()) != 0) {
        const int error = errno;
        return failure(path, step::commit, system_reason(error), error);
    }
    folder.remove();
    // The folder's entries too, so that the new name survives a crash right after; and what saves of the target that
    // were killed left there goes.
    if (const int parent = open_retrying(QFile::encodeName(QFileInfo(target).absolutePath()), O_RDONLY | O_DIRECTORY);
        parent >= 0) {
        ::fsync(parent);
        remove_leftovers(parent, target);
        ::close(parent);
    }
    return file_write_result{};
}

} // namespace

void set_reported_name_max(long bytes)
{
    reported_name_max.store(bytes, std::memory_order_relaxed);
}

void set_made_beside_target_hook(std::function<void(const QString& made)> hook)
{
    const std::lock_guard<std::mutex> held(test_hooks_lock);
    made_beside_target = std::move(hook);
}

void set_folder_made_hook(std::function<void(const QString& made)> hook)
{
    const std::lock_guard<std::mutex> held(test_hooks_lock);
    folder_made = std::move(hook);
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
    file_write_result result = write_whole(
        path, [&](int folder, const QByteArray& name, const QString&) { return write_all(folder, name, bytes, error); },
        false, link);
    if (result.failed == file_write_result::step::write)
        result.error_code = error;
    return result;
}

file_write_result write_file_whole(const QString& path, const std::function<QString(const QString& temporary)>& write,
                                   file_link link)
{
    return write_whole(
        path, [&](int, const QByteArray&, const QString& temporary) { return write(temporary); }, true, link);
}

} // namespace lv
