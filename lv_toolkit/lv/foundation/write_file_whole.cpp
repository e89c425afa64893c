#include "lv/foundation/write_file_whole.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lv {

namespace {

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

// The longest name the target's folder takes (NAME_MAX of its file system).
int longest_name(const QString& folder)
{
    const long found = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return found > 0 && found < 4096 ? int(found) : 255;
}

// Bytes a temporary name leaves free for a writer's own temporary beside it, named by appending to it (ExifTool's
// "<name>_exiftool_tmp" adds 13).
constexpr int room_for_writers_temporary = 16;

// A new empty file beside the target, made exclusively: a name already taken is never reused. Hidden, with as much of
// the target's name as fits for a reader who finds one left by a crash, so that every name the folder takes gets one.
int create_temporary(const QString& target, QString& temporary)
{
    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    QString suffix = info.suffix().isEmpty() ? QString() : "." + info.suffix();
    QString base = info.completeBaseName();
    // "." + base + "-" + 13 random characters + ".tmp" + suffix
    const int budget = longest_name(folder) - room_for_writers_temporary - 19;
    if (QFile::encodeName(suffix).size() > budget / 2)
        suffix.clear(); // no image type has a suffix that long
    while (!base.isEmpty() && QFile::encodeName(base).size() + QFile::encodeName(suffix).size() > budget)
        base.chop(base.size() > 1 && QChar(base.back()).isLowSurrogate() ? 2 : 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder + "/." + base + "-" +
                    QString::number(QRandomGenerator::global()->generate64(), 36).rightJustified(13, '0') + ".tmp" +
                    suffix;
        const int fd = open_retrying(QFile::encodeName(temporary), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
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

int sync_file(const QString& path)
{
    const int fd = open_retrying(QFile::encodeName(path), O_RDONLY);
    if (fd < 0)
        return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

QString file_write_result::message() const
{
    if (failed == step::none)
        return QString();
    return QStringLiteral("Could not write \"%1\": %2.").arg(path, reason);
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

    QString temporary;
    const int fd = create_temporary(target, temporary);
    if (fd < 0) {
        const int error = errno;
        return failure(path, step::open, system_reason(error), error);
    }
    // A replaced file keeps who may read it.
    if (replaces && S_ISREG(existing.st_mode))
        ::fchmod(fd, existing.st_mode & 07777);
    ::close(fd);
    const QByteArray temporary_name = QFile::encodeName(temporary);

    const auto abandon = [&](step failed, const QString& reason, int error) {
        ::unlink(temporary_name.constData());
        return failure(path, failed, reason, error);
    };
    const QString problem = write(temporary);
    if (!problem.isEmpty())
        return abandon(step::write, problem, 0);
    // Again by name: a writer that replaced the file it was given (ExifTool) made a new one of the usual permissions.
    if (replaces && S_ISREG(existing.st_mode))
        ::chmod(temporary_name.constData(), existing.st_mode & 07777);
    // By name: a writer that worked by name may have replaced the file it was given.
    if (const int error = sync_file(temporary))
        return abandon(step::commit, system_reason(error), error);
    if (::rename(temporary_name.constData(), QFile::encodeName(target).constData()) != 0) {
        const int error = errno;
        return abandon(step::commit, system_reason(error), error);
    }
    // The folder's entry too, so that the new name survives a crash right after.
    if (const int folder = open_retrying(QFile::encodeName(QFileInfo(target).absolutePath()), O_RDONLY | O_DIRECTORY);
        folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return file_write_result{};
}

} // namespace lv
