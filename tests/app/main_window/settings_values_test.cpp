/*
 * Feeds stored settings values, sound and damaged, to the functions that turn them into program
 * values, and compares each result with a written-down expectation. A single value that cannot be
 * used gives way to a default, a clamped value or an empty optional. A list loses the elements
 * that cannot be used and keeps the rest in order. Where a writer function exists as well, its
 * output goes straight into the reader, so both halves of the stored form are held together. The
 * tests share two constants and no other data, and the ones with point records register the meta
 * types first.
 */
#include "main_window/settings_values.h"

#include "engine/color_point_meta_types.h"
#include "targets/colour_targets.h"

#include <QVector>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Kept as doubles for the rectangle, polygon and radius cases. The float fields of the point
// records take them through static_cast, which keeps both NaN and infinity as they are.
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

TEST(settings_values, chart_quadrilateral)
{
    // Serves twice: its opposite corners are pinned here, and it is the expected result of every
    // rejected case in the table below.
    const QPolygonF square = default_chart_quadrilateral();
    ASSERT_EQ(square.size(), 4);
    EXPECT_EQ(square[0], QPointF(0.25, 0.25));
    EXPECT_EQ(square[2], QPointF(0.75, 0.75));
    // The last corner, (0.1, 0.9), makes this shape differ from the default, so a reader that fell
    // back by mistake would be noticed.
    const QPolygonF good({QPointF(0, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0.1, 0.9)});
    struct quad_case
    {
        const char* name;
        QVariant value;
        QPolygonF expected;
    };
    // One bad corner costs the whole quadrilateral: the three good ones are not kept or mixed with
    // default corners. The five points are default-constructed and all lie at (0, 0), inside the
    // image, so their number is the reason for the rejection.
    const quad_case cases[] = {
        {"four points inside", QVariant::fromValue(good), good},
        {"NaN corner",
         QVariant::fromValue(QPolygonF({QPointF(not_a_number, 0), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)})),
         square},
        {"infinite corner",
         QVariant::fromValue(QPolygonF({QPointF(0, 0), QPointF(infinity, 0), QPointF(1, 1), QPointF(0, 1)})), square},
        {"outside the image",
         QVariant::fromValue(QPolygonF({QPointF(0, 0), QPointF(1.5, 0), QPointF(1, 1), QPointF(0, 1)})), square},
        {"negative", QVariant::fromValue(QPolygonF({QPointF(0, -0.1), QPointF(1, 0), QPointF(1, 1), QPointF(0, 1)})),
         square},
        {"three points", QVariant::fromValue(QPolygonF({QPointF(0, 0), QPointF(1, 0), QPointF(1, 1)})), square},
        {"five points", QVariant::fromValue(QPolygonF(5)), square},
        {"text", QVariant("polygon"), square},
        {"nothing", QVariant(), square},
    };
    for (const quad_case& c : cases)
        EXPECT_EQ(chart_quadrilateral_from_setting(c.value), c.expected) << c.name;
}

