#include "targets/named_file.h"
#include "targets/saved_colors_file.h"

#include "app/targets/saved_colors_fixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

color_chart_point_new point(float x, float y, bool wb, float hue = 1.0f)
{
    color_chart_point_new p;
    p.x = x;
    p.y = y;
    p.white_balance = wb;
    p.factor_hue = hue;
    return p;
}

bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

TEST(saved_colors_file, writes_the_indented_form_with_sorted_keys_and_lower_case_hex)
{
    color_chart_saved_colors_record entry;
    entry.colors = {saved_colour(1, 2, 3, 255)};
    entry.points = {point(0.6f, 0.25f, true)};
    entry.radius = 2.0f;
    entry.image_after = QByteArray("\xff\xd8\xAB", 3);
    const QByteArray expected = "{\n"
                                "    \"colors\": [\n"
                                "        {\n"
                                "            \"b\": 3,\n"
                                "            \"g\": 2,\n"
                                "            \"r\": 1\n"
                                "        }\n"
                                "    ],\n"
                                "    \"image_after\": \"ffd8ab\",\n"
                                "    \"points\": [\n"
                                "        {\n"
                                "            \"factor_brightness\": 1,\n"
                                "            \"factor_hue\": 1,\n"
                                "            \"factor_saturation\": 1,\n"
                                "            \"white_balance\": true,\n"
                                "            \"x\": 0.6000000238418579,\n"
                                "            \"y\": 0.25\n"
                                "        }\n"
                                "    ],\n"
                                "    \"radius\": 2\n"
                                "}\n";
    EXPECT_EQ(saved_colors_to_json(entry), expected);
}

TEST(saved_colors_file, round_trip_is_byte_exact)
{
    color_chart_saved_colors_record entry;
    for (int i = 0; i < 24; ++i) {
        entry.colors.push_back(saved_colour(i * 10, 255 - i, i * 3));
        entry.points.push_back(
            point(float(i % 6) / 6.0f + 0.0833f, float(i / 6) / 4.0f + 0.125f, i >= 18, 0.5f + float(i) / 7.0f));
    }
    entry.radius = 1.7f;
    entry.image_after = plain_jpeg(80, 60);
    const QByteArray first = saved_colors_to_json(entry);

    QTemporaryDir dir;
    const QString path = saved_colors_file_path(dir.path(), QStringLiteral("Round trip"));
    ASSERT_EQ(write_saved_colors_file(path, first), QString());
    QStringList warnings;
    const color_chart_saved_colors_record read = read_saved_colors_file(path, &warnings);
    EXPECT_TRUE(read.read_error.isEmpty());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    EXPECT_EQ(read.name, QStringLiteral("Round trip"));
    EXPECT_FALSE(read.modified);
    EXPECT_EQ(read.image_after, entry.image_after);
    ASSERT_EQ(read.colors.size(), 24u);
    // A file never carries alpha: read colours have alpha 0.
    EXPECT_EQ(read.colors[5].c[3], 0);
    EXPECT_EQ(read.colors[5].c[2], 50);
    EXPECT_EQ(read.points[19].white_balance, true);
    EXPECT_EQ(read.points[19].color_after, (std::array<unsigned char, 3>{0, 0, 0}));
    EXPECT_EQ(saved_colors_to_json(read), first);
}

TEST(saved_colors_file, reads_older_and_extra_keys_and_keeps_uneven_lists)
{
    const QByteArray text = R"({"colors":[{"r":9,"g":8,"b":7},{"r":300},5],
        "points":[{"x":0.5,"y":0.25,"factor_color":0.3,"factor_brightness":0.9,"image_x":3},7,{"y":1}],
        "radius":2,"color_chart":[{"x":0,"y":0}],"image_after":"FFd8"})";
    QStringList warnings;
    const color_chart_saved_colors_record e = parse_saved_colors(text, QStringLiteral("n"), &warnings);
    EXPECT_TRUE(e.read_error.isEmpty());
    ASSERT_EQ(e.colors.size(), 3u);
    EXPECT_EQ(e.colors[0].c[2], 9);
    EXPECT_EQ(e.colors[0].c[0], 7);
    EXPECT_EQ(e.colors[1].c[2], 255); // limited to a byte
    EXPECT_EQ(e.colors[2].c[2], 0);   // not an object: black
    ASSERT_EQ(e.points.size(), 3u);
    // factor_color is the older key and is not read.
    EXPECT_FLOAT_EQ(e.points[0].factor_hue, 1.0f);
    EXPECT_FLOAT_EQ(e.points[0].factor_saturation, 1.0f);
    EXPECT_FLOAT_EQ(e.points[0].factor_brightness, 0.9f);
    EXPECT_FLOAT_EQ(e.points[1].x, 0.0f);
    EXPECT_FLOAT_EQ(e.points[2].x, 0.0f);
    EXPECT_FLOAT_EQ(e.points[2].y, 1.0f);
    EXPECT_EQ(e.image_after, QByteArray("\xff\xd8", 2));
    // Only the element that is not an object is worth a note; absent keys are the format's defaults.
    EXPECT_EQ(warnings.size(), 2) << warnings.join('\n').toStdString();
}

