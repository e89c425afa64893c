#pragma once

// The disks a team shares that the tests save on, mounted for real (see fuse_mount.h).

#include "fuse_mount.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <iostream>
#include <optional>
#include <vector>

// Disks a team shares, whose folders show owners and modes that are not their own: NTFS through ntfs-3g (the mount's
// owner and umask, the team's group among them), and bindfs (real owners; each user as the owner of everything; one
// mode for all).
struct shared_disk
{
    const char* what;
    std::function<fuse_mount(const QString& below, const QString& at)> mount;
};

// group: the team's, given to every file of one NTFS mount.
inline std::vector<shared_disk> shared_disks(gid_t group)
{
    const auto ntfs = [](const QStringList& options) {
        return [options](const QString& below, const QString& at) { return fuse_mount::ntfs(below, at, options); };
    };
    const auto bound = [](const QStringList& options) {
        return [options](const QString& below, const QString& at) {
            const QString source = below + "/source";
            QDir().mkpath(source);
            ::chmod(QFile::encodeName(source).constData(), 0775);
            return fuse_mount::bindfs(source, at, options);
        };
    };
    return {
        {"NTFS, umask 022", ntfs({"umask=022"})},
        {"NTFS, umask 077", ntfs({"umask=077"})},
        {"NTFS, umask 000", ntfs({"umask=000"})},
        {"NTFS, the team's group, umask 002", ntfs({"gid=" + QString::number(group), "umask=002"})},
        {"bindfs", bound({})},
        {"bindfs, mirrored", bound({"--mirror=root"})},
        {"bindfs, mode 0755 shown", bound({"-p", "0755"})},
    };
}

// Mounts a shared disk in a temporary folder for a test: the folder mounted at, or empty where the disk cannot be
// mounted here (said) or mounting failed (a failure).
inline QString mount_shared_disk(const shared_disk& disk, const QTemporaryDir& dir, std::optional<fuse_mount>& mounted)
{
    const QString at = dir.filePath("disk");
    QDir().mkpath(at);
    mounted.emplace(disk.mount(dir.path(), at));
    if (!mounted->skipped().isEmpty()) {
        std::cout << "skipped: " << disk.what << ": " << mounted->skipped().toStdString() << "\n";
        return QString();
    }
    if (!mounted->mounted() || !mounted->failure().isEmpty()) {
        ADD_FAILURE() << mounted->failure().toStdString();
        return QString();
    }
    return at;
}

// Runs a test's body on each shared disk, mounted in a temporary folder of its own (given too) while it runs.
inline void on_each_shared_disk(gid_t group,
                                const std::function<void(const QString& at, const QTemporaryDir& dir)>& body)
{
    for (const shared_disk& disk : shared_disks(group)) {
        SCOPED_TRACE(disk.what);
        QTemporaryDir dir;
        std::optional<fuse_mount> mounted;
        const QString at = mount_shared_disk(disk, dir, mounted);
        if (!at.isEmpty())
            body(at, dir);
    }
}
