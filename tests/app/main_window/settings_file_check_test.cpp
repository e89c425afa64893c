#include "main_window/settings_file_check.h"

#include "engine/color_chart_point.h"
#include "engine/color_chart_point_new.h"
#include "engine/color_point_meta_types.h"
#include "engine/free_color_point.h"
#include "engine/free_color_point_new.h"

#include <QDataStream>
#include <QFile>
#include <QPolygonF>
#include <QRectF>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>
#include <QVector>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The stream QSettings stores for a value of a type without a text form.
QByteArray qt_stream(const QVariant& value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_0);
    stream << value;
    return bytes;
}

// Stream bytes written by hand: numbers as big-endian 32-bit words, texts as their bytes.
struct stream_bytes
{
    QByteArray bytes;
    stream_bytes& u32(quint32 v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.append(char((v >> shift) & 0xFF));
        return *this;
    }
    stream_bytes& raw(const QByteArray& b)
    {
        bytes.append(b);
        return *this;
    }
    stream_bytes& zeros(int n)
    {
        bytes.append(QByteArray(n, '\0'));
        return *this;
    }
    // A type name as Qt writes it: length with the terminating zero, then the bytes and the zero.
    stream_bytes& name(const char* text)
    {
        const QByteArray b(text, int(qstrlen(text)) + 1);
        return u32(quint32(b.size())).raw(b);
    }
};

stream_bytes nested_lists(int depth)
{
    stream_bytes s;
    for (int i = 0; i < depth; ++i)
        s.u32(9).u32(1);
    return s.u32(2).u32(7);
}

// Every byte as a hexadecimal escape: Qt's reader ends each at the next backslash or the parenthesis.
QByteArray ini_escaped(const QByteArray& stream)
{
    QByteArray out;
    for (char c : stream)
        out += "\\x" + QByteArray::number(uchar(c), 16);
    return out;
}

QByteArray variant_line(const QByteArray& key, const QByteArray& stream)
{
    return key + "=\"@Variant(" + ini_escaped(stream) + ")\"\n";
}

} // namespace

TEST(settings_file_check, streams_written_by_qt_are_sound)
{
    register_color_point_meta_types();
    const QVariant values[] = {
        QVariant(QString("text")),
        QVariant(QString()),
        QVariant(1.5f),
        QVariant(2.25),
        QVariant(QRectF(0.1, 0.2, 0.3, 0.4)),
        QVariant(QPolygonF({{0.1, 0.2}, {0.9, 0.2}, {0.9, 0.8}, {0.1, 0.8}})),
        QVariant(QPolygonF()),
        QVariant(QByteArray("\0\xff()", 4)),
        QVariant(QStringList{"a", "", "c"}),
        QVariant(QVariantList{1, QVariantList{2.5f, QString("x")}, QVariant()}),
        QVariant(QVariantMap{{"one", 1}, {"two", QVariantMap{{"x", 2.0f}}}}),
        QVariant(QVariantHash{{"h", QByteArray("b")}}),
        QVariant(),
        QVariant::fromValue(QVector<color_chart_point_new>(3)),
        QVariant::fromValue(QVector<free_color_point_new>(2)),
        QVariant::fromValue(QVector<color_chart_point>(2)),
        QVariant::fromValue(QVector<free_color_point>(1)),
        QVariant::fromValue(QVector<color_chart_point_new>()),
        QVariant::fromValue(color_chart_point_new()),
        QVariant::fromValue(free_color_point()),
    };
    for (const QVariant& value : values)
        EXPECT_TRUE(settings_variant_is_sound(qt_stream(value))) << value.typeName();

    // Nesting within the bound.
    EXPECT_TRUE(settings_variant_is_sound(nested_lists(60).bytes));
}

