#include "lv/foundation/write_file_whole.h"

#include "file_write_conditions.h"
#include "test_support.h"
#include "watchdog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <chrono>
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

// This process as one that may not be dumped for as long as this lives, which keeps /proc/PID/fd from other processes.
struct not_dumpable
{
    const int before = ::prctl(PR_GET_DUMPABLE);
    not_dumpable() { ::prctl(PR_SET_DUMPABLE, 0); }
    ~not_dumpable() { ::prctl(PR_SET_DUMPABLE, before); }
};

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
// user alone), named after the target with its suffix; whatever the writer leaves there goes with the folder.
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
        EXPECT_EQ(entries(dir.path()), QStringList{"image.png"});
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

// Where writers cannot be given a path through the write's descriptor of its folder (a process that may not be dumped
// keeps /proc/PID/fd from other processes) they get the path by name: a folder renamed and replaced by a link after it
// was made then fails the write, nothing that led elsewhere is put in the target's place, and no file there is
// overwritten (the writer's file has a name no one could guess).
TEST(write_file_whole, writers_given_the_path_by_name_never_lead_a_taken_over_folder_into_the_target)
{
    const not_dumpable scope;
    QTemporaryDir dir;
    const QString shared = dir.filePath("shared");
    const QString elsewhere = dir.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString path = shared + "/grade.cube";
    ASSERT_TRUE(lv::write_file_whole(path, "old"));
    write_file(elsewhere + "/grade.cube", "someone's file elsewhere");

    QString given;
    const auto writer = [&](const QString& temporary) {
        given = temporary;
        QFile file(temporary);
        return file.open(QIODevice::WriteOnly) && file.write("new") == 3 ? QString() : file.errorString();
    };
    ASSERT_TRUE(lv::write_file_whole(path, writer));
    EXPECT_TRUE(given.startsWith(shared + "/.grade-")) << given.toStdString();
    EXPECT_EQ(contents(path), "new");

    lv::set_made_beside_target_hook([&](const QString& made) {
        ::rename(QFile::encodeName(made).constData(), QFile::encodeName(made + "-moved").constData());
        QFile::link(elsewhere, made);
    });
    const lv::file_write_result result = lv::write_file_whole(path, writer);
    lv::set_made_beside_target_hook({});
    EXPECT_EQ(result.failed, lv::file_write_result::step::commit);
    EXPECT_EQ(result.reason, "the folder made for it beside it was replaced");
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(contents(path), "new");
    EXPECT_EQ(contents(elsewhere + "/grade.cube"), "someone's file elsewhere");
    QStringList left = entries(shared);
    ASSERT_EQ(left.size(), 2) << left.join(", ").toStdString();
    EXPECT_EQ(left[1], "grade.cube");
    EXPECT_TRUE(QFileInfo(shared + "/" + left[0]).isSymLink());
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

// Another user's id, which no one has on a test machine.
constexpr uid_t someone_else = 12345;
constexpr gid_t their_group = 23456;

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

// A replaced file keeps its owner where the process may give it (root) and its group where the user may (a shared
// folder's team), whichever way the writer writes.
TEST(write_file_whole, a_replaced_file_keeps_its_owner_and_group)
{
    if (::geteuid() != 0) {
        std::cout << "skipped: only root may give a file to another user\n";
        return;
    }
    // This process as a member of the team for as long as it lives: its own id and group, the team's group beside.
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
    using writer = std::function<lv::file_write_result(const QString&)>;
    const std::pair<const char*, writer> writers[] = {
        {"bytes", [](const QString& path) { return lv::write_file_whole(path, "new"); }},
        {"in place", [](const QString& path) { return lv::write_file_whole(path, write_in_place); }},
        {"anew", [](const QString& path) { return lv::write_file_whole(path, write_anew); }},
    };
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

// A save killed before it ended leaves its folder beside the target; a later save of the target removes it once its
// process is gone, and nothing else: not a folder of a live save, of another target, of another user, nor one reached
// through a link or one that no save made.
TEST(write_file_whole, a_save_removes_what_killed_saves_of_its_target_left)
{
    const QString start = own_start_time();
    ASSERT_FALSE(start.isEmpty());
    // The first 8 hex digits of this boot's id.
    const QString boot =
        QString::fromLatin1(read_file("/proc/sys/kernel/random/boot_id").trimmed()).remove('-').left(8);
    ASSERT_EQ(boot.size(), 8);
    const QString other_boot = boot == "00000000" ? "00000001" : "00000000";
    const QString me = boot + "-" + QString::number(::getpid());
    // No process has the highest id.
    const QString no_one = QString::fromLatin1(read_file("/proc/sys/kernel/pid_max").trimmed());
    ASSERT_FALSE(no_one.isEmpty());
    struct leftover_case
    {
        QString name;
        // Makes it what it is beyond a folder of this user's open to this user alone; false where it cannot.
        std::function<bool(const QString& made, const QString& elsewhere)> make;
        bool removed;
    };
    const auto nothing_more = [](const QString&, const QString&) { return true; };
    const leftover_case cases[] = {
        {".photo-" + boot + "-" + no_one + "-4242-0000000000001.tmp", nothing_more, true},
        // A process that has this one's id now but started at another time.
        {".photo-" + me + "-" + start + "1-0000000000002.tmp", nothing_more, true},
        // A base cut short to fit the name.
        {".pho-" + boot + "-" + no_one + "-4242-0000000000003.tmp", nothing_more, true},
        {".photo-" + me + "-" + start + "-0000000000004.tmp", nothing_more, false},
        {".other-" + boot + "-" + no_one + "-4242-0000000000005.tmp", nothing_more, false},
        {".photo-" + boot + "-" + no_one + "-4242-000000000006.tmp", nothing_more, false},
        // Of another boot, or another machine's on a shared folder: its process is not known here.
        {".photo-" + other_boot + "-" + no_one + "-4242-0000000000010.tmp", nothing_more, false},
        // Of a save before processes were named with the boot.
        {".photo-" + no_one + "-4242-0000000000011.tmp", nothing_more, false},
        {".photo-" + boot + "-" + no_one + "-4242-0000000000007.tmp",
         [](const QString& made, const QString&) { return ::chmod(QFile::encodeName(made).constData(), 0755) == 0; },
         false},
        {".photo-" + boot + "-" + no_one + "-4242-0000000000008.tmp",
         [](const QString& made, const QString&) {
             return ::geteuid() == 0 && ::chown(QFile::encodeName(made).constData(), someone_else, gid_t(-1)) == 0;
         },
         false},
        {".photo-" + boot + "-" + no_one + "-4242-0000000000009.tmp",
         [](const QString& made, const QString& elsewhere) {
             return QDir(made).removeRecursively() && QFile::link(elsewhere, made);
         },
         false},
    };
    QTemporaryDir dir;
    const QString folder = dir.filePath("folder");
    const QString elsewhere = dir.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    write_file(elsewhere + "/kept", "kept");
    QStringList expected{"photo.jpg"};
    for (const leftover_case& c : cases) {
        const QString made = folder + "/" + c.name;
        ASSERT_EQ(::mkdir(QFile::encodeName(made).constData(), 0700), 0);
        write_file(made + "/photo-0000000000000.jpg_exiftool_tmp", "half");
        if (!c.make(made, elsewhere)) {
            std::cout << "skipped: " << c.name.toStdString() << " cannot be made here\n";
            QDir(made).removeRecursively();
            continue;
        }
        if (!c.removed)
            expected << c.name;
    }
    expected.sort();
    QStringList during;
    const lv::file_write_result result = lv::write_file_whole(folder + "/photo.jpg", [&](const QString& temporary) {
        during = entries(folder);
        return write_in_place(temporary);
    });
    EXPECT_TRUE(result) << result.message().toStdString();
    EXPECT_EQ(entries(folder), expected);
    EXPECT_EQ(entries(elsewhere), QStringList{"kept"});
    // The save's own folder carries this boot's id, this process's id and its start time.
    QStringList own = during;
    for (const leftover_case& c : cases)
        own.removeAll(c.name);
    own.removeAll("photo.jpg");
    ASSERT_EQ(own.size(), 1) << during.join(", ").toStdString();
    EXPECT_TRUE(QRegularExpression("^\\.photo-" + me + "-" + start + "-[0-9a-z]{13}\\.tmp$").match(own[0]).hasMatch())
        << own[0].toStdString();
}

// Where writers get the write's own folder by name, someone who may write beside it can move it away while they write,
// put a link to a folder of theirs at its name and put it back afterwards: what the writers wrote went there, and the
// file the write made, never written, is not put in the target's place, whichever way the writer writes.
TEST(write_file_whole, writers_given_the_path_by_name_have_only_what_they_wrote_saved)
{
    const not_dumpable scope;
    const std::pair<const char*, QString (*)(const QString&)> writers[] = {
        {"in place", write_in_place},
        {"anew", write_anew},
    };
    for (const auto& [how, write] : writers)
        for (const bool moved : {false, true}) {
            SCOPED_TRACE(std::string(how) + (moved ? ", the folder moved away and back" : ""));
            QTemporaryDir dir;
            const QString shared = dir.filePath("shared");
            const QString elsewhere = dir.filePath("elsewhere");
            ASSERT_TRUE(QDir().mkpath(shared));
            ASSERT_TRUE(QDir().mkpath(elsewhere));
            const QString path = shared + "/photo.png";
            ASSERT_TRUE(lv::write_file_whole(path, "old"));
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
            if (moved) {
                EXPECT_EQ(result.failed, lv::file_write_result::step::commit);
                EXPECT_EQ(result.reason, "the folder made for it beside it was replaced while it was written");
                EXPECT_EQ(contents(path), "old");
            } else {
                EXPECT_TRUE(result) << result.message().toStdString();
                EXPECT_EQ(contents(path), "new");
            }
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

} // namespace
