#include "main_window/settings_file_check.h"

#include "engine/color_chart_point.h"
#include "engine/color_chart_point_new.h"
#include "engine/color_point_meta_types.h"
#include "engine/free_color_point.h"
#include "engine/free_color_point_new.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPolygonF>
#include <QProcess>
#include <QRectF>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>
#include <QVector>

#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "settings_file_fixtures.h"

namespace {

// The check as start-up runs it, with this test program (which answers the check option) as the child.
settings_check_options this_program(const QString& record_path = QString())
{
    settings_check_options options;
    options.program = QCoreApplication::applicationFilePath();
    options.record_path = record_path;
    return options;
}

// How Qt itself fares with the file, without the check's limits: whether the reading child ends cleanly.
bool qt_reads_without_limits(const QString& path)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QString(settings_check_option), path});
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        return false;
    }
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

// An executable script standing in for the checking program.
QString script(const QTemporaryDir& dir, const char* name, const QByteArray& body)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("#!/bin/sh\n" + body + "\n");
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

// A file as QSettings writes it, with every kind of value: texts that need quoting and escapes, lists, groups, the
// streams of the colour-point records, a date and time, passes and stays as it was.
TEST(settings_file_check, files_written_by_qsettings_pass_untouched)
{
    register_color_point_meta_types();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("written.conf");
    std::vector<std::pair<QString, QVariant>> values = {
        {"text", QString("a, b; c = \"d\" \\ e\t@f")},
        {"at", QString("@Variant(not a stream)")},
        {"path", QString("/home/user/Pictures/dummy.file")},
        {"non_latin", QString::fromUtf8("Ærø – 写真")},
        {"flag", true},
        {"number", 42},
        {"double", 64.0},
        {"float", 0.1f},
        {"rect", QRectF(0.25, 0.5, 0.125, 0.0625)},
        {"polygon", QPolygonF({{0.1, 0.2}, {0.9, 0.2}, {0.9, 0.8}, {0.1, 0.8}})},
        {"when", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58), Qt::UTC)},
        {"bytes", QByteArray("[\n    [\n        255,\n        0\n    ]\n]\n")},
        {"every_byte",
         [] {
             QByteArray b;
             for (int i = 0; i < 256; ++i)
                 b.append(char(i));
             return b;
         }()},
        {"texts", QStringList{"one", "two, three", "@four"}},
        {"floats", QVariantList{0.5f, 1.5f, 2.5f}},
        {"nested", QVariantList{QVariantList{1.0f, QVariantMap{{"k", 2.0f}}}, QString("s")}},
        {"group/chart_points", QVariant::fromValue(QVector<color_chart_point_new>(4))},
        {"group/free_points", QVariant::fromValue(QVector<free_color_point_new>(3))},
        {"group/old_points", QVariant::fromValue(QVector<color_chart_point>(2))},
        {"group/old_free_points", QVariant::fromValue(QVector<free_color_point>(2))},
    };
    // Stream bytes that look like escapes, digits after a zero byte, and so on.
    QVector<color_chart_point_new> points(2);
    points[0].x = 0.3f;
    points[0].color_before = {0, 10, 255};
    points[1].factor_hue = 1.25f;
    values.emplace_back("points", QVariant::fromValue(points));
    {
        QSettings settings(path, QSettings::IniFormat);
        for (const auto& [key, value] : values)
            settings.setValue(key, value);
    }
    const QByteArray contents = read_file(path);
    ASSERT_TRUE(contents.contains("@Variant("));
    ASSERT_TRUE(contents.contains("@DateTime("));
    EXPECT_TRUE(settings_file_is_sound(path, this_program())) << contents.toStdString();
    EXPECT_EQ(read_file(path), contents);
    EXPECT_FALSE(QFile::exists(path + ".lock"));

    // And Qt reads them back as written, so the file is the one the check was meant for.
    QSettings settings(path, QSettings::IniFormat);
    EXPECT_EQ(settings.value("polygon").value<QPolygonF>().size(), 4);
    EXPECT_EQ(settings.value("points").value<QVector<color_chart_point_new>>().size(), 2);
}

