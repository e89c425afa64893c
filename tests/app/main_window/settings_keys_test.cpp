/*
 * Writes settings through typed keys into an ini file in a temporary directory and looks at each
 * one from two sides: the raw QVariant that QSettings holds, and the value the key's own read
 * gives back. The raw side pins the stored type, and for scaled or converted keys the stored form.
 * All steps share one QSettings object, so a later step sees what earlier ones wrote, and the
 * absent-key checks rely on keys not written before them.
 */
#include "main_window/settings_keys.h"

#include "engine/color_point_meta_types.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QVector>

#include <gtest/gtest.h>

#include <memory>

// Each key stores the type the settings file has always held for it, and reads back what it wrote.
TEST(settings_keys, stored_types_and_read_back)
{
    register_color_point_meta_types();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QSettings settings(dir.filePath("keys.conf"), QSettings::IniFormat);
    namespace keys = settings_keys;

    write_setting(settings, keys::slider_gamma, 800.0f);
    EXPECT_EQ(settings.value("slider_gamma").userType(), int(QMetaType::Float));
    EXPECT_EQ(read_setting(settings, keys::slider_gamma), std::optional<float>(800.0f));
    // Text that doesn't convert gives nullopt, not 0, so an unusable entry can't pass for a stored
    // zero.
    settings.setValue("slider_gamma", "not a number");
    EXPECT_EQ(read_setting(settings, keys::slider_gamma), std::nullopt);

    // This key stores a hundred times the value its callers use: 2.5 goes in as 250 and comes back
    // as 2.5.
    write_setting(settings, keys::slider_color_chart_radius, 2.5f);
    EXPECT_EQ(settings.value("slider_color_chart_radius").userType(), int(QMetaType::Float));
    EXPECT_EQ(settings.value("slider_color_chart_radius").toFloat(), 250.0f);
    EXPECT_EQ(read_setting(settings, keys::slider_color_chart_radius), std::optional<float>(2.5f));

    write_setting(settings, keys::cb_keep_grey, true);
    EXPECT_EQ(settings.value("cb_keep_grey").userType(), int(QMetaType::Bool));
    EXPECT_TRUE(read_setting(settings, keys::cb_keep_grey));

    write_setting(settings, keys::mode, 2);
    EXPECT_EQ(settings.value("mode").userType(), int(QMetaType::Int));
    EXPECT_EQ(read_setting(settings, keys::mode), 2);
    // A stored number isn't taken as it is: 2 came back above, but 7 reads as 1, the same answer
    // as for an absent key.
    settings.setValue("mode", 7);
    EXPECT_EQ(read_setting(settings, keys::mode), 1);

    const QRectF rect(0.1, 0.2, 0.3, 0.4);
    write_setting(settings, keys::rect_before_after, rect);
    EXPECT_EQ(settings.value("rect_before_after").userType(), int(QMetaType::QRectF));
    EXPECT_EQ(read_setting(settings, keys::rect_before_after), rect);

    const QPolygonF quad({{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}});
    write_setting(settings, keys::polygon_color_chart_after, quad);
    EXPECT_EQ(settings.value("polygon_color_chart_after").userType(), int(QMetaType::QPolygonF));
    EXPECT_EQ(read_setting(settings, keys::polygon_color_chart_after), quad);

    // Callers use std::vector while the stored variant holds a QVector. Only the second point is
    // changed, so finding 0.75 at index 1 shows that order survives too.
    std::vector<color_chart_point_new> points(2);
    points[1].x = 0.75f;
    write_setting(settings, keys::color_chart_points, points);
    EXPECT_EQ(settings.value("color_chart_points").userType(), qMetaTypeId<QVector<color_chart_point_new>>());
    ASSERT_EQ(read_setting(settings, keys::color_chart_points).size(), 2u);
    EXPECT_EQ(read_setting(settings, keys::color_chart_points)[1].x, 0.75f);

    lv::pixel<4, unsigned char> colour;
    colour.c[0] = 10;
    colour.c[3] = 255;
    write_setting(settings, keys::color_chart_colors, {colour});
    EXPECT_EQ(settings.value("color_chart_colors").userType(), int(QMetaType::QByteArray));
    ASSERT_EQ(read_setting(settings, keys::color_chart_colors).size(), 1u);
    EXPECT_EQ(read_setting(settings, keys::color_chart_colors)[0].c[0], 10);

    // Absent keys: the given stand-in, or the conversion's answer for nothing.
    EXPECT_FALSE(holds_setting(settings, keys::dir_save));
    EXPECT_EQ(read_setting(settings, keys::dir_save, QStringLiteral("/default")), "/default");
    EXPECT_TRUE(read_setting(settings, keys::settings_reopen, true));
    EXPECT_EQ(read_setting(settings, keys::settings_jpeg_quality), 95);
    write_setting(settings, keys::dir_save, QStringLiteral("/stored"));
    EXPECT_EQ(settings.value("dir_save").userType(), int(QMetaType::QString));
    EXPECT_EQ(read_setting(settings, keys::dir_save, QStringLiteral("/default")), "/stored");
}
