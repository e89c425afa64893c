#include "lv/foundation/write_file_whole.h"

#include "file_write_conditions.h"
#include "home_variables.h"
#include "shared_disks.h"
#include "test_support.h"
#include "watchdog.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

mode_t mode_of(const QString& path)
{
    struct stat s
    {
    };
    ::stat(QFile::encodeName(path).constData(), &s);
    return s.st_mode & 07777;
}

// Everything below a folder, a line each: each folder, link and file by its path there, with a file's content and a
// link's target.
std::string tree(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString name = QDir(folder).relativeFilePath(path);
        found << (info.isSymLink() ? name + " -> " + info.symLinkTarget()
                  : info.isDir()   ? name + "/"
                                   : name + " = " + QString::fromUtf8(contents(path)));
    }
    found.sort();
    return found.join('\n').toStdString();
}

// Another user's id, which no one has on a test machine.
constexpr uid_t someone_else = 12345;
constexpr gid_t their_group = 23456;

// This process as a member of a team for as long as it lives (where it may change its ids: as root): another user's id
// and group, the team's group beside.
struct team_member
{
    team_member() : groups(std::size_t(std::max(::getgroups(0, nullptr), 0)))
    {
        groups.resize(std::size_t(std::max(::getgroups(int(groups.size()), groups.data()), 0)));
        const gid_t team[] = {their_group};
        changed = ::setgroups(1, team) == 0 && ::setegid(someone_else) == 0 && ::seteuid(someone_else) == 0;
    }
    ~team_member()
    {
        ::seteuid(0);
        ::setegid(group);
        ::setgroups(groups.size(), groups.data());
        // A change of ids makes the process one that may not be dumped.
        ::prctl(PR_SET_DUMPABLE, dumpable);
    }
    std::vector<gid_t> groups;
    const gid_t group = ::getegid();
    const int dumpable = ::prctl(PR_GET_DUMPABLE);
    bool changed = false;
};

// An environment variable as a test sets it while this lives (unset for a null value), as it was afterwards.
class variable_scope
{
public:
    variable_scope(const char* name, const QByteArray& value)
        : name_(name), was_set_(qEnvironmentVariableIsSet(name)), before_(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~variable_scope()
    {
        if (was_set_)
            qputenv(name_, before_);
        else
            qunsetenv(name_);
    }
    variable_scope(const variable_scope&) = delete;
    variable_scope& operator=(const variable_scope&) = delete;

private:
    const char* name_;
    bool was_set_;
    QByteArray before_;
};

// Writes a file in place, as an encoder does.
QString write_in_place(const QString& temporary)
{
    QFile file(temporary);
    return file.open(QIODevice::WriteOnly) && file.write("new") == 3 ? QString() : file.errorString();
}

// Writes a new file beside the one given and renames it over that, as ExifTool does.
QString write_anew(const QString& temporary)
{
    const QString writers = temporary + "_exiftool_tmp";
    QFile file(writers);
    if (!file.open(QIODevice::WriteOnly) || file.write("new") != 3)
        return file.errorString();
    file.close();
    return ::rename(QFile::encodeName(writers).constData(), QFile::encodeName(temporary).constData()) == 0
               ? QString()
               : QStringLiteral("rename failed");
}

// A save of "new" by each road: bytes, a writer that writes the file given in place, one that writes it anew.
std::vector<std::pair<const char*, std::function<lv::file_write_result(const QString&)>>> every_writer()
{
    return {
        {"bytes", [](const QString& path) { return lv::write_file_whole(path, "new"); }},
        {"in place", [](const QString& path) { return lv::write_file_whole(path, write_in_place); }},
        {"anew", [](const QString& path) { return lv::write_file_whole(path, write_anew); }},
    };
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

// A writer by name gets a file in a folder of the write's own beside the target (on its file system, open to this
// user alone), named after the target with its suffix; what the write made there goes with the folder, ExifTool's
// temporary beside its file too. Anything else a writer left there stays, and so does the folder: a write removes only
// the names it made.
TEST(write_file_whole, a_writer_by_name_gets_a_file_in_a_folder_of_its_own_beside_the_target)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("image.png");
    ASSERT_TRUE(lv::write_file_whole(path, "old"));
    struct stat target_folder
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(dir.path()).constData(), &target_folder), 0);
    for (const bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "a writer that fails" : "a writer that succeeds");
        QString given;
        QStringList beside;
        struct stat own
        {
        };
        struct stat reached
        {
        };
        const lv::file_write_result result = lv::write_file_whole(path, [&](const QString& temporary) {
            given = temporary;
            beside = entries(dir.path());
            const QString own_folder = dir.filePath(beside.value(0));
            ::lstat(QFile::encodeName(own_folder).constData(), &own);
            ::stat(QFile::encodeName(own_folder + "/" + QFileInfo(temporary).fileName()).constData(), &reached);
            // A writer's own temporary and a folder of its own, left behind.
            write_file(temporary + "_exiftool_tmp", "left over");
            QDir().mkdir(own_folder + "/scratch");
            QFile file(temporary);
            if (!file.open(QIODevice::WriteOnly) || file.write(fails ? "half" : "new") < 0)
                return file.errorString();
            return fails ? QStringLiteral("the encoder gave up") : QString();
        });
        ASSERT_EQ(beside.size(), 2) << beside.join(", ").toStdString();
        EXPECT_TRUE(beside[0].startsWith(".image-") && beside[0].endsWith(".tmp")) << beside[0].toStdString();
        EXPECT_EQ(beside[1], "image.png");
        EXPECT_TRUE(S_ISDIR(own.st_mode));
        EXPECT_EQ(own.st_mode & 0777, mode_t(0700));
        EXPECT_EQ(own.st_dev, target_folder.st_dev);
        struct stat saved
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &saved), 0);
        EXPECT_TRUE(QFileInfo(given).fileName().startsWith("image-")) << given.toStdString();
        EXPECT_EQ(QFileInfo(given).suffix(), QStringLiteral("png"));
        if (fails) {
            EXPECT_EQ(result.failed, lv::file_write_result::step::write);
            EXPECT_EQ(result.message(), QStringLiteral("Could not write \"%1\": the encoder gave up.").arg(path));
            EXPECT_EQ(contents(path), "old");
        } else {
            EXPECT_TRUE(result) << result.message().toStdString();
            EXPECT_EQ(contents(path), "new");
            // The file renamed over the target is the one the writer wrote in that folder.
            EXPECT_EQ(saved.st_ino, reached.st_ino);
        }
        EXPECT_EQ(entries(dir.path()), (QStringList{beside[0], "image.png"}));
        EXPECT_EQ(entries(dir.filePath(beside[0])), QStringList{"scratch"});
        ASSERT_TRUE(QDir(dir.filePath(beside[0])).removeRecursively());
    }
}

// A NAME_MAX that every folder's file system reports while this lives, as tests cannot mount the file systems that
// report it.
class reported_name_max_scope
{
public:
    explicit reported_name_max_scope(long bytes) { lv::set_reported_name_max(bytes); }
    ~reported_name_max_scope() { lv::set_reported_name_max(0); }
    reported_name_max_scope(const reported_name_max_scope&) = delete;
    reported_name_max_scope& operator=(const reported_name_max_scope&) = delete;
};

// Every name is written whatever NAME_MAX its file system reports, and each name the write makes fits there with room
// for a writer's temporary named after its file (ExifTool's "<file>_exiftool_tmp"): vfat and exFAT report 1530 and
// take 255 UTF-16 units; others report the bytes they take.
TEST(write_file_whole, the_names_it_makes_fit_the_file_system_of_the_target)
{
    const QString names[] = {
        QString(220, 'a') + ".jpg",
        QString(232, 'b') + ".jpg",
        QString(233, 'c') + ".jpg",
        QString(251, 'd') + ".png",
        QString(125, QChar(0xE9)) + "x.tif",
        // Four bytes and two UTF-16 units each: never cut in half.
        QString::fromUtf8("\xF0\x9F\x98\x80").repeated(62) + "xx.jpg",
        QString(20, 'e') + "." + QString(234, 'f'),
    };
    struct file_system
    {
        const char* what;
        long reported;
        int longest;
    };
    const file_system file_systems[] = {
        {"the folder's own", 0, 255},
        {"vfat or exFAT", 1530, 255},
        {"one that takes fewer bytes than 255", 143, 143},
    };
    for (const file_system& system : file_systems) {
        const reported_name_max_scope reported(system.reported);
        for (const QString& name : names) {
            SCOPED_TRACE(std::string(system.what) + ": " + name.toStdString());
            ASSERT_LE(QFile::encodeName(name).size(), 255);
            QTemporaryDir dir;
            const QString path = dir.filePath(name);
            QStringList made;
            const lv::file_write_result result = lv::write_file_whole(path, [&](const QString& temporary) {
                made = entries(dir.path()) << QFileInfo(temporary).fileName() + "_exiftool_tmp";
                // What a writer that names its temporary after the file does.
                QFile writers(temporary + "_exiftool_tmp");
                if (!writers.open(QIODevice::WriteOnly))
                    return "its own temporary: " + writers.errorString();
                writers.remove();
                QFile file(temporary);
                return file.open(QIODevice::WriteOnly) && file.write("new") == 3 ? QString() : file.errorString();
            });
            EXPECT_TRUE(result) << result.message().toStdString();
            EXPECT_EQ(contents(path), "new");
            ASSERT_EQ(made.size(), 2) << made.join(", ").toStdString();
            for (const QString& each : made)
                EXPECT_LE(QFile::encodeName(each).size(), system.longest) << each.toStdString();
            // Named after the target, whole characters only.
            const QString base = QFileInfo(name).completeBaseName().left(30);
            EXPECT_TRUE(made[0].startsWith("." + base)) << made[0].toStdString();
            EXPECT_TRUE(made[1].startsWith(base)) << made[1].toStdString();
            EXPECT_FALSE(made[0].contains(QChar(QChar::ReplacementCharacter))) << made[0].toStdString();
            EXPECT_EQ(QString::fromUtf8(QFile::encodeName(made[1])), made[1]);
            EXPECT_EQ(entries(dir.path()), QStringList{name});
        }
    }
}

// Someone else who may write in the target's folder cannot lead the write elsewhere: not by renaming what the write
// made there and putting a link at its name, and not by a link at a name a writer of the past chose beside it.
TEST(write_file_whole, links_put_beside_the_target_lead_the_write_nowhere)
{
    struct attack
    {
        const char* what;
        std::function<void(const QString& made, const QString& elsewhere)> plant;
    };
    const attack attacks[] = {
        {"what the write made renamed and a link put at its name",
         [](const QString& made, const QString& elsewhere) {
             ::rename(QFile::encodeName(made).constData(), QFile::encodeName(made + "-moved").constData());
             QFile::link(elsewhere + "/stolen", made);
         }},
        {"a link at ExifTool's temporary name beside it",
         [](const QString& made, const QString& elsewhere) {
             QFile::link(elsewhere + "/stolen", made + "_exiftool_tmp");
         }},
    };
    for (const attack& a : attacks) {
        SCOPED_TRACE(a.what);
        QTemporaryDir dir;
        const QString shared = dir.filePath("shared");
        const QString elsewhere = dir.filePath("elsewhere");
        ASSERT_TRUE(QDir().mkpath(shared));
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        const QString path = shared + "/grade.cube";
        QString made;
        lv::set_made_beside_target_hook([&](const QString& entry) {
            made = entry;
            a.plant(entry, elsewhere);
        });
        const lv::file_write_result result = lv::write_file_whole(path, [](const QString& temporary) {
            QFile file(temporary);
            if (!file.open(QIODevice::WriteOnly) || file.write("new") != 3)
                return file.errorString();
            file.close();
            // What ExifTool does with a file it writes in place.
            QFile writers(temporary + "_exiftool_tmp");
            if (!writers.open(QIODevice::WriteOnly) || writers.write("new, with tags") != 14)
                return writers.errorString();
            writers.close();
            return ::rename(QFile::encodeName(temporary + "_exiftool_tmp").constData(),
                            QFile::encodeName(temporary).constData()) == 0
                       ? QString()
                       : QStringLiteral("rename failed");
        });
        lv::set_made_beside_target_hook({});
        EXPECT_TRUE(result) << result.message().toStdString();
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        EXPECT_EQ(contents(path), "new, with tags");
        EXPECT_EQ(entries(elsewhere), QStringList{});
        // Nothing of the write's stays, also not what someone renamed; what they put there stays.
        QStringList theirs = entries(shared);
        theirs.removeAll("grade.cube");
        for (const QString& entry : theirs)
            EXPECT_TRUE(QFileInfo(shared + "/" + entry).isSymLink()) << entry.toStdString();
        EXPECT_EQ(theirs.size(), 1);
    }
}