// Each damaged file breaks Qt itself down, also without the check's limits; the check finds it and leaves it where
// and as it is (start-up moves it).
TEST(settings_file_check, damaged_files)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("damaged.conf");
    for (const settings_file_case& c : damaged_settings_files()) {
        SCOPED_TRACE(c.what);
        write_file(path, c.contents);
        EXPECT_FALSE(qt_reads_without_limits(path));
        EXPECT_FALSE(settings_file_is_sound(path, this_program()));
        EXPECT_EQ(read_file(path), c.contents);
    }

    // Damage under the check's memory bound, though this machine may give Qt the memory.
    write_file(path, beyond_memory_bound_settings_file().contents);
    EXPECT_FALSE(settings_file_is_sound(path, this_program()));
}

// What Qt reads without breaking down is no damage, however odd: the file passes unchanged.
TEST(settings_file_check, files_qt_reads_pass)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("odd.conf");
    const QByteArray sound = "[General]\nmode=2\n";
    const settings_file_case cases[] = {
        {"empty", ""},
        {"not text", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe[\x01", 20)},
        // Qt stops reading at the end of the bytes and keeps what it has.
        {"byte array longer than its bytes",
         sound + variant_line("color_chart_colors", stream_bytes().u32(12).u32(1000).raw("short").bytes)},
        {"text longer than its bytes", sound + variant_line("t", stream_bytes().u32(10).u32(1000).zeros(10).bytes)},
        {"unknown type", sound + variant_line("u", stream_bytes().u32(127).name("QFoo").zeros(8).bytes)},
        // The program's own reader of point lists refuses a count beyond the bytes.
        {"point records of 0xFFFFFFFF",
         sound + variant_line(
                     "color_chart_points",
                     stream_bytes().u32(127).name("QVector<color_chart_point_new>").u32(0xFFFFFFFFu).zeros(47).bytes)},
        {"lists nested 60 deep", sound + variant_line("nested", nested_lists(60))},
        // Texts that Qt keeps as texts: without the closing parenthesis, an escaped at sign, a comment, a line that
        // a backslash joins to the text before it.
        {"no closing parenthesis",
         sound + R"x(anything="@Variant(\0\0\0\x7f\0\0\0\nQPolygonF\0\x7f\xff\xff\xf0")x" + "\n"},
        {"escaped at sign", sound + R"x(anything=@@Variant(\0\0\0\x7f\0\0\0\nQPolygonF\0\x7f\xff\xff\xf0))x" + "\n"},
        {"in a comment", sound + "; " + variant_line("deep", nested_lists(30000))},
        {"joined to a text", sound + "text=first \\\n" + variant_line("deep", nested_lists(30000))},
        {"byte-order mark", "\xEF\xBB\xBF" + sound + "author=\xC3\x86r\xC3\xB8\n"},
        {"comment ended by a carriage return", sound + "; note\rdir_save=/stored/folder\r\n"},
    };
    for (const settings_file_case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(path, c.contents);
        EXPECT_TRUE(settings_file_is_sound(path, this_program()));
        EXPECT_EQ(read_file(path), c.contents);
    }
    EXPECT_TRUE(settings_file_is_sound(dir.filePath("missing.conf"), this_program()));
}

// The verdict comes from how the child ends once it has said that it started; a child that cannot be started, or
// ends before it says so, says nothing about the file. Only a sound check is recorded.
TEST(settings_file_check, verdict_by_how_the_child_ends)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Tonequill.conf");
    const QString record = dir.filePath("cache/settings_check");
    const QByteArray contents = "[General]\nmode=2\n";
    write_file(path, contents);
    const QByteArray started = QByteArray("echo '") + settings_check_started + "'; ";
    const struct
    {
        const char* what;
        QString program;
        bool sound;
        bool recorded;
    } cases[] = {
        {"exits with 0", script(dir, "sound", started + "exit 0"), true, true},
        {"exits with a failure code", script(dir, "failure", started + "exit 3"), false, false},
        {"crashes", script(dir, "crash", started + "kill -SEGV $$"), false, false},
        {"aborts", script(dir, "abort", started + "kill -ABRT $$"), false, false},
        {"runs past the time limit", script(dir, "hang", started + "exec sleep 60"), false, false},
        {"cannot be started", dir.filePath("missing-program"), true, false},
        {"is no program", path, true, false},
        {"exits with 0 before it starts", "/bin/true", true, false},
        {"fails before it starts", "/bin/false", true, false},
        {"crashes before it starts", script(dir, "early_crash", "kill -SEGV $$"), true, false},
        {"hangs before it starts", script(dir, "early_hang", "exec sleep 60"), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(record);
        settings_check_options options;
        options.program = c.program;
        options.record_path = record;
        options.time_limit_ms = 1000;
        EXPECT_EQ(settings_file_is_sound(path, options), c.sound);
        EXPECT_EQ(QFileInfo::exists(record), c.recorded);
        EXPECT_EQ(read_file(path), contents);
    }
}

// A file unchanged since its last sound check is not read again: a checking program that would call it damaged
// is not asked. A change of bytes or time, or a record that does not fit, asks it again.
TEST(settings_file_check, unchanged_file_is_not_read_again)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Tonequill.conf");
    const QString record = dir.filePath("cache/settings_check");
    write_file(path, "[General]\nmode=2\n");
    settings_check_options refusing;
    refusing.program = script(dir, "refusing", QByteArray("echo '") + settings_check_started + "'; exit 1");
    refusing.record_path = record;

    EXPECT_FALSE(settings_file_is_sound(path, refusing));
    EXPECT_FALSE(QFile::exists(record));
    EXPECT_TRUE(settings_file_is_sound(path, this_program(record)));
    ASSERT_TRUE(QFile::exists(record));
    EXPECT_TRUE(settings_file_is_sound(path, refusing));
    EXPECT_TRUE(settings_file_is_sound(path, refusing));

    // The same size and time, other bytes.
    QFile file(path);
    const QDateTime modified = QFileInfo(path).lastModified();
    write_file(path, "[General]\nmode=3\n");
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();
    EXPECT_FALSE(settings_file_is_sound(path, refusing));

    // The same bytes, another time.
    write_file(path, "[General]\nmode=2\n");
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified.addSecs(-60), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_FALSE(settings_file_is_sound(path, refusing));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();
    EXPECT_TRUE(settings_file_is_sound(path, refusing));

    // A damaged record, one of another file, none at all.
    const QByteArray kept = read_file(record);
    const QByteArray records[] = {kept.left(kept.size() / 2), QByteArray(kept).replace("Tonequill.conf", "Other.conf"),
                                  QByteArray(8192, 'x'), QByteArray()};
    for (const QByteArray& bytes : records) {
        write_file(record, bytes);
        EXPECT_FALSE(settings_file_is_sound(path, refusing));
    }
    QFile::remove(record);
    EXPECT_FALSE(settings_file_is_sound(path, refusing));

    // A damaged file never gets a record.
    write_file(path, damaged_settings_files().front().contents);
    EXPECT_FALSE(settings_file_is_sound(path, this_program(record)));
    EXPECT_FALSE(QFile::exists(record));
}

// The record is the program's own file: one that is a link is not trusted, even to a record that fits, and a new
// record replaces the link instead of writing where it leads.
TEST(settings_file_check, the_record_is_never_a_link)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Tonequill.conf");
    write_file(path, "[General]\nmode=2\n");
    const QString record = dir.filePath("settings_check");
    settings_check_options refusing;
    refusing.program = script(dir, "refusing", QByteArray("echo '") + settings_check_started + "'; exit 1");
    refusing.record_path = record;

    ASSERT_TRUE(settings_file_is_sound(path, this_program(record)));
    const QByteArray fitting = read_file(record);
    ASSERT_FALSE(fitting.isEmpty());
    const QString elsewhere = dir.filePath("elsewhere");
    ASSERT_TRUE(QFile::rename(record, elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, record));
    EXPECT_FALSE(settings_file_is_sound(path, refusing));

    // A sound check writes its record in the link's place; the file it led to keeps its bytes.
    write_file(elsewhere, "kept");
    EXPECT_TRUE(settings_file_is_sound(path, this_program(record)));
    EXPECT_FALSE(QFileInfo(record).isSymLink());
    EXPECT_EQ(read_file(record), fitting);
    EXPECT_EQ(read_file(elsewhere), "kept");
    EXPECT_TRUE(settings_file_is_sound(path, refusing));
}

// A file far larger than any the program writes is damage, found without reading it to its end or starting a child.
TEST(settings_file_check, a_file_too_large_for_settings_is_damaged)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Tonequill.conf");
    write_file(path, "[General]\nmode=2\n");
    QFile file(path);
    ASSERT_TRUE(file.resize(qint64(65) << 20));
    settings_check_options accepting;
    accepting.program = "/bin/true";
    EXPECT_FALSE(settings_file_is_sound(path, accepting));
    EXPECT_EQ(QFileInfo(path).size(), qint64(65) << 20);
}
