/*
 * Pins down how chart templates are read, written, named, listed and installed. The tests for
 * reading pass JSON in directly or through files in a temporary folder, and expect odd values to
 * become defaults but unusable files to give an empty template with a message in read_error.
 * Writing has to reproduce the sample text exactly. The built-in templates are checked against a
 * table, against a fresh run of their Python generator, and as the source for installing a copy.
 * Each test makes its own temporary folder where it needs one, so none depends on another.
 */
#include "targets/chart_template_file.h"

#include "targets/named_file.h"

#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

// Qt's indented form: four spaces, keys sorted, floats as their widened doubles, a final line break.
const QByteArray sample = R"({
    "points": [
        {
            "factor_brightness": 1.5,
            "factor_hue": 0.6000000238418579,
            "factor_saturation": 1,
            "white_balance": true,
            "x": 0.125,
            "y": 0.10000000149011612
        },
        {
            "factor_brightness": 1,
            "factor_hue": 1,
            "factor_saturation": 0,
            "white_balance": false,
            "x": 1,
            "y": 0
        }
    ],
    "radius": 2.5,
    "write_protected": true
}
)";

TEST(chart_template_file, reads_and_writes_back_byte_for_byte)
{
    QString error;
    // The JSON holds no name, so the caller supplies it; writing leaves it out again, which is why
    // the output can equal the sample.
    const color_chart_template chart = chart_template_from_json(sample, QStringLiteral("Studio"), &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(chart.name, QStringLiteral("Studio"));
    EXPECT_TRUE(chart.write_protected);
    EXPECT_FLOAT_EQ(chart.radius, 2.5f);
    ASSERT_EQ(chart.points.size(), 2u);
    EXPECT_FLOAT_EQ(chart.points[0].factor_hue, 0.6f);
    EXPECT_FLOAT_EQ(chart.points[0].y, 0.1f);
    EXPECT_TRUE(chart.points[0].white_balance);
    EXPECT_EQ(chart.points[1].factor_saturation, 0.0f);
    // Byte equality depends on floats surviving the trip through double: 0.6000000238418579
    // narrows to 0.6f, and widening that gives the same digits again.
    EXPECT_EQ(chart_template_to_json(chart), sample);

    // Through a real file as well, under the file's complete base name.
    QTemporaryDir dir;
    // The extra dot tells the complete base name from the short one: only the last suffix is cut,
    // giving "Studio.old" and not "Studio".
    const QString path = dir.filePath(QStringLiteral("Studio.old.cct"));
    ASSERT_TRUE(write_chart_template_file(chart, path, &error)) << error.toStdString();
    EXPECT_EQ(read_file(path), sample);
    const color_chart_template back = read_chart_template_file(path);
    EXPECT_EQ(back.name, QStringLiteral("Studio.old"));
    EXPECT_EQ(back.path, path);
    EXPECT_TRUE(back.read_error.isEmpty());
    EXPECT_EQ(chart_template_to_json(back), sample);
}

TEST(chart_template_file, missing_keys_and_wrong_types_read_as_defaults)
{
    struct case_t
    {
        const char* json;
        float radius;
        std::size_t points;
        float x, hue, saturation, brightness;
        bool white_balance;
    };
    // Defaults are 0 for radius and coordinates, 1 for the three factors and false for white
    // balance. An array element that is no object, such as 7, still counts as a point with
    // defaults. The number 1 is not taken as true, the older key "factor_color" leaves the
    // saturation at 1, and 1e300 does not fit a float, so x becomes 0 while the other values of
    // that point are kept.
    const case_t cases[] = {
        {R"({})", 0, 0, 0, 1, 1, 1, false},
        {R"({"radius": "2", "points": {"x": 1}})", 0, 0, 0, 1, 1, 1, false},
        {R"({"radius": 3, "points": [7]})", 3, 1, 0, 1, 1, 1, false},
        {R"({"points": [{"y": 0.5, "factor_color": 0.2, "factor_brightness": 0.5}]})", 0, 1, 0, 1, 1, 0.5f, false},
        {R"({"points": [{"x": "0.5", "white_balance": 1, "factor_hue": null, "factor_saturation": [2]}]})", 0, 1, 0, 1,
         1, 1, false},
        {R"({"points": [{"x": 1e300, "white_balance": true, "factor_hue": 2}]})", 0, 1, 0, 2, 1, 1, true},
    };
    for (const case_t& c : cases) {
        QString error;
        const color_chart_template chart = chart_template_from_json(c.json, QStringLiteral("t"), &error);
        SCOPED_TRACE(c.json);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(chart.radius, c.radius);
        EXPECT_FALSE(chart.write_protected);
        ASSERT_EQ(chart.points.size(), c.points);
        // Without a point there is nothing to index, so the point columns of such a row go unused.
        if (c.points == 0)
            continue;
        const color_chart_point_new& p = chart.points[0];
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.factor_hue, c.hue);
        EXPECT_EQ(p.factor_saturation, c.saturation);
        EXPECT_EQ(p.factor_brightness, c.brightness);
        EXPECT_EQ(p.white_balance, c.white_balance);
        EXPECT_EQ(p.version, 1);
        EXPECT_EQ(p.color_before, (std::array<unsigned char, 3>{0, 0, 0}));
        EXPECT_EQ(p.color_after, (std::array<unsigned char, 3>{0, 0, 0}));
    }
}