TEST(saved_colors_file, hostile_files_give_an_empty_entry_that_says_what_and_where)
{
    QTemporaryDir dir;
    QByteArray huge = "{\"points\":[";
    for (int i = 0; i <= saved_colors_max_points; ++i)
        huge += i ? ",{}" : "{}";
    huge += "]}";
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* error_part;
    } cases[] = {
        {"truncated", R"({"colors":[{"r":1)", "line 1, column"},    {"not json", "\x89PNG\r\n", "not JSON"},
        {"top level array", "[1,2,3]", "not a JSON object"},        {"huge array", huge, "more than the 4096"},
        {"second line", "{\n  \"radius\": ,\n}", "line 2, column"},
    };
    for (const auto& c : cases) {
        const QString path = dir.path() + "/" + c.name + ".ccsc";
        ASSERT_TRUE(write_file(path, c.bytes));
        const color_chart_saved_colors_record e = read_saved_colors_file(path);
        EXPECT_EQ(e.name, QString::fromLatin1(c.name));
        EXPECT_TRUE(e.read_error.contains(QLatin1String(c.error_part))) << c.name << ": " << e.read_error.toStdString();
        EXPECT_TRUE(e.colors.empty() && e.points.empty() && e.image_after.isEmpty()) << c.name;
        EXPECT_EQ(e.radius, 0.0f);
        EXPECT_EQ(e.path, QFileInfo(path).absoluteFilePath());
    }

    // Wrong types read as defaults, each noted with its place.
    QStringList warnings;
    const color_chart_saved_colors_record e = parse_saved_colors(
        R"({"radius":"2","colors":{"r":1},"points":[{"x":"0.5","white_balance":1}],"image_after":12})", "w", &warnings);
    EXPECT_TRUE(e.read_error.isEmpty());
    EXPECT_EQ(e.radius, 0.0f);
    EXPECT_TRUE(e.colors.empty());
    ASSERT_EQ(e.points.size(), 1u);
    EXPECT_EQ(e.points[0].x, 0.0f);
    EXPECT_FALSE(e.points[0].white_balance);
    EXPECT_TRUE(warnings.contains(QStringLiteral("points[0].x: a string, read as 0")))
        << warnings.join('\n').toStdString();
    EXPECT_EQ(warnings.size(), 5);

    // Numbers out of any sane range are limited, so they cannot make the sampling endless.
    const color_chart_saved_colors_record big_numbers = parse_saved_colors(
        R"({"radius":1e300,"points":[{"x":-1e300,"y":1e39,"factor_hue":-3,"factor_brightness":1e9}]})", "b");
    EXPECT_EQ(big_numbers.radius, 100.0f);
    ASSERT_EQ(big_numbers.points.size(), 1u);
    EXPECT_EQ(big_numbers.points[0].x, -10.0f);
    EXPECT_EQ(big_numbers.points[0].y, 10.0f);
    EXPECT_EQ(big_numbers.points[0].factor_hue, 0.0f);
    EXPECT_EQ(big_numbers.points[0].factor_brightness, 100.0f);

    // A file larger than the cap is refused unread; a missing file is an entry with the reason.
    const QString big = dir.path() + "/big.ccsc";
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(saved_colors_max_file_bytes + 1));
    file.close();
    EXPECT_TRUE(read_saved_colors_file(big).read_error.contains(QLatin1String("more than")));
    EXPECT_TRUE(read_saved_colors_file(dir.path() + "/missing.ccsc").read_error.contains(QLatin1String("opened")));
}