// What is put in the target's place is a regular file that the writer left at the name it was given: a link there
// (a writer that renamed a link over its file, as ExifTool does with one at its temporary name) is neither followed
// nor renamed, and nothing the write did not make is changed.
TEST(write_file_whole, only_a_regular_file_the_writer_left_replaces_the_target)
{
    struct left_case
    {
        const char* what;
        std::function<void(const QString& temporary, const QString& elsewhere)> leave;
    };
    const left_case cases[] = {
        {"a link to another file",
         [](const QString& temporary, const QString& elsewhere) {
             QFile::remove(temporary);
             QFile::link(elsewhere + "/other", temporary);
         }},
        {"a link that leads nowhere",
         [](const QString& temporary, const QString& elsewhere) {
             QFile::remove(temporary);
             QFile::link(elsewhere + "/missing", temporary);
         }},
        {"a pipe",
         [](const QString& temporary, const QString&) {
             QFile::remove(temporary);
             ::mkfifo(QFile::encodeName(temporary).constData(), 0600);
         }},
        {"a folder",
         [](const QString& temporary, const QString&) {
             QFile::remove(temporary);
             QDir().mkdir(temporary);
         }},
        {"nothing", [](const QString& temporary, const QString&) { QFile::remove(temporary); }},
    };
    for (const left_case& c : cases)
        for (const bool replaces : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (replaces ? ", replacing a file" : ", as a new file"));
            QTemporaryDir dir;
            const QString folder = dir.filePath("folder");
            const QString elsewhere = dir.filePath("elsewhere");
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_TRUE(QDir().mkpath(elsewhere));
            const QString path = folder + "/grade.cube";
            if (replaces) {
                ASSERT_TRUE(lv::write_file_whole(path, "old"));
                ::chmod(QFile::encodeName(path).constData(), 0640);
            }
            const QString other = elsewhere + "/other";
            ASSERT_TRUE(lv::write_file_whole(other, "another file"));
            ::chmod(QFile::encodeName(other).constData(), 0600);
            lv::file_write_result result;
            QString left_at;
            {
                // An open of a pipe for reading would wait for a writer for ever.
                const watchdog dog(
                    "a write that leaves a pipe", [&] { watchdog::open_pipes({left_at}); }, std::chrono::seconds(60));
                result = lv::write_file_whole(path, [&](const QString& temporary) {
                    left_at = temporary;
                    c.leave(temporary, elsewhere);
                    return QString();
                });
            }
            EXPECT_EQ(result.failed, lv::file_write_result::step::commit) << result.message().toStdString();
            EXPECT_FALSE(QFileInfo(path).isSymLink());
            EXPECT_EQ(QFileInfo::exists(path) ? contents(path) : QByteArray(), replaces ? "old" : "");
            EXPECT_EQ(contents(other), "another file");
            EXPECT_EQ(mode_of(other), mode_t(0600));
            EXPECT_EQ(entries(elsewhere), QStringList{"other"});
            EXPECT_EQ(entries(folder), replaces ? QStringList{"grade.cube"} : QStringList{});
        }
}

// Someone else who may write in the target's folder can rename the write's own folder as soon as it is made and put a
// folder at its name: one of theirs, or a link to one of this user's (whose files would go with the write's folder).
// The write is refused, the target keeps its content and what they put there is left as it was.
TEST(write_file_whole, a_folder_put_at_the_name_of_the_one_made_is_refused)
{
    struct swap_case
    {
        const char* what;
        bool link;
        // Owner of the folder put there; -1 for this user.
        uid_t owner;
    };
    const swap_case cases[] = {
        {"another user's folder", false, someone_else},
        {"a link to a folder of this user's", true, uid_t(-1)},
    };
    for (const swap_case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString shared = dir.filePath("shared");
        const QString theirs = dir.filePath("theirs");
        ASSERT_TRUE(QDir().mkpath(shared));
        ASSERT_TRUE(QDir().mkpath(theirs));
        write_file(theirs + "/kept.jpg", "kept");
        if (c.owner != uid_t(-1) && ::chown(QFile::encodeName(theirs).constData(), c.owner, gid_t(-1)) != 0) {
            std::cout << "skipped: " << c.what << ": only root may give a folder to another user\n";
            continue;
        }
        const QString path = shared + "/photo.jpg";
        ASSERT_TRUE(lv::write_file_whole(path, "old"));
        QString made;
        lv::set_folder_made_hook([&](const QString& entry) {
            made = entry;
            ::rename(QFile::encodeName(made).constData(), QFile::encodeName(dir.filePath("moved")).constData());
            if (c.link)
                QFile::link(theirs, made);
            else
                ::rename(QFile::encodeName(theirs).constData(), QFile::encodeName(made).constData());
        });
        const lv::file_write_result result = lv::write_file_whole(path, "new");
        lv::set_folder_made_hook({});
        EXPECT_EQ(result.failed, lv::file_write_result::step::open);
        EXPECT_EQ(result.reason, "the folder made for it beside it was replaced");
        EXPECT_EQ(contents(path), "old");
        EXPECT_EQ(entries(shared), (QStringList{QFileInfo(made).fileName(), "photo.jpg"}));
        EXPECT_EQ(QFileInfo(made).isSymLink(), c.link);
        EXPECT_EQ(entries(made), QStringList{"kept.jpg"});
        EXPECT_EQ(contents(made + "/kept.jpg"), "kept");
    }
}

// Someone who may rename entries in a team's folder can exchange the folder a save just made there for another one
// beside it (renameat2 with RENAME_EXCHANGE, woken by inotify): a folder of this user's holding files, or one shared
// with the team that its members may write in. The save touches nothing in it and fails, every file stays and the
// target keeps its old content; an empty folder of this user's alone holds nothing that anyone could use, and the save
// succeeds there.
TEST(write_file_whole, a_folder_exchanged_for_the_one_made_keeps_every_file)
{
    struct exchange_case
    {
        const char* what;
        mode_t team_mode;
        // The mode of the folder exchanged (0 as mkdir gives it for this user alone), and whether it holds files.
        mode_t mode;
        bool files;
        bool saved;
    };
    const exchange_case cases[] = {
        {"a folder of this user's with files, in a team's folder", 0775, 0, true, false},
        {"a folder of this user's with files, in a team's set-group-id folder", 02775, 0, true, false},
        {"a folder shared with the team", 02775, 02770, true, false},
        {"an empty folder shared with the team", 02775, 02770, false, false},
        {"an empty folder of this user's alone", 02775, 0, false, true},
    };
    using writer = std::function<lv::file_write_result(const QString&)>;
    const std::pair<const char*, writer> writers[] = {
        {"bytes", [](const QString& path) { return lv::write_file_whole(path, "new"); }},
        {"anew", [](const QString& path) { return lv::write_file_whole(path, write_anew); }},
    };
    for (const exchange_case& c : cases)
        for (const auto& [how, write] : writers) {
            SCOPED_TRACE(std::string(c.what) + ", written " + how);
            QTemporaryDir dir;
            const QString team = dir.filePath("team");
            ASSERT_TRUE(QDir().mkpath(team));
            ::chown(QFile::encodeName(team).constData(), uid_t(-1), their_group);
            ASSERT_EQ(::chmod(QFile::encodeName(team).constData(), c.team_mode), 0);
            const QString path = team + "/photo.jpg";
            write_file(path, "old");
            const QString other = team + "/private";
            ASSERT_EQ(::mkdir(QFile::encodeName(other).constData(), 0700), 0);
            if (c.mode != 0) {
                ASSERT_EQ(::chmod(QFile::encodeName(other).constData(), c.mode), 0);
            }
            if (c.files) {
                write_file(other + "/notes.txt", "notes");
                write_file(other + "/photo.jpg", "a photograph");
                ASSERT_TRUE(QDir().mkdir(other + "/raw"));
                write_file(other + "/raw/photo.dng", "its raw file");
            }
            const std::string before = tree(other);
            QString made;
            lv::set_folder_made_hook([&](const QString& entry) {
                made = entry;
                ::renameat2(AT_FDCWD, QFile::encodeName(made).constData(), AT_FDCWD,
                            QFile::encodeName(other).constData(), RENAME_EXCHANGE);
            });
            const lv::file_write_result result = write(path);
            lv::set_folder_made_hook({});
            // The folder the save made, now at the other's name, holds nothing.
            EXPECT_EQ(entries(other), QStringList{});
            if (c.saved) {
                EXPECT_TRUE(result) << result.message().toStdString();
                EXPECT_EQ(contents(path), "new");
                EXPECT_EQ(entries(team), (QStringList{"photo.jpg", "private"}));
                continue;
            }
            EXPECT_EQ(result.failed, lv::file_write_result::step::open);
            EXPECT_EQ(result.reason, "the folder made for it beside it was replaced");
            EXPECT_EQ(contents(path), "old");
            EXPECT_EQ(entries(team), (QStringList{QFileInfo(made).fileName(), "photo.jpg", "private"}));
            EXPECT_EQ(tree(made), before);
        }
}

// Someone who may rename entries in a team's folder moves the user's folder in it away while a save into it runs, and
// puts a link at its name to another folder of the user's that holds a file of the target's name. The save goes on in
// the folder it opened, wherever that now is: the other folder's file stays.
TEST(write_file_whole, a_folder_moved_while_a_save_runs_takes_the_save_with_it)
{
    const auto writers = every_writer();
    for (const bool apart : {false, true})
        for (const bool once_made : {true, false})
            for (const auto& [how, write] : writers) {
                SCOPED_TRACE(std::string("written ") + how + (apart ? ", apart" : "") +
                             (once_made ? ", moved once its folder is made" : ", moved as its writer starts"));
                std::optional<not_dumpable> writes_apart;
                if (apart)
                    writes_apart.emplace();
                QTemporaryDir dir;
                const QString team = dir.filePath("team");
                const QString work = team + "/work";
                const QString moved = team + "/moved";
                const QString pictures = dir.filePath("Pictures");
                ASSERT_TRUE(QDir().mkpath(work));
                ASSERT_TRUE(QDir().mkpath(pictures));
                write_file(work + "/photo.png", "old");
                write_file(pictures + "/photo.png", "the user's own");
                bool done = false;
                const auto move = [&](const QString&) {
                    if (std::exchange(done, true))
                        return;
                    ASSERT_EQ(::rename(QFile::encodeName(work).constData(), QFile::encodeName(moved).constData()), 0);
                    ASSERT_TRUE(QFile::link(pictures, work));
                };
                if (once_made)
                    lv::set_folder_made_hook(move);
                else
                    lv::set_made_beside_target_hook(move);
                const lv::file_write_result result = write(work + "/photo.png");
                lv::set_folder_made_hook({});
                lv::set_made_beside_target_hook({});
                EXPECT_TRUE(done);
                EXPECT_TRUE(result) << result.message().toStdString();
                EXPECT_EQ(contents(pictures + "/photo.png"), "the user's own");
                EXPECT_EQ(entries(pictures), QStringList{"photo.png"});
                EXPECT_EQ(contents(moved + "/photo.png"), "new");
                EXPECT_EQ(entries(moved), QStringList{"photo.png"});
            }
}

