/*
 * Checks that the chart and free colour points keep their contents when streamed, converted from
 * the older record types and stored in the settings. Sample points go through streamed() and
 * read_back(), and the expect_same overloads compare the results field by field. Further tests fix
 * the byte layout itself, the behaviour on cut-off data and the message printed for obsolete
 * records. The settings test needs the meta types registered before it stores or reads a list.
 */
#include "engine/color_chart_point.h"
#include "engine/color_chart_point_new.h"
#include "engine/color_point_meta_types.h"
#include "engine/free_color_point.h"
#include "engine/free_color_point_new.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QDataStream>
#include <QSettings>
#include <QVector>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace {

// Each field differs from its default, so a field that is skipped or read in the wrong place shows
// up in a comparison.
color_chart_point_new sample_chart_point()
{
    color_chart_point_new p;
    p.version = 7;
    p.x = 0.125f;
    p.y = 0.875f;
    p.color_before = {10, 200, 30};
    p.color_after = {255, 0, 128};
    p.white_balance = true;
    p.factor_hue = 0.25f;
    p.factor_saturation = 1.5f;
    p.factor_brightness = -0.75f;
    return p;
}

// The four coordinates all differ, so mixing up before with after or x with y is noticed. The
// version stays at its default of 1; the chart sample carries a different number.
free_color_point_new sample_free_point()
{
    free_color_point_new p;
    p.x_before = 0.1f;
    p.y_before = 0.2f;
    p.x_after = 0.3f;
    p.y_after = 0.4f;
    p.color_before = {1, 2, 3};
    p.color_after = {250, 251, 252};
    p.white_balance = true;
    p.factor_hue = 2.0f;
    p.factor_saturation = 0.5f;
    p.factor_brightness = 0.0f;
    return p;
}

// Neither this nor read_back() sets a stream version or float precision, so both sides rely on the
// same QDataStream defaults. By default a float travels as a double and returns unchanged, which
// is why the tests can compare even 0.1f exactly.
template <typename T> QByteArray streamed(const T& value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << value;
    return bytes;
}

template <typename T> T read_back(const QByteArray& bytes, QDataStream::Status* status = nullptr)
{
    // Starts out as a default point or an empty list, so after a failed read the result is
    // whatever the operator left in it.
    T value;
    QDataStream in(bytes);
    in >> value;
    if (status)
        *status = in.status();
    return value;
}

// The fields both kinds of point have.
template <typename Point> void expect_same_colours(const Point& a, const Point& b)
{
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.color_before, b.color_before);
    EXPECT_EQ(a.color_after, b.color_after);
    EXPECT_EQ(a.white_balance, b.white_balance);
    EXPECT_EQ(a.factor_hue, b.factor_hue);
    EXPECT_EQ(a.factor_saturation, b.factor_saturation);
    EXPECT_EQ(a.factor_brightness, b.factor_brightness);
}

void expect_same(const color_chart_point_new& a, const color_chart_point_new& b)
{
    expect_same_colours(a, b);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
}

void expect_same(const free_color_point_new& a, const free_color_point_new& b)
{
    expect_same_colours(a, b);
    EXPECT_EQ(a.x_before, b.x_before);
    EXPECT_EQ(a.y_before, b.y_before);
    EXPECT_EQ(a.x_after, b.x_after);
    EXPECT_EQ(a.y_after, b.y_after);
}

// Captures what a block of code writes to standard output.
class capture_stdout
{
public:
    // text_ is declared before old_ and so is built first, which means its buffer already exists
    // when it is handed to std::cout here. Swapping the two members would break this.
    capture_stdout() : old_(std::cout.rdbuf(text_.rdbuf())) {}
    // Runs before text_ is destroyed, so std::cout never keeps a buffer that has gone.
    ~capture_stdout() { std::cout.rdbuf(old_); }
    std::string text() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::streambuf* old_;
};