TEST(settings_file_check, damaged_streams)
{
    const QByteArray point = qt_stream(QVariant::fromValue(QVector<free_color_point_new>(1)));
    const struct
    {
        const char* what;
        QByteArray stream;
    } cases[] = {
        {"nothing", QByteArray()},
        {"cut type id", QByteArray("\0\0", 2)},
        {"unknown type id", stream_bytes().u32(200).zeros(16).bytes},
        {"type without a walked layout (QFont)", stream_bytes().u32(64).zeros(64).bytes},
        {"cut fixed value", qt_stream(QVariant(QRectF(1, 2, 3, 4))).left(20)},
        {"text longer than the bytes", stream_bytes().u32(10).u32(1000).zeros(10).bytes},
        {"text of odd length", stream_bytes().u32(10).u32(3).zeros(3).bytes},
        {"byte array longer than the bytes", stream_bytes().u32(12).u32(1000).zeros(10).bytes},
        {"list of 100,000,000", stream_bytes().u32(9).u32(100000000).u32(2).u32(1).bytes},
        {"text list of 0xFFFFFFF0", stream_bytes().u32(11).u32(0xFFFFFFF0u).u32(0).bytes},
        {"map of 0x7FFFFFFF", stream_bytes().u32(8).u32(0x7FFFFFFF).u32(0).u32(2).u32(1).bytes},
        {"hash element cut", stream_bytes().u32(28).u32(1).u32(0).bytes},
        {"list element cut", stream_bytes().u32(9).u32(2).u32(2).u32(1).u32(2).bytes},
        {"polygon of 0x7FFFFFF0", stream_bytes().u32(127).name("QPolygonF").u32(0x7FFFFFF0).bytes},
        {"integer polygon too long", stream_bytes().u32(71).u32(3).zeros(16).bytes},
        {"user type name longer than the bytes", stream_bytes().u32(127).u32(5000).raw("QPolygonF").bytes},
        {"unknown user type", stream_bytes().u32(127).name("QFoo").zeros(8).bytes},
        {"point records of 0xFFFFFFFF",
         stream_bytes().u32(127).name("QVector<color_chart_point_new>").u32(0xFFFFFFFFu).zeros(47).bytes},
        {"point record cut", point.left(point.size() - 1)},
        {"lists nested 30,000 deep", nested_lists(30000).bytes},
        {"lists nested past the bound", nested_lists(100).bytes},
        {"variants nested 30,000 deep",
         [] {
             stream_bytes s;
             for (int i = 0; i < 30000; ++i)
                 s.u32(138);
             return s.u32(2).u32(7).bytes;
         }()},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(settings_variant_is_sound(c.stream)) << c.what;
}

// A file as QSettings writes it, with every kind of value: texts that need quoting and escapes, lists, groups,
// and the streams, passes.
TEST(settings_file_check, files_written_by_qsettings_are_sound)
{
    register_color_point_meta_types();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("written.conf");
    std::vector<std::pair<QString, QVariant>> values = {
        {"text", QString("a, b; c = \"d\" \\ e\t@f")},
        {"at", QString("@Variant(not a stream)")},
        {"path", QString("/home/user/Pictures/dummy.file")},
        {"flag", true},
        {"number", 42},
        {"double", 64.0},
        {"float", 0.1f},
        {"rect", QRectF(0.25, 0.5, 0.125, 0.0625)},
        {"polygon", QPolygonF({{0.1, 0.2}, {0.9, 0.2}, {0.9, 0.8}, {0.1, 0.8}})},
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
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray contents = file.readAll();
    ASSERT_TRUE(contents.contains("@Variant("));
    EXPECT_TRUE(settings_file_is_sound(contents)) << contents.toStdString();

    // And Qt reads them back as written, so the file is the one the checks were meant for.
    QSettings settings(path, QSettings::IniFormat);
    EXPECT_EQ(settings.value("polygon").value<QPolygonF>().size(), 4);
    EXPECT_EQ(settings.value("points").value<QVector<color_chart_point_new>>().size(), 2);
}

TEST(settings_file_check, damaged_files)
{
    const QByteArray sound = "[General]\nmode=2\ndir_save=/tmp/x\n";
    const struct
    {
        const char* what;
        QByteArray line;
    } cases[] = {
        // Written as the issue shows it: octal and short escapes.
        {"polygon of 0x7FFFFFF0", R"x(anything="@Variant(\0\0\0\x7f\0\0\0\nQPolygonF\0\x7f\xff\xff\xf0)")x"
                                  "\n"},
        {"without quotes", R"x(anything=@Variant(\0\0\0\x7f\0\0\0\nQPolygonF\0\x7f\xff\xff\xf0))x"
                           "\n"},
        {"lists nested 30,000 deep", variant_line("deep", nested_lists(30000).bytes)},
        {"list of 100,000,000", variant_line("many", stream_bytes().u32(9).u32(100000000).u32(2).u32(1).bytes)},
        {"byte array longer than the bytes",
         variant_line("bytes", stream_bytes().u32(12).u32(1000).raw("short").bytes)},
        {"in a list of values",
         "floats=@Variant(\\0\\0\\0\\x87?\\0\\0\\0), @Variant(" + ini_escaped(nested_lists(30000).bytes) + ")\n"},
        {"in a later section", "[group]\nkey=1\n" + variant_line("deep", nested_lists(30000).bytes)},
        {"after a backslash that joins lines",
         "deep=\\\n\"@Variant(" + ini_escaped(nested_lists(3000).bytes) + ")\"\n"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(settings_file_is_sound(sound + c.line)) << c.what;

    // Texts that Qt keeps as texts are no streams: without the closing parenthesis, an escaped at sign, a comment,
    // a line that a backslash joins to the text before it.
    const QByteArray texts[] = {
        "text=first \\\n" + variant_line("deep", nested_lists(3000).bytes),
        R"x(anything="@Variant(\0\0\0\x7f\0\0\0\nQPolygonF\0\x7f\xff\xff\xf0")x"
        "\n",
        R"x(anything=@@Variant(\0\0\0\x7f\0\0\0\nQPolygonF\0\x7f\xff\xff\xf0))x"
        "\n",
        R"x(; anything=@Variant(\0\0\0\x7f\0\0\0\nQPolygonF\0\x7f\xff\xff\xf0))x"
        "\n",
    };
    for (const QByteArray& text : texts)
        EXPECT_TRUE(settings_file_is_sound(sound + text)) << text.toStdString();
}
