/*
 * Checks the settings owner against the default settings store and against an empty file. The
 * first test plants a table of raw values with a plain QSettings, reads them through
 * settings_store, lets a MainWindow load and save them, and compares the store with the same table
 * again. Each stage has its own scope, so one object is gone before the next opens the shared
 * store. The second test uses a path in a temporary directory and expects defaults only.
 */
#include "main_window/settings_store.h"

#include "main_window/main_window.h"
#include "main_window/settings_keys.h"

#include "engine/color_point_meta_types.h"

#include "lv/views/widget_image_area.h"

#include <QFile>
#include <QPolygonF>
#include <QRectF>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Keys as the program has always written them: the name, and the value with the type the file holds.
struct stored_key
{
    const char* name;
    QVariant value;
};

// The order matters: the window test picks entries 12 (last_lut_export_path) and 18
// (last_image_load_path) by index, so a new entry belongs after those or the indexes must move.
// Many values differ on purpose from the defaults tested below, such as mode 2 against 1 and
// quality 80 against 95, so a lost key can't pass for a kept one.
std::vector<stored_key> stored_keys()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return {
        {"dir_save", pictures},
        {"slider_gamma", QVariant(float(137.0f))},
        {"slider_black_point", QVariant(float(12.0f))},
        {"cb_invert_black_point", true},
        {"cb_keep_grey", true},
        {"rb_color_chart_after_image", true},
        {"slider_color_chart_radius", QVariant(float(350.0f))},
        {"mode", 2},
        {"rect_before_after", QRectF(0.25, 0.25, 0.5, 0.5)},
        {"polygon_color_chart_before",
         QPolygonF({QPointF(0.1, 0.1), QPointF(0.9, 0.1), QPointF(0.9, 0.9), QPointF(0.1, 0.9)})},
        {"settings_jpeg_quality", 80},
        {"last_lut_export_type", "3dl"},
        {"last_lut_export_path", pictures + "/luts"},
        {"settings_author", "Ann"},
        {"lang", "de"},
        {"d50_fallback_profile", "adobe"},
        {"photoshop_version", "2024"},
        {"photoshop_transfer_full_res", true},
        {"last_image_load_path", pictures},
        {"path_image_before", pictures + "/"},
        {"settings_reopen", false},
    };
}

} // namespace

// A settings file of an earlier run reads through the owner key for key, value for value, type for type; the
// window that loads it and saves again keeps every one of them.
TEST(settings_store, a_file_written_before_reads_the_same_and_survives_a_save)
{
    register_color_point_meta_types();
    // A failed ASSERT leaves a test before its closing clear, so the shared store may hold
    // leftovers at this point.
    QSettings().clear();
    {
        QSettings earlier;
        for (const stored_key& k : stored_keys())
            earlier.setValue(k.name, k.value);
    }
    {
        settings_store store;
        for (const stored_key& k : stored_keys()) {
            SCOPED_TRACE(k.name);
            ASSERT_TRUE(store.contains(k.name));
            EXPECT_EQ(store.value(k.name), k.value);
            // QVariant equality can convert between types, an int 80 equalling a double 80.0, so
            // the type needs its own check.
            EXPECT_EQ(store.value(k.name).userType(), k.value.userType());
        }
        namespace keys = settings_keys;
        EXPECT_EQ(read_setting(store, keys::slider_gamma), std::optional<float>(137.0f));
        // The table's raw 350 divided by 100.
        EXPECT_EQ(read_setting(store, keys::slider_color_chart_radius), std::optional<float>(3.5f));
        EXPECT_EQ(read_setting(store, keys::mode), 2);
        EXPECT_EQ(read_setting(store, keys::photoshop_version), "2024");
        EXPECT_TRUE(read_setting(store, keys::photoshop_transfer_full_res));
        EXPECT_FALSE(read_setting(store, keys::settings_reopen));
    }
    {
        MainWindow window(nullptr);
        // The stored text "adobe" arrives in the window as choice 1.
        EXPECT_EQ(window.non_d50.fallback, 1);
        EXPECT_EQ(window.last_lut_export_path, stored_keys()[12].value.toString());
        EXPECT_EQ(window.photoshop_settings().version, "2024");
        EXPECT_TRUE(window.photoshop_settings().full_resolution);
        // Entry 18 is the pictures folder without a slash and entry 19 the same with one, so this
        // exact comparison tells the two keys apart.
        EXPECT_EQ(window.preview_area->folder, stored_keys()[18].value.toString());
        window.save_settings();
    }
    // Opened once the window is destroyed, so it also sees whatever closing the window left
    // behind.
    QSettings after;
    for (const stored_key& k : stored_keys()) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(after.value(k.name), k.value);
        EXPECT_EQ(after.value(k.name).userType(), k.value.userType());
    }
    QSettings().clear();
}

// An absent key reads as its default: the values the program has always used in its place.
TEST(settings_store, absent_keys_read_as_their_defaults)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    settings_store store(dir.filePath("empty.conf"));
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    namespace keys = settings_keys;
    const std::pair<settings_key<QString>, QString> texts[] = {
        {keys::dir_save, pictures + "/dummy.file"},
        {keys::last_lut_export_path, pictures + "/"},
        {keys::last_lut_export_type, "cube"},
        {keys::d50_fallback_profile, "srgb"},
        {keys::last_image_load_path, pictures},
        {keys::path_image_before, pictures},
        {keys::path_image_after, pictures},
        {keys::lang, ""},
        {keys::photoshop_version, ""},
        {keys::settings_author, ""},
    };
    for (const auto& [key, expected] : texts)
        EXPECT_EQ(read_setting(store, key), expected) << key.name;
    EXPECT_TRUE(read_setting(store, keys::settings_reopen));
    EXPECT_FALSE(read_setting(store, keys::photoshop_transfer_full_res));
    EXPECT_EQ(read_setting(store, keys::mode), 1);
    EXPECT_EQ(read_setting(store, keys::settings_jpeg_quality), 95);
    // No default exists here: nullopt tells the caller that nothing was stored.
    EXPECT_EQ(read_setting(store, keys::slider_gamma), std::nullopt);
    // Reading writes nothing.
    store.sync();
    // The sync just before pushes pending changes to disk. Without it a stray write could still
    // sit in memory, and the missing file would prove nothing.
    EXPECT_FALSE(QFile::exists(dir.filePath("empty.conf")));
}