TEST(color_point_records, defaults)
{
    const color_chart_point_new chart;
    EXPECT_EQ(chart.version, 1);
    EXPECT_EQ(chart.x, 0.5f);
    EXPECT_EQ(chart.y, 0.5f);
    EXPECT_EQ(chart.color_before, (std::array<unsigned char, 3>{0, 0, 0}));
    EXPECT_EQ(chart.color_after, (std::array<unsigned char, 3>{0, 0, 0}));
    EXPECT_FALSE(chart.white_balance);
    EXPECT_EQ(chart.factor_hue, 1.0f);
    EXPECT_EQ(chart.factor_saturation, 1.0f);
    EXPECT_EQ(chart.factor_brightness, 1.0f);

    const free_color_point_new free;
    EXPECT_EQ(free.version, 1);
    for (float v : {free.x_before, free.y_before, free.x_after, free.y_after})
        EXPECT_EQ(v, 0.5f);
    EXPECT_FALSE(free.white_balance);
    EXPECT_EQ(free.factor_hue, 1.0f);

    // The radius is read through the class, without an object: it is shared by the points and
    // takes no part in the stream layout below.
    EXPECT_EQ(color_chart_point_new::radius, 2.0f);
    EXPECT_EQ(free_color_point_new::radius, 2.0f);
}

TEST(color_point_records, stream_layout_and_round_trip)
{
    const color_chart_point_new chart = sample_chart_point();
    const QByteArray chart_bytes = streamed(chart);

    // The stream holds: int, x, y, two opaque QColors, the flag and the three factors.
    QDataStream in(chart_bytes);
    qint32 version;
    float x, y;
    QColor before, after;
    bool white_balance;
    float hue, saturation, brightness;
    in >> version >> x >> y >> before >> after >> white_balance >> hue >> saturation >> brightness;
    ASSERT_EQ(in.status(), QDataStream::Ok);
    // Nothing may follow the last factor, since in a list the next record starts right there.
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(version, 7);
    EXPECT_EQ(x, 0.125f);
    EXPECT_EQ(y, 0.875f);
    // The point stores three bytes per colour, so the alpha of 255 is added on writing.
    EXPECT_EQ(before, QColor(10, 200, 30, 255));
    EXPECT_EQ(after, QColor(255, 0, 128, 255));
    EXPECT_TRUE(white_balance);
    EXPECT_EQ(hue, 0.25f);
    EXPECT_EQ(saturation, 1.5f);
    EXPECT_EQ(brightness, -0.75f);

    expect_same(read_back<color_chart_point_new>(chart_bytes), chart);
    expect_same(read_back<free_color_point_new>(streamed(sample_free_point())), sample_free_point());

    // A translucent colour written by another writer loses its alpha on reading.
    QByteArray translucent;
    {
        QDataStream out(&translucent, QIODevice::WriteOnly);
        out << qint32(1) << 0.5f << 0.5f << QColor(1, 2, 3, 4) << QColor(5, 6, 7, 0) << false << 1.0f << 1.0f << 1.0f;
    }
    const auto read = read_back<color_chart_point_new>(translucent);
    EXPECT_EQ(read.color_before, (std::array<unsigned char, 3>{1, 2, 3}));
    // Streaming the point again shows that the alphas 4 and 0 are gone and 255 is written instead.
    // The other values written above equal the defaults, so the expected point needs just its two
    // colours set.
    EXPECT_EQ(streamed(read), streamed([&] {
                  color_chart_point_new p;
                  p.color_before = {1, 2, 3};
                  p.color_after = {5, 6, 7};
                  return p;
              }()));
}

TEST(color_point_records, truncated_record_leaves_the_point_unchanged)
{
    const QByteArray full = streamed(sample_chart_point());
    // The cuts fall before the version, after it, after x, at the middle and one byte short of the
    // end. A length of 12 is 4 bytes of version plus 8 for x, which is written as a double. The
    // braces need one common element type, so size() has to be an int here.
    for (int length : {0, 4, 12, full.size() / 2, full.size() - 1}) {
        SCOPED_TRACE(length);
        color_chart_point_new point;
        QDataStream in(full.left(length));
        in >> point;
        EXPECT_NE(in.status(), QDataStream::Ok);
        // Even with a single byte missing, none of the fields that did arrive may show up in the
        // point.
        expect_same(point, color_chart_point_new());
    }
}