// A link to a file of this user's is followed only where the kernel follows it (fs.protected_symlinks): in a sticky
// folder that anyone may write in, only this user's link or one of the folder's owner, at every step of a chain.
TEST(write_file_whole, links_in_a_shared_folder_are_followed_only_where_the_kernel_follows_them)
{
    struct link_case
    {
        const char* what;
        mode_t folder_mode;
        // Owners of the shared folder and of the link in it; -1 for this user.
        uid_t folder_owner;
        uid_t link_owner;
        // Where a link of this user's elsewhere is in the chain: none, after the one in the shared folder, before it.
        enum
        {
            alone,
            after,
            before
        } chain;
        bool followed;
    };
    const uid_t me = uid_t(-1);
    const link_case cases[] = {
        {"this user's link in a sticky shared folder", 01777, me, me, link_case::alone, true},
        {"another user's link in a sticky shared folder", 01777, me, someone_else, link_case::alone, false},
        {"another user's link in a sticky shared folder, then one of this user's", 01777, me, someone_else,
         link_case::after, false},
        {"this user's link, then another user's in a sticky shared folder", 01777, me, someone_else, link_case::before,
         false},
        {"the folder owner's link in their sticky shared folder", 01777, someone_else, someone_else, link_case::alone,
         true},
        {"another user's link in a shared folder that is not sticky", 0777, me, someone_else, link_case::alone, true},
        {"another user's link in a sticky folder only its owner may write in", 01755, me, someone_else,
         link_case::alone, true},
    };
    for (const link_case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString shared = dir.filePath("shared");
        const QString own = dir.filePath("own");
        ASSERT_TRUE(QDir().mkpath(shared));
        ASSERT_TRUE(QDir().mkpath(own));
        const QString precious = own + "/precious.jpg";
        write_file(precious, "precious");
        ::chmod(QFile::encodeName(precious).constData(), 0600);
        const QString via = own + "/via.jpg";
        const QString planted = shared + "/photo.jpg";
        ASSERT_TRUE(QFile::link(c.chain == link_case::before ? planted : precious, via));
        ASSERT_TRUE(QFile::link(c.chain == link_case::after ? via : precious, planted));
        const QString path = c.chain == link_case::before ? via : planted;
        if ((c.link_owner != me && ::lchown(QFile::encodeName(planted).constData(), c.link_owner, gid_t(-1)) != 0) ||
            (c.folder_owner != me && ::chown(QFile::encodeName(shared).constData(), c.folder_owner, gid_t(-1)) != 0)) {
            std::cout << "skipped: " << c.what << ": only root may give a link to another user\n";
            continue;
        }
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), c.folder_mode), 0);
        const lv::file_write_result result = lv::write_file_whole(path, "new");
        EXPECT_TRUE(QFileInfo(planted).isSymLink());
        EXPECT_TRUE(QFileInfo(via).isSymLink());
        EXPECT_EQ(entries(shared), QStringList{"photo.jpg"});
        if (c.followed) {
            EXPECT_TRUE(result) << result.message().toStdString();
            EXPECT_EQ(contents(precious), "new");
        } else {
            EXPECT_EQ(result.failed, lv::file_write_result::step::open);
            EXPECT_EQ(result.message(), QStringLiteral("Could not write \"%1\": it is a link that another user put in "
                                                       "a shared folder; it was not followed.")
                                            .arg(path));
            EXPECT_EQ(contents(precious), "precious");
        }
        EXPECT_EQ(entries(own), (QStringList{"precious.jpg", "via.jpg"}));
    }
}

// A relative link leads from the folder it really lies in, as the kernel reads it: ".." in its text, or in a path
// through a folder link, goes up from the folder the link leads to, never from the link's name taken as text.
TEST(write_file_whole, a_link_leads_to_the_file_the_kernel_names)
{
    struct link_case
    {
        const char* what;
        // The path written, and the file the kernel reaches through it; both under the test's folder.
        const char* path;
        const char* written;
    };
    const link_case cases[] = {
        {"a link to \"../\" in a folder reached through a folder link", "desk/current/latest.jpg",
         "projects/real/latest.jpg"},
        {"a chain whose second link goes through a folder link and up again", "desk/current/chain.jpg",
         "projects/real/end.jpg"},
        {"a path going up out of a folder link", "desk/current/../plain.jpg", "projects/real/plain.jpg"},
        {"a link in a folder reached by going up out of a folder link", "desk/current/../up.jpg",
         "projects/real/latest.jpg"},
    };
    for (const link_case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QDir root(dir.path());
        ASSERT_TRUE(root.mkpath("projects/real/sub"));
        ASSERT_TRUE(root.mkpath("desk"));
        ASSERT_TRUE(QFile::link("../projects/real/sub", root.filePath("desk/current")));
        ASSERT_TRUE(QFile::link("../latest.jpg", root.filePath("projects/real/sub/latest.jpg")));
        ASSERT_TRUE(QFile::link("../link.jpg", root.filePath("projects/real/sub/chain.jpg")));
        ASSERT_TRUE(QFile::link("../../desk/current/../end.jpg", root.filePath("projects/real/link.jpg")));
        ASSERT_TRUE(QFile::link("sub/latest.jpg", root.filePath("projects/real/up.jpg")));
        // What a reading of the links as text would reach instead.
        const QStringList unrelated = {"desk/latest.jpg", "desk/end.jpg", "desk/plain.jpg"};
        for (const QString& name : unrelated + QStringList{"projects/real/latest.jpg", "projects/real/end.jpg"})
            write_file(root.filePath(name), "old");

        const lv::file_write_result result = lv::write_file_whole(root.filePath(c.path), "new");
        EXPECT_TRUE(result) << result.message().toStdString();
        EXPECT_EQ(contents(root.filePath(c.written)), "new");
        for (const QString& name : unrelated)
            EXPECT_EQ(contents(root.filePath(name)), "old") << name.toStdString();
        for (const char* link : {"desk/current", "projects/real/sub/latest.jpg", "projects/real/link.jpg"})
            EXPECT_TRUE(QFileInfo(root.filePath(link)).isSymLink()) << link;
        // Nothing of the write's stays in either folder.
        EXPECT_EQ(entries(root.filePath("desk")), (QStringList{"current", "end.jpg", "latest.jpg", "plain.jpg"}));
        for (const QString& entry : entries(root.filePath("projects/real")))
            EXPECT_FALSE(entry.startsWith('.')) << entry.toStdString();
    }
}

// A save to a path the kernel gives up on (a loop, a chain longer than it follows) fails as the kernel does and
// replaces none of the links; one the kernel follows to its end writes the file there.
TEST(write_file_whole, a_link_loop_fails_as_the_kernel_does)
{
    struct loop_case
    {
        const char* what;
        // The links (name, text), made in order, and the path saved.
        std::vector<std::pair<QString, QString>> links;
        QString path;
    };
    std::vector<std::pair<QString, QString>> longest_chain, too_long_chain;
    for (int i = 0; i < 41; ++i) {
        const QString next = i == 40 ? QStringLiteral("end.png") : QStringLiteral("chain-%1.png").arg(i + 1);
        too_long_chain.emplace_back(QStringLiteral("chain-%1.png").arg(i), next);
        if (i > 0)
            longest_chain.emplace_back(QStringLiteral("chain-%1.png").arg(i), next);
    }
    const loop_case cases[] = {
        {"two links naming each other", {{"a.png", "b.png"}, {"b.png", "a.png"}}, "a.png"},
        {"a link naming itself", {{"a.png", "a.png"}}, "a.png"},
        {"a loop through another folder", {{"a.png", "other/b.png"}, {"other/b.png", "../a.png"}}, "a.png"},
        {"a loop through a folder link",
         {{"via", "other"}, {"a.png", "via/b.png"}, {"other/b.png", "../a.png"}},
         "via/b.png"},
        {"a chain of 41 links", too_long_chain, "chain-0.png"},
        {"a chain of 40 links, which the kernel follows", longest_chain, "chain-1.png"},
    };
    for (const loop_case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QDir root(dir.path());
        ASSERT_TRUE(root.mkpath("other"));
        for (const auto& [name, text] : c.links)
            ASSERT_EQ(
                ::symlink(QFile::encodeName(text).constData(), QFile::encodeName(root.filePath(name)).constData()), 0);
        write_file(root.filePath("end.png"), "old");
        const QByteArray path = QFile::encodeName(root.filePath(c.path));
        // The kernel's own answer for the path.
        const int kernels = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const int kernels_error = errno;
        if (kernels >= 0)
            ::close(kernels);

        const lv::file_write_result result = lv::write_file_whole(root.filePath(c.path), "new");
        if (kernels < 0) {
            ASSERT_EQ(kernels_error, ELOOP);
            EXPECT_EQ(result.failed, lv::file_write_result::step::open);
            EXPECT_EQ(result.error_code, ELOOP);
            EXPECT_EQ(result.reason.toStdString(), std::strerror(ELOOP));
            EXPECT_EQ(contents(root.filePath("end.png")), "old");
        } else {
            EXPECT_TRUE(result) << result.message().toStdString();
            EXPECT_EQ(contents(root.filePath("end.png")), "new");
        }
        // Every link stays as it was.
        for (const auto& [name, text] : c.links) {
            char read[PATH_MAX];
            const ssize_t length = ::readlink(QFile::encodeName(root.filePath(name)).constData(), read, sizeof read);
            EXPECT_EQ(std::string(read, std::size_t(std::max<ssize_t>(length, 0))), text.toStdString());
        }
        // Nothing of the save's stays in either folder.
        for (const QString& folder : {root.path(), root.filePath("other")})
            for (const QString& entry : entries(folder))
                EXPECT_FALSE(entry.startsWith('.')) << entry.toStdString();
    }
}

// A replaced file keeps its owner where the process may give it (root) and its group where the user may (a shared
// folder's team), whichever way the writer writes.
TEST(write_file_whole, a_replaced_file_keeps_its_owner_and_group)
{
    if (::geteuid() != 0) {
        std::cout << "skipped: only root may give a file to another user\n";
        return;
    }
    struct owner_case
    {
        const char* what;
        bool as_member;
        uid_t owner;
        // What the new file gets.
        uid_t kept_owner;
    };
    const owner_case cases[] = {
        {"root saving a user's file", false, someone_else, someone_else},
        {"a team member saving another member's file", true, someone_else + 1, someone_else},
    };
    const auto writers = every_writer();
    for (const owner_case& c : cases) {
        for (const auto& [how, write] : writers) {
            SCOPED_TRACE(std::string(c.what) + ", written " + how);
            QTemporaryDir dir;
            ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
            const QString team = dir.filePath("team");
            ASSERT_TRUE(QDir().mkpath(team));
            const QString path = team + "/photo.jpg";
            write_file(path, "old");
            // Ids that a user namespace does not map are refused.
            if (::chown(QFile::encodeName(team).constData(), 0, their_group) != 0 ||
                ::chown(QFile::encodeName(path).constData(), c.owner, their_group) != 0) {
                std::cout << "skipped: " << c.what << ": the ids cannot be given here\n";
                continue;
            }
            ASSERT_EQ(::chmod(QFile::encodeName(team).constData(), 0770), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0660), 0);
            lv::file_write_result result;
            if (c.as_member) {
                // The member's own runtime folder, where writers that need a name write (the member's process may not
                // be dumped).
                const QString runtime = dir.filePath("member-runtime");
                ASSERT_EQ(::mkdir(QFile::encodeName(runtime).constData(), 0700), 0);
                ASSERT_EQ(::chown(QFile::encodeName(runtime).constData(), someone_else, someone_else), 0);
                const variable_scope runtime_variable("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
                const team_member member;
                if (!member.changed) {
                    std::cout << "skipped: " << c.what << ": this process cannot take the ids here\n";
                    continue;
                }
                result = write(path);
            } else {
                result = write(path);
            }
            EXPECT_TRUE(result) << result.message().toStdString();
            EXPECT_EQ(contents(path), "new");
            struct stat saved
            {
            };
            ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &saved), 0);
            EXPECT_EQ(saved.st_uid, c.kept_owner);
            EXPECT_EQ(saved.st_gid, their_group);
            EXPECT_EQ(saved.st_mode & 07777, mode_t(0660));
        }
    }
}

