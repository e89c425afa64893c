#pragma once

#include <QString>

// A settings value that Qt cannot convert (a stored stream whose counts reach far beyond its bytes, lists nested
// without end) makes Qt abort or overflow its stack, on every start. So the file is first read by Qt itself in a
// child process, the program started again with the check option, and judged by how that child ends.

// The option that makes the program read a settings file and end: `tonequill --check-settings <file>`.
constexpr char settings_check_option[] = "--check-settings";

// When the arguments are the check option and a file: says on its standard output that the check has started, then
// reads every value of that file with QSettings, with the colour-point records registered as start-up registers
// them, and returns 0 once all were read (a file Qt cannot read crashes, aborts or exhausts the limits instead). For
// any other arguments, -1: the program starts as usual.
int run_settings_file_check(int argc, char** argv);

// What the check child writes on its standard output before it reads the file (a line of its own).
constexpr char settings_check_started[] = "settings check started";

struct settings_check_options
{
    // A program that handles the check option: this program, or a test program that handles it too.
    QString program;
    // Where the last sound check is recorded; empty: no record, every call checks.
    QString record_path;
    int time_limit_ms = 20000;
};

// Whether Qt reads every value of the settings file at `path` without breaking down: the child exits with 0, within
// the time limit and a bounded address space. A missing or unreadable file is sound (Qt reads nothing from it), and
// so is a file the child could not start its check for (it could not be run, or ended before it said it started),
// since that says nothing about the file. A path that is no regular file (a pipe, a device, a folder, or a link to
// one) is damaged without being opened, and so is a file too large to be settings. A file with the size,
// modification time and hash of the last sound check is not read again; only a sound check writes the record, which
// is never written through nor trusted as a link.
bool settings_file_is_sound(const QString& path, const settings_check_options& options);