TEST(chart_template_file, hostile_files_are_held_empty_with_what_and_where)
{
    // The loop runs up to and including the limit, which makes one element too many: 10001 against
    // a limit of 10000.
    QByteArray huge_array = "{\"points\": [";
    for (int n = 0; n <= chart_template_max_points; ++n)
        huge_array += n ? ",{}" : "{}";
    huge_array += "]}";
    // An empty object followed by blanks is valid JSON, so nothing but the size can get this file
    // refused. With the two braces it is three bytes over the limit.
    QByteArray oversize(static_cast<int>(chart_template_max_file_size) + 1, ' ');
    oversize.prepend("{}");
    struct case_t
    {
        QByteArray bytes;
        const char* expected;
    };
    const std::vector<case_t> cases = {
        {sample.left(120), "line 6, column 9"},
        {"{\"points\": [\n  {\"x\": 0.5,,}\n]}", "line 2, column"},
        {"", "not JSON"},
        {"[1, 2]", "not a JSON object"},
        {"\"text\"", "not JSON"},
        {huge_array, "\"points\" has 10001 elements"},
        {oversize, "more than the 4194304"},
    };
    QTemporaryDir dir;
    for (const case_t& c : cases) {
        const QString path = dir.filePath(QStringLiteral("bad.cct"));
        write_file(path, c.bytes);
        // A refused file still yields a template with its name filled in. Callers must look at
        // read_error to tell it from a valid "{}", which also has no points and radius 0.
        const color_chart_template chart = read_chart_template_file(path);
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(chart.name, QStringLiteral("bad"));
        EXPECT_TRUE(chart.points.empty());
        EXPECT_EQ(chart.radius, 0.0f);
        EXPECT_FALSE(chart.write_protected);
        EXPECT_TRUE(chart.read_error.startsWith(path)) << chart.read_error.toStdString();
        EXPECT_TRUE(chart.read_error.contains(QLatin1String(c.expected))) << chart.read_error.toStdString();
    }
    const color_chart_template missing = read_chart_template_file(dir.filePath(QStringLiteral("gone.cct")));
    EXPECT_TRUE(missing.read_error.contains(QLatin1String("cannot be opened")));
}

TEST(chart_template_file, a_file_of_exactly_the_most_points_is_read)
{
    QByteArray most = "{\"points\": [";
    // One step fewer than in the refused array gives exactly 10000 elements. Checking x of the
    // last one shows that the tail was read and not filled with defaults.
    for (int n = 0; n < chart_template_max_points; ++n)
        most += n ? ",{\"x\": 0.25}" : "{\"x\": 0.25}";
    most += "]}";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("most.cct"));
    write_file(path, most);
    const color_chart_template chart = read_chart_template_file(path);
    EXPECT_TRUE(chart.read_error.isEmpty()) << chart.read_error.toStdString();
    ASSERT_EQ(chart.points.size(), std::size_t(chart_template_max_points));
    EXPECT_EQ(chart.points.back().x, 0.25f);
}

