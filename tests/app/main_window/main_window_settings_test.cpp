/*
 * Tests that what the main window saves on closing comes back at the next start, and that missing,
 * older or damaged settings still lead to a usable window. The usual pattern is to put values into
 * QSettings or into a first window, destroy that window so that it saves, then start another and
 * compare. QSettings and the static point radii outlive a window, so the fixture resets both
 * before a test. A window closed before its session restore has finished saves only dir_save, so
 * tests that rely on a full save go through started_window.
 */
#include "main_window/main_window.h"

#include "engine/color_point_meta_types.h"

#include "lv/foundation/global_storage.h"
#include "lv/views/widget_image_area.h"
#include "lv/widgets/button_custom.h"
#include "lv/widgets/combobox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVector>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include <sys/stat.h>

#include "modal_answer.h"
#include "watchdog.h"

namespace {

using window_ptr = std::unique_ptr<MainWindow>;

// Past the start-up window in which a close saves only dir_save: the session restore has dropped its flag
// (a fixed wait can fall short of the restore timer on a busy machine).
window_ptr started_window()
{
    // qWaitFor keeps the event loop running, which the restore timer needs. On a timeout the
    // failure is recorded and the window is still returned, since a fatal ASSERT cannot be used in
    // a function that returns a value.
    auto window = std::make_unique<MainWindow>(nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&window] { return !window->holds_restore_flag; }, 10000));
    return window;
}

// The same size and seed give the same picture again, so a test can rebuild the expected image
// instead of keeping it. For seed 3 the pixel at (1, 1) is 3 * 977 + 31 + 7 = 2969, or 0xB99,
// which becomes 0xFF000B99 with full alpha. The mask keeps the sum out of the alpha byte.
lv::image_unified<lv::image_freeimage> pattern(int w, int h, std::uint32_t seed)
{
    lv::image_unified<lv::image_freeimage> image(w, h, false);
    const lv::image_access_argb32 view = image.image.to_image_access_argb32();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            view.at(x, y) = lv::pixel_argb(0xFF000000u | ((seed * 977u + std::uint32_t(x * 31 + y * 7)) & 0xFFFFFFu));
    return image;
}

// Two missing images do not count as equal, so a failed load cannot pass as a match. The sizes are
// compared first, which keeps the reads from b within its bounds.
bool same_pixels(const lv::image_unified<lv::image_freeimage>& a, const lv::image_unified<lv::image_freeimage>& b)
{
    if (!a.image || !b.image || a.width() != b.width() || a.height() != b.height())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.image.get(x, y).value() != b.image.get(x, y).value())
                return false;
    return true;
}

// Pairs a name with a pointer to a fader member instead of a fader, so one table serves both
// windows of the restart test: (*window).*f.member picks the fader of the window at hand.
struct fader_key
{
    const char* key;
    lv::fader_long_round* MainWindow::*member;
};

const fader_key fader_keys[] = {
    {"slider_black_point", &MainWindow::slider_black_point},
    {"slider_white_point", &MainWindow::slider_white_point},
    {"slider_constrast", &MainWindow::slider_constrast},
    {"slider_chroma", &MainWindow::slider_chroma},
    {"slider_luminance", &MainWindow::slider_luminance},
    {"slider_gamma", &MainWindow::slider_gamma},
    {"slider_lut_before_after_strength", &MainWindow::slider_lut_before_after_strength},
    {"slider_lut_before_after_blur", &MainWindow::slider_lut_before_after_blur},
    {"slider_factor_hue", &MainWindow::slider_factor_hue},
    {"slider_factor_saturation", &MainWindow::slider_factor_saturation},
    {"slider_factor_brightness", &MainWindow::slider_factor_brightness},
};

// The buttons are reached through functions because a pointer to a member of a derived button type
// does not convert to a pointer to a QAbstractButton* member. The pointer returned by a lambda
// does convert.
struct toggle_key
{
    const char* key;
    std::function<QAbstractButton*(MainWindow&)> get;
};