// This process's start time after boot, as /proc/self/stat gives it.
QString own_start_time()
{
    const QByteArray line = read_file("/proc/self/stat");
    return QString::fromLatin1(line.mid(line.lastIndexOf(')') + 2).split(' ').value(22 - 3));
}

// The first 8 hex digits of this boot's id, which saves name their folders with.
QString this_boot()
{
    return QString::fromLatin1(read_file("/proc/sys/kernel/random/boot_id").trimmed()).remove('-').left(8);
}

// A process id that no process has: the highest, which the kernel never gives.
QString no_ones_process_id()
{
    return QString::fromLatin1(read_file("/proc/sys/kernel/pid_max").trimmed());
}

// "-<boot>-<process id>-<start time>", as saves name their folders after their process.
QString marker_of(const QString& boot, const QString& pid, const QString& start)
{
    return "-" + boot + "-" + pid + "-" + start;
}

// Where a save is killed.
enum class killed_at
{
    // As its folder is made, before it holds anything.
    folder_made,
    // As it writes its mark: by a file size limit, whose signal ends a program that keeps its default action.
    marking,
    // While its writer writes, its mark, its writer's file and ExifTool's temporary beside it made.
    writing,
};

// Saves a target in a child process that is killed at that step, as a save killed there is; before runs first in the
// child. Whether it was killed so. A save killed as it writes its mark needs this user's key made already.
bool save_killed(const QString& path, killed_at when = killed_at::writing, const std::function<void()>& before = {})
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (before)
            before();
        if (when == killed_at::folder_made)
            lv::set_folder_made_hook([](const QString&) { ::raise(SIGKILL); });
        if (when == killed_at::marking) {
            std::signal(SIGXFSZ, SIG_DFL);
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_FSIZE, &none);
        }
        lv::write_file_whole(path, [](const QString& temporary) {
            QFile(temporary).open(QIODevice::WriteOnly);
            QFile writers(temporary + "_exiftool_tmp");
            if (writers.open(QIODevice::WriteOnly))
                writers.write("half, with tags");
            writers.close();
            ::raise(SIGKILL);
            return QString();
        });
        ::_exit(1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
           WTERMSIG(status) == (when == killed_at::marking ? SIGXFSZ : SIGKILL);
}

// Saves a target in a child process that is killed while its writer writes, as a save killed half-way is.
void save_killed_half_way(const QString& path)
{
    ASSERT_TRUE(save_killed(path));
}

// The one name that doing something adds to a folder; empty where it adds none or more, or where it fails.
QString added_by(const QString& folder, const std::function<bool()>& doing)
{
    const QStringList before = entries(folder);
    if (!doing())
        return QString();
    QStringList added = entries(folder);
    for (const QString& name : before)
        added.removeAll(name);
    return added.size() == 1 ? added[0] : QString();
}

// The name of the writer's file that a killed save's mark gives.
QString writers_file_of(const QString& leftover)
{
    return QString::fromUtf8(read_file(leftover + "/save-mark").split('\n').value(1));
}

// A save killed before it ended leaves its folder beside the target; a later save of the target removes what the save
// made there once its process is gone, and the folder, in a team's folder and in a team's set-group-id folder alike
// (where the folders made are set-group-id too). Nothing else: not a folder of a live process, of another target or
// boot, of another user, one reached through a link, one whose name or mark this user's key did not make (as older
// versions named theirs, or someone who changed them), nor one that holds anything that no save made, as a folder of
// the user's does that a member of the team renamed to a killed save's name.
TEST(write_file_whole, a_save_removes_what_killed_saves_of_its_target_left)
{
    const QString start = own_start_time();
    ASSERT_FALSE(start.isEmpty());
    const QString boot = this_boot();
    ASSERT_EQ(boot.size(), 8);
    const QString other_boot = boot == "00000000" ? "00000001" : "00000000";
    const QString no_one = no_ones_process_id();
    ASSERT_FALSE(no_one.isEmpty());
    const QString me = marker_of(boot, QString::number(::getpid()), start);
    struct leftover_case
    {
        const char* what;
        // Leaves it in the folder (beside the target, "photo.jpg"): its name; empty where it cannot be made here.
        std::function<QString(const QString& folder, const QString& elsewhere)> leave;
        bool removed;
    };
    // What a save killed there leaves, its process named by the marker given (its own where empty).
    const auto killed = [](killed_at when, const QString& marker = QString(), const char* target = "photo.jpg") {
        return [=](const QString& folder, const QString&) {
            return added_by(folder, [&] {
                return save_killed(folder + "/" + target, when, [&] { lv::set_process_marker(marker); });
            });
        };
    };
    // What a save killed while its writer wrote leaves, renamed then by what is given, which gives the new name (empty
    // where it cannot be made).
    const auto renamed = [killed](const std::function<QString(const QString& made, const QString& elsewhere)>& change) {
        return [killed, change](const QString& folder, const QString& elsewhere) {
            const QString name = killed(killed_at::writing)(folder, elsewhere);
            return name.isEmpty() ? QString() : change(folder + "/" + name, elsewhere);
        };
    };
    // The same, changed in place by what is given (false where it cannot be).
    const auto changed = [renamed](const std::function<bool(const QString& made, const QString& elsewhere)>& change) {
        return renamed([change](const QString& made, const QString& elsewhere) {
            return change(made, elsewhere) ? QFileInfo(made).fileName() : QString();
        });
    };
    // Renames a folder: its new name, empty where it cannot.
    const auto rename_to = [](const QString& made, const QString& name) {
        const QString to = QFileInfo(made).path() + "/" + name;
        return ::rename(QFile::encodeName(made).constData(), QFile::encodeName(to).constData()) == 0 ? name : QString();
    };
    const auto without_writers_files = [](const QString& made, const QString&) {
        const QString writers = made + "/" + writers_file_of(made);
        return QFile::remove(writers) && QFile::remove(writers + "_exiftool_tmp");
    };
    // A folder of the user's holding what is given, which a member of the team renamed to the name given (as that
    // member where this process may take their ids), where a save killed there left its folder, removed first.
    const auto renamed_users_folder =
        [killed](const std::function<QString(const QString& made)>& name,
                 const std::function<void(const QString& folder, const QString& killed_save)>& fill) {
            return [=](const QString& folder, const QString& elsewhere) {
                const QString left = killed(killed_at::writing)(folder, elsewhere);
                const QString own = folder + "/private";
                const QString to = left.isEmpty() ? QString() : name(folder + "/" + left);
                if (to.isEmpty() || ::mkdir(QFile::encodeName(own).constData(), 0700) != 0)
                    return QString();
                fill(own, folder + "/" + left);
                if (!QDir(folder + "/" + left).removeRecursively())
                    return QString();
                std::optional<team_member> member;
                if (::geteuid() == 0 && QFileInfo(folder).groupId() == their_group)
                    member.emplace();
                const QByteArray at = QFile::encodeName(folder + "/" + to);
                return ::rename(QFile::encodeName(own).constData(), at.constData()) == 0 ? to : QString();
            };
        };
    // Writes a killed save's mark as older versions wrote theirs, without a proof: the folder's name.
    const auto marked_as_older_versions_mark = [](const QString& made) {
        write_file(made + "/save-mark",
                   QFile::encodeName(QFileInfo(made).fileName() + "\n" + writers_file_of(made) + "\n"));
        return QFileInfo(made).fileName();
    };
    const auto its_own_name = [](const QString& made) { return QFileInfo(made).fileName(); };
    const auto notes_and_photographs = [](const QString& folder, const QString&) {
        write_file(folder + "/notes.txt", "notes");
        write_file(folder + "/photo.jpg", "a photograph");
        QDir().mkdir(folder + "/raw");
        write_file(folder + "/raw/photo.dng", "its raw file");
    };
    // Named as saves name their folders, beside a tag made up: names that any target's save would have.
    const auto made_up = [boot, no_one](const char* tag) {
        return [=](const QString&) { return ".-" + boot + "-" + no_one + "-4242-" + tag + ".tmp"; };
    };
    const leftover_case cases[] = {
        {"a save killed while its writer wrote", killed(killed_at::writing), true},
        {"a save of a process whose id a process started at another time has now",
         killed(killed_at::writing,
                marker_of(boot, QString::number(::getpid()), QString::number(start.toLongLong() + 1))),
         true},
        {"a save whose name was cut short to fit",
         [](const QString& folder, const QString&) {
             const QString name = added_by(folder, [&] {
                 return save_killed(folder + "/photo.jpg", killed_at::writing, [] {
                     // What a file system takes that has room for "pho" alone of the target's name.
                     const QString marker = marker_of(this_boot(), QString::number(::getpid()), own_start_time());
                     lv::set_reported_name_max(long(QByteArray(".pho").size() + marker.size() + 1 + 24 + 4));
                 });
             });
             return name.startsWith(".pho-") ? name : QString();
         },
         true},
        {"a save killed as its folder was made", killed(killed_at::folder_made), true},
        {"a save killed as it wrote its mark", killed(killed_at::marking), true},
        {"a save killed right after it wrote its mark", changed(without_writers_files), true},
        {"a save of a process that is alive (this one)", killed(killed_at::writing, me), false},
        {"a save of another target", killed(killed_at::writing, QString(), "other.jpg"), false},
        {"a save of another boot, or of another machine on a shared folder",
         killed(killed_at::writing, marker_of(other_boot, no_one, "4242")), false},
        {"a killed save's folder renamed a digit shorter", renamed([rename_to](const QString& made, const QString&) {
             QString shorter = QFileInfo(made).fileName();
             return rename_to(made, shorter.remove(shorter.size() - int(std::strlen(".tmp")) - 1, 1));
         }),
         false},
        {"a killed save's folder that others may enter", changed([](const QString& made, const QString&) {
             return ::chmod(QFile::encodeName(made).constData(), 0755) == 0;
         }),
         false},
        {"a killed save's folder given to another user", changed([](const QString& made, const QString&) {
             return ::geteuid() == 0 && ::chown(QFile::encodeName(made).constData(), someone_else, gid_t(-1)) == 0;
         }),
         false},
        {"a link to a killed save's folder, moved elsewhere",
         changed([](const QString& made, const QString& elsewhere) {
             const QString own = elsewhere + "/own";
             return ::rename(QFile::encodeName(made).constData(), QFile::encodeName(own).constData()) == 0 &&
                    QFile::link(own, made);
         }),
         false},
        {"a killed save's folder holding a file that no save makes", changed([](const QString& made, const QString&) {
             write_file(made + "/notes.txt", "notes");
             return true;
         }),
         false},
        {"a killed save's folder holding a folder that no save makes",
         changed([](const QString& made, const QString&) { return QDir().mkdir(made + "/raw"); }), false},
        {"a killed save's folder with an empty mark, as older versions left one",
         changed([without_writers_files](const QString& made, const QString& elsewhere) {
             return without_writers_files(made, elsewhere) && QFile::resize(made + "/save-mark", 0);
         }),
         false},
        {"a killed save's folder holding a file that no save makes, with an empty mark",
         changed([](const QString& made, const QString&) {
             write_file(made + "/notes.txt", "notes");
             return QFile::resize(made + "/save-mark", 0);
         }),
         false},
        {"a killed save's folder whose mark was changed to name a file of the user's there",
         changed([without_writers_files](const QString& made, const QString& elsewhere) {
             if (!without_writers_files(made, elsewhere))
                 return false;
             QList<QByteArray> lines = read_file(made + "/save-mark").split('\n');
             lines[1] = "notes.txt";
             write_file(made + "/notes.txt", "notes");
             write_file(made + "/save-mark", lines.join('\n'));
             return true;
         }),
         false},
        {"a killed save's folder renamed to another's name: its mark names the other",
         [killed](const QString& folder, const QString& elsewhere) {
             const QString first = killed(killed_at::writing)(folder, elsewhere);
             const QString second = killed(killed_at::writing)(folder, elsewhere);
             return !first.isEmpty() && !second.isEmpty() && QDir(folder + "/" + second).removeRecursively() &&
                            ::rename(QFile::encodeName(folder + "/" + first).constData(),
                                     QFile::encodeName(folder + "/" + second).constData()) == 0
                        ? second
                        : QString();
         },
         false},
        // Named and marked as older versions named and marked theirs, without a tag or a proof: of this boot, and of
        // one before processes were named with the boot.
        {"a folder named as older versions named theirs",
         renamed([rename_to, marked_as_older_versions_mark, boot, no_one](const QString& made, const QString&) {
             const QString name = rename_to(made, ".photo-" + boot + "-" + no_one + "-4242-0000000000001.tmp");
             return name.isEmpty() ? name : marked_as_older_versions_mark(QFileInfo(made).path() + "/" + name);
         }),
         false},
        {"a folder named as versions before processes were named with the boot named theirs",
         renamed([rename_to, marked_as_older_versions_mark, no_one](const QString& made, const QString&) {
             const QString name = rename_to(made, ".photo-" + no_one + "-4242-0000000000011.tmp");
             return name.isEmpty() ? name : marked_as_older_versions_mark(QFileInfo(made).path() + "/" + name);
         }),
         false},
        {"a folder of the user's renamed to a killed save's name",
         renamed_users_folder(its_own_name, notes_and_photographs), false},
        {"a folder of the user's renamed to a made-up name that a save of any target would have",
         renamed_users_folder(made_up("0123456789abcdef01234567"), notes_and_photographs), false},
        {"an empty folder of the user's renamed to a made-up name that a save of any target would have",
         renamed_users_folder(made_up("89abcdef0123456701234567"), [](const QString&, const QString&) {}), false},
        {"a folder of the user's holding a photograph named as the killed save named its file, renamed to its name",
         renamed_users_folder(its_own_name,
                              [](const QString& folder, const QString& killed_save) {
                                  write_file(folder + "/" + writers_file_of(killed_save), "a photograph");
                              }),
         false},
    };
    struct folder_case
    {
        const char* what;
        mode_t mode;
    };
    for (const folder_case& kind :
         {folder_case{"a team's folder", 0775}, folder_case{"a team's set-group-id folder", 02775}}) {
        SCOPED_TRACE(kind.what);
        QTemporaryDir dir;
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString folder = dir.filePath("folder");
        const QString elsewhere = dir.filePath("elsewhere");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        // The team's, where the ids can be given: its members may rename what is in it.
        ::chown(QFile::encodeName(folder).constData(), uid_t(-1), their_group);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), kind.mode), 0);
        write_file(elsewhere + "/kept", "kept");
        // The target, saved once, as a user's first save makes this user's key.
        ASSERT_TRUE(lv::write_file_whole(folder + "/photo.jpg", "old"));
        QStringList expected{"photo.jpg"};
        QStringList left{"photo.jpg"};
        std::vector<std::pair<QString, std::string>> kept;
        for (const leftover_case& c : cases) {
            const QStringList before = entries(folder);
            const QString name = c.leave(folder, elsewhere);
            if (name.isEmpty()) {
                std::cout << "skipped: " << c.what << ": it cannot be made here\n";
                for (const QString& added : entries(folder))
                    if (!before.contains(added))
                        QDir(folder + "/" + added).removeRecursively();
                continue;
            }
            left << name;
            if (!c.removed) {
                expected << name;
                kept.emplace_back(name, tree(folder + "/" + name));
            }
        }
        expected.sort();
        const std::string elsewhere_before = tree(elsewhere);

        QStringList during;
        const lv::file_write_result result = lv::write_file_whole(folder + "/photo.jpg", [&](const QString& temporary) {
            during = entries(folder);
            return write_in_place(temporary);
        });
        EXPECT_TRUE(result) << result.message().toStdString();
        EXPECT_EQ(entries(folder).join('\n').toStdString(), expected.join('\n').toStdString());
        for (const auto& [name, before] : kept)
            EXPECT_EQ(tree(folder + "/" + name), before) << name.toStdString();
        EXPECT_EQ(tree(elsewhere), elsewhere_before);
        // The save's own folder carries this boot's id, this process's id and its start time, and its tag.
        QStringList own = during;
        for (const QString& name : left)
            own.removeAll(name);
        ASSERT_EQ(own.size(), 1) << during.join(", ").toStdString();
        EXPECT_TRUE(QRegularExpression("^\\.photo" + QRegularExpression::escape(me) + "-[0-9a-f]{24}\\.tmp$")
                        .match(own[0])
                        .hasMatch())
            << own[0].toStdString();
    }
}

