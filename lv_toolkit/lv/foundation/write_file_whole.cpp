#include "lv/foundation/write_file_whole.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStandardPaths>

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
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace lv {

namespace {

std::atomic<long> reported_name_max{0};
std::mutex test_hooks_lock;
std::function<void(const QString&)> made_beside_target;
std::function<void(const QString&)> folder_made;
QString marker_for_tests;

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

// Writes all of the bytes to a file; errno when it cannot.
bool write_fully(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t count = ::write(fd, data, std::size_t(size));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            if (count == 0)
                errno = EIO;
            return false;
        }
        data += count;
        size -= count;
    }
    return true;
}

// Closes the descriptor it holds when it goes.
class descriptor
{
public:
    explicit descriptor(int fd = -1) : fd_(fd) {}
    ~descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    descriptor& operator=(descriptor&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

// Opens a folder for everything a write does in it: read too where this user may (to list it and flush its entries),
// else only to reach names in it.
descriptor open_folder(const QByteArray& path)
{
    const int fd = open_retrying(path, O_RDONLY | O_DIRECTORY);
    if (fd >= 0 || errno != EACCES)
        return descriptor(fd);
    return descriptor(open_retrying(path, O_PATH | O_DIRECTORY));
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

// Where following a target's links ends.
enum class link_walk
{
    // At the file the links name, or at a name where none is yet.
    followed,
    // At a link the kernel would not follow.
    refused,
    // In a loop, or at a chain longer than the kernel follows.
    too_many,
};

// The links the kernel follows in one path before it answers ELOOP.
constexpr int kernels_most_links = 40;

// Makes a path in its real folder the file it names, symbolic links followed as the kernel would: a relative link's
// text from the folder the link really lies in; stops at a link the kernel would not follow, and where the kernel would
// give up, so that no save replaces a link of a loop.
link_walk resolve_links(QString& target)
{
    for (int links = 0;; ++links) {
        const QByteArray name = QFile::encodeName(target);
        struct stat found
        {
        };
        if (::lstat(name.constData(), &found) != 0 || !S_ISLNK(found.st_mode))
            return link_walk::followed;
        if (links == kernels_most_links)
            return link_walk::too_many;
        const QString folder = target.left(std::max(1, int(target.lastIndexOf('/'))));
        if (!may_follow(folder, found))
            return link_walk::refused;
        std::vector<char> text(std::size_t(std::max<off_t>(found.st_size, PATH_MAX)) + 1);
        const ssize_t length = ::readlink(name.constData(), text.data(), text.size());
        if (length <= 0 || std::size_t(length) >= text.size())
            return link_walk::followed;
        const QString leads_to = QFile::decodeName(QByteArray(text.data(), int(length)));
        target = in_real_folder(leads_to.startsWith('/') ? leads_to : folder + '/' + leads_to);
    }
}

// The longest name, in bytes, that a folder takes. No file system Linux has needs a name shorter than 255 bytes
// where it reports more: vfat and exFAT report 1530 (255 UTF-16 units at up to 6 bytes each) and take 255 units,
// which 255 bytes of UTF-8 never exceed.
int longest_name(int folder)
{
    long reported = reported_name_max.load(std::memory_order_relaxed);
    if (reported <= 0)
        reported = ::fpathconf(folder, _PC_NAME_MAX);
    return reported > 0 ? int(std::min(reported, 255L)) : 255;
}

// Bytes a writer's name leaves free for the writer's own temporary beside it, named by appending to it (ExifTool's
// "<name>_exiftool_tmp" adds 13).
constexpr int room_for_writers_temporary = 16;

QString random_text()
{
    return QString::number(QRandomGenerator::global()->generate64(), 36).rightJustified(13, '0');
}

// So many random hex digits.
QByteArray random_hex(int digits)
{
    QByteArray text;
    while (text.size() < digits)
        text += QByteArray::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, '0');
    return text.left(digits);
}

// As much of base as fits in that many bytes, never half a character.
QString fitted(QString base, int bytes)
{
    while (!base.isEmpty() && QFile::encodeName(base).size() > bytes)
        base.chop(base.size() > 1 && QChar(base.back()).isLowSurrogate() ? 2 : 1);
    return base;
}

// "<as much of base as fits>-<13 random characters><ending>" in at most that many bytes.
QString name_within(const QString& base, const QString& ending, int bytes)
{
    const QString rest = "-" + random_text() + ending;
    return fitted(base, bytes - QFile::encodeName(rest).size()) + rest;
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

// The file a save writes first in a folder of its own, naming the folder and its writer's file, and proving both by
// this user's key: "<folder>\n<file>\n<proof>\n". Where folders show the mount's owner and mode, anyone may write in
// that folder, or rename a folder of anyone's to its name, and only the proof tells a mark that this user's save wrote
// there. It goes last, so that a save killed while it cleans up still leaves it.
constexpr char mark_name[] = "save-mark";
// The mark while it is written: renamed to its name once whole, so that a save killed half-way through writing it
// leaves no mark that names nothing.
constexpr char unfinished_mark_name[] = "save-mark.part";

// What ExifTool appends to the name of a file it writes anew beside it.
constexpr char exiftools_ending[] = "_exiftool_tmp";

bool all_digits(const QByteArray& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool all_hex(const QByteArray& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(),
                                          [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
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
// Read again in a forked child, which may see another /proc (a sandbox's) or none.
QByteArray boot_id()
{
    static std::mutex lock;
    static long read_in = 0;
    static QByteArray id;
    const std::lock_guard<std::mutex> held(lock);
    const long pid = ::getpid();
    if (pid != read_in) {
        QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        const QByteArray digits =
            file.open(QIODevice::ReadOnly) ? file.read(64).trimmed().replace('-', "").left(8) : QByteArray();
        id = digits.size() == 8 && all_hex(digits) ? digits : QByteArray();
        read_in = pid;
    }
    return id;
}

// "-<boot>-<process id>-<its start time>" ("0" where unknown), carried by the names of the folders this process makes.
QString process_marker()
{
    {
        const std::lock_guard<std::mutex> held(test_hooks_lock);
        if (!marker_for_tests.isEmpty())
            return marker_for_tests;
    }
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

// What a folder's file system can say of the folders in it.
enum class file_system_kind
{
    // One of this machine's own disks or memory, whose locks every process that can reach it holds here.
    local,
    // One that gives folders owners and modes of its own: FAT, exFAT and NTFS take them from the mount, as FUSE and SMB
    // file systems may.
    owners_from_mount,
    // NFS, which keeps locks per machine and may map root to another user.
    nfs,
    // Any other, a network file system among them, or one that cannot be told.
    other,
};

file_system_kind file_system_of(int folder)
{
    struct statfs system
    {
    };
    if (::fstatfs(folder, &system) != 0)
        return file_system_kind::other;
    switch ((unsigned long)(system.f_type)) {
    case 0xEF53ul:     // ext2/3/4
    case 0x58465342ul: // XFS
    case 0x9123683Eul: // Btrfs
    case 0x01021994ul: // tmpfs
    case 0xF2F52010ul: // F2FS
    case 0x794C7630ul: // overlayfs
    case 0x2FC12FC1ul: // ZFS
    case 0xCA451A4Eul: // bcachefs
        return file_system_kind::local;
    case 0x4D44ul:     // FAT
    case 0x2011BAB0ul: // exFAT
    case 0x5346544Eul: // NTFS
    case 0x65735546ul: // FUSE
    case 0xFF534D42ul: // CIFS
    case 0xFE534D42ul: // SMB2
    case 0x517Bul:     // SMB
        return file_system_kind::owners_from_mount;
    case 0x6969ul:
        return file_system_kind::nfs;
    default:
        return file_system_kind::other;
    }
}

// Whether no one but this user (and root) may rename anything on the way to a folder, given by its real path: every
// folder on the way is this user's or root's, and no one else may write in it, or only where the sticky bit keeps
// them from renaming what is not theirs (as in /tmp). What the write makes in the last one is this user's.
bool only_this_user_renames_on_the_way_to(const QByteArray& real)
{
    const uid_t me = ::geteuid();
    uid_t next_owner = me;
    QByteArray path = real;
    while (true) {
        struct stat folder
        {
        };
        if (::lstat(path.constData(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
            (folder.st_uid != me && folder.st_uid != 0))
            return false;
        if ((folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
            ((folder.st_mode & S_ISVTX) == 0 || (next_owner != me && next_owner != 0)))
            return false;
        if (path == "/")
            return true;
        next_owner = folder.st_uid;
        const int slash = path.lastIndexOf('/');
        path = slash > 0 ? path.left(slash) : QByteArray("/");
    }
}

// This user's key, which proves the names of the folders this user's saves make and the marks they write in them:
// the sweep believes only those, so nothing another user could have written there (where folders show the mount's
// owner and mode, a folder of anyone's renamed to a save's name and a mark she wrote in it) leads it to remove a file.
// Kept in "key" in a folder of this user's alone: "save-key" in the state folder ($XDG_STATE_HOME, else
// ~/.local/state, with the organization's and the program's names, as Qt places the cache folder).
constexpr int key_bytes = 32;
constexpr char key_name[] = "key";

// The folder that keeps the key, made where missing: -1 where it is not this user's alone (this user's, open to this
// user alone, on a file system that shows its owner, and no one else may rename anything on the way to it).
int open_key_folder()
{
    QString state = QFile::decodeName(qgetenv("XDG_STATE_HOME"));
    if (!QDir::isAbsolutePath(state))
        state = QDir::homePath() + "/.local/state";
    for (const QString& name : {QCoreApplication::organizationName(), QCoreApplication::applicationName()})
        if (!name.isEmpty())
            state += '/' + name;
    const QString path = QDir::cleanPath(state + "/save-key");
    if (!QDir::isAbsolutePath(path))
        return -1;
    QByteArray made;
    for (const QString& part : path.split('/', Qt::SkipEmptyParts)) {
        made += "/" + QFile::encodeName(part);
        if (::mkdir(made.constData(), 0700) != 0 && errno != EEXIST)
            return -1;
    }
    const QByteArray real = QFile::encodeName(QFileInfo(path).canonicalFilePath());
    if (real.isEmpty() || !only_this_user_renames_on_the_way_to(real))
        return -1;
    const int fd = open_retrying(real, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    struct stat found
    {
    };
    if (fd >= 0 && ::fstat(fd, &found) == 0 && found.st_uid == ::geteuid() &&
        (found.st_mode & 07777 & ~mode_t(S_ISGID)) == 0700 && file_system_of(fd) != file_system_kind::owners_from_mount)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// The key in its folder: a regular file of this user's that no one else may read or write, of exactly a key's size;
// empty where there is none such.
QByteArray read_key(int folder)
{
    const int fd = open_at_retrying(folder, key_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return QByteArray();
    QByteArray key(key_bytes + 1, '\0');
    ssize_t count = -1;
    struct stat found
    {
    };
    if (::fstat(fd, &found) == 0 && S_ISREG(found.st_mode) && found.st_uid == ::geteuid() &&
        (found.st_mode & 077) == 0 && found.st_size == key_bytes)
        do
            count = ::read(fd, key.data(), std::size_t(key.size()));
        while (count < 0 && errno == EINTR);
    ::close(fd);
    if (count != key_bytes)
        return QByteArray();
    key.chop(1);
    return key;
}

// Makes a key where none is yet: written whole under a name of its own and then linked to the key's name, which keeps
// the key that another process put there first, so that all of this user's processes end up with one key.
void make_key(int folder)
{
    char bytes[key_bytes];
    ssize_t count;
    do
        count = ::getrandom(bytes, sizeof bytes, 0);
    while (count < 0 && errno == EINTR);
    if (count != ssize_t(sizeof bytes))
        return;
    const QByteArray part = QByteArray(key_name) + "-" + random_hex(16) + ".part";
    const int fd = open_at_retrying(folder, part, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    const bool written = write_fully(fd, bytes, sizeof bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0 || errno == EINTR;
    if (written && closed && ::linkat(folder, part.constData(), folder, key_name, 0) != 0 && errno != EEXIST)
        ::renameat2(folder, part.constData(), folder, key_name, RENAME_NOREPLACE);
    ::unlinkat(folder, part.constData(), 0);
    ::fsync(folder);
}

// This user's key, made on first use; read once in a process (again in a forked child, or where the process has
// become another user). Empty where none can be had: saves then still work, and the sweep removes nothing.
QByteArray save_key()
{
    static std::mutex lock;
    static long read_in = 0;
    static uid_t read_as = 0;
    static QByteArray key;
    const std::lock_guard<std::mutex> held(lock);
    const long pid = ::getpid();
    const uid_t me = ::geteuid();
    if (pid != read_in || me != read_as) {
        key.clear();
        const int folder = open_key_folder();
        if (folder >= 0) {
            key = read_key(folder);
            if (key.isEmpty()) {
                make_key(folder);
                key = read_key(folder);
            }
            ::close(folder);
        }
        read_in = pid;
        read_as = me;
    }
    return key;
}

// HMAC-SHA-256 of a text under the key, in hex; what says what it proves, so that no proof of one kind serves as
// another's.
QByteArray keyed_hash(const QByteArray& key, const QByteArray& what, const QByteArray& text)
{
    return QMessageAuthenticationCode::hash(what + '\0' + text, key, QCryptographicHash::Sha256).toHex();
}

// The random hex digits and the tag that end the name of a save's folder before ".tmp": the tag, a keyed hash of the
// name before it, tells a folder that this user's save made from one named so by anyone else, who cannot make one.
constexpr int nonce_digits = 8;
constexpr int tag_digits = 16;
constexpr char folder_ending[] = ".tmp";

QByteArray folder_tag(const QByteArray& key, const QByteArray& named)
{
    return keyed_hash(key, "save folder", named).left(tag_digits);
}

// "<dot><as much of base as fits><marker>-<nonce><tag>.tmp" in at most that many bytes; random digits for the tag
// where there is no key.
QByteArray folder_name(const QString& base, int bytes)
{
    const QByteArray marker = process_marker().toLatin1();
    const int rest = marker.size() + 1 + nonce_digits + tag_digits + int(sizeof folder_ending) - 1;
    const QByteArray named =
        "." + QFile::encodeName(fitted(base, bytes - 1 - rest)) + marker + "-" + random_hex(nonce_digits);
    const QByteArray key = save_key();
    return named + (key.isEmpty() ? random_hex(tag_digits) : folder_tag(key, named)) + folder_ending;
}

// Whether a folder's name is one that this user's save made (the key's).
bool proves_itself(const QByteArray& key, const QByteArray& name)
{
    const int tag_at = name.size() - int(sizeof folder_ending) + 1 - tag_digits;
    return tag_at > 0 && name.endsWith(folder_ending) && all_hex(name.mid(tag_at, tag_digits)) &&
           name.mid(tag_at, tag_digits) == folder_tag(key, name.left(tag_at));
}

// The proof a mark carries: a keyed hash of the folder's name and of the writer's file it names.
QByteArray mark_proof(const QByteArray& key, const QByteArray& folder_name, const QByteArray& writers_file)
{
    return keyed_hash(key, "save mark", folder_name + '\0' + writers_file);
}

// The names of what the save that made a folder put in it, from its mark: the mark, its writer's file and ExifTool's
// temporary beside that; empty where the folder holds no mark that names it and that the key proves (written by this
// user's save, for this folder), or one that shows another owner where owners_shown.
std::vector<QByteArray> saves_own_entries(int folder, const QByteArray& folder_name, bool owners_shown,
                                          const QByteArray& key)
{
    const int fd = open_at_retrying(folder, mark_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return {};
    // Two names of at most 255 bytes and the proof with their line ends, and a byte more to tell a longer text.
    char text[2 * 256 + 2 * 32 + 1 + 1];
    ssize_t count = -1;
    struct stat found
    {
    };
    if (::fstat(fd, &found) == 0 && S_ISREG(found.st_mode) && (!owners_shown || found.st_uid == ::geteuid()))
        do
            count = ::read(fd, text, sizeof text);
        while (count < 0 && errno == EINTR);
    ::close(fd);
    if (count <= 0 || count == ssize_t(sizeof text))
        return {};
    const QList<QByteArray> lines = QByteArray(text, int(count)).split('\n');
    if (lines.size() != 4 || lines[0] != folder_name || !lines[3].isEmpty() || lines[1].isEmpty() ||
        lines[1].contains('/') || lines[1] == "." || lines[1] == ".." || lines[1] == mark_name ||
        lines[1] == unfinished_mark_name || lines[2] != mark_proof(key, folder_name, lines[1]))
        return {};
    return {lines[1], lines[1] + exiftools_ending, mark_name};
}

// Removes a folder that a killed save left, its name proved by the key: what the save made in it as its mark proved by
// the key names it (or the unfinished mark alone, of a save killed as it wrote it), and the folder once that leaves it
// empty. A live save holds a lock on its folder for as long as it runs (released however its process ends, and seen
// from every pid namespace), so a folder whose lock is held is left alone, and the sweep holds it while it removes.
// this_boot: whether the folder's name carries this boot's id, which is also this machine's; a name made where the
// boot was not known ("0") may be another machine's on a shared folder whose locks this machine does not see, so its
// lock is trusted only on a local file system. Where the file system has no locks, its process being gone (as the name
// says) decides, for folders of this boot only. A folder that holds anything else, or that is not as saves make it
// (this user's, open to this user alone; set-group-id in a folder that is, as a team's often is), is no save's
// leftover and stays whole; one reached through a link too. Where every folder shows the mount's owner and mode, those
// say nothing (another user may have renamed a folder of anyone's to a save's name and written a mark in it), and the
// key, the lock and the entries decide.
void remove_leftover(int parent, const QByteArray& name, bool this_boot, const QByteArray& key)
{
    const int folder = open_at_retrying(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (folder < 0)
        return;
    const file_system_kind kind = file_system_of(folder);
    const bool owners_shown = kind != file_system_kind::owners_from_mount;
    const int locked = ::flock(folder, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    const bool ended = locked == 0 ? this_boot || kind == file_system_kind::local : locked != EWOULDBLOCK && this_boot;
    const uid_t me = ::geteuid();
    struct stat found
    {
    };
    if (ended && ::fstat(folder, &found) == 0 && S_ISDIR(found.st_mode) &&
        (!owners_shown || (found.st_uid == me && (found.st_mode & 07777 & ~mode_t(S_ISGID)) == 0700))) {
        std::vector<QByteArray> present = entry_names(folder);
        const std::vector<QByteArray> own = present.empty() ? std::vector<QByteArray>()
                                            : present == std::vector<QByteArray>{unfinished_mark_name}
                                                ? present
                                                : saves_own_entries(folder, name, owners_shown, key);
        const bool only_own = std::all_of(present.begin(), present.end(), [&](const QByteArray& entry) {
            struct stat file
            {
            };
            return std::find(own.begin(), own.end(), entry) != own.end() &&
                   ::fstatat(folder, entry.constData(), &file, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(file.st_mode) &&
                   (!owners_shown || file.st_uid == me);
        });
        if (only_own) {
            // The mark last, so that a sweep that is itself killed leaves the folder as one to sweep.
            std::stable_partition(present.begin(), present.end(),
                                  [](const QByteArray& entry) { return entry != mark_name; });
            for (const QByteArray& entry : present)
                ::unlinkat(folder, entry.constData(), 0);
            struct stat named
            {
            };
            if (::fstatat(parent, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(found, named))
                ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
        }
    }
    ::close(folder);
}

// Removes the folders that saves of the target killed before they ended left in a folder (beside the target, or in this
// user's own folder where writers wrote apart): "<dot><base><marker>-<nonce><tag>.tmp" with the tag this user's key
// makes, of this boot or of one not known, their process gone as far as this process can tell (no process here has its
// id and start time) and their lock free. Nothing without a key: no name nor mark could be told to be this user's
// saves', as those that earlier versions made cannot.
void remove_leftovers(int parent, const QString& target)
{
    // A folder's link count is 2 and one for each folder in it, where the file system counts them: at 2 there is no
    // leftover, and the listing, long in a folder of many photographs, is left out.
    struct stat folder_itself
    {
    };
    if (::fstat(parent, &folder_itself) == 0 && folder_itself.st_nlink == 2)
        return;
    const QByteArray key = save_key();
    if (key.isEmpty())
        return;
    const QByteArray base = QFile::encodeName(QFileInfo(target).completeBaseName());
    const QByteArray boot = boot_id();
    std::vector<std::pair<QByteArray, bool>> leftovers;
    if (DIR* listing = ::fdopendir(::openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))) {
        while (const dirent* entry = ::readdir(listing)) {
            if (entry->d_name[0] != '.')
                continue;
            const QByteArray name(entry->d_name);
            if (!proves_itself(key, name))
                continue;
            const QByteArray made = name.mid(1, name.size() - int(sizeof folder_ending));
            const int random_at = made.lastIndexOf('-');
            const int start_at = random_at > 0 ? made.lastIndexOf('-', random_at - 1) : -1;
            const int pid_at = start_at > 0 ? made.lastIndexOf('-', start_at - 1) : -1;
            const int boot_at = pid_at > 0 ? made.lastIndexOf('-', pid_at - 1) : -1;
            if (boot_at < 0 || made.size() - random_at - 1 != nonce_digits + tag_digits ||
                !base.startsWith(made.left(boot_at)))
                continue;
            const QByteArray made_in = made.mid(boot_at + 1, pid_at - boot_at - 1);
            const bool this_boot = !boot.isEmpty() && made_in == boot;
            if (!this_boot && made_in != "0")
                continue;
            const QByteArray pid = made.mid(pid_at + 1, start_at - pid_at - 1);
            const QByteArray start = made.mid(start_at + 1, random_at - start_at - 1);
            if (all_digits(pid) && all_digits(start) && gone(pid, start))
                leftovers.emplace_back(name, this_boot);
        }
        ::closedir(listing);
    }
    for (const auto& [name, this_boot] : leftovers)
        remove_leftover(parent, name, this_boot, key);
}

// Why a write fails where what stands in its own folder is not what it made there.
constexpr char replaced_reason[] = "the folder made for it beside it was replaced";

// Opens the file the write made in its own folder to write it anew, and only that file: where others may put anything
// in that folder (on a disk whose owners and modes do not tell), one could put another of this user's files there under
// its name, as a hard link, which O_NOFOLLOW lets through. -1 with errno, 0 where another file stands there.
int open_made(int folder, const QByteArray& name, const struct stat& made)
{
    const int fd = open_at_retrying(folder, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat found
    {
    };
    // Emptied only once known to be the one made.
    if (::fstat(fd, &found) == 0 && same_file(found, made) && found.st_nlink == 1 && ::ftruncate(fd, 0) == 0)
        return fd;
    const int error = S_ISREG(found.st_mode) && same_file(found, made) ? errno : 0;
    ::close(fd);
    errno = error;
    return -1;
}

QString write_all(int folder, const QByteArray& name, const struct stat& made, const QByteArray& bytes, int& error)
{
    const int fd = open_made(folder, name, made);
    if (fd < 0) {
        error = errno;
        return error ? system_reason(error) : QString::fromLatin1(replaced_reason);
    }
    if (!write_fully(fd, bytes.constData(), bytes.size())) {
        error = errno;
        ::close(fd);
        return system_reason(error);
    }
    if (::close(fd) != 0 && errno != EINTR) {
        error = errno;
        return system_reason(error);
    }
    return QString();
}

// Whether a folder holds nothing but "." and "..", read through its descriptor.
bool holds_nothing(int folder)
{
    alignas(dirent64) char buffer[1024];
    ssize_t count;
    while ((count = ::getdents64(folder, buffer, sizeof buffer)) != 0) {
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t at = 0; at < count;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                return false;
            at += entry->d_reclen;
        }
    }
    return true;
}

// What a folder just opened at the name of one that mkdir(0700) made shows of itself.
enum class made_folder_shows
{
    // Not that folder: someone who may rename entries beside it put another there (a folder of this user's, whose
    // files the write's clean-up would take; one shared with a team, whose members could put their file or a link
    // where the writer writes).
    replaced,
    // That folder, as it shows: nothing in it, this user's, with no bits but the user's (less the umask) and
    // set-group-id (inherited in a set-group-id folder), so that no one else may write in it.
    this_users_alone,
    // An empty folder on a file system whose owners and modes do not tell: FAT, exFAT and NTFS show the mount's, which
    // a team may share; FUSE and SMB file systems may show each user other owners, or not hold anyone to them; NFS maps
    // root to another user. Someone else may have put it there and may put anything in it, so nothing may work by name
    // in it.
    not_shown_alone,
};

made_folder_shows as_made(int folder, const struct stat& found)
{
    if (!S_ISDIR(found.st_mode) || !holds_nothing(folder))
        return made_folder_shows::replaced;
    const bool mode_as_made = (found.st_mode & 07777 & ~mode_t(S_ISGID | S_IRWXU)) == 0;
    const file_system_kind kind = file_system_of(folder);
    if (kind == file_system_kind::owners_from_mount)
        return made_folder_shows::not_shown_alone;
    if (mode_as_made && found.st_uid == ::geteuid())
        return made_folder_shows::this_users_alone;
    return kind == file_system_kind::nfs && mode_as_made ? made_folder_shows::not_shown_alone
                                                         : made_folder_shows::replaced;
}

// A folder of the write's own beside the target: on its file system, so that the rename out of it stays one step,
// and open to this user alone, so that no one else can put anything in it. A writer that works by name (ExifTool
// writes "<file>_exiftool_tmp" beside the file it is given, and follows a link found there) meets nothing in it that
// the write did not make. Hidden and named after the target for a reader who finds one left by a crash, and after the
// process that made it, so that a later save of the target removes one whose process was killed. Removed with
// what the write made in it when this ends. The same, made in a folder of this user's alone, holds what writers that
// cannot be given a path through a descriptor write apart. Made and reached through the descriptor of the folder it is
// made in, never by that folder's path again: someone who may rename entries on the way could move that folder and
// put a link at its name.
class private_folder
{
public:
    private_folder() = default;
    ~private_folder() { remove(); }
    private_folder(const private_folder&) = delete;
    private_folder& operator=(const private_folder&) = delete;

    // Makes it in a folder given by its descriptor (and path, for the test hook and for writers that cannot be given a
    // path through the descriptor), named after a target's base name, and locks it for as long as it lives, which tells
    // sweeps that its save is running; errno when it cannot be made. The descriptor must outlive this. told: whether
    // the test hook for the folder beside the target hears of it.
    bool make(int in, const QString& in_path, const QString& base, bool told)
    {
        parent_ = in;
        longest_ = longest_name(in);
        const QString shown_in = in_path == QLatin1String("/") ? QString() : in_path;
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            const QByteArray name = folder_name(base, longest_);
            if (::mkdirat(parent_, name.constData(), 0700) != 0) {
                if (errno != EEXIST)
                    return false;
                continue;
            }
            const QString path = shown_in + "/" + QFile::decodeName(name);
            if (told)
                tell(folder_made, path);
            const int fd = open_at_retrying(parent_, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
            const int error = fd < 0 ? errno : 0;
            // Until it is locked, a save that takes it for a killed one's (in another pid namespace, or without /proc)
            // may sweep it: then it is gone, or locked by that sweep, or left unnamed once this lock is taken.
            if (fd < 0 && error == ENOENT)
                continue;
            if (fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
                ::close(fd);
                continue;
            }
            if (fd < 0 || ::fstat(fd, &own_) != 0) {
                const int failed = fd < 0 ? error : errno;
                // No folder at the name just made, or a link to one: someone put it there.
                replaced_ = fd < 0 && (failed == ENOTDIR || failed == ELOOP);
                if (fd >= 0)
                    ::close(fd);
                if (!replaced_)
                    ::unlinkat(parent_, name.constData(), AT_REMOVEDIR);
                errno = failed;
                return false;
            }
            if (own_.st_nlink == 0) {
                ::close(fd);
                continue;
            }
            // Someone who may rename entries beside it put another folder at its name: nothing in it is touched.
            const made_folder_shows shown = as_made(fd, own_);
            if (shown == made_folder_shows::replaced) {
                ::close(fd);
                replaced_ = true;
                return false;
            }
            alone_ = shown == made_folder_shows::this_users_alone;
            fd_ = fd;
            path_ = path;
            name_ = name;
        }
        if (fd_ < 0) {
            errno = EEXIST;
            return false;
        }
        reach_ = pinned_path();
        pinned_ = !reach_.isEmpty();
        if (!pinned_)
            reach_ = path_;
        return true;
    }

    // Writes its mark, naming it and the writer's file. The step that failed and errno where it cannot: open where the
    // file cannot be made, write where its bytes cannot be written (a full disk).
    file_write_result::step mark(const QByteArray& writers_file)
    {
        using step = file_write_result::step;
        writers_ = writers_file;
        const int fd = open_at_retrying(fd_, unfinished_mark_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (fd < 0)
            return step::open;
        // Proved by the key where there is one; a save without one leaves a mark that no sweep believes.
        const QByteArray key = save_key();
        const QByteArray text = name_ + "\n" + writers_file + "\n" +
                                (key.isEmpty() ? QByteArray() : mark_proof(key, name_, writers_file) + "\n");
        const bool written = write_fully(fd, text.constData(), text.size());
        const int error = errno;
        if (::close(fd) != 0 && written && errno != EINTR)
            return step::write;
        errno = error;
        if (!written)
            return step::write;
        return ::renameat(fd_, unfinished_mark_name, fd_, mark_name) == 0 ? step::none : step::write;
    }

    // Whether it could not be made because someone put something else at its name as soon as it was made.
    bool replaced() const { return replaced_; }

    int fd() const { return fd_; }
    const QString& path() const { return path_; }
    // The descriptor of the folder it was made in.
    int parent() const { return parent_; }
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

    // Whether it shows that no one else may put anything in it; where it does not, no writer may work in it by name.
    bool alone() const { return alone_; }

    // Leaves a folder that is not the write's own, taking only the files the write made in it.
    void forsake(const QByteArray& name)
    {
        ::unlinkat(fd_, name.constData(), 0);
        ::unlinkat(fd_, mark_name, 0);
        ::close(fd_);
        fd_ = -1;
    }

    // Removes what the write made in it (its writer's file, ExifTool's temporary beside that, its mark last), and the
    // folder where that leaves it empty, also when someone renamed it; the lock goes last.
    void remove()
    {
        if (fd_ < 0)
            return;
        // A writer may have left a folder at either name: it goes where it is empty.
        for (const QByteArray& name : {writers_, writers_ + exiftools_ending})
            if (!writers_.isEmpty() && ::unlinkat(fd_, name.constData(), 0) != 0 && errno == EISDIR)
                ::unlinkat(fd_, name.constData(), AT_REMOVEDIR);
        ::unlinkat(fd_, unfinished_mark_name, 0);
        ::unlinkat(fd_, mark_name, 0);
        struct stat named
        {
        };
        if (::fstatat(parent_, name_.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(own_, named)) {
            ::unlinkat(parent_, name_.constData(), AT_REMOVEDIR);
        } else {
            for (const QByteArray& name : entry_names(parent_))
                if (::fstatat(parent_, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(named, own_)) {
                    ::unlinkat(parent_, name.constData(), AT_REMOVEDIR);
                    break;
                }
        }
        ::close(fd_);
        fd_ = -1;
    }

private:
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

    int parent_ = -1;
    QString path_;
    QByteArray name_;
    QByteArray writers_;
    int longest_ = 255;
    int fd_ = -1;
    struct stat own_
    {
    };
    QString reach_;
    bool pinned_ = false;
    bool alone_ = false;
    bool replaced_ = false;
};

// A folder of this user's alone, for writers that need a path by name where the write's own folder beside the target
// cannot be reached through its descriptor: XDG_RUNTIME_DIR where it is one (this user's, open to this user alone, as
// the system makes it), else the cache folder, made where missing. Empty where neither is.
QString users_own_folder()
{
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (QDir::isAbsolutePath(runtime)) {
        const QByteArray real = QFile::encodeName(QFileInfo(runtime).canonicalFilePath());
        struct stat found
        {
        };
        if (!real.isEmpty() && ::stat(real.constData(), &found) == 0 && found.st_uid == ::geteuid() &&
            (found.st_mode & 07777) == 0700 && only_this_user_renames_on_the_way_to(real))
            return QFile::decodeName(real);
    }
    const QString cache = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    if (!QDir::isAbsolutePath(cache))
        return QString();
    QByteArray made;
    for (const QString& part : cache.split('/', Qt::SkipEmptyParts)) {
        made += "/" + QFile::encodeName(part);
        if (::mkdir(made.constData(), 0700) != 0 && errno != EEXIST)
            return QString();
    }
    const QByteArray real = QFile::encodeName(QFileInfo(cache).canonicalFilePath());
    return !real.isEmpty() && only_this_user_renames_on_the_way_to(real) ? QFile::decodeName(real) : QString();
}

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

// The writer gets the write's own folder, the name of its file there, that file as made and the path by which a writer
// that works by name reaches it; by_name says whether it uses that path.
using writer_in_folder =
    std::function<QString(int folder, const QByteArray& name, const struct stat& made, const QString& temporary)>;

// Copies the file a writer left in the folder apart into the write's own folder beside the target, the file made there:
// a regular file that the writer wrote, not the one made and left untouched, whatever happened to its times since.
file_write_result copy_written_apart(const QString& path, int apart, const QByteArray& name,
                                     const struct stat& made_apart, int own, const struct stat& made_here)
{
    using step = file_write_result::step;
    const int from = open_at_retrying(apart, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (from < 0) {
        const int error = errno;
        return failure(path, step::commit, system_reason(error), error);
    }
    struct stat found
    {
    };
    if (::fstat(from, &found) != 0 || !S_ISREG(found.st_mode)) {
        ::close(from);
        return failure(path, step::commit, QStringLiteral("the file written is no regular file"), 0);
    }
    if (same_file(made_apart, found) && found.st_size == 0) {
        ::close(from);
        return failure(path, step::write, QStringLiteral("its writer wrote nothing"), 0);
    }
    // The file there was made empty by this write, and no writer was given it.
    const int to = open_made(own, name, made_here);
    int error = to < 0 ? errno : 0;
    if (to < 0 && !error) {
        ::close(from);
        return failure(path, step::commit, QString::fromLatin1(replaced_reason), 0);
    }
    std::vector<char> buffer(std::size_t(std::clamp<off_t>(found.st_size, 4096, off_t(1) << 20)));
    while (!error) {
        const ssize_t count = ::read(from, buffer.data(), buffer.size());
        if (count == 0)
            break;
        if (count < 0 ? errno != EINTR : !write_fully(to, buffer.data(), count))
            error = errno;
    }
    ::close(from);
    if (to >= 0 && ::close(to) != 0 && errno != EINTR && !error)
        error = errno;
    if (error)
        return failure(path, step::write, system_reason(error), error);
    return file_write_result{};
}

file_write_result write_whole(const QString& path, const writer_in_folder& write, bool by_name, file_link link)
{
    using step = file_write_result::step;
    if (path.isEmpty())
        return failure(path, step::open, system_reason(ENOENT), ENOENT);
    // Named in its real folder, so that the write's own folder is made where the rename puts the file (Qt takes ".."
    // off a path as text).
    QString target = in_real_folder(path);
    if (link == file_link::write_through)
        switch (resolve_links(target)) {
        case link_walk::followed:
            break;
        case link_walk::refused:
            return failure(path, step::open,
                           QStringLiteral("it is a link that another user put in a shared folder; it was not followed"),
                           0);
        case link_walk::too_many:
            return failure(path, step::open, system_reason(ELOOP), ELOOP);
        }
    // The target's folder is opened once, its links followed as the kernel does, and everything after goes through
    // that descriptor: a folder moved on the way while the write runs takes the write with it, and nothing put at its
    // name leads the file elsewhere.
    const QFileInfo info(target);
    const QString folder_path = info.absolutePath();
    const QByteArray last_name = QFile::encodeName(info.fileName());
    const descriptor parent = open_folder(QFile::encodeName(folder_path));
    if (!parent) {
        const int error = errno;
        return failure(path, step::open, system_reason(error), error);
    }
    struct stat existing
    {
    };
    // The rename below replaces the name's own entry, so that is what is looked at when a link is replaced.
    const bool replaces = ::fstatat(parent.get(), last_name.constData(), &existing,
                                    link == file_link::write_through ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
    if (replaces && S_ISDIR(existing.st_mode))
        return failure(path, step::open, system_reason(EISDIR), EISDIR);
    if (replaces && link == file_link::replace && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode))
        return failure(path, step::open, QStringLiteral("it is not a regular file"), 0);
    // A replaced file keeps who may read it.
    const bool keeps_mode = replaces && S_ISREG(existing.st_mode);

    private_folder folder;
    if (!folder.make(parent.get(), folder_path, info.completeBaseName(), true)) {
        const int error = errno;
        if (folder.replaced())
            return failure(path, step::open, QString::fromLatin1(replaced_reason), 0);
        return failure(path, step::open, system_reason(error), error);
    }
    // Writers that need a name write apart, in a folder of this user's alone, and what they wrote is copied into the
    // write's own folder, where that folder cannot be reached through its descriptor (someone who may write beside the
    // target could move it away while they write and put a link to one of theirs at its name, which would get the
    // picture) or does not show that no one else may put anything in it (a link there would lead them anywhere).
    descriptor apart_parent;
    private_folder apart;
    const bool writes_apart = by_name && (!folder.pinned() || !folder.alone());
    if (writes_apart) {
        const QString own = users_own_folder();
        if (!own.isEmpty())
            apart_parent = open_folder(QFile::encodeName(own));
        if (!apart_parent)
            return failure(path, step::open,
                           QStringLiteral("no folder of this user's alone (XDG_RUNTIME_DIR or the cache folder) could "
                                          "be used to write it"),
                           0);
        if (!apart.make(apart_parent.get(), own, info.completeBaseName(), false)) {
            const int error = errno;
            return failure(path, step::open, system_reason(error), error);
        }
    }
    const QByteArray name =
        writers_file_name(target, writes_apart ? std::min(folder.longest(), apart.longest()) : folder.longest());
    step marked = folder.mark(name);
    if (marked == step::none && writes_apart)
        marked = apart.mark(name);
    if (marked != step::none) {
        const int error = errno;
        return failure(path, marked, system_reason(error), error);
    }
    const int fd = open_at_retrying(folder.fd(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0) {
        const int error = errno;
        return failure(path, step::open, system_reason(error), error);
    }
    struct stat made_here
    {
    };
    const bool owned = ::fstat(fd, &made_here) == 0 && folder.owns(fd);
    if (keeps_mode)
        ::fchmod(fd, existing.st_mode & 07777);
    ::close(fd);
    if (!owned) {
        folder.forsake(name);
        return failure(path, step::open, QString::fromLatin1(replaced_reason), 0);
    }
    struct stat made_apart
    {
    };
    if (writes_apart) {
        const int fd_apart = open_at_retrying(apart.fd(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        const bool stated = fd_apart >= 0 && ::fstat(fd_apart, &made_apart) == 0;
        const int error = errno;
        if (fd_apart >= 0)
            ::close(fd_apart);
        if (!stated)
            return failure(path, step::open, system_reason(error), error);
    }

    tell(made_beside_target, folder.path());
    const QString problem = write(folder.fd(), name, made_here, (writes_apart ? apart : folder).path_of(name));
    if (!problem.isEmpty())
        return failure(path, step::write, problem, 0);
    if (writes_apart) {
        const file_write_result copied = copy_written_apart(path, apart.fd(), name, made_apart, folder.fd(), made_here);
        if (!copied)
            return copied;
    }
    // What is put in the target's place is the regular file in the write's own folder; a writer that worked by name
    // there may have replaced the file it was given (ExifTool), so it is opened anew, and the mode set again through
    // it. Where no writer worked there by name, it is the file made, which no other name leads to.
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
    if ((!by_name || writes_apart) && (!same_file(found, made_here) || found.st_nlink != 1)) {
        ::close(written);
        return failure(path, step::commit, QString::fromLatin1(replaced_reason), 0);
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
    if (::renameat(folder.fd(), name.constData(), parent.get(), last_name.constData()) != 0) {
        const int error = errno;
        return failure(path, step::commit, system_reason(error), error);
    }
    folder.remove();
    apart.remove();
    // The folder's entries too, so that the new name survives a crash right after; and what saves of the target that
    // were killed left there goes, and in this user's own folder where writers wrote apart.
    ::fsync(parent.get());
    remove_leftovers(parent.get(), target);
    if (writes_apart)
        remove_leftovers(apart_parent.get(), target);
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

void set_process_marker(const QString& marker)
{
    const std::lock_guard<std::mutex> held(test_hooks_lock);
    marker_for_tests = marker;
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
        path,
        [&](int folder, const QByteArray& name, const struct stat& made, const QString&) {
            return write_all(folder, name, made, bytes, error);
        },
        false, link);
    if (result.failed == file_write_result::step::write && error != 0)
        result.error_code = error;
    return result;
}

file_write_result write_file_whole(const QString& path, const std::function<QString(const QString& temporary)>& write,
                                   file_link link)
{
    return write_whole(
        path, [&](int, const QByteArray&, const struct stat&, const QString& temporary) { return write(temporary); },
        true, link);
}

} // namespace lv