TEST(settings_values, mode_rect_radius_quality)
{
    // Modes run from 0 to 2, and whatever else is stored gives 1. An out-of-range number is
    // replaced and not clamped: 7 becomes 1, not 2. Text and doubles that convert to a valid mode
    // are accepted, as "2" and 2.0 show.
    const std::pair<QVariant, int> modes[] = {{0, 0},   {1, 1},   {2, 2},          {7, 1},  {-1, 1},
                                              {"2", 2}, {"x", 1}, {QVariant(), 1}, {2.0, 2}};
    for (const auto& [value, expected] : modes)
        EXPECT_EQ(mode_from_setting(value), expected) << value.toString().toStdString();

    const QRectF whole(0, 0, 1, 1);
    // The rectangle is normalized and then cut to the unit square. The second case spans x from
    // -0.5 to 0.5 and y from 0.5 to 2.5, which leaves (0, 0.5) with size 0.5 by 0.5. The negative
    // size in the third case moves its corner from 0.5 to 0.25. If nothing is left, or a number is
    // not finite, the whole image is used.
    const std::pair<QVariant, QRectF> rects[] = {
        {QRectF(0.1, 0.2, 0.5, 0.5), QRectF(0.1, 0.2, 0.5, 0.5)},
        {QRectF(-0.5, 0.5, 1.0, 2.0), QRectF(0.0, 0.5, 0.5, 0.5)},
        {QRectF(0.5, 0.5, -0.25, -0.25), QRectF(0.25, 0.25, 0.25, 0.25)},
        {QRectF(not_a_number, 0, 1, 1), whole},
        {QRectF(0, 0, infinity, 1), whole},
        {QRectF(2, 2, 1, 1), whole},
        {QRectF(0.5, 0.5, 0, 0), whole},
        {QVariant("rect"), whole},
    };
    for (const auto& [value, expected] : rects)
        EXPECT_EQ(relative_rect_from_setting(value), expected) << value.toString().toStdString();

    // The setting holds hundredths of the radius, so 200 reads as 2.0. Finite numbers are clamped
    // to 0.5..10, which is why -5 and 1e30 still give a radius. Infinity is not clamped: like NaN,
    // text and a missing value it gives no radius, and the caller can tell that from a clamped
    // one.
    const std::pair<QVariant, std::optional<float>> radii[] = {{200.0, 2.0f},
                                                               {50.0, 0.5f},
                                                               {1000.0, 10.0f},
                                                               {1e30, 10.0f},
                                                               {-5.0, 0.5f},
                                                               {not_a_number, std::nullopt},
                                                               {infinity, std::nullopt},
                                                               {"big", std::nullopt},
                                                               {QVariant(), std::nullopt}};
    for (const auto& [value, expected] : radii)
        EXPECT_EQ(point_radius_from_setting(value), expected) << value.toString().toStdString();

    // Outside 1..100 the default of 95 is used, not the nearer limit: 500 gives 95 and not 100.
    const std::pair<QVariant, int> qualities[] = {{95, 95}, {1, 1}, {100, 100}, {0, 95}, {500, 95}, {"x", 95}};
    for (const auto& [value, expected] : qualities)
        EXPECT_EQ(jpeg_quality_from_setting(value), expected);
}

TEST(settings_values, deleted_points)
{
    // The field remaining is the length of the list after the deletions. Each index is judged by
    // the length at the time of its own deletion, so it may be larger than the final list allows.
    // With [1, 3] and three points left, the second deletion met four points and 3 was in range.
    struct deleted_case
    {
        const char* json;
        std::size_t remaining;
        std::vector<std::size_t> expected;
    };
    // Elements are judged one by one: a string, a null, a nested array, a negative index or a huge
    // number is dropped and the valid ones around it stay. Text that is not a JSON array yields an
    // empty list.
    const deleted_case cases[] = {
        {"[1, 3]", 3, {1, 3}},              // four points, then three: 3 names the last of the four
        {"[1.5, 2.4, -0.4]", 5, {2, 2, 0}}, // rounded, halves away from zero; -0.4 rounds to 0
        {"[-1, 2]", 5, {2}},
        {"[9, 0]", 3, {0}},          // 9 named no point of four
        {"[0, 0, 0]", 0, {0, 0, 0}}, // three deletions from a list of three
        {"[\"2\", null, [1], 1]", 3, {1}},
        {"[1e300, -1e300]", 3, {}},
        {"not json", 3, {}},
        {"{\"a\": 1}", 3, {}},
    };
    for (const deleted_case& c : cases)
        EXPECT_EQ(deleted_points_from_json(c.json, c.remaining), c.expected) << c.json;

    // Order and repetition must survive the round trip. A repeated index is legal, because each
    // deletion moves the later points down by one and the same index then names another point.
    const std::vector<std::size_t> indices{4, 0, 4};
    EXPECT_EQ(deleted_points_from_json(deleted_points_to_json(indices), 5), indices);
}

TEST(settings_values, chart_colors_json)
{
    // The pixel stores blue first while the JSON array starts with red, so the distinct values 1,
    // 2 and 3 would expose a missing swap of the channels.
    lv::pixel<4, unsigned char> c;
    c.c[0] = 3; // blue
    c.c[1] = 2; // green
    c.c[2] = 1; // red
    c.c[3] = 255;
    const QByteArray json = chart_colors_to_json({c});
    // simplified() turns line breaks into single spaces and remove() takes those out, so this
    // compares the content alone. The indentation is checked separately below.
    EXPECT_EQ(QString(json).simplified().remove(' '), "[[1,2,3,255]]");
    EXPECT_TRUE(json.contains('\n')) << "indented form";
}