// A save killed as it writes its mark (here by a file size limit, whose signal ends a program that keeps its default
// action) leaves nothing that the next save of the target does not sweep.
TEST(write_file_whole, a_save_killed_as_it_writes_its_mark_leaves_nothing_the_next_keeps)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    // Saved once, as a user's first save makes this user's key, which the killed save only reads.
    ASSERT_TRUE(lv::write_file_whole(path, "old"));
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_FSIZE, &none);
        lv::write_file_whole(path, "new");
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    ASSERT_EQ(entries(dir.path()).size(), 2) << entries(dir.path()).join(", ").toStdString();

    ASSERT_TRUE(lv::write_file_whole(path, "new"));
    EXPECT_EQ(contents(path), "new");
    EXPECT_EQ(entries(dir.path()), QStringList{"photo.jpg"});
}

// Where this process may make namespaces (as root): runs what is given in a child that is process 1 of a pid namespace
// of its own with a /proc of its own (as a program in a sandbox is), or, with proc false, in a child whose /proc is an
// empty folder. The child, whose exit status is 77 where the namespace cannot be made here.
pid_t start_in_namespace(bool proc, const std::function<int()>& run)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWNS | (proc ? CLONE_NEWPID : 0)) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(77);
        if (!proc)
            ::_exit(::mount("none", "/proc", "tmpfs", 0, "size=64k") == 0 ? run() : 77);
        const pid_t first = ::fork();
        if (first == 0)
            ::_exit(::mount("proc", "/proc", "proc", 0, nullptr) == 0 ? run() : 77);
        int status = 0;
        ::waitpid(first, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 2);
    }
    return child;
}

