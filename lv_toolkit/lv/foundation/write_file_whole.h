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
};

// What a target that is a symbolic link gets.
enum class file_link
{
    // The file the link names gets the new content; the link stays (the user's files, which a link may place
    // elsewhere on purpose).
    write_through,
    // The link itself is replaced by the new file, and a target that is no regular file (a device, a pipe) is
    // refused: for files that only the program keeps, where a link can only lead somewhere it must not write.
    replace,
};

// Flushes the file a path names to the disk, through a descriptor of its own; errno of a failure, else 0.
int sync_file(const QString& path);

// Writes a whole file so that the target holds either its old content or the complete new one, never a part:
// the content goes to a new temporary file beside the target (same folder, so the rename stays on one file system;
// same suffix, for writers that choose the format by it; a name short enough that a writer may name its own
// temporary after it), is flushed to the disk and then renamed over the target.
// A new file gets the usual permissions (0666 less the umask), a replaced file keeps its own; a symbolic link is
// handled as `link` says. On failure the temporary file is removed and the target is left as it was.
file_write_result write_file_whole(const QString& path, const QByteArray& bytes,
                                   file_link link = file_link::write_through);

// As above for writers that need a file name (an encoder, a process): write gets the temporary file's path (the
// file exists, empty) and writes it completely, returning an empty text or why it did not.
file_write_result write_file_whole(const QString& path, const std::function<QString(const QString& temporary)>& write,
                                   file_link link = file_link::write_through);

} // namespace lv