// The reader of the same key: what the writer wrote comes back; elements that are not arrays are skipped,
// channels clamped, text that is not JSON gives nothing.
TEST(settings_values, chart_colors_read_back)
{
    lv::pixel<4, unsigned char> c;
    c.c[0] = 3;
    c.c[1] = 2;
    c.c[2] = 1;
    c.c[3] = 255;
    const std::vector<lv::pixel<4, unsigned char>> read = chart_colors_from_setting(chart_colors_to_json({c, c}));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].c[0], 3);
    EXPECT_EQ(read[1].c[2], 1);
    EXPECT_EQ(read[1].c[3], 255);

    // The bare 7 is skipped, so the array after it becomes element 0. Its red 300 is cut to 255
    // and its green -4 raised to 0, while blue 9 stays.
    const std::vector<lv::pixel<4, unsigned char>> odd = chart_colors_from_setting(QByteArray("[7, [300, -4, 9, 1]]"));
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_EQ(odd[0].c[2], 255); // red clamped
    EXPECT_EQ(odd[0].c[1], 0);   // green clamped
    EXPECT_EQ(odd[0].c[0], 9);
    EXPECT_TRUE(chart_colors_from_setting(QByteArray("[[1, 2")).empty());
    EXPECT_TRUE(chart_colors_from_setting(QVariant()).empty());
}

TEST(settings_values, point_lists_and_older_records)
{
    // Every test that passes point records calls this before it writes or reads a list, so none of
    // them depends on another test having run first.
    register_color_point_meta_types();
    color_chart_point_new current;
    current.x = 0.2f;
    current.y = 0.3f;
    current.factor_hue = 0.5f;
    color_chart_point_new broken = current;
    broken.x = static_cast<float>(not_a_number);
    color_chart_point_new outside = current;
    outside.y = 1.5f;
    color_chart_point_new odd_factor = current;
    odd_factor.factor_brightness = static_cast<float>(infinity);
    // Four points go in and two come out. A coordinate that is NaN or outside 0..1 drops the whole
    // point, but a factor that is not finite is merely replaced by 1. The point with the odd
    // factor therefore moves up from index 3 to index 1.
    const std::vector<color_chart_point_new> read =
        chart_points_from_setting(chart_points_to_setting({current, broken, outside, odd_factor}));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].factor_hue, 0.5f);
    EXPECT_EQ(read[1].factor_brightness, 1.0f);

    // The older record has one factor_color where the current one has a hue and a saturation
    // factor. Conversion copies it into both, so 0.7 is expected twice below, while brightness is
    // carried over by itself.
    color_chart_point old;
    old.x = 0.4f;
    old.y = 0.6f;
    old.color_before = {10, 20, 30};
    old.color_after = {40, 50, 60};
    old.white_balance = true;
    old.factor_color = 0.7f;
    old.factor_brightness = 1.3f;
    const std::vector<color_chart_point_new> converted =
        chart_points_from_setting(QVariant::fromValue(QVector<color_chart_point>{old}));
    ASSERT_EQ(converted.size(), 1u);
    EXPECT_EQ(converted[0].version, 1);
    EXPECT_EQ(converted[0].x, 0.4f);
    EXPECT_EQ(converted[0].color_after, old.color_after);
    EXPECT_TRUE(converted[0].white_balance);
    EXPECT_EQ(converted[0].factor_hue, 0.7f);
    EXPECT_EQ(converted[0].factor_saturation, 0.7f);
    EXPECT_EQ(converted[0].factor_brightness, 1.3f);

    // The coordinates not set here keep their defaults, which must lie within the image for the
    // converted point to be kept.
    free_color_point old_free;
    old_free.x_after = 0.9f;
    old_free.factor_color = 0.25f;
    const std::vector<free_color_point_new> free_converted =
        free_points_from_setting(QVariant::fromValue(QVector<free_color_point>{old_free}));
    ASSERT_EQ(free_converted.size(), 1u);
    EXPECT_EQ(free_converted[0].x_after, 0.9f);
    EXPECT_EQ(free_converted[0].factor_saturation, 0.25f);

    // A stored empty list of the current form stays empty; text is no list.
    EXPECT_TRUE(chart_points_from_setting(chart_points_to_setting({})).empty());
    EXPECT_TRUE(free_points_from_setting(QVariant("points")).empty());
}