// A child's exit status; -1 where it did not exit.
int exit_status(pid_t child)
{
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A live save is known by the lock it holds on its folder, not by its process id: one in another pid namespace, whose
// process 1 it is, keeps its folder while a save of the same target outside sweeps, and both succeed.
TEST(write_file_whole, a_live_save_in_another_pid_namespace_keeps_its_folder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    write_file(path, "old");
    int paused[2];
    int resume[2];
    ASSERT_EQ(::pipe(paused), 0);
    ASSERT_EQ(::pipe(resume), 0);
    const pid_t child = start_in_namespace(true, [&] {
        const lv::file_write_result theirs = lv::write_file_whole(path, [&](const QString& temporary) {
            const QString problem = write_in_place(temporary);
            char c = 0;
            if (::getpid() != 1 || ::write(paused[1], "x", 1) != 1 || ::read(resume[0], &c, 1) != 1)
                return QStringLiteral("not paused in a pid namespace of its own");
            return problem;
        });
        if (!theirs)
            theirs.print();
        return theirs ? 0 : 1;
    });
    ::close(paused[1]);
    // The save in the namespace waits in its writer, or its child is gone.
    char c = 0;
    QStringList during;
    lv::file_write_result mine;
    if (::read(paused[0], &c, 1) == 1) {
        during = entries(dir.path());
        mine = lv::write_file_whole(path, "mine");
    }
    ::write(resume[1], "x", 1);
    const int status = exit_status(child);
    for (const int fd : {paused[0], resume[0], resume[1]})
        ::close(fd);
    if (status == 77) {
        std::cout << "skipped: no pid namespace can be made here\n";
        return;
    }
    EXPECT_EQ(status, 0);
    ASSERT_EQ(during.size(), 2) << during.join(", ").toStdString();
    EXPECT_TRUE(mine) << mine.message().toStdString();
    EXPECT_EQ(contents(path), "new");
    EXPECT_EQ(entries(dir.path()), QStringList{"photo.jpg"});
}

// Without /proc neither the boot nor a process's start is known, and folders are named with "0" for them: saves killed
// there leave folders beside the target and in the user's own folder where writers wrote apart, and the next save of
// the target sweeps both, its lock free on a file system of this machine.
TEST(write_file_whole, saves_without_proc_sweep_what_killed_saves_left)
{
    QTemporaryDir dir;
    const QString runtime = dir.filePath("runtime");
    ASSERT_EQ(::mkdir(QFile::encodeName(runtime).constData(), 0700), 0);
    const variable_scope runtime_variable("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    const QString folder = dir.filePath("folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/photo.jpg";
    write_file(path, "old");
    const QString left = dir.filePath("left");
    const int status = exit_status(start_in_namespace(false, [&] {
        if (QFileInfo::exists("/proc/self"))
            return 3;
        for (int killed = 0; killed < 2; ++killed)
            save_killed_half_way(path);
        write_file(left, QFile::encodeName((entries(folder) + entries(runtime)).join('\n')));
        const lv::file_write_result result = lv::write_file_whole(path, write_anew);
        if (!result)
            result.print();
        return result ? 0 : 1;
    }));
    if (status == 77) {
        std::cout << "skipped: /proc cannot be hidden here\n";
        return;
    }
    EXPECT_EQ(status, 0);
    QStringList killed = QString::fromUtf8(read_file(left)).split('\n');
    killed.removeAll("photo.jpg");
    ASSERT_EQ(killed.size(), 4) << killed.join(", ").toStdString();
    for (const QString& name : killed)
        EXPECT_TRUE(QRegularExpression("^\\.photo-0-[0-9]+-0-[0-9a-f]{24}\\.tmp$").match(name).hasMatch())
            << name.toStdString();
    EXPECT_EQ(contents(path), "new");
    EXPECT_EQ(entries(folder), QStringList{"photo.jpg"});
    EXPECT_EQ(entries(runtime), QStringList{});
}

// Where writers cannot be given a path through the write's descriptor of its folder (a process that may not be dumped
// keeps /proc/PID/fd from other processes), they get a path by name in a folder of the write's own made in a folder of
// this user's alone, never beside the target: the runtime folder where it is this user's and open to this user alone,
// else the cache folder where no one else may rename anything on the way to it; without either the write fails. What
// they wrote reaches the target whatever someone who may write beside it does meanwhile (the folder there renamed and
// a link to a folder of theirs put at its name), nothing reaches their folder, and nothing of the write's stays,
// whether the writer fails or not; what a save killed half-way left there goes with the next save of the target.
TEST(write_file_whole, writers_given_the_path_by_name_write_in_a_folder_of_this_users_alone)
{
    const not_dumpable scope;
    struct own_folder_case
    {
        const char* what;
        // Sets the runtime folder (null for none) and the cache folder up below a temporary folder; false where that
        // cannot be done here.
        std::function<bool(const QString& below, QByteArray& runtime, QByteArray& cache)> make;
        // Where the writers write.
        enum
        {
            runtime_folder,
            cache_folder,
            nowhere
        } expected;
    };
    const auto runtime_with_mode = [](mode_t mode, uid_t owner) {
        return [mode, owner](const QString& below, QByteArray& runtime, QByteArray& cache) {
            runtime = QFile::encodeName(below + "/runtime");
            cache = QFile::encodeName(below + "/home/.cache");
            return ::mkdir(runtime.constData(), 0700) == 0 && ::chmod(runtime.constData(), mode) == 0 &&
                   (owner == uid_t(-1) || ::chown(runtime.constData(), owner, gid_t(-1)) == 0);
        };
    };
    const own_folder_case cases[] = {
        {"a runtime folder of this user's alone", runtime_with_mode(0700, uid_t(-1)), own_folder_case::runtime_folder},
        {"no runtime folder",
         [](const QString& below, QByteArray& runtime, QByteArray& cache) {
             runtime = QByteArray();
             cache = QFile::encodeName(below + "/home/.cache");
             return true;
         },
         own_folder_case::cache_folder},
        {"a runtime folder that others may enter", runtime_with_mode(0755, uid_t(-1)), own_folder_case::cache_folder},
        {"another user's runtime folder", runtime_with_mode(0700, someone_else), own_folder_case::cache_folder},
        {"no runtime folder, a cache folder in a folder that others may write in",
         [](const QString& below, QByteArray& runtime, QByteArray& cache) {
             runtime = QByteArray();
             cache = QFile::encodeName(below + "/open/.cache");
             return ::mkdir(QFile::encodeName(below + "/open").constData(), 0777) == 0 &&
                    ::chmod(QFile::encodeName(below + "/open").constData(), 0777) == 0;
         },
         own_folder_case::nowhere},
    };
    for (const own_folder_case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        QByteArray runtime;
        QByteArray cache;
        if (!c.make(dir.path(), runtime, cache)) {
            std::cout << "skipped: " << c.what << " cannot be made here\n";
            continue;
        }
        const variable_scope runtime_variable("XDG_RUNTIME_DIR", runtime);
        const variable_scope cache_variable("XDG_CACHE_HOME", cache);
        const QString shared = dir.filePath("shared");
        const QString elsewhere = dir.filePath("elsewhere");
        ASSERT_TRUE(QDir().mkpath(shared));
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        const QString path = shared + "/grade.cube";
        write_file(path, "old");
        write_file(elsewhere + "/grade.cube", "someone's file elsewhere");

        const QString own = c.expected == own_folder_case::runtime_folder
                                ? QFile::decodeName(runtime)
                                : QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        // What a save of the target killed half-way left, there and beside the target, goes with the next.
        if (c.expected != own_folder_case::nowhere) {
            save_killed_half_way(path);
            EXPECT_EQ(entries(own).size(), 1);
        }

        QString given;
        QStringList given_beside;
        mode_t given_mode = 0;
        lv::set_made_beside_target_hook([&](const QString& made) {
            ::rename(QFile::encodeName(made).constData(), QFile::encodeName(made + "-moved").constData());
            QFile::link(elsewhere, made);
        });
        const lv::file_write_result result = lv::write_file_whole(path, [&](const QString& temporary) {
            given = temporary;
            given_beside = entries(QFileInfo(temporary).path());
            given_mode = mode_of(QFileInfo(temporary).path());
            // What ExifTool does: a file of its own beside the one given, renamed over it.
            return write_anew(temporary);
        });
        lv::set_made_beside_target_hook({});
        EXPECT_EQ(contents(elsewhere + "/grade.cube"), "someone's file elsewhere");
        EXPECT_EQ(entries(elsewhere), QStringList{"grade.cube"});
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        if (c.expected == own_folder_case::nowhere) {
            EXPECT_EQ(entries(shared), QStringList{"grade.cube"});
            EXPECT_EQ(result.failed, lv::file_write_result::step::open);
            EXPECT_EQ(result.message(),
                      QStringLiteral("Could not write \"%1\": no folder of this user's alone "
                                     "(XDG_RUNTIME_DIR or the cache folder) could be used to write it.")
                          .arg(path));
            EXPECT_EQ(contents(path), "old");
            EXPECT_EQ(given, QString());
            continue;
        }
        EXPECT_TRUE(result) << result.message().toStdString();
        EXPECT_EQ(contents(path), "new");
        // Only their link stays beside the target.
        QStringList left = entries(shared);
        ASSERT_EQ(left.size(), 2) << left.join(", ").toStdString();
        EXPECT_EQ(left[1], "grade.cube");
        EXPECT_TRUE(QFileInfo(shared + "/" + left[0]).isSymLink());
        // A folder of the write's own there, named after the target, holding the writer's file and the write's mark.
        const QString folder = QFileInfo(given).path();
        EXPECT_EQ(QFileInfo(folder).path(), own) << given.toStdString();
        EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(".grade-")) << given.toStdString();
        EXPECT_EQ(QFileInfo(given).suffix(), "cube");
        EXPECT_EQ(given_mode, mode_t(0700));
        EXPECT_EQ(given_beside, (QStringList{QFileInfo(given).fileName(), "save-mark"}));
        EXPECT_EQ(entries(own), QStringList{});

        // Nor when the writer fails.
        const lv::file_write_result failed = lv::write_file_whole(path, [](const QString& temporary) {
            write_anew(temporary);
            return QStringLiteral("the encoder gave up");
        });
        EXPECT_EQ(failed.failed, lv::file_write_result::step::write);
        EXPECT_EQ(contents(path), "new");
        EXPECT_EQ(entries(own), QStringList{});
        EXPECT_EQ(entries(shared), left);
    }
}

// Where writers get a path by name, someone who may write beside the target can move the write's folder there away
// while they write, put a link to a folder of theirs at its name and put it back afterwards. Whichever way the writer
// writes, the target then holds what it wrote, keeps its mode, and nothing reaches their folder; a writer that wrote
// nothing (here it only set the file's mode, which changes its times) fails the write and the target stays as it was.
// 5 MiB and 4097 bytes in which no stretch repeats at a power of two.
QByteArray several_mib_picture()
{
    QByteArray bytes(5 * 1024 * 1024 + 4097, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131 + i / 251) & 0xff);
    return bytes;
}

TEST(write_file_whole, writers_given_the_path_by_name_have_only_what_they_wrote_saved)
{
    const not_dumpable scope;
    const std::pair<const char*, QString (*)(const QString&)> writers[] = {
        {"in place", write_in_place},
        {"anew", write_anew},
        {"only setting the mode",
         [](const QString& temporary) {
             ::chmod(QFile::encodeName(temporary).constData(), 0604);
             return QString();
         }},
        // Larger than any buffer the copy reads through, and no multiple of one.
        {"a picture of several MiB",
         [](const QString& temporary) {
             QFile file(temporary);
             const QByteArray picture = several_mib_picture();
             return file.open(QIODevice::WriteOnly) && file.write(picture) == picture.size() ? QString()
                                                                                             : file.errorString();
         }},
    };
    for (const auto& [how, write] : writers)
        for (const mode_t mode : {mode_t(0600), mode_t(0660)})
            for (const bool moved : {false, true}) {
                SCOPED_TRACE(std::string(how) + ", mode " + std::to_string(mode) +
                             (moved ? ", the folder moved away and back" : ""));
                const bool writes = write != writers[2].second;
                QTemporaryDir dir;
                const QString shared = dir.filePath("shared");
                const QString elsewhere = dir.filePath("elsewhere");
                ASSERT_TRUE(QDir().mkpath(shared));
                ASSERT_TRUE(QDir().mkpath(elsewhere));
                const QString path = shared + "/photo.png";
                ASSERT_TRUE(lv::write_file_whole(path, "old"));
                ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
                QString made;
                lv::set_made_beside_target_hook([&](const QString& entry) {
                    made = entry;
                    if (moved) {
                        ::rename(QFile::encodeName(made).constData(), QFile::encodeName(made + "-moved").constData());
                        QFile::link(elsewhere, made);
                    }
                });
                const lv::file_write_result result = lv::write_file_whole(path, [&](const QString& temporary) {
                    const QString problem = write(temporary);
                    if (moved) {
                        QFile::remove(made);
                        ::rename(QFile::encodeName(made + "-moved").constData(), QFile::encodeName(made).constData());
                    }
                    return problem;
                });
                lv::set_made_beside_target_hook({});
                if (writes) {
                    EXPECT_TRUE(result) << result.message().toStdString();
                    // Compared whole, not printed.
                    EXPECT_TRUE(contents(path) == (write == writers[3].second ? several_mib_picture() : "new"));
                } else {
                    EXPECT_EQ(result.failed, lv::file_write_result::step::write);
                    EXPECT_EQ(result.reason, "its writer wrote nothing");
                    EXPECT_EQ(contents(path), "old");
                }
                EXPECT_EQ(mode_of(path), mode);
                EXPECT_EQ(entries(elsewhere), QStringList{});
                EXPECT_EQ(entries(shared), QStringList{"photo.png"});
            }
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

// The names of a save's leftovers in this user's own folder, where writers write apart.
QStringList leftovers_apart(const QString& base)
{
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QStringList found;
    for (const QString& folder : {runtime, cache})
        if (!folder.isEmpty())
            for (const QString& name : entries(folder))
                if (name.startsWith("." + base + "-"))
                    found << name;
    return found;
}

// Saves on disks a team shares work as anywhere else, by any writer, a new file and a replaced one, and leave nothing
// behind, beside the target or apart.
TEST(write_file_whole, saves_on_shared_disks_keep_working)
{
    const auto writers = every_writer();
    on_each_shared_disk(their_group, [&](const QString& at, const QTemporaryDir&) {
        for (const auto& [how, write] : writers) {
            SCOPED_TRACE(std::string("written ") + how);
            const QString path = at + "/shared-" + how + ".jpg";
            for (const char* time : {"first", "again"}) {
                SCOPED_TRACE(time);
                QFile::remove(path);
                if (time != std::string("first"))
                    write_file(path, "old");
                const lv::file_write_result result = write(path);
                EXPECT_TRUE(result) << result.message().toStdString();
                EXPECT_EQ(contents(path), "new");
            }
        }
        EXPECT_EQ(entries(at), (QStringList{"shared-anew.jpg", "shared-bytes.jpg", "shared-in place.jpg"}));
        EXPECT_EQ(leftovers_apart("shared-"), QStringList{});
    });
}

// On disks a team shares, another member may put an empty folder of hers at the name of the folder a save makes as soon
// as it is made, and then, once the writer's file is made in it, a link at that file's name to a file of the user's
// elsewhere, or a hard link of a file of the user's on the disk. The folder check cannot tell her folder there; no
// writer works by name in it, and the user's files stay.
TEST(write_file_whole, on_shared_disks_no_writer_is_led_to_another_file)
{
    const auto writers = every_writer();
    on_each_shared_disk(their_group, [&](const QString& at, const QTemporaryDir& dir) {
        const QString thesis = dir.filePath("thesis.txt");
        write_file(thesis, "the user's thesis");
        ASSERT_EQ(::chmod(QFile::encodeName(thesis).constData(), 0600), 0);
        const QString notes = at + "/notes.txt";
        write_file(notes, "the user's notes");
        for (const bool hard : {false, true})
            for (const auto& [how, write] : writers) {
                SCOPED_TRACE(std::string("written ") + how + (hard ? ", a hard link" : ", a link"));
                const QString path = at + "/photo.jpg";
                write_file(path, "old");
                lv::set_folder_made_hook([&](const QString& made) {
                    ::rename(QFile::encodeName(made).constData(), QFile::encodeName(made + "-away").constData());
                    ::mkdir(QFile::encodeName(made).constData(), 0775);
                });
                bool linked = false;
                lv::set_made_beside_target_hook([&](const QString& made) {
                    for (const QString& name : entries(made))
                        if (name != "save-mark") {
                            const QByteArray file = QFile::encodeName(made + "/" + name);
                            linked = ::unlink(file.constData()) == 0 &&
                                     (hard ? ::link(QFile::encodeName(notes).constData(), file.constData())
                                           : ::symlink(QFile::encodeName(thesis).constData(), file.constData())) == 0;
                        }
                });
                const lv::file_write_result result = write(path);
                lv::set_folder_made_hook({});
                lv::set_made_beside_target_hook({});
                EXPECT_TRUE(linked);
                EXPECT_EQ(contents(thesis), "the user's thesis");
                EXPECT_EQ(contents(notes), "the user's notes");
                EXPECT_EQ(contents(path), result ? "new" : "old") << result.message().toStdString();
                for (const QString& name : entries(at))
                    if (name.endsWith("-away"))
                        QDir(at + "/" + name).removeRecursively();
            }
    });
}

// On disks a team shares, where folders show the mount's owner and mode, what killed saves left goes with the next save
// of the target as anywhere else.
TEST(write_file_whole, on_shared_disks_killed_saves_are_swept)
{
    on_each_shared_disk(their_group, [&](const QString& at, const QTemporaryDir&) {
        // A name no other test's saves use, whose leftovers apart are this test's alone.
        const QString path = at + "/swept.jpg";
        write_file(path, "old");
        save_killed_half_way(path);
        save_killed_half_way(path);
        ASSERT_EQ(entries(at).size(), 3) << entries(at).join(", ").toStdString();
        ASSERT_TRUE(lv::write_file_whole(path, "new"));
        EXPECT_EQ(contents(path), "new");
        EXPECT_EQ(entries(at), QStringList{"swept.jpg"});
        EXPECT_EQ(leftovers_apart("swept-"), QStringList{});
    });
}

// The sweep runs in the folder the save opened: killed saves' leftovers there go, also where that folder was moved away
// while the save ran and another folder, holding leftovers of killed saves of a target of the same name, was put at
// its name; the other folder's stay as they were.
TEST(write_file_whole, the_sweep_runs_in_the_folder_the_save_opened)
{
    const auto writers = every_writer();
    for (const auto& [how, write] : writers) {
        SCOPED_TRACE(std::string("written ") + how);
        QTemporaryDir dir;
        const QString work = dir.filePath("work");
        const QString other = dir.filePath("other");
        const QString moved = dir.filePath("moved");
        for (const QString& folder : {other, work}) {
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_TRUE(lv::write_file_whole(folder + "/photo.jpg", "old"));
            save_killed_half_way(folder + "/photo.jpg");
            save_killed_half_way(folder + "/photo.jpg");
            ASSERT_EQ(entries(folder).size(), 3) << entries(folder).join(", ").toStdString();
        }
        const std::string others_before = tree(other);
        lv::set_folder_made_hook([&](const QString&) {
            lv::set_folder_made_hook({});
            ASSERT_EQ(::rename(QFile::encodeName(work).constData(), QFile::encodeName(moved).constData()), 0);
            ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(work).constData()), 0);
        });
        const lv::file_write_result result = write(work + "/photo.jpg");
        lv::set_folder_made_hook({});
        EXPECT_TRUE(result) << result.message().toStdString();
        EXPECT_EQ(entries(moved).join(", ").toStdString(), "photo.jpg");
        EXPECT_EQ(contents(moved + "/photo.jpg"), "new");
        EXPECT_EQ(tree(work), others_before);
    }
}