// The table is built on the first call and kept in a static, so the returned reference stays
// valid.
const std::vector<toggle_key>& toggle_keys()
{
    static const std::vector<toggle_key> keys = {
        {"cb_invert_black_point", [](MainWindow& w) { return w.cb_invert_black_point; }},
        {"cb_invert_white_point", [](MainWindow& w) { return w.cb_invert_white_point; }},
        {"cb_multiply_chroma", [](MainWindow& w) { return w.cb_multiply_chroma; }},
        {"cb_multiply_contrast", [](MainWindow& w) { return w.cb_multiply_contrast; }},
        {"cb_multiply_gamma", [](MainWindow& w) { return w.cb_multiply_gamma; }},
        {"cb_multiply_luminance", [](MainWindow& w) { return w.cb_multiply_luminance; }},
        {"cb_white_balance", [](MainWindow& w) { return w.cb_white_balance; }},
        {"cb_white_balance_keep_full_black_white",
         [](MainWindow& w) { return w.cb_white_balance_keep_full_black_white; }},
        {"cb_keep_white_black", [](MainWindow& w) { return w.cb_keep_white_black; }},
        {"cb_neutralize_picked_after_colors", [](MainWindow& w) { return w.cb_neutralize_picked_after_colors; }},
        {"cb_keep_grey", [](MainWindow& w) { return w.cb_keep_grey; }},
        {"cb_harmonize_saturation", [](MainWindow& w) { return w.cb_harmonize_saturation; }},
        {"cb_before_after_color_matching", [](MainWindow& w) { return w.cb_before_after_color_matching; }},
    };
    return keys;
}

class main_window_settings : public testing::Test
{
protected:
    void SetUp() override
    {
        // Qt has to know the point types before lists of them can pass through QSettings as
        // variants.
        register_color_point_meta_types();
        // Values left by an earlier test would look like a previous session to the next window.
        QSettings().clear();
        QSettings().sync();
        app_data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/";
        // Clearing QSettings does not touch these image copies, which a window can write on
        // closing. A leftover could come back as an image at the next start.
        for (const char* copy : {"image_before_data.png", "image_after_data.png", "image_preview_data.png"})
            QFile::remove(app_data + copy);
        // Both radii are static and are changed by a restore, so they are put back to a known
        // value that later checks count on.
        color_chart_point_new::radius = 2.0f;
        free_color_point_new::radius = 2.0f;
    }
    void TearDown() override { QSettings().clear(); }

    // Ends in a slash, so file names are appended directly.
    QString app_data;
};

} // namespace

