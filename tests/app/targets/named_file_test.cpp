#include "targets/named_file.h"

#include "file_write_conditions.h"

#include "targets/chart_template_file.h"
#include "targets/saved_colors_file.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One rule set for every named file: each rule with the names that break it first.
TEST(named_file, names_are_checked_rule_by_rule)
{
    using p = file_name_problem;
    const struct
    {
        QString name;
        file_name_problem expected;
    } cases[] = {
        {QStringLiteral("Studio 1"), p::none},
        {QStringLiteral("Zoë"), p::none},
        {QStringLiteral("a:b?c"), p::none}, // cleaned to abc
        {QStringLiteral("Studio.old"), p::none},
        {QStringLiteral(""), p::empty},
        {QStringLiteral("   "), p::empty},
        {QStringLiteral("\t"), p::empty},
        {QString(QChar(0x3000)), p::empty}, // ideographic space
        {QStringLiteral("a/b:c"), p::path_separator},
        {QStringLiteral("..\\up"), p::path_separator},
        {QStringLiteral(".."), p::parent_folder},
        {QStringLiteral("x..y"), p::parent_folder},
        {QStringLiteral("tab\there"), p::control_character},
        {QStringLiteral("new\nline"), p::control_character},
        {QString(QChar(0x85)), p::empty}, // next line: white space alone
        {QStringLiteral("next") + QChar(0x85) + QStringLiteral("line"), p::control_character},
        {QStringLiteral("abc") + QChar(0x202E) + QStringLiteral("gpj.exe"), p::control_character}, // right-to-left
        {QChar(0x200E) + QStringLiteral("mark"), p::control_character},                            // left-to-right
        {QChar(0xFEFF) + QStringLiteral("bom"), p::control_character},                             // byte order mark
        {QStringLiteral("zero") + QChar(0x200B) + QStringLiteral("width"), p::control_character},
        {QStringLiteral("line") + QChar(0x2028), p::control_character},
        {QStringLiteral(".hidden"), p::leading_dot},
        {QStringLiteral("?.hidden"), p::leading_dot},
        {QStringLiteral("*.hidden"), p::leading_dot},
        {QStringLiteral("***"), p::nothing_left},
        {QStringLiteral("<> "), p::nothing_left},
    };
    for (const auto& c : cases)
        EXPECT_EQ(check_file_name(c.name), c.expected) << c.name.toStdString();
}

// The file names of both kinds come from the one cleaning.
TEST(named_file, file_names_drop_the_characters_file_names_cannot_hold)
{
    EXPECT_EQ(clean_file_name(QStringLiteral("a<b>c:d/e\\f|g?h*i\"j")), QStringLiteral("abcdefghi\"j"));
    EXPECT_EQ(chart_template_file_name(QStringLiteral("a<b>c")), QStringLiteral("abc.cct"));
    EXPECT_EQ(saved_colors_file_path(QStringLiteral("/f"), QStringLiteral("a<b>c")), QStringLiteral("/f/abc.ccsc"));
}

TEST(named_file, positions_count_lines_and_columns_from_one)
{
    const QByteArray text("ab\ncd\n\nx");
    const struct
    {
        int offset;
        const char* expected;
    } cases[] = {
        {0, "line 1, column 1"},  {2, "line 1, column 3"}, {3, "line 2, column 1"},
        {7, "line 4, column 1"},  {8, "line 4, column 2"}, {100, "line 4, column 2"}, // past the end: the end
        {-5, "line 1, column 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(line_and_column(text, c.offset), QLatin1String(c.expected)) << c.offset;
}

TEST(named_file, writes_replace_whole_files_and_say_which_file_failed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.cct"));
    EXPECT_EQ(write_named_file(path, "first"), QString());
    EXPECT_EQ(write_named_file(path, "second"), QString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("second"));

    // A file that cannot be made gets the warning these files have always given; a failure later on says why.
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/b.cct"));
    EXPECT_EQ(write_named_file(missing, "x"), QStringLiteral("Could not open \"%1\" for writing!").arg(missing));
    EXPECT_FALSE(QFileInfo::exists(missing));
    QString full;
    write_under_file_size_limit(4, [&] {
        full = write_named_file(path, "longer than the limit");
        return full.isEmpty();
    });
    EXPECT_TRUE(full.startsWith(QStringLiteral("Could not write \"%1\": ").arg(path))) << full.toStdString();
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("second"));
}

} // namespace
