#include "lv/foundation/write_file_whole.h"

#include "file_write_conditions.h"
#include "watchdog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <iostream>
#include <optional>

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

mode_t mode_of(const QString& path)
{
    struct stat s
    {
    };
    ::stat(QFile::encodeName(path).constData(), &s);
    return s.st_mode & 07777;
}

TEST(write_file_whole, replaces_the_whole_file_and_leaves_nothing_beside_it)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.cube");
    ASSERT_TRUE(lv::write_file_whole(path, "first"));
    const mode_t umask_now = ::umask(022);
    ::umask(umask_now);
    EXPECT_EQ(mode_of(path), 0666 & ~umask_now);

    // A replaced file keeps who may read it.
    ::chmod(QFile::encodeName(path).constData(), 0600);
    const lv::file_write_result second = lv::write_file_whole(path, "second");
    EXPECT_TRUE(second);
    EXPECT_EQ(second.message(), QString());
    EXPECT_EQ(contents(path), "second");
    EXPECT_EQ(mode_of(path), mode_t(0600));
    EXPECT_EQ(entries(dir.path()), QStringList{"a.cube"});

    // A link is written through: it stays a link, its file gets the content.
    ASSERT_TRUE(QFile::link(path, dir.filePath("link.cube")));
    ASSERT_TRUE(lv::write_file_whole(dir.filePath("link.cube"), "through the link"));
    EXPECT_TRUE(QFileInfo(dir.filePath("link.cube")).isSymLink());
    EXPECT_EQ(contents(path), "through the link");
    EXPECT_EQ(entries(dir.path()), (QStringList{"a.cube", "link.cube"}));
}

// A file that only the program keeps never leads the write elsewhere: a link at its name is replaced by the new file
// and its target stays as it was; a pipe or a device at the name is refused and stays.
TEST(write_file_whole, a_link_replaced_leaves_its_target_alone)
{
    QTemporaryDir dir;
    const QString kept = dir.filePath("kept");
    ASSERT_TRUE(lv::write_file_whole(kept, "kept"));
    const QString path = dir.filePath("record");
    for (const QString& target : {kept, QString("/dev/null"), dir.filePath("missing")}) {
        SCOPED_TRACE(target.toStdString());
        QFile::remove(path);
        ASSERT_TRUE(QFile::link(target, path));
        ASSERT_TRUE(lv::write_file_whole(path, "new", lv::file_link::replace));
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        EXPECT_EQ(contents(path), "new");
        EXPECT_EQ(contents(kept), "kept");
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing")));
    }
    EXPECT_EQ(entries(dir.path()), (QStringList{"kept", "record"}));

    // A regular file is replaced as usual.
    ASSERT_TRUE(lv::write_file_whole(path, "newer", lv::file_link::replace));
    EXPECT_EQ(contents(path), "newer");

    const QString pipe = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    lv::file_write_result refused;
    {
        // An open of the pipe for writing would wait for a reader for ever.
        const watchdog dog(
            "a write to a pipe", [&] { watchdog::open_pipes({pipe}); }, std::chrono::seconds(60));
        refused = lv::write_file_whole(pipe, "new", lv::file_link::replace);
    }
    EXPECT_EQ(refused.failed, lv::file_write_result::step::open);
    EXPECT_TRUE(refused.message().contains("not a regular file")) << refused.message().toStdString();
    struct stat s
    {
    };
    ASSERT_EQ(::lstat(QFile::encodeName(pipe).constData(), &s), 0);
    EXPECT_TRUE(S_ISFIFO(s.st_mode));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"kept", "pipe", "record"}));
}

TEST(write_file_whole, a_writer_by_name_gets_a_temporary_file_beside_the_target)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("image.png");
    ASSERT_TRUE(lv::write_file_whole(path, "old"));
    QString given;
    const lv::file_write_result failed = lv::write_file_whole(path, [&](const QString& temporary) {
        given = temporary;
        QFile file(temporary);
        file.open(QIODevice::WriteOnly);
        file.write("half");
        return QStringLiteral("the encoder gave up");
    });
    EXPECT_EQ(QFileInfo(given).absolutePath(), QFileInfo(path).absolutePath());
    EXPECT_EQ(QFileInfo(given).suffix(), QStringLiteral("png"));
    EXPECT_EQ(failed.failed, lv::file_write_result::step::write);
    EXPECT_EQ(failed.message(), QStringLiteral("Could not write \"%1\": the encoder gave up.").arg(path));
    EXPECT_EQ(contents(path), "old");
    EXPECT_EQ(entries(dir.path()), QStringList{"image.png"});

    const lv::file_write_result written = lv::write_file_whole(path, [](const QString& temporary) {
        QFile file(temporary);
        return file.open(QIODevice::WriteOnly) && file.write("new") == 3 ? QString() : file.errorString();
    });
    EXPECT_TRUE(written);
    EXPECT_EQ(contents(path), "new");
    EXPECT_EQ(entries(dir.path()), QStringList{"image.png"});
}

TEST(write_file_whole, a_failed_write_names_the_file_and_keeps_the_old_one)
{
    using step = lv::file_write_result::step;
    struct failure_case
    {
        const char* what;
        // Makes the condition in the folder and writes the target there; nothing where the condition cannot be made.
        std::function<std::optional<lv::file_write_result>(const QString& folder, const QString& target)> write;
        step failed;
    };
    const QByteArray content(64 * 1024, 'x');
    const failure_case cases[] = {
        {"a missing folder",
         [&](const QString& folder, const QString&) {
             return std::optional(lv::write_file_whole(folder + "/no/x.cube", content));
         },
         step::open},
        {"a read-only folder",
         [&](const QString& folder, const QString& target) {
             read_only_folder locked(folder);
             return locked.effective() ? std::optional(lv::write_file_whole(target, content)) : std::nullopt;
         },
         step::open},
        {"a target that is a folder",
         [&](const QString& folder, const QString&) {
             QDir(folder).mkdir("sub.cube");
             return std::optional(lv::write_file_whole(folder + "/sub.cube", content));
         },
         step::open},
        {"a full disk",
         [&](const QString&, const QString& target) {
             lv::file_write_result result;
             write_under_file_size_limit(4096, [&] { return bool(result = lv::write_file_whole(target, content)); });
             return std::optional(result);
         },
         step::write},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString target = dir.filePath("grade.cube");
        ASSERT_TRUE(lv::write_file_whole(target, "old"));
        const QStringList before = entries(dir.path());
        const std::optional<lv::file_write_result> written = c.write(dir.path(), target);
        if (!written) {
            std::cout << "skipped: " << c.what << " cannot be made here\n";
            continue;
        }
        const lv::file_write_result& result = *written;
        EXPECT_FALSE(result);
        EXPECT_EQ(result.failed, c.failed);
        EXPECT_FALSE(result.reason.isEmpty());
        EXPECT_EQ(result.message(), QStringLiteral("Could not write \"%1\": %2.").arg(result.path, result.reason));
        EXPECT_TRUE(result.message().contains(dir.path())) << result.message().toStdString();
        EXPECT_EQ(contents(target), "old");
        QStringList after = entries(dir.path());
        after.removeAll("sub.cube");
        EXPECT_EQ(after, before);
    }
}

} // namespace