TEST_F(main_window_settings, restart_restores_every_key)
{
    QTemporaryDir folder;
    const QString preview_file = folder.path() + "/preview.png";
    // PNG is lossless, so the restored Preview can be compared pixel by pixel at the end.
    ASSERT_TRUE(pattern(40, 30, 3).save(preview_file, "", -1, lv::save_libraries::freeimage, false, true, true));

    // Filled from the first window and looked up for the second. The lookup uses at(), which
    // throws if the second window has a fader or button that the first one lacked.
    std::map<std::string, float> fader_values;
    std::map<std::string, bool> toggle_values;
    std::vector<color_chart_point_new> chart_points(3);
    std::vector<free_color_point_new> free_points(2);
    const QPolygonF before({QPointF(0.1, 0.1), QPointF(0.9, 0.15), QPointF(0.85, 0.8), QPointF(0.05, 0.9)});
    const QPolygonF after({QPointF(0.2, 0.2), QPointF(0.7, 0.2), QPointF(0.7, 0.6), QPointF(0.2, 0.6)});
    const QRect geometry(40, 50, 1180, 640);
    {
        window_ptr window = started_window();
        window->show();
        // Color Chart mode checks every match option; the options are changed after it.
        window->set_mode(1);
        for (const fader_key& f : fader_keys) {
            lv::fader_long_round* fader = (*window).*f.member;
            if (!fader)
                continue;
            // A value away from the start, inside the range.
            const float value = float(fader->minimum() + (fader->maximum() - fader->minimum()) * 3 / 10 + 1);
            fader->set_value(value, true);
            // For a range of 0 to 100 the request is 100 * 3 / 10 + 1 = 31. What the fader reports
            // afterwards is recorded, so rounding inside set_value does not count as a difference.
            fader_values[f.key] = fader->get_value();
            EXPECT_NE(fader_values[f.key], 0.0f) << f.key;
        }
        for (const toggle_key& t : toggle_keys()) {
            QAbstractButton* button = t.get(*window);
            if (!button)
                continue;
            // Flipping the current state makes the saved value differ from the one set_mode(1)
            // left. The new state is recorded at once, so the comparison relies on no later step
            // switching this button back.
            button->setChecked(!button->isChecked());
            toggle_values[t.key] = button->isChecked();
        }
        window->rect_before_after = QRectF(0.1, 0.2, 0.3, 0.4);
        window->combo_color_chart_template->setCurrentText("Round trip template");
        window->combo_color_chart_saved_colors->setCurrentText("Round trip colours");
        color_chart_point_new::radius = 3.5f;
        free_color_point_new::radius = 7.25f;
        for (std::size_t i = 0; i < chart_points.size(); ++i) {
            chart_points[i].x = 0.1f * float(i + 1);
            chart_points[i].color_before = {std::uint8_t(i), 2, 3};
            chart_points[i].factor_saturation = 0.5f + float(i);
        }
        free_points[1].x_after = 0.75f;
        free_points[1].white_balance = true;
        window->color_chart_points = chart_points;
        window->free_color_points = free_points;
        // Deletion indices count in the list as it stood at that moment. Five points lose index 1,
        // the remaining four lose index 3, and three are left, so {1, 3} fits a chart of three
        // points although index 3 lies past its end.
        window->color_chart_deleted_points = {1, 3};
        lv::pixel<4, unsigned char> colour;
        // c holds blue, green, red and alpha, while the stored text puts red first. These values
        // therefore appear as [10,20,30,255] in the check below.
        colour.c[0] = 30;
        colour.c[1] = 20;
        colour.c[2] = 10;
        colour.c[3] = 255;
        window->color_chart_colors = {colour};
        // Two colours here against one in the list above, so a mix-up of the two settings keys
        // would show.
        window->color_chart_colors_not_white_balanced = {colour, colour};
        window->color_chart_saved_after_colors_name = "My chart";
        window->rb_color_chart_saved_after_colors->setChecked(true);
        window->polygon_color_chart_before = before;
        window->polygon_color_chart_after = after;
        window->select_view_tab(window->bt_image_lut);
        window->dir_save = folder.path();
        // Loading by path ties the Preview to a file, so the path is stored and the restart reads
        // the file again. Images without a file have a test of their own.
        window->preview_area->load_image(preview_file);
        window->setGeometry(geometry);
        // Gives the new geometry time to take effect before the block ends and the window closes.
        QTest::qWait(20);
    }

    QSettings stored;
    // Parsing the text and printing it in compact form makes the comparison independent of the
    // spacing in the stored value.
    EXPECT_EQ(QJsonDocument::fromJson(stored.value("color_chart_colors").toByteArray()).toJson(QJsonDocument::Compact),
              "[[10,20,30,255]]");
    EXPECT_EQ(QJsonDocument::fromJson(stored.value("color_chart_colors_not_white_balanced").toByteArray())
                  .toJson(QJsonDocument::Compact),
              "[[10,20,30,255],[10,20,30,255]]");
    EXPECT_EQ(stored.value("settings_file_last_image").toString(), preview_file);

    // The first window left 3.5 and 7.25 in these statics. Without the reset the checks further
    // down would pass even if nothing had been restored.
    color_chart_point_new::radius = 2.0f;
    free_color_point_new::radius = 2.0f;
    window_ptr window = started_window();
    window->show();
    for (const fader_key& f : fader_keys) {
        if (lv::fader_long_round* fader = (*window).*f.member) {
            EXPECT_EQ(fader->get_value(), fader_values.at(f.key)) << f.key;
        }
    }
    for (const toggle_key& t : toggle_keys()) {
        if (QAbstractButton* button = t.get(*window)) {
            EXPECT_EQ(button->isChecked(), toggle_values.at(t.key)) << t.key;
        }
    }
    EXPECT_EQ(window->rect_before_after, QRectF(0.1, 0.2, 0.3, 0.4));
    EXPECT_EQ(window->combo_color_chart_template->currentText(), "Round trip template");
    EXPECT_EQ(window->combo_color_chart_saved_colors->currentText(), "Round trip colours");
    EXPECT_EQ(color_chart_point_new::radius, 3.5f);
    EXPECT_EQ(free_color_point_new::radius, 7.25f);
    ASSERT_EQ(window->color_chart_points.size(), 3u);
    for (std::size_t i = 0; i < chart_points.size(); ++i) {
        EXPECT_EQ(window->color_chart_points[i].x, chart_points[i].x);
        EXPECT_EQ(window->color_chart_points[i].color_before, chart_points[i].color_before);
        EXPECT_EQ(window->color_chart_points[i].factor_saturation, chart_points[i].factor_saturation);
    }
    ASSERT_EQ(window->free_color_points.size(), 2u);
    EXPECT_EQ(window->free_color_points[1].x_after, 0.75f);
    EXPECT_TRUE(window->free_color_points[1].white_balance);
    EXPECT_EQ(window->color_chart_deleted_points, (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(window->color_chart_saved_after_colors_name, "My chart");
    EXPECT_TRUE(window->rb_color_chart_saved_after_colors->isChecked());
    EXPECT_FALSE(window->rb_color_chart_after_image->isChecked());
    // The restored radio button also decides which image is in use, so this pointer must follow it
    // and not stay at image_after.
    EXPECT_EQ(window->image_after_in_use, &window->image_after_saved_colors);
    EXPECT_EQ(window->bt_image_after->toolTip(), "My chart");
    EXPECT_EQ(window->mode, 1);
    EXPECT_EQ(window->polygon_color_chart_before, before);
    EXPECT_EQ(window->polygon_color_chart_after, after);
    EXPECT_TRUE(window->bt_image_lut->isChecked());
    // Preview is the tab of a first start, so restoring the LUT tab also means switching this one
    // off.
    EXPECT_FALSE(window->bt_image_preview->isChecked());
    EXPECT_FALSE(window->bt_image_before->isChecked());
    EXPECT_FALSE(window->bt_image_after->isChecked());
    EXPECT_EQ(window->dir_save, folder.path());
    // Here only the bare file name is kept, while the setting holds the full path.
    EXPECT_EQ(window->preview_area->file_name, "preview.png");
    EXPECT_TRUE(same_pixels(window->image_preview, pattern(40, 30, 3)));
    EXPECT_EQ(window->geometry(), geometry);
}

TEST_F(main_window_settings, first_start_defaults)
{
    window_ptr window = started_window();
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The default is the path of a file inside the Pictures folder, not the folder itself.
    EXPECT_EQ(window->dir_save, pictures + "/dummy.file");
    EXPECT_EQ(window->last_lut_export_path, pictures + "/");
    EXPECT_EQ(window->mode, 1);
    EXPECT_TRUE(window->bt_image_preview->isChecked());
    window->dir_save = QDir::tempPath();
    // The result tells whether something was corrected. It is false for the temporary folder,
    // which exists, and true for the path below, which does not and is replaced by the default.
    EXPECT_FALSE(window->validate_settings()) << "an existing folder is kept";
    EXPECT_EQ(window->dir_save, QDir::tempPath());
    window->dir_save = "/nonexistent/place";
    EXPECT_TRUE(window->validate_settings());
    EXPECT_EQ(window->dir_save, pictures + "/dummy.file");
}

TEST_F(main_window_settings, images_without_file_survive_as_copies)
{
    QTemporaryDir folder;
    const QString to_match_file = folder.path() + "/to_match.png";
    ASSERT_TRUE(pattern(12, 10, 9).save(to_match_file, "", -1, lv::save_libraries::freeimage, false, true, true));
    // An older copy that a loaded file must not replace.
    ASSERT_TRUE(pattern(5, 5, 1).save(app_data + "image_before_data.png", "", -1, lv::save_libraries::freeimage, false,
                                      true, true));
    {
        window_ptr window = started_window();
        window->image_after = pattern(24, 16, 5); // pasted: no file of its own
        window->image_after_file.clear();
        // The three images take different roads. The reference has no file name and needs a copy,
        // To Match comes from a file and must leave the old copy alone, and the Preview is handed
        // over as pixels without a file.
        window->do_load_before_image(to_match_file, false);
        window->preview_area->load_image(pattern(20, 14, 7));
    }
    QSettings stored;
    // The fallback text tells a key stored as empty from a key that was not written.
    EXPECT_EQ(stored.value("image_after", "unset").toString(), "");
    EXPECT_EQ(stored.value("settings_file_last_image", "unset").toString(), "");
    lv::image_unified<lv::image_freeimage> copy;
    ASSERT_TRUE(copy.load(app_data + "image_after_data.png", false, false, true));
    EXPECT_TRUE(same_pixels(copy, pattern(24, 16, 5)));
    ASSERT_TRUE(copy.load(app_data + "image_before_data.png", false, false, true));
    EXPECT_TRUE(same_pixels(copy, pattern(5, 5, 1))) << "a To Match image from a file writes no copy";
    // Names that start with a dot count as hidden on Unix, so the Hidden flag is needed to find
    // leftovers with this prefix.
    EXPECT_EQ(QDir(app_data).entryList(QStringList{".tonequill-*"}, QDir::Files | QDir::Hidden), QStringList{});

    // The Preview copy comes back at the next start.
    window_ptr window = started_window();
    // No path was stored for the Preview, so this picture has to come from the copy made on
    // closing.
    EXPECT_TRUE(same_pixels(window->image_preview, pattern(20, 14, 7)));
}

TEST_F(main_window_settings, close_within_start_up_saves_only_dir_save)
{
    {
        // Built directly and not through started_window, so it is destroyed before the event loop
        // has finished the session restore. Of the three changes below, only dir_save may reach
        // the settings.
        window_ptr window = std::make_unique<MainWindow>(nullptr);
        window->slider_gamma->set_value(800.0f, true);
        window->dir_save = "/first/folder";
        window->mode = 2;
    }
    QSettings stored;
    EXPECT_EQ(stored.value("dir_save").toString(), "/first/folder");
    EXPECT_FALSE(stored.contains("slider_gamma"));
    EXPECT_FALSE(stored.contains("mode"));
    // The flag lives in global storage and outlasts the window. A close during start-up has to
    // leave it cleared, or the next window would not save either; the block below tests that with
    // a gamma of 800.
    EXPECT_FALSE((lv::global_storage<std::string, bool>::get("lc_dont_save_settings", false)));

    {
        window_ptr window = started_window();
        window->slider_gamma->set_value(800.0f, true);
    }
    // This object was opened before the second window, so sync() makes sure it sees what that
    // window has written.
    stored.sync();
    EXPECT_EQ(stored.value("slider_gamma").toFloat(), 800.0f);

    // With reopening off nothing blocks saving.
    QSettings().setValue("settings_reopen", false);
    {
        // There is no wait this time: an immediate close saves fully when no session restore is
        // due. The value 300 differs from the 800 stored before, so the old entry cannot pass for
        // a new one.
        window_ptr window = std::make_unique<MainWindow>(nullptr);
        window->slider_gamma->set_value(300.0f, true);
    }
    stored.sync();
    EXPECT_EQ(stored.value("slider_gamma").toFloat(), 300.0f);
}

TEST_F(main_window_settings, older_point_records_convert)
{
    // The older records have one factor_color where the current ones have a factor for hue and one
    // for saturation. The conversion copies it into both, so 0.6 becomes hue 0.6 and saturation
    // 0.6, while brightness 1.4 is carried over as it is.
    color_chart_point old;
    old.x = 0.3f;
    old.factor_color = 0.6f;
    old.factor_brightness = 1.4f;
    free_color_point old_free;
    old_free.y_after = 0.8f;
    old_free.factor_color = 1.2f;
    {
        QSettings settings;
        settings.setValue("color_chart_points", QVariant::fromValue(QVector<color_chart_point>{old, old}));
        settings.setValue("free_color_points", QVariant::fromValue(QVector<free_color_point>{old_free}));
    }
    window_ptr window = started_window();
    ASSERT_EQ(window->color_chart_points.size(), 2u);
    EXPECT_EQ(window->color_chart_points[1].x, 0.3f);
    EXPECT_EQ(window->color_chart_points[1].factor_hue, 0.6f);
    EXPECT_EQ(window->color_chart_points[1].factor_saturation, 0.6f);
    EXPECT_EQ(window->color_chart_points[1].factor_brightness, 1.4f);
    ASSERT_EQ(window->free_color_points.size(), 1u);
    EXPECT_EQ(window->free_color_points[0].y_after, 0.8f);
    EXPECT_EQ(window->free_color_points[0].factor_hue, 1.2f);
    // Closing the window writes the lists back, so the type check below sees what the window
    // stored and not the older list put in above.
    window.reset();
    // Written back in the current form.
    EXPECT_EQ(QSettings().value("color_chart_points").userType(), qMetaTypeId<QVector<color_chart_point_new>>());
}

TEST_F(main_window_settings, hostile_settings_start_cleanly)
{
    // NaN compares false with every number, so a range check such as "below minimum or above
    // maximum" lets it through. It is therefore tried separately from values that are merely too
    // large.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTemporaryDir folder;
    const QString not_an_image = folder.path() + "/notes.png";
    {
        QFile file(not_an_image);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is text");
    }
    {
        QSettings settings;
        // The two polygons are wrong in different ways: this one has four corners with NaN in the
        // first, the other has only two corners. The first must come back as the default that
        // starts at (0.25, 0.25), the second with four corners.
        settings.setValue("polygon_color_chart_before", QVariant::fromValue(QPolygonF({QPointF(nan, 0), QPointF(1, 0),
                                                                                       QPointF(1, 1), QPointF(0, 1)})));
        settings.setValue("polygon_color_chart_after",
                          QVariant::fromValue(QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(9, 9)})));
        settings.setValue("mode", 7);
        settings.setValue("rect_before_after", QRectF(nan, -5, 1e300, 3));
        // Values that are too large are limited and NaN falls back: 1e9 gives a radius of 10 and
        // 1e12 a black point of 254, while NaN gives a radius of 2 and a gamma of 500.
        settings.setValue("slider_color_chart_radius", 1e9);
        settings.setValue("slider_free_color_point_radius", nan);
        settings.setValue("slider_gamma", nan);
        settings.setValue("slider_black_point", 1e12);
        settings.setValue("slider_chroma", "loud");
        settings.setValue("color_chart_deleted_points", QByteArray("[-3, 99, 0, \"x\", 1e308]"));
        settings.setValue("rb_color_chart_saved_after_colors", "garbage");
        // Only one view tab can be open, yet the settings claim four. Preview has to be the one
        // that ends up checked.
        for (const char* tab : {"bt_image_preview", "bt_image_before", "bt_image_after", "bt_image_lut"})
            settings.setValue(tab, true);
        settings.setValue("window_geometry", QByteArray("not a geometry"));
        settings.setValue("settings_file_last_image", not_an_image);
        settings.setValue("settings_jpeg_quality", -40);
    }
    {
        QSettings settings;
        // Puts the values on disk before the raw lines are appended, so that a later write of
        // pending changes does not replace the extended file.
        settings.sync();
        QFile file(settings.fileName());
        ASSERT_TRUE(file.open(QIODevice::Append));
        // Written as raw text because setValue would not produce damaged records or a line without
        // an equals sign. Both point lists are expected to come out empty.
        file.write("free_color_points=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x4QVe)\nbroken line without equals\n"
                   "color_chart_points=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x1fQVector<color_chart_point_new>"
                   "\\0\\x7f\\xff\\xff\\xff)\n");
    }

    // The unreadable last Preview image is reported, and the start goes on.
    modal_answer answer([](QMessageBox* box) { box->accept(); });
    // The message box opens while the start is under way and waits for an answer, so the handler
    // above has to exist before the window does.
    window_ptr window = started_window();
    window->show();
    QTest::qWait(50);
    EXPECT_TRUE(*answer.seen);
    // Mode 7 is out of range and comes back as 1, the mode of a first start.
    EXPECT_EQ(window->mode, 1);
    EXPECT_EQ(window->polygon_color_chart_before[0], QPointF(0.25, 0.25));
    EXPECT_EQ(window->polygon_color_chart_after.size(), 4);
    EXPECT_EQ(window->rect_before_after, QRectF(0, 0, 1, 1));
    EXPECT_EQ(color_chart_point_new::radius, 10.0f);
    EXPECT_EQ(free_color_point_new::radius, 2.0f);
    EXPECT_EQ(window->slider_gamma->get_value(), 500.0f);
    EXPECT_EQ(window->slider_black_point->get_value(), 254.0f);
    EXPECT_TRUE(window->color_chart_points.empty());
    EXPECT_TRUE(window->free_color_points.empty());
    // Of the numbers only 0 can name a point: the one deletion from a list of one.
    EXPECT_EQ(window->color_chart_deleted_points, std::vector<std::size_t>{0});
    EXPECT_TRUE(window->bt_image_preview->isChecked());
    EXPECT_FALSE(window->bt_image_lut->isChecked());
    // Computes and draws once with the repaired values. Nothing is compared afterwards; the step
    // matters because a bad value that slipped through could first do harm here.
    window->update_image();
    QTest::qWait(20);
}