TEST(settings_values, free_points_need_all_four_coordinates_within_the_image)
{
    register_color_point_meta_types();
    struct row
    {
        const char* name;
        // A pointer to member lets one loop damage a different coordinate in each row.
        float free_color_point_new::*coordinate;
        float value;
    };
    const float nan = static_cast<float>(not_a_number);
    // Each coordinate gets at least one bad value, and y_after gets each kind: NaN, above 1, below
    // 0 and infinite.
    const row rows[] = {
        {"x_before not a number", &free_color_point_new::x_before, nan},
        {"y_before above 1", &free_color_point_new::y_before, 1.5f},
        {"x_after below 0", &free_color_point_new::x_after, -0.1f},
        {"y_after not a number", &free_color_point_new::y_after, nan},
        {"y_after above 1", &free_color_point_new::y_after, 1.25f},
        {"y_after below 0", &free_color_point_new::y_after, -0.5f},
        {"y_after infinite", &free_color_point_new::y_after, static_cast<float>(infinity)},
    };
    free_color_point_new sound;
    sound.x_before = 0.1f;
    sound.y_before = 0.2f;
    sound.x_after = 0.3f;
    sound.y_after = 0.4f;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        free_color_point_new broken = sound;
        broken.*r.coordinate = r.value;
        // The broken point comes first, so the survivor at index 0 also shows that reading goes on
        // after a rejected record.
        const std::vector<free_color_point_new> read =
            free_points_from_setting(free_points_to_setting({broken, sound}));
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].y_after, 0.4f);
    }
}

TEST(settings_values, every_factor_that_is_not_finite_reads_as_one)
{
    register_color_point_meta_types();
    const float nan = static_cast<float>(not_a_number);
    const float inf = static_cast<float>(infinity);
    const float values[] = {nan, inf, -inf};
    for (float value : values) {
        SCOPED_TRACE(value);
        color_chart_point_new chart;
        chart.x = chart.y = 0.5f;
        // The factors start at 0.25 so that an untouched one can be told from the replacement
        // value 1.
        chart.factor_hue = chart.factor_saturation = chart.factor_brightness = 0.25f;
        free_color_point_new free;
        free.factor_hue = free.factor_saturation = free.factor_brightness = 0.25f;
        // One factor at a time is damaged in both kinds of record. With which equal to 1, the
        // factors read back must be 0.25, 1 and 0.25, which shows that the replacement does not
        // spread to its neighbours.
        for (int which = 0; which < 3; ++which) {
            SCOPED_TRACE(which);
            color_chart_point_new c = chart;
            free_color_point_new f = free;
            (which == 0 ? c.factor_hue : which == 1 ? c.factor_saturation : c.factor_brightness) = value;
            (which == 0 ? f.factor_hue : which == 1 ? f.factor_saturation : f.factor_brightness) = value;
            const std::vector<color_chart_point_new> charts = chart_points_from_setting(chart_points_to_setting({c}));
            const std::vector<free_color_point_new> frees = free_points_from_setting(free_points_to_setting({f}));
            ASSERT_EQ(charts.size(), 1u);
            ASSERT_EQ(frees.size(), 1u);
            const float chart_factors[3] = {charts[0].factor_hue, charts[0].factor_saturation,
                                            charts[0].factor_brightness};
            const float free_factors[3] = {frees[0].factor_hue, frees[0].factor_saturation, frees[0].factor_brightness};
            for (int n = 0; n < 3; ++n) {
                EXPECT_EQ(chart_factors[n], n == which ? 1.0f : 0.25f) << n;
                EXPECT_EQ(free_factors[n], n == which ? 1.0f : 0.25f) << n;
            }
        }
    }
}