TEST(saved_colors_file, names_that_would_leave_the_folder_or_hide_the_file_are_refused)
{
    const struct
    {
        QString name;
        bool accepted;
    } cases[] = {
        {QStringLiteral("Studio A"), true},
        {QStringLiteral("a:b?c"), true}, // cleaned to abc
        {QStringLiteral("Studio.old"), true},
        {QStringLiteral(""), false},
        {QStringLiteral("   "), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral(".."), false},
        {QStringLiteral("x..y"), false},
        {QStringLiteral(".hidden"), false},
        {QStringLiteral("*.hidden"), false}, // cleans to a leading dot
        {QStringLiteral("tab\there"), false},
        {QStringLiteral("new\nline"), false},
        {QStringLiteral("???"), false},
        // Format characters that would show the name other than it is stored.
        {QStringLiteral("evil\u202Egpj.ccsc"), false},
        {QStringLiteral("left\u200Eto right"), false},
        {QStringLiteral("\uFEFFbom"), false},
        {QStringLiteral("line\u2028break"), false},
        {QStringLiteral("Caf\u00E9 \u00FCber"), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(file_name_refusal(c.name).isEmpty(), c.accepted) << c.name.toStdString();
    EXPECT_EQ(saved_colors_file_path(QStringLiteral("/f"), QStringLiteral("a<b>c:d|e?f*g")),
              QStringLiteral("/f/abcdefg.ccsc"));
}

TEST(saved_colors_file, only_thumbnail_sized_jpegs_count_as_thumbnails)
{
    const QByteArray good = plain_jpeg(800, 600);
    ASSERT_FALSE(good.isEmpty());
    EXPECT_TRUE(saved_colors_thumbnail_is_jpeg(good));
    QImage png_image(4, 4, QImage::Format_RGB32);
    png_image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    png_image.save(&buffer, "PNG");
    EXPECT_FALSE(saved_colors_thumbnail_is_jpeg(png));
    EXPECT_FALSE(saved_colors_thumbnail_is_jpeg(QByteArray()));
    EXPECT_FALSE(saved_colors_thumbnail_is_jpeg(good.left(20)));
    // A frame header claiming 65535 x 65535 pixels.
    QByteArray huge = good;
    const int sof = huge.indexOf(QByteArray("\xff\xc0", 2));
    ASSERT_GT(sof, 0);
    huge[sof + 5] = char(0xff);
    huge[sof + 6] = char(0xff);
    huge[sof + 7] = char(0xff);
    huge[sof + 8] = char(0xff);
    EXPECT_FALSE(saved_colors_thumbnail_is_jpeg(huge));
    // Junk between segments, which libjpeg would skip, is refused: only clean thumbnails are decoded.
    QByteArray junk = good;
    junk.insert(sof, "x");
    EXPECT_FALSE(saved_colors_thumbnail_is_jpeg(junk));
}

// The size comes from the frame header alone, never from the bytes of a DHT segment (0xC4, in the range of the
// frame markers) placed before it.
TEST(saved_colors_file, thumbnail_size_comes_from_the_frame_header_behind_a_dht)
{
    const QByteArray good = plain_jpeg(800, 600);
    const int sof = good.indexOf(QByteArray("\xff\xc0", 2));
    const int dht = good.indexOf(QByteArray("\xff\xc4", 2));
    ASSERT_GT(sof, 0);
    ASSERT_GT(dht, sof);
    const int dht_length = (static_cast<unsigned char>(good[dht + 2]) << 8) | static_cast<unsigned char>(good[dht + 3]);
    // The first DHT moved in front of the frame header, as other encoders write it.
    QByteArray moved = good;
    const QByteArray segment = moved.mid(dht, 2 + dht_length);
    moved.remove(dht, 2 + dht_length);
    moved.insert(sof, segment);
    EXPECT_TRUE(saved_colors_thumbnail_is_jpeg(moved));
    const int moved_sof = moved.indexOf(QByteArray("\xff\xc0", 2));
    for (int i = 5; i <= 8; ++i)
        moved[moved_sof + i] = char(0xff);
    EXPECT_FALSE(saved_colors_thumbnail_is_jpeg(moved));
}

TEST(saved_colors_file, writes_are_reported_and_copies_are_private)
{
    QTemporaryDir dir;
    const QString missing_folder = dir.path() + "/no/such/folder/x.ccsc";
    EXPECT_TRUE(write_saved_colors_file(missing_folder, "{}").startsWith(QLatin1String("Could not open")));
    EXPECT_FALSE(QFileInfo::exists(missing_folder));

    const QString source = dir.path() + "/Built in.ccsc";
    ASSERT_TRUE(write_file(source, "{\"radius\": 2}\n"));
    const QString folder = dir.path() + "/folder";
    QDir().mkpath(folder);
    EXPECT_EQ(copy_builtin_saved_colors(source, folder), QString());
    const QFileInfo copy(folder + "/Built in.ccsc");
    ASSERT_TRUE(copy.exists());
    EXPECT_EQ(copy.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    // No overwrite: a second copy is refused and the user's file stays.
    ASSERT_TRUE(write_file(copy.absoluteFilePath(), "mine"));
    EXPECT_FALSE(copy_builtin_saved_colors(source, folder).isEmpty());
    QFile kept(copy.absoluteFilePath());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("mine"));
}