TEST(color_point_records, old_records_read_and_convert)
{
    color_chart_point old_chart;
    old_chart.x = 0.25f;
    old_chart.y = 0.75f;
    old_chart.color_before = {9, 8, 7};
    old_chart.color_after = {6, 5, 4};
    old_chart.white_balance = true;
    old_chart.factor_color = 0.4f;
    old_chart.factor_brightness = 1.6f;
    const auto chart_read = read_back<color_chart_point>(streamed(old_chart));
    // The old record has one colour factor where the new one has two, so 0.4 ends up in both hue
    // and saturation. The brightness factor is carried over as it is, and the version becomes 1.
    const color_chart_point_new chart(chart_read);
    EXPECT_EQ(chart.version, 1);
    EXPECT_EQ(chart.x, 0.25f);
    EXPECT_EQ(chart.y, 0.75f);
    EXPECT_EQ(chart.color_before, old_chart.color_before);
    EXPECT_EQ(chart.color_after, old_chart.color_after);
    EXPECT_TRUE(chart.white_balance);
    EXPECT_EQ(chart.factor_hue, 0.4f);
    EXPECT_EQ(chart.factor_saturation, 0.4f);
    EXPECT_EQ(chart.factor_brightness, 1.6f);

    free_color_point old_free;
    old_free.x_before = 0.1f;
    old_free.y_after = 0.9f;
    old_free.color_after = {100, 150, 200};
    old_free.factor_color = 3.0f;
    // Two records in the list make it visible that the message comes once per record and not once
    // per list.
    QVector<free_color_point> old_list{old_free, free_color_point()};
    QByteArray bytes = streamed(old_list);
    QVector<free_color_point> list_read;
    std::string printed;
    {
        // Covers just the reading of the list, so output from the earlier chart read does not get
        // into the expected text. The text is copied out before the block ends and std::cout is
        // restored.
        capture_stdout capture;
        list_read = read_back<QVector<free_color_point>>(bytes);
        printed = capture.text();
    }
    // One line per obsolete record read.
    EXPECT_EQ(printed, "\"LOADED OBSOLETE\": LOADED OBSOLETE \n\"LOADED OBSOLETE\": LOADED OBSOLETE \n");
    ASSERT_EQ(list_read.size(), 2);
    const free_color_point_new free(list_read[0]);
    EXPECT_EQ(free.x_before, 0.1f);
    EXPECT_EQ(free.y_after, 0.9f);
    EXPECT_EQ(free.color_after, old_free.color_after);
    EXPECT_EQ(free.factor_hue, 3.0f);
    EXPECT_EQ(free.factor_saturation, 3.0f);
    EXPECT_EQ(free.factor_brightness, 1.0f);
}

TEST(color_point_records, lists_survive_the_settings)
{
    // A default-constructed QSettings finds its storage through these two names, so they have to
    // be set before the first one is created.
    QCoreApplication::setOrganizationName("Lumenvale");
    QCoreApplication::setApplicationName("Tonequill");
    register_color_point_meta_types();
    // The second call checks that registering again does no harm.
    register_color_point_meta_types();

    const QVector<color_chart_point_new> charts{sample_chart_point(), color_chart_point_new()};
    const QVector<free_color_point_new> frees{sample_free_point()};
    color_chart_point old_chart;
    old_chart.factor_color = 0.5f;
    const QVector<color_chart_point> old_charts{old_chart};
    {
        QSettings settings;
        settings.setValue("color_chart_points", QVariant::fromValue(charts));
        settings.setValue("free_color_points", QVariant::fromValue(frees));
        settings.setValue("old_chart_points", QVariant::fromValue(old_charts));
        // Forces the values out so that status() can report a write error before they are read
        // back through another QSettings object.
        settings.sync();
        ASSERT_EQ(settings.status(), QSettings::NoError);
    }
    QSettings settings;
    const QVariant chart_value = settings.value("color_chart_points");
    // The stored value must come back under its full type name, which shows that QSettings
    // recognised the registered type when loading.
    EXPECT_STREQ(chart_value.typeName(), "QVector<color_chart_point_new>");
    const auto charts_read = chart_value.value<QVector<color_chart_point_new>>();
    ASSERT_EQ(charts_read.size(), 2);
    expect_same(charts_read[0], charts[0]);
    expect_same(charts_read[1], charts[1]);
    const auto frees_read = settings.value("free_color_points").value<QVector<free_color_point_new>>();
    ASSERT_EQ(frees_read.size(), 1);
    expect_same(frees_read[0], frees[0]);
    const auto old_read = settings.value("old_chart_points").value<QVector<color_chart_point>>();
    ASSERT_EQ(old_read.size(), 1);
    EXPECT_EQ(old_read[0].factor_color, 0.5f);
    // A list of one type asked for as another reads as empty.
    EXPECT_TRUE(settings.value("color_chart_points").value<QVector<color_chart_point>>().isEmpty());
}

} // namespace