TEST(chart_template_file, names_and_file_names)
{
    // Some characters are dropped, not replaced: "<x>:|*\"y" loses five of them and keeps the
    // double quote. An empty name is not refused here and gives ".cct"; judging names is left to
    // check_file_name.
    const std::pair<const char*, const char*> file_names[] = {
        {"Studio", "Studio.cct"},         {"a?b", "ab.cct"}, {"<x>:|*\"y", "x\"y.cct"},
        {"Studio.old", "Studio.old.cct"}, {"", ".cct"},
    };
    for (const auto& [name, file] : file_names)
        EXPECT_EQ(chart_template_file_name(QString::fromUtf8(name)), QString::fromUtf8(file)) << name;

    // Characters that the file name simply drops are allowed, as in "a?b", but what remains must
    // still be usable: "?.hidden" would become a hidden file and "***" would leave nothing.
    // Slashes, backslashes, double dots, a leading dot and control characters, 0x85 among them,
    // are refused.
    const std::pair<QString, bool> names[] = {
        {QStringLiteral("Studio 1"), true},   {QStringLiteral("a?b"), true},       {QStringLiteral("Zoë"), true},
        {QStringLiteral("a/b:c"), false},     {QStringLiteral("..\\up"), false},   {QStringLiteral("x..y"), false},
        {QStringLiteral(".hidden"), false},   {QStringLiteral("?.hidden"), false}, {QStringLiteral("***"), false},
        {QStringLiteral("tab\there"), false}, {QStringLiteral("nl\n"), false},     {QString(QChar(0x85)), false},
    };
    for (const auto& [name, ok] : names)
        EXPECT_EQ(check_file_name(name) == file_name_problem::none, ok) << name.toStdString();
}

TEST(chart_template_file, listing_is_case_sensitive_by_file_name_and_skips_hidden_files)
{
    QTemporaryDir dir;
    // The suffix matches in either case, so "extra.CCT" is listed, while the order goes by
    // character code and puts "Z.cct" before "a.cct". A folder with the right suffix is left out,
    // but a link to a file is kept.
    for (const char* name : {"b.cct", "a.cct", "Z.cct", "extra.CCT", ".cct", ".hidden.cct", "notes.txt", "b.cct~"})
        write_file(dir.filePath(QString::fromUtf8(name)), "{}");
    QDir(dir.path()).mkdir(QStringLiteral("folder.cct"));
    QFile::link(dir.filePath(QStringLiteral("a.cct")), dir.filePath(QStringLiteral("link.cct")));
    QStringList names;
    for (const QString& path : list_chart_template_files(dir.path()))
        names << QFileInfo(path).fileName();
    EXPECT_EQ(names, QStringList({"Z.cct", "a.cct", "b.cct", "extra.CCT", "link.cct"}));
    EXPECT_TRUE(list_chart_template_files(dir.filePath(QStringLiteral("none"))).isEmpty());
}

TEST(chart_template_file, a_failed_write_is_reported_and_leaves_no_file)
{
    QTemporaryDir dir;
    QString error;
    // The parent folder does not exist, and writing is expected to fail and not to create it.
    const QString path = dir.filePath(QStringLiteral("missing/Studio.cct"));
    EXPECT_FALSE(write_chart_template_file(color_chart_template(), path, &error));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
}

