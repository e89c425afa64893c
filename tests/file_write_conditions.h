#pragma once

// Conditions under which a file write must fail and leave the old file as it was: a folder nobody may write in, a
// disk that fills while the file is written; and a process whose writers cannot reach the write's folder through its
// descriptor.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>

// Takes away the right to write in a folder for as long as it lives. Its mode alone does not stop root (the tests may
// run as root): the immutable flag, where the file system has one, does.
class read_only_folder
{
public:
    explicit read_only_folder(const QString& path) : path_(QFile::encodeName(path))
    {
        ::chmod(path_.constData(), 0555);
        if (::geteuid() == 0)
            set_immutable(true);
        // Whether it worked: a file made here anyway is removed again.
        const QByteArray probe = path_ + "/.probe";
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        effective_ = fd < 0;
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.constData());
        }
    }
    ~read_only_folder()
    {
        if (immutable_)
            set_immutable(false);
        ::chmod(path_.constData(), 0755);
    }
    read_only_folder(const read_only_folder&) = delete;
    read_only_folder& operator=(const read_only_folder&) = delete;

    // False where neither the mode nor the flag keeps this process out; the caller then skips its check.
    bool effective() const { return effective_; }

private:
    void set_immutable(bool on)
    {
        const int fd = ::open(path_.constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return;
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0)
                immutable_ = on;
        }
        ::close(fd);
    }

    QByteArray path_;
    bool immutable_ = false;
    bool effective_ = false;
};

// Runs write under a file size limit, so the write fails after the file was opened, as on a full disk; the limit
// is lifted again before returning.
inline bool write_under_file_size_limit(rlim_t bytes, const std::function<bool()>& write)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    if (getrlimit(RLIMIT_FSIZE, &old_limit) != 0) {
        ADD_FAILURE() << "getrlimit failed";
        return true;
    }
    rlimit small = old_limit;
    small.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) {
        ADD_FAILURE() << "setrlimit failed";
        return true;
    }
    const bool written = write();
    setrlimit(RLIMIT_FSIZE, &old_limit);
    return written;
}

// This process as one that may not be dumped for as long as this lives, which keeps /proc/PID/fd from other processes:
// writers that need a name then get one that does not go through the write's descriptor of its folder.
struct not_dumpable
{
    const int before = ::prctl(PR_GET_DUMPABLE);
    not_dumpable() { ::prctl(PR_SET_DUMPABLE, 0); }
    ~not_dumpable() { ::prctl(PR_SET_DUMPABLE, before); }
    not_dumpable(const not_dumpable&) = delete;
    not_dumpable& operator=(const not_dumpable&) = delete;
};