// A user of this machine as a test plays one: the ids a forked child takes.
struct person
{
    const char* what;
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};

const person root{"root", 0, 0, {0}};
// A plain user whom no test machine has, a member of the team.
const person plain_user{"a plain user", 12344, 12344, {their_group}};
// Another member of the team, who plays tricks on the others.
const person other_member{"another member of the team", someone_else, their_group, {their_group}};
// A third member of the team.
constexpr uid_t third_member = someone_else + 1;

// The user this process runs as.
person this_user()
{
    return {"this user", ::geteuid(), ::getegid(), {::getegid()}};
}

// Makes a home of a person's in a folder: the folder that HOME and the XDG folders lie below (run_as sets them), with a
// runtime folder open to that person alone. Empty where it cannot be made.
QString make_home(const QString& below, const person& who)
{
    const QString home = below + "/home-" + QString::number(who.uid);
    for (const QString& folder : {home, home + "/runtime"}) {
        const QByteArray name = QFile::encodeName(folder);
        if (::mkdir(name.constData(), 0700) != 0 ||
            (who.uid != ::geteuid() && ::chown(name.constData(), who.uid, who.gid) != 0))
            return QString();
    }
    return home;
}

// Runs what is given in a forked child that takes a person's ids (where they are not this process's) and, where home is
// given, that person's home (as make_home made it), as a program that person started runs. The child's exit status:
// what run returns, 77 where the ids cannot be taken here.
int run_as(const person& who, const QString& home, const std::function<int()>& run)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (!home.isEmpty()) {
            set_home_variables(QFile::encodeName(home));
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home + "/runtime"));
        }
        if (who.uid != ::geteuid()) {
            if (::setgroups(who.groups.size(), who.groups.data()) != 0 || ::setresgid(who.gid, who.gid, who.gid) != 0 ||
                ::setresuid(who.uid, who.uid, who.uid) != 0)
                ::_exit(77);
            // A change of ids makes the process one that may not be dumped; a program the person started may be.
            ::prctl(PR_SET_DUMPABLE, 1);
        }
        ::_exit(run());
    }
    return exit_status(child);
}

// The names of saves' leftovers of a target below a home: in its runtime and cache folders, where writers write apart.
QStringList leftovers_apart_below(const QString& home, const QString& base)
{
    QStringList found;
    QDirIterator it(home, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        if (const QString name = QFileInfo(it.next()).fileName(); name.startsWith("." + base + "-"))
            found << name;
    return found;
}

// A plain user may save into a folder of theirs that they may write in but not read (mode 0300, a drop box): the
// folder is reached only to name entries in it, and the save still replaces the target whole, by any writer, keeps its
// mode and leaves nothing beside it.
TEST(write_file_whole, a_save_into_a_folder_its_user_may_write_but_not_read)
{
    if (::geteuid() != 0) {
        std::cout << "skipped: only root may take a plain user's ids\n";
        return;
    }
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString home = make_home(dir.path(), plain_user);
    ASSERT_FALSE(home.isEmpty());
    const QString drop = dir.filePath("drop");
    ASSERT_EQ(::mkdir(QFile::encodeName(drop).constData(), 0700), 0);
    ASSERT_EQ(::chown(QFile::encodeName(drop).constData(), plain_user.uid, plain_user.gid), 0);
    const QString path = drop + "/photo.jpg";
    for (const auto& [how, write] : every_writer()) {
        SCOPED_TRACE(std::string("written ") + how);
        write_file(path, "old");
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), plain_user.uid, plain_user.gid), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(drop).constData(), 0300), 0);
        const int status = run_as(plain_user, home, [&, write = write] {
            // Nothing in it can be listed.
            if (::access(QFile::encodeName(drop).constData(), R_OK) == 0)
                return 2;
            const lv::file_write_result result = write(path);
            if (!result)
                result.print();
            return result ? 0 : 1;
        });
        ASSERT_EQ(::chmod(QFile::encodeName(drop).constData(), 0700), 0);
        ASSERT_NE(status, 77) << "this process cannot take a plain user's ids here";
        EXPECT_EQ(status, 0);
        EXPECT_EQ(contents(path), "new");
        EXPECT_EQ(mode_of(path), mode_t(0640));
        EXPECT_EQ(QFileInfo(path).ownerId(), plain_user.uid);
        EXPECT_EQ(entries(drop), QStringList{"photo.jpg"});
        EXPECT_EQ(leftovers_apart_below(home, "photo"), QStringList{});
    }
}

