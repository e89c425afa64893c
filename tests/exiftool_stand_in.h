#pragma once

// ExifTool's processes as the tests see them: the stay-open processes this program started, a TIFF file that sends
// ExifTool round a loop, and a stand-in for perl that plays ExifTool.

#include "lv/image/exiftool.h"

#include "tiff_builder.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

// The stay-open ExifTool processes this program started.
inline std::vector<pid_t> exiftool_children()
{
    std::vector<pid_t> result;
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool numeric = false;
        const pid_t pid = entry.toInt(&numeric);
        if (!numeric)
            continue;
        QFile stat("/proc/" + entry + "/stat");
        QFile cmdline("/proc/" + entry + "/cmdline");
        if (!stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray fields = stat.readAll();
        const QList<QByteArray> after_name = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
        if (after_name.size() > 1 && after_name[1].toInt() == getpid() && cmdline.readAll().contains("-stay_open"))
            result.push_back(pid);
    }
    return result;
}

// A 2 x 2 grey TIFF whose Exif directory's Interop pointer leads back to IFD0: ExifTool goes round the loop without
// end, its memory growing all the while.
inline QString write_looping_tiff(const QString& path)
{
    // The Exif directory (one entry: InteropIFD at IFD0's offset 8), then the pixels.
    const std::string exif_directory("\x01\x00"
                                     "\x05\xa0\x04\x00\x01\x00\x00\x00\x08\x00\x00\x00"
                                     "\x00\x00\x00\x00",
                                     18);
    const std::string bytes = tiff_file({{256, tiff_entry::short_, {2}},
                                         {257, tiff_entry::short_, {2}},
                                         {258, tiff_entry::short_, {8}},
                                         {259, tiff_entry::short_, {1}},
                                         {262, tiff_entry::short_, {1}},
                                         {273, tiff_entry::long_, {0xDA7A + 18}},
                                         {277, tiff_entry::short_, {1}},
                                         {278, tiff_entry::short_, {2}},
                                         {279, tiff_entry::long_, {4}},
                                         {0x8769, tiff_entry::long_, {0xDA7A}}},
                                        exif_directory + "\x40\x80\xc0\xff");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), qint64(bytes.size()));
    return path;
}

// ExifTool's command time limit while it lives.
struct command_time_limit_scope
{
    int before = lv::exiftool::command_time_limit();
    explicit command_time_limit_scope(int milliseconds) { lv::exiftool::set_command_time_limit(milliseconds); }
    ~command_time_limit_scope() { lv::exiftool::set_command_time_limit(before); }
    command_time_limit_scope(const command_time_limit_scope&) = delete;
    command_time_limit_scope& operator=(const command_time_limit_scope&) = delete;
};

// While it lives, the ExifTool bridge runs the shell script in place of perl (a script named perl, first on PATH).
// The script finds the folder of its files in $folder.
class scripted_perl
{
public:
    scripted_perl(const QString& folder_, const QString& script)
        : folder(folder_), bin(folder_ + "/bin"), path_variable(qgetenv("PATH"))
    {
        QDir().mkpath(bin);
        QFile file(bin + "/perl");
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\nfolder='" + folder.toUtf8() + "'\n" + script.toUtf8());
        file.close();
        file.setPermissions(file.permissions() | QFile::ExeOwner);
        lv::exiftool::shutdown();
        qputenv("PATH", bin.toUtf8() + ":" + path_variable);
        lv::exiftool_worker_init();
    }
    ~scripted_perl()
    {
        lv::exiftool::shutdown();
        qputenv("PATH", path_variable);
    }
    scripted_perl(const scripted_perl&) = delete;
    scripted_perl& operator=(const scripted_perl&) = delete;

