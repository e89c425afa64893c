// Every writer of whole files goes one road: a failure (a read-only folder, a folder in the target's place, a full
// disk) leaves the old file as it was and nothing beside it, and what the writer says names the file.

#include "lut_files/lut_cube.h"
#include "lut_files/lut_icc.h"
#include "main_window/image_file_steps.h"
#include "targets/chart_template_file.h"
#include "targets/saved_colors_file.h"

#include "lv/image/image_freeimage.h"
#include "lv/image/png_kit.h"
#include "lv/lut/lut_rgba_variable.h"

#include "file_write_conditions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <vector>

namespace {

QStringList warnings;

void collect_warnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg || type == QtCriticalMsg)
        warnings << text;
}

struct writer
{
    const char* name;
    const char* file_name;
    // Writes the file; false when it did not. *said: what the writer gave back in words.
    std::function<bool(const QString& path, QString* said)> write;
    // Whether its words name the file (a writer whose caller names it gives the reason alone).
    bool names_file = true;
};

// What the process writes to standard error while it lives, through a pipe: a file size limit, which a file would
// be subject to, does not cut it short.
class stderr_pipe
{
public:
    stderr_pipe()
    {
        std::fflush(stderr);
        saved_ = ::dup(2);
        // Not inherited by child processes (ExifTool), which would hold it open; read without waiting for them.
        if (::pipe2(ends_, O_CLOEXEC | O_NONBLOCK) == 0)
            ::dup2(ends_[1], 2);
    }
    // Ends the capture and gives what was written.
    QString text()
    {
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        ::close(ends_[1]);
        QByteArray bytes;
        char buffer[4096];
        for (ssize_t n; (n = ::read(ends_[0], buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, int(n));
        ::close(ends_[0]);
        return QString::fromLocal8Bit(bytes);
    }

private:
    int saved_ = -1;
    int ends_[2] = {-1, -1};
};

// Runs the writer (inside around, when given) and collects all it said: its answer, its warnings and its lines on
// standard error.
bool run(const writer& w, const QString& path, QString* said,
         const std::function<bool(const std::function<bool()>&)>& around = nullptr)
{
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect_warnings);
    stderr_pipe err;
    QString answer;
    const std::function<bool()> call = [&] { return w.write(path, &answer); };
    const bool written = around ? around(call) : call();
    const QString err_text = err.text();
    qInstallMessageHandler(previous);
    *said = (QStringList{answer} + warnings + QStringList{err_text}).join('\n');
    return written;
}

std::vector<writer> writers()
{
    static const std::vector<unsigned char> pixels(8 * 8 * 4, 0x80);
    return {
        {"chart template", "Studio.cct",
         [](const QString& path, QString* said) {
             color_chart_template chart;
             chart.name = "Studio";
             return write_chart_template_file(chart, path, said);
         }},
        {"saved chart colours", "Studio.ccsc",
         [](const QString& path, QString* said) {
             *said = write_saved_colors_file(path, QByteArray(1024, ' ') + "{}");
             return said->isEmpty();
         }},
        {"cube LUT", "grade.cube",
         [](const QString& path, QString*) {
             return write_cube_lut(lv::lut_rgba_variable(17, true), path, 17, "program", "author");
         }},
        {"ICC profile", "grade.icc",
         [](const QString& path, QString*) { return write_icc_profile(lv::lut_rgba_variable(2, true), "d", path); }},
        {"JSON LUT", "grade.lvlut",
         [](const QString& path, QString*) {
             return lv::lut_rgba_variable(2, true).save_as_lvlut(path, "name", "program", "author");
         }},
        {"PNG", "picture.png",
         [](const QString& path, QString*) {
             return lv::png_kit_encode_image_to_file(path, pixels.data(), 8, 8, 4, 0);
         }},
        {"saved image", "picture.png",
         [](const QString& path, QString* said) {
             return save_image_replacing(lv::image_unified<lv::image_freeimage>(8, 6, true), path, -1, said);
         },
         false},
    };
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The writer's file in the folder, holding "old".
QString old_file(const QTemporaryDir& dir, const writer& w)
{
    const QString path = dir.filePath(w.file_name);
    QFile old(path);
    EXPECT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    return path;
}

TEST(whole_file_writers, a_write_replaces_the_old_file_and_leaves_nothing_beside_it)
{
    for (const writer& w : writers()) {
        SCOPED_TRACE(w.name);
        QTemporaryDir dir;
        const QString path = old_file(dir, w);
        QString said;
        EXPECT_TRUE(run(w, path, &said)) << said.toStdString();
        EXPECT_NE(contents(path), "old");
        EXPECT_EQ(entries(dir.path()), QStringList{w.file_name});
    }
}

TEST(whole_file_writers, a_failed_write_keeps_the_old_file_and_names_it)
{
    struct condition
    {
        const char* what;
        // Writes under the condition; false when the condition cannot be made here.
        std::function<bool(const writer&, const QString& folder, const QString& path, QString* said, bool* written)>
            apply;
    };
    const condition conditions[] = {
        {"a read-only folder",
         [](const writer& w, const QString& folder, const QString& path, QString* said, bool* written) {
             read_only_folder locked(folder);
             if (locked.effective())
                 *written = run(w, path, said);
             return locked.effective();
         }},
        {"a folder in the target's place",
         [](const writer& w, const QString&, const QString& path, QString* said, bool* written) {
             QFile::remove(path);
             QDir().mkdir(path);
             *written = run(w, path, said);
             return true;
         }},
        {"a full disk",
         [](const writer& w, const QString&, const QString& path, QString* said, bool* written) {
             *written = run(w, path, said,
                            [](const std::function<bool()>& call) { return write_under_file_size_limit(16, call); });
             return true;
         }},
    };
    for (const condition& c : conditions) {
        for (const writer& w : writers()) {
            SCOPED_TRACE(std::string(w.name) + " in " + c.what);
            QTemporaryDir dir;
            const QString path = old_file(dir, w);
            QString said;
            bool written = true;
            if (!c.apply(w, dir.path(), path, &said, &written)) {
                std::cout << "skipped: " << c.what << " cannot be made here\n";
                break;
            }
            EXPECT_FALSE(written);
            if (QFileInfo(path).isFile()) {
                EXPECT_EQ(contents(path), "old");
            }
            EXPECT_EQ(entries(dir.path()), QStringList{w.file_name});
            EXPECT_FALSE(said.trimmed().isEmpty());
            if (w.names_file) {
                EXPECT_TRUE(said.contains(path)) << said.toStdString();
            }
        }
    }
}

} // namespace
