#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace lv {

// The outcome of a whole-file write: nothing failed, or the step that failed with the system's reason.
struct file_write_result
{
    enum class step
    {
        none,
        // The temporary file could not be made (a missing or read-only folder, a target that is a folder).
        open,
        // Its content could not be written completely (a full disk, a file size limit, an encoder failure).
        write,
        // It could not be flushed to the disk or put in the target's place.
        commit,
    };

    step failed = step::none;
    // The file that was to be written.
    QString path;
    QString reason;
    // errno of the failure; 0 when the failure was no system call's.
    int error_code = 0;

    explicit operator bool() const { return failed == step::none; }

    // Empty when written, else "Could not write \"<path>\": <reason>.".
    QString message() const;
    // Prints message() as a console line. The console may fail for the write's own reason (a file on the same full
    // disk or under the same size limit): its stream is cleared after, so that later lines still get through.
    void print() const;
};

// What a target that is a symbolic link gets.
enum class file_link
{
    // The file the link names gets the new content; the link stays (the user's files, which a link may place
    // elsewhere on purpose). A link the kernel would not follow either (fs.protected_symlinks: another user's in a
    // sticky folder that anyone may write in) is refused, at every step of a chain; a loop, or a chain longer than
    // the kernel follows, fails as the kernel does (ELOOP) and replaces none of its links.
    write_through,
    // The link itself is replaced by the new file, and a target that is no regular file (a device, a pipe) is
    // refused: for files that only the program keeps, where a link can only lead somewhere it must not write.
    replace,
};

// Writes a whole file so that the target holds either its old content or the complete new one, never a part:
// the content goes to a new temporary file in a folder of the write's own that it makes beside the target (so the
// rename stays on one file system) and that only this user may enter, so that nothing someone else puts beside the
// target leads the write elsewhere; a folder found at its name once made that is not the one made (one that holds
// anything, or that others may write in) is left untouched and the write fails. The target's folder is opened once,
// its links followed as the kernel does, and every later step goes through that descriptor: a folder moved on the way
// while the write runs takes the write with it. Where the file system shows folders owners and modes that are not
// their own (FAT, exFAT and NTFS show the mount's; FUSE and SMB file systems may show each user another), a folder
// found at its name can only be told to be empty: nothing works in it by name, and only the file the write made there,
// which no other name leads to, replaces the target. The file is flushed to the disk and then renamed over the target;
// what the write made in the folder goes (its mark, its file and a writer's temporary named after that), and the folder
// with it where nothing else is left there. Both are named after the target, within what its folder's file system takes
// (its NAME_MAX, at most 255 bytes); the file keeps the target's suffix (for writers that choose the format by it), and
// leaves room for a writer's own temporary named after it. A new file gets the usual permissions (0666 less the umask),
// a replaced file keeps its own, its group where this user may give it that and its owner where this process may
// (root); a symbolic link is handled as `link` says. A write holds a lock on its folder while it runs. Folders that
// writes killed before they ended left beside the target go with the next write of the target, their lock free: those
// of this machine since it last started, and those of a write that could not know the machine's start (no /proc) on a
// file system of this machine's own. Only folders whose names this user's key made (a key of this user's alone, made
// on first use in "save-key" in the state folder: $XDG_STATE_HOME, else ~/.local/state, with the organization's and the
// program's names), and in them only what the mark that the write writes first names where the key proves it (the
// mark, the write's file, a writer's temporary), or a mark left unfinished alone, and the folder when that leaves it
// empty; a folder that holds anything else is left whole, and so is anything that another user could have named or
// written, on any disk. Where folders show owners, one that shows another owner is left too; where they show the
// mount's, those are not asked. Where no key can be had, writes still work and remove no such folder. On failure the
// target is left as it was and nothing of the write stays beside it.
file_write_result write_file_whole(const QString& path, const QByteArray& bytes,
                                   file_link link = file_link::write_through);

// As above for writers that need a file name (an encoder, a process): write gets the temporary file's path (the
// file exists, empty) and writes it completely, returning an empty text or why it did not. The path leads to the
// write's own folder through this process's descriptor of it (/proc/PID/fd/N/...) where the system offers that, so
// that it stays there even if the folder's name is taken over; what is renamed over the target is the regular file
// at that path once write returns, whatever the writer made of it. Where the system does not (no /proc, or a process
// that may not be dumped), or where that folder does not show that no one else may put anything in it, the path leads
// to a folder of the write's own made in a folder of this user's alone (XDG_RUNTIME_DIR where it is this user's and
// open to this user alone, else the cache folder), and the file the writer leaves there is copied into the folder
// beside the target: one the writer wrote (the one made, left empty, is refused). Without such a folder the write
// fails.
file_write_result write_file_whole(const QString& path, const std::function<QString(const QString& temporary)>& write,
                                   file_link link = file_link::write_through);

// For tests, which cannot mount a memory card's file system: the NAME_MAX that every folder's file system is taken to
// report (vfat and exFAT report 1530) instead of its own; 0 for its own again.
void set_reported_name_max(long bytes);

// For tests, which play someone else who may write in the target's folder: called with the path of what a write makes
// there (its own folder) before the writer runs; an empty function for none.
void set_made_beside_target_hook(std::function<void(const QString& made)> hook);

// For tests, which play someone else who may write in the target's folder: called with the path of the write's own
// folder as soon as it is made, before the write opens it; an empty function for none.
void set_folder_made_hook(std::function<void(const QString& made)> hook);

// For tests, which play killed saves of other processes and boots: the "-<boot>-<process id>-<start time>" that the
// folders this process makes are named with instead of its own; empty for its own again.
void set_process_marker(const QString& marker);

} // namespace lv
