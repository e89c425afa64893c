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
#include <unistd.h>

#include <functional>
#include <iostream>
#include <optional>
#include <vector>

// Disks a team shares, whose folders show owners and modes that are not their own: NTFS through ntfs-3g (the mount's
// owner and umask, the team's group among them; or real owners and modes, kept in the disk), and bindfs (real owners;
// each user as the owner of everything; the user as the owner of everything; one mode for all). All are mounted by
// root and open to every user (allow_other, which bindfs adds itself when root mounts), as a machine's shared disks
// are, and the kernel holds users to the owners and modes they show.
struct shared_disk
{
    const char* what;
    std::function<fuse_mount(const QString& below, const QString& at)> mount;
    // Why users other than root cannot work there as in folders of their own, or null where they can: the disk shows
    // every folder as root's and closed to others, or with one mode that only its owner may write in.
    const char* closed_to_others = nullptr;
};

// group: the team's, given to every file of one NTFS mount; user: the one shown as the owner of everything on one
// bindfs mount (the user who saves there).
inline std::vector<shared_disk> shared_disks(gid_t group, uid_t user = ::geteuid())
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
    const char* roots_alone = "it shows every folder as root's, closed to others";
    return {
        {"NTFS, umask 022", ntfs({"umask=022"}), roots_alone},
        {"NTFS, umask 077", ntfs({"umask=077"}), roots_alone},
        {"NTFS, umask 000", ntfs({"umask=000"})},
        {"NTFS, the team's group, umask 002", ntfs({"gid=" + QString::number(group), "umask=002"})},
        {"NTFS, owners and modes kept", ntfs({"permissions", "allow_other"})},
        {"bindfs, owners kept", bound({"-o", "allow_other"})},
        {"bindfs, mirrored", bound({"--mirror=root"})},
        {"bindfs, the user as the owner of everything", bound({"-u", QString::number(user), "-o", "allow_other"})},
        {"bindfs, mode 0755 shown", bound({"-p", "0755"}),
         "it shows every folder 0755, which only its owner may write in"},
    };
}

// Mounts a shared disk at a folder for a test, what it needs (its image, the folder it shows) kept below another: the
// folder mounted at, or empty where the disk cannot be mounted here (said) or mounting failed (a failure).
inline QString mount_shared_disk(const shared_disk& disk, const QString& below, const QString& at,
                                 std::optional<fuse_mount>& mounted)
{
    mounted.emplace(disk.mount(below, at));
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

// Mounts a shared disk in a temporary folder for a test, as above.
inline QString mount_shared_disk(const shared_disk& disk, const QTemporaryDir& dir, std::optional<fuse_mount>& mounted)
{
    const QString at = dir.filePath("disk");
    QDir().mkpath(at);
    return mount_shared_disk(disk, dir.path(), at, mounted);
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