    // The lines the script wrote to one of its files.
    QStringList lines(const QString& name) const
    {
        QFile file(folder + "/" + name);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    QString folder;
    QString bin;
    QByteArray path_variable;
};

// While it lives, the ExifTool bridge runs a stand-in for perl in place of ExifTool: a script named perl, first on
// PATH, that ignores its arguments, reads the argument lines, echoes what "-echo2" asks to standard error as it reads
// it, passes over the first of a command's two reads ("-execute" without a number), and answers each command
// ("-execute<N>") by the name of the file the command names last (its last part):
//  - containing "unfinished": prints 100 KB of an answer without its marker, then never answers, or, containing
//    "dies" too, is killed;
//  - containing "hang": never answers;
//  - containing "dies": is killed once it has taken the command, as by the kernel when memory runs out;
//  - containing "partial": a write (-overwrite_original) writes the start of <file>_exiftool_tmp, as ExifTool does
//    before it renames that over the file, then never answers;
//  - containing "slow": answers after slow_seconds, as below;
//  - containing "untagged": a write answers as ExifTool does for a file of a type that takes none of the tags;
//  - containing "refused": a write fails as ExifTool's does for a file it cannot write;
//  - containing "answer": a read answers the file's own content, as the lines of its tags;
//  - otherwise a write answers as ExifTool does, a read answers -FileName.
// Each process writes its id to the log as it starts, and the file each command names to files.log; "-stay_open" ends
// it.
class exiftool_stand_in
{
public:
    explicit exiftool_stand_in(const QString& folder, int slow_seconds = 0)
        : log(folder + "/perl.log"), perl(folder, QString(R"(echo $$ >> "$folder/perl.log"
write=
file=
next_is_echo=
while IFS= read -r line; do
    if [ -n "$next_is_echo" ]; then
        echo "$line" >&2
        next_is_echo=
        continue
    fi
    case "$line" in
    -stay_open) exit 0 ;;
    -execute) echo "{ready}"; file= ;;
    -execute*)
        n=${line#-execute}
        echo "$file" >> "$folder/files.log"
        case "${file##*/}" in
        *unfinished*)
            yes -- "-XMP-dc:Description=unfinished" | head -c 102400
            case "${file##*/}" in *dies*) kill -KILL $$ ;; esac
            exec sleep 600 ;;
        *hang*) exec sleep 600 ;;
        *dies*) kill -KILL $$ ;;
        *partial*)
            [ -n "$write" ] && head -c 100 "$file" > "${file}_exiftool_tmp"
            exec sleep 600 ;;
        *slow*) sleep %1 ;;
        esac
        if [ -n "$write" ]; then
            case "${file##*/}" in
            *untagged*)
                echo "    0 image files updated"
                echo "    1 image files unchanged" ;;
            *refused*)
                echo "Error: Not a valid image - $file" >&2
                echo "    0 image files updated"
                echo "    1 files weren't updated due to errors" ;;
            *) echo "    1 image files updated" ;;
            esac
        else
            case "${file##*/}" in
            *answer*) cat "$file" ;;
            *) echo "-FileName=${file##*/}" ;;
            esac
        fi
        echo "{ready$n}"
        write=
        file= ;;
    -echo2) next_is_echo=1 ;;
    -overwrite_original) write=1 ;;
    -*) ;;
    "") ;;
    *) file=$line ;;
    esac
done
)")
                                                      .arg(slow_seconds))
    {
    }
    exiftool_stand_in(const exiftool_stand_in&) = delete;
    exiftool_stand_in& operator=(const exiftool_stand_in&) = delete;

    // The processes started so far, in order.
    std::vector<pid_t> pids() const
    {
        QFile file(log);
        std::vector<pid_t> result;
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.isEmpty())
                    result.push_back(pid_t(line.toInt()));
        return result;
    }

    // Waits until that many processes have started (a process writes its id first); false after a minute.
    bool started(std::size_t count) const
    {
        const QDeadlineTimer deadline(60000);
        while (pids().size() < count && !deadline.hasExpired())
            QThread::msleep(5);
        return pids().size() >= count;
    }

    // The file each command named so far, in order.
    QStringList files() const { return perl.lines("files.log"); }

private:
    QString log;
    scripted_perl perl;
};
