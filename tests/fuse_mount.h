#pragma once

// Disks a team shares, mounted for real through FUSE: NTFS through ntfs-3g on an image file, and a folder bound
// elsewhere by bindfs. They show folders owners and modes of their own (the mount's, or each user's own as owner), as
// such disks do. Only root may mount here.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <utility>

class fuse_mount
{
public:
    // Mounts a new, empty NTFS file system of so many MiB at a folder, its image kept in another, with ntfs-3g's
    // options.
    static fuse_mount ntfs(const QString& image_folder, const QString& at, const QStringList& options, int mib = 16)
    {
        fuse_mount made(at);
        if (!made.may_mount({"mkntfs", "ntfs-3g"}))
            return made;
        const QString image = image_folder + "/disk.ntfs";
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(mib) << 20)) {
            made.failure_ = "the disk image could not be made";
            return made;
        }
        file.close();
        if (made.run("mkntfs", {"-F", "-f", "-q", image}))
            made.mount("ntfs-3g", {image, at, "-o", options.join(',')});
        return made;
    }

    // Shows a folder at another, with bindfs's options.
    static fuse_mount bindfs(const QString& source, const QString& at, const QStringList& options)
    {
        fuse_mount made(at);
        if (made.may_mount({"bindfs"}))
            made.mount("bindfs", QStringList(options) << source << at);
        return made;
    }

    fuse_mount(fuse_mount&& other) noexcept
        : at_(std::move(other.at_)), mounted_(std::exchange(other.mounted_, false)),
          skipped_(std::move(other.skipped_)), failure_(std::move(other.failure_))
    {
    }
    fuse_mount(const fuse_mount&) = delete;
    fuse_mount& operator=(const fuse_mount&) = delete;
    ~fuse_mount()
    {
        if (mounted_ && ::umount2(QFile::encodeName(at_).constData(), 0) != 0)
            ::umount2(QFile::encodeName(at_).constData(), MNT_DETACH);
    }

    bool mounted() const { return mounted_; }
    // Why it cannot be mounted on this machine, where that is no fault of the test's (not root, no /dev/fuse).
    const QString& skipped() const { return skipped_; }
    // Why mounting failed where it should have worked.
    const QString& failure() const { return failure_; }

private:
    explicit fuse_mount(QString at) : at_(std::move(at)) {}

    bool may_mount(const QStringList& tools)
    {
        if (::geteuid() != 0) {
            skipped_ = "only root may mount a file system here";
            return false;
        }
        const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fuse < 0) {
            skipped_ = "/dev/fuse cannot be used here";
            return false;
        }
        ::close(fuse);
        for (const QString& tool : tools)
            if (QStandardPaths::findExecutable(tool, {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}).isEmpty()) {
                failure_ = tool + " is not installed";
                return false;
            }
        return true;
    }

    bool run(const QString& tool, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStandardPaths::findExecutable(tool, {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}), arguments);
        if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            return true;
        failure_ = tool + " " + arguments.join(' ') + " failed: " + QString::fromLocal8Bit(process.readAll());
        return false;
    }

    void mount(const QString& tool, const QStringList& arguments)
    {
        if (!run(tool, arguments))
            return;
        mounted_ = true;
        struct statfs system
        {
        };
        constexpr unsigned long fuse_magic = 0x65735546ul;
        if (::statfs(QFile::encodeName(at_).constData(), &system) != 0 || (unsigned long)(system.f_type) != fuse_magic)
            failure_ = tool + " mounted no FUSE file system at " + at_;
    }

    QString at_;
    bool mounted_ = false;
    QString skipped_;
    QString failure_;
};