// The stored mode comes back, except that saved chart colours always come back in Color Chart mode, without
// the refusal the mode buttons show to the user.
TEST_F(main_window_settings, mode_restores_and_agrees_with_saved_colours)
{
    // No case stores mode 1, so an expected 1 cannot simply be the stored number read back.
    const struct
    {
        bool saved_colors;
        int stored;
        int expected;
    } cases[] = {{false, 0, 0}, {false, 2, 2}, {true, 0, 1}, {true, 2, 1}};
    for (const auto& c : cases) {
        {
            QSettings settings;
            // The window of the previous pass may have saved its own settings on closing, so the
            // store is emptied before the values of this case go in.
            settings.clear();
            settings.setValue("rb_color_chart_saved_after_colors", c.saved_colors);
            settings.setValue("mode", c.stored);
            settings.setValue("settings_reopen", false);
        }
        window_ptr window = started_window();
        EXPECT_EQ(window->mode, c.expected) << c.saved_colors << " " << c.stored;
        EXPECT_EQ(window->rb_color_chart_saved_after_colors->isChecked(), c.saved_colors);
        window.reset();
    }
}

// A remembered Preview file that is no regular file (a named pipe would block the first read for ever) is passed
// over like a missing one: the window starts without it.
TEST_F(main_window_settings, a_named_pipe_as_last_preview_does_not_block_the_start)
{
    QTemporaryDir folder;
    // The name ends in .png like an ordinary image, so the suffix alone does not give the pipe
    // away.
    const QString pipe = folder.path() + "/preview.png";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QSettings().setValue("settings_file_last_image", pipe);
    // Created before the window so that it covers the whole start. If the start hangs for 60
    // seconds, its action opens the pipe, since a reader waiting on a named pipe goes on once the
    // other end is opened. The test can then end instead of holding up the run.
    const watchdog dog(
        "a start with a pipe as last Preview", [&] { watchdog::open_pipes({pipe}); }, std::chrono::seconds(60));
    window_ptr window = started_window();
    // No image and no file name together show that the path was passed over completely and not
    // half taken.
    EXPECT_FALSE(window->image_preview.image);
    EXPECT_TRUE(window->preview_area->file_name.isEmpty());
    window.reset();
}