// The built-in templates against their table: file names, point counts and white-balance points.
TEST(chart_template_file, the_thirteen_builtins)
{
    const std::map<QString, std::pair<int, int>> table = {
        {"Calibrite X-Rite ColorChecker Classic", {24, 6}},
        {"Calibrite X-Rite ColorChecker Digital SG", {140, 59}},
        {"Calibrite X-Rite ColorChecker Passport", {32, 6}},
        {"Calibrite X-Rite ColorChecker Video Passport", {21, 9}},
        {"Calibrite X-Rite ColorChecker Video", {28, 10}},
        {"Color Chart 13", {17, 3}},
        {"DGK Kustom Balance", {18, 6}},
        {"DSC Labs SMPTE OneShot Plus", {13, 3}},
        {"Datacolor SpyderCheckr 24", {24, 6}},
        {"Datacolor SpyderCheckr 48", {39, 6}},
        {"Datacolor SpyderCheckr Photo", {39, 6}},
        {"Gray Scale 13", {20, 20}},
        {"Hartblei HCam YxyMaster", {38, 21}},
    };
    const QStringList files = builtin_chart_template_files();
    ASSERT_EQ(files.size(), 13);
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(path.startsWith(QLatin1String(":/color_charts/")));
        const color_chart_template chart = read_chart_template_file(path);
        ASSERT_TRUE(chart.read_error.isEmpty()) << chart.read_error.toStdString();
        // Asserted before the lookup because at() throws for a name that is not in the table.
        ASSERT_EQ(table.count(chart.name), 1u);
        const auto [points, white] = table.at(chart.name);
        EXPECT_EQ(static_cast<int>(chart.points.size()), points);
        EXPECT_EQ(std::count_if(chart.points.begin(), chart.points.end(),
                                [](const color_chart_point_new& p) { return p.white_balance; }),
                  white);
        EXPECT_EQ(chart.radius, 2.0f);
        EXPECT_FALSE(chart.write_protected);
        for (const color_chart_point_new& p : chart.points) {
            EXPECT_TRUE(p.x > 0.0f && p.x < 1.0f && p.y > 0.0f && p.y < 1.0f);
            EXPECT_EQ(p.factor_hue, 1.0f);
            EXPECT_EQ(p.factor_saturation, 1.0f);
            EXPECT_EQ(p.factor_brightness, 1.0f);
        }
        // Written in Qt's own indented form, with the older key "factor_color" beside the others.
        const QByteArray bytes = read_file(path);
        EXPECT_TRUE(bytes.contains("\"factor_color\": 1"));
        // Parsing and writing again must change nothing, so key order, indentation and number
        // format all have to be Qt's own.
        EXPECT_EQ(QJsonDocument::fromJson(bytes).toJson(QJsonDocument::Indented), bytes);
    }
}

// The committed files are exactly what the generator writes.
TEST(chart_template_file, builtins_equal_the_generator_output)
{
    QTemporaryDir dir;
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {source_path(QStringLiteral("scripts/make_chart_templates.py")), dir.path()});
    // Also false when python3 cannot be started, so the test fails without the interpreter instead
    // of being skipped. The limit is 60 seconds.
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QStringList generated = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    const QStringList committed =
        QDir(source_path(QStringLiteral("resources/color_charts"))).entryList(QDir::Files, QDir::Name);
    // Both lists are sorted by name, so an extra or missing file on either side shows up here
    // before contents are compared.
    EXPECT_EQ(generated, committed);
    for (const QString& name : generated) {
        EXPECT_EQ(read_file(dir.filePath(name)), read_file(source_path("resources/color_charts/" + name)))
            << name.toStdString();
        // The resource compiled into the program is compared as well, which catches a build that
        // still embeds older files.
        EXPECT_EQ(read_file(dir.filePath(name)), read_file(":/color_charts/" + name)) << name.toStdString();
    }
}

TEST(chart_template_file, installing_a_builtin_copies_it_for_the_owner_only_and_never_overwrites)
{
    QTemporaryDir dir;
    const QString source = builtin_chart_template_files().value(0);
    const QString target = dir.filePath(QFileInfo(source).fileName());
    QString error;
    ASSERT_TRUE(install_builtin_chart_template(source, dir.path(), &error)) << error.toStdString();
    EXPECT_EQ(read_file(target), read_file(source));
    const QFileDevice::Permissions permissions = QFile::permissions(target);
    EXPECT_TRUE(permissions.testFlag(QFileDevice::ReadOwner) && permissions.testFlag(QFileDevice::WriteOwner));
    // The mask leaves out the flags for the current user, because Qt reports those beside the
    // owner's and they would be set here too. Owner write access is checked above since files in
    // Qt resources are read-only, and a copy that took over their permissions could not be edited.
    EXPECT_FALSE(permissions & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                                QFileDevice::WriteOther | QFileDevice::ExeOwner));

    // Different contents make an overwrite visible: the second installation must fail and leave
    // these four bytes as they are.
    write_file(target, "mine");
    EXPECT_FALSE(install_builtin_chart_template(source, dir.path(), &error));
    EXPECT_TRUE(error.contains(QLatin1String("already exists")));
    EXPECT_EQ(read_file(target), QByteArray("mine"));
    // An unknown source must not leave an empty target behind.
    EXPECT_FALSE(install_builtin_chart_template(QStringLiteral(":/color_charts/none.cct"), dir.path(), &error));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("none.cct"))));
}

} // namespace
