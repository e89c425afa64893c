/*
 * Opens a path once and then serves byte ranges from it, through a Qt resource for paths beginning
 * with a colon and through a POSIX descriptor for the rest. The constructor settles which of the
 * two is in use, or leaves a failure text and neither open. It also fixes the size, and both read
 * functions clamp their ranges to that size.
 */
#include "lv/image/image_file.h"

#include "lv/foundation/descriptor_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <new>

namespace lv {

namespace {

// The phrase carries its own article because it is put into "It is %1, not a regular file."
QString kind_of(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe (FIFO)");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    return QStringLiteral("no regular file");
}

} // namespace

image_file::image_file(const QString& path)
{
    if (path.startsWith(':')) {
        resource_.setFileName(path);
        if (resource_.open(QIODevice::ReadOnly))
            size_ = std::uint64_t(resource_.size());
        else
            failure_ = QStringLiteral("The file cannot be opened.");
        return;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat status;
    // stat follows symbolic links, so a link is judged by its target.
    if (name.isEmpty() || stat(name.constData(), &status) != 0) {
        failure_ = QStringLiteral("The file cannot be opened.");
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        failure_ = QStringLiteral("It is %1, not a regular file.").arg(kind_of(status.st_mode));
        return;
    }
    // Non-blocking in case the path was replaced by a FIFO since the check; fstat decides on what was opened.
    descriptor_ = open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor_ < 0) {
        failure_ = QStringLiteral("The file cannot be opened.");
        return;
    }
    const bool known = fstat(descriptor_, &status) == 0;
    if (!known || !S_ISREG(status.st_mode)) {
        failure_ = known ? QStringLiteral("It is %1, not a regular file.").arg(kind_of(status.st_mode))
                         : QStringLiteral("The file cannot be opened.");
        close(descriptor_);
        // Back to -1, so that is_open() tells of the failure and the destructor does not close the
        // descriptor a second time.
        descriptor_ = -1;
        return;
    }
    size_ = std::uint64_t(status.st_size);
}

image_file::~image_file()
{
    if (descriptor_ >= 0)
        close(descriptor_);
}

QByteArray image_file::read(std::uint64_t offset, std::uint64_t count)
{
    if (offset >= size_)
        return {};
    // The check above keeps this subtraction from wrapping: with a size of 100, offset 90 and
    // count 50 give 10.
    count = std::min(count, size_ - offset);
    // QByteArray is sized by an int here, so a larger count would be cut by the conversion below.
    if (count > std::uint64_t(std::numeric_limits<int>::max()))
        throw std::bad_alloc();
    if (resource_.isOpen()) {
        if (!resource_.seek(qint64(offset)))
            return {};
        return resource_.read(qint64(count));
    }
    QByteArray bytes(int(count), Qt::Uninitialized);
    const std::int64_t done = read_into(offset, count, bytes.data());
    if (done < 0)
        return {};
    // Drops the uninitialized tail when fewer bytes arrived than were asked for.
    bytes.resize(int(done));
    return bytes;
}

std::int64_t image_file::read_into(std::uint64_t offset, std::uint64_t count, char* target)
{
    if (offset >= size_)
        return 0;
    count = std::min(count, size_ - offset);
    if (resource_.isOpen())
        return resource_.seek(qint64(offset)) ? resource_.read(target, qint64(count)) : -1;
    return read_at(descriptor_, target, count, offset);
}

bool image_file::is_special_file(const QString& path)
{
    if (path.startsWith(':'))
        return false;
    struct stat status;
    const QByteArray name = QFile::encodeName(path);
    // A path that is empty or cannot be examined gives false; the constructor reports those as
    // failures to open.
    return !name.isEmpty() && stat(name.constData(), &status) == 0 && !S_ISREG(status.st_mode);
}

} // namespace lv