// Another member of a team cannot make the user's save remove a file she may not remove herself, on any disk. In a
// team's folder (2775, the team's group) a sticky drop folder that anyone may write in (1777) holds a file that is not
// hers; she renames the drop folder to a name that a killed save of any file there could have (this boot's id, a
// process that is gone) and writes a mark in it that names the file. The user's next save in the team's folder keeps
// her folder and everything in it, and sweeps what the user's own killed saves left. As root and as a plain user: on a
// disk that root mounted, root is the owner shown, and the plain user's killed saves are swept there too.
TEST(write_file_whole, a_folder_renamed_to_a_killed_saves_name_keeps_every_file)
{
    if (::geteuid() != 0) {
        std::cout << "skipped: only root may take other users' ids and mount disks\n";
        return;
    }
    const QString boot = this_boot();
    ASSERT_EQ(boot.size(), 8);
    const QString no_one = no_ones_process_id();
    ASSERT_FALSE(no_one.isEmpty());
    struct drop_case
    {
        const char* what;
        // Whether the drop folder is the user's, else root's; whether the file in it is the user's, else a third
        // member's.
        bool users_folder;
        bool users_file;
    };
    const drop_case drops[] = {
        {"the user's drop folder holding the user's file", true, true},
        {"the user's drop folder holding a third member's file", true, false},
        {"root's drop folder holding the user's file", false, true},
    };
    // What she does with a drop folder.
    struct renaming
    {
        const char* what;
        // The name she gives it: one that she makes up, or one of the user's killed saves', which she moves away
        // first.
        std::function<QString(const QStringList& killed_saves)> name;
        // What her mark holds beside the folder's name and the file's.
        QByteArray proof;
    };
    const QString gone = boot + "-" + no_one + "-0-";
    const renaming renamings[] = {
        {"named as older versions named saves' folders",
         [gone](const QStringList&) { return ".-" + gone + "0123456789abc.tmp"; }, ""},
        {"named as saves name their folders, with a tag and a proof made up",
         [gone](const QStringList&) { return ".-" + gone + "0123456789abcdef01234567.tmp"; },
         QByteArray(64, 'a') + "\n"},
        {"at the name of one of the user's killed saves, marked as older versions marked theirs",
         [](const QStringList& killed_saves) { return killed_saves.value(0); }, ""},
        {"at the name of another of the user's killed saves, with a proof made up",
         [](const QStringList& killed_saves) { return killed_saves.value(1); }, QByteArray(64, 'a') + "\n"},
    };
    for (const person& user : {root, plain_user}) {
        const std::vector<shared_disk> disks = shared_disks(their_group, user.uid);
        // The machine's own disk first, then each shared disk.
        for (int d = -1; d < int(disks.size()); ++d) {
            const std::string disk_what = d < 0 ? "this machine's own disk" : disks[std::size_t(d)].what;
            SCOPED_TRACE(disk_what + ", saved by " + user.what);
            if (d >= 0 && disks[std::size_t(d)].closed_to_others) {
                std::cout << "skipped: " << disk_what
                          << ": no team can share a folder there: " << disks[std::size_t(d)].closed_to_others << "\n";
                continue;
            }
            QTemporaryDir dir;
            ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
            const QString home = make_home(dir.path(), user);
            ASSERT_FALSE(home.isEmpty());
            std::optional<fuse_mount> mounted;
            QString at = dir.filePath("disk");
            if (d < 0)
                ASSERT_TRUE(QDir().mkpath(at));
            else
                at = mount_shared_disk(disks[std::size_t(d)], dir, mounted);
            if (at.isEmpty())
                continue;
            int row = 0;
            for (const drop_case& drop : drops) {
                SCOPED_TRACE(drop.what);
                // A team's folder holding a drop folder for each of her renamings.
                const QString team = at + "/team-" + QString::number(++row);
                const QByteArray team_name = QFile::encodeName(team);
                // Given and set where the disk takes owners and modes.
                ASSERT_EQ(::mkdir(team_name.constData(), 0775), 0);
                ::chown(team_name.constData(), user.uid, their_group);
                ::chmod(team_name.constData(), 02775);
                for (std::size_t i = 0; i < std::size(renamings); ++i) {
                    const QByteArray drop_name = team_name + "/drop-" + QByteArray::number(qulonglong(i));
                    ASSERT_EQ(::mkdir(drop_name.constData(), 0777), 0);
                    ::chown(drop_name.constData(), drop.users_folder ? user.uid : 0, their_group);
                    ::chmod(drop_name.constData(), 01777);
                    write_file(QFile::decodeName(drop_name + "/final.jpg"), "the final photograph");
                    ::chown((drop_name + "/final.jpg").constData(), drop.users_file ? user.uid : third_member,
                            their_group);
                    ::chmod((drop_name + "/final.jpg").constData(), 0644);
                }
                const QStringList drops_made = entries(team);

                // The target, saved once, and three saves of it killed half-way.
                const QString path = team + "/photo.jpg";
                ASSERT_EQ(run_as(user, home,
                                 [&] {
                                     return lv::write_file_whole(path, "old") && save_killed(path) &&
                                                    save_killed(path) && save_killed(path)
                                                ? 0
                                                : 1;
                                 }),
                          0);
                QStringList killed_saves = entries(team);
                for (const QString& name : drops_made + QStringList{"photo.jpg"})
                    killed_saves.removeAll(name);
                ASSERT_EQ(killed_saves.size(), 3) << killed_saves.join(", ").toStdString();

                // What she does, as herself: each drop folder renamed, and a mark written in it.
                QStringList planted;
                for (const renaming& renamed : renamings)
                    planted << renamed.name(killed_saves);
                QStringList moved_away;
                for (const QString& name : planted)
                    if (killed_saves.contains(name))
                        moved_away << ".moved-away-" + QString::number(moved_away.size());
                const int hers = run_as(other_member, QString(), [&] {
                    for (std::size_t i = 0, moved = 0; i < std::size(renamings); ++i) {
                        const QString at_name = team + "/" + planted[int(i)];
                        if (killed_saves.contains(planted[int(i)]) &&
                            ::rename(QFile::encodeName(at_name).constData(),
                                     QFile::encodeName(team + "/" + moved_away[int(moved++)]).constData()) != 0)
                            return 1;
                        if (::rename(QFile::encodeName(team + "/" + drops_made[int(i)]).constData(),
                                     QFile::encodeName(at_name).constData()) != 0)
                            return 2;
                        QFile mark(at_name + "/save-mark");
                        const QByteArray text =
                            QFile::encodeName(planted[int(i)]) + "\nfinal.jpg\n" + renamings[i].proof;
                        if (!mark.open(QIODevice::WriteOnly | QIODevice::NewOnly) || mark.write(text) != text.size())
                            return 3;
                    }
                    return 0;
                });
                ASSERT_EQ(hers, 0) << "her renamings and marks failed";
                std::vector<std::string> planted_before;
                for (const QString& name : planted) {
                    planted_before.push_back(tree(team + "/" + name));
                    ASSERT_NE(planted_before.back().find("final.jpg = the final photograph"), std::string::npos);
                }

                const int saved = run_as(user, home, [&] {
                    const lv::file_write_result result = lv::write_file_whole(path, write_anew);
                    if (!result)
                        result.print();
                    return result ? 0 : 1;
                });
                EXPECT_EQ(saved, 0);
                EXPECT_EQ(contents(path), "new");
                for (std::size_t i = 0; i < std::size(renamings); ++i)
                    EXPECT_EQ(tree(team + "/" + planted[int(i)]), planted_before[i]) << renamings[i].what;
                // Only the user's killed saves that she moved away stay, their names no longer their own.
                QStringList expected = planted + moved_away + QStringList{"photo.jpg"};
                expected.sort();
                EXPECT_EQ(entries(team).join(", ").toStdString(), expected.join(", ").toStdString());
                EXPECT_EQ(leftovers_apart_below(home, "photo"), QStringList{});
            }
        }
    }
}

// Renames a killed save's folder and writes its mark anew, both proved as saves prove theirs but under an empty key:
// the new name, empty where it cannot.
QString named_and_marked_under_an_empty_key(const QString& made)
{
    const auto proof = [](const QByteArray& what, const QByteArray& text) {
        return QMessageAuthenticationCode::hash(what + '\0' + text, QByteArray(), QCryptographicHash::Sha256).toHex();
    };
    const QByteArray was = QFile::encodeName(QFileInfo(made).fileName());
    // Its tag, 16 hex digits before ".tmp", proves the name before it.
    const QByteArray named = was.left(was.size() - 16 - 4);
    const QByteArray name = named + proof("save folder", named).left(16) + ".tmp";
    const QByteArray writers = QFile::encodeName(writers_file_of(made));
    const QString to = QFileInfo(made).path() + "/" + QFile::decodeName(name);
    if (writers.isEmpty() || ::rename(QFile::encodeName(made).constData(), QFile::encodeName(to).constData()) != 0)
        return QString();
    write_file(to + "/save-mark", name + "\n" + writers + "\n" + proof("save mark", name + '\0' + writers) + "\n");
    return QFile::decodeName(name);
}

// Saves prove their folders with a key of this user's alone, made on first use in the state folder, and the sweep
// believes only such a key: one that others may read or write, of another size, another user's, a link, one in a
// folder that others may enter or below one where anyone may rename it (no sticky bit), or one on a disk that shows the
// mount's owner and mode is not, and saves then still work but sweep nothing: not even a killed save's folder named and
// marked as under an empty key, which no key of this user's proves either.
TEST(write_file_whole, only_a_key_of_this_users_alone_is_believed)
{
    struct key_case
    {
        const char* what;
        // Puts a key in the key's folder (given); false where it cannot be made here.
        std::function<bool(const QString& folder)> plant;
        bool believed;
        // The disk that the key's folder is, mounted at it; none for this machine's own.
        std::function<fuse_mount(const QString& below, const QString& at)> disk = {};
    };
    const auto key_file = [](mode_t mode, int size, uid_t owner = uid_t(-1)) {
        return [=](const QString& folder) {
            write_file(folder + "/key", QByteArray(size, 'k'));
            return ::chmod(QFile::encodeName(folder + "/key").constData(), mode) == 0 &&
                   (owner == uid_t(-1) || ::chown(QFile::encodeName(folder + "/key").constData(), owner, 0) == 0);
        };
    };
    const auto below_a_folder_of_mode = [key_file](mode_t mode) {
        return [=](const QString& folder) {
            return key_file(0600, 32)(folder) && ::chmod(QFile::encodeName(folder + "/..").constData(), mode) == 0;
        };
    };
    const key_case cases[] = {
        {"none, made by the first save", [](const QString&) { return true; }, true},
        {"a key of this user's alone", key_file(0600, 32), true},
        {"a key that others may read", key_file(0644, 32), false},
        {"a key that the group may write", key_file(0620, 32), false},
        {"a key one byte short", key_file(0600, 31), false},
        {"another user's key", key_file(0600, 32, someone_else), false},
        {"a link to a key of this user's alone",
         [](const QString& folder) {
             write_file(folder + "/../elsewhere", QByteArray(32, 'k'));
             return ::chmod(QFile::encodeName(folder + "/../elsewhere").constData(), 0600) == 0 &&
                    QFile::link(folder + "/../elsewhere", folder + "/key");
         },
         false},
        {"a key in a folder that others may enter",
         [key_file](const QString& folder) {
             return key_file(0600, 32)(folder) && ::chmod(QFile::encodeName(folder).constData(), 0755) == 0;
         },
         false},
        {"a key below a folder that anyone may write in, sticky as /tmp is", below_a_folder_of_mode(01777), true},
        {"a key below a folder that anyone may write in, not sticky", below_a_folder_of_mode(0777), false},
        {"none, on NTFS that shows this user as the owner of everything, open to this user alone",
         [](const QString&) { return true; }, false,
         [](const QString& below, const QString& at) {
             return fuse_mount::ntfs(
                 below, at,
                 {"uid=" + QString::number(::geteuid()), "gid=" + QString::number(::getegid()), "umask=077"});
         }},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString home = make_home(dir.path(), this_user());
        ASSERT_FALSE(home.isEmpty());
        // Where the key is kept, as the state folder is named for this program.
        QString folder = home + "/.local/state";
        for (const QString& name : {QCoreApplication::organizationName(), QCoreApplication::applicationName()})
            if (!name.isEmpty())
                folder += "/" + name;
        folder += "/save-key";
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        std::optional<fuse_mount> mounted;
        if (c.disk && mount_shared_disk({c.what, c.disk}, dir.path(), folder, mounted).isEmpty())
            continue;
        if (!c.plant(folder)) {
            std::cout << "skipped: " << c.what << ": it cannot be made here\n";
            continue;
        }
        const std::string planted = tree(folder);
        const QString work = dir.filePath("work");
        ASSERT_TRUE(QDir().mkpath(work));
        const QString path = work + "/photo.jpg";
        // Each in a process of its own, which reads the key anew: the target saved, and two saves of it killed, the
        // second's folder then named and marked as under an empty key.
        ASSERT_EQ(
            run_as(this_user(), home, [&] { return lv::write_file_whole(path, "old") && save_killed(path) ? 0 : 1; }),
            0);
        const QString killed_second =
            added_by(work, [&] { return run_as(this_user(), home, [&] { return save_killed(path) ? 0 : 1; }) == 0; });
        ASSERT_FALSE(killed_second.isEmpty());
        const QString under_empty_key = named_and_marked_under_an_empty_key(work + "/" + killed_second);
        ASSERT_FALSE(under_empty_key.isEmpty());
        const std::string under_empty_key_before = tree(work + "/" + under_empty_key);
        const int status = run_as(this_user(), home, [&] {
            const lv::file_write_result result = lv::write_file_whole(path, write_anew);
            if (!result)
                result.print();
            return result ? 0 : 1;
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(contents(path), "new");
        EXPECT_EQ(entries(work).size(), c.believed ? 2 : 3) << entries(work).join(", ").toStdString();
        EXPECT_EQ(tree(work + "/" + under_empty_key), under_empty_key_before);
        if (c.believed) {
            EXPECT_EQ(QFileInfo(folder + "/key").size(), 32);
            EXPECT_EQ(mode_of(folder + "/key") & 077, mode_t(0));
            EXPECT_EQ(mode_of(folder), mode_t(0700));
        } else {
            // Left as it was, not replaced by another.
            EXPECT_EQ(tree(folder), planted);
        }
    }
}

} // namespace
