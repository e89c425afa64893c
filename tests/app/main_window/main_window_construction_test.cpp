#include "main_window/main_window.h"

#include "app/main_window/main_window_test_support.h"

#include "lv/image/image_freeimage.h"
#include "lv/shell/application_log.h"
#include "lv/views/graphics_view.h"
#include "lv/views/graphics_view_navigation.h"
#include "lv/views/histogram.h"
#include "lv/views/navigator_zoom_widget_2.h"
#include "lv/views/view_widget.h"
#include "lv/views/widget_image_area.h"
#include "lv/widgets/button_custom.h"

#include <QApplication>
#include <QFileOpenEvent>
#include <QFontDatabase>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace {

// Runs a console line in the log window and returns what it printed on standard output and error.
std::pair<std::string, std::string> console(const QString& line)
{
    std::ostringstream out, err;
    std::streambuf* old_out = std::cout.rdbuf(out.rdbuf());
    std::streambuf* old_err = std::cerr.rdbuf(err.rdbuf());
    auto* field = lv::application_log::instance()->window()->findChild<QLineEdit*>();
    field->setText(line);
    QTest::keyClick(field, Qt::Key_Return);
    std::cout.rdbuf(old_out);
    std::cerr.rdbuf(old_err);
    return {out.str(), err.str()};
}

class main_window_construction : public testing::Test
{
protected:
    static void SetUpTestSuite() { lv::application_log::init(qApp); }
    static void TearDownTestSuite()
    {
        // The filter field's clear button fades with an animation that owns itself.
        QTest::qWait(200);
        delete lv::application_log::instance();
    }
};

} // namespace

TEST_F(main_window_construction, console_commands)
{
    MainWindow window(nullptr);
    struct command_case
    {
        QString line;
        int grey_diff;
        std::string out;
        bool refused;
    };
    const std::vector<command_case> cases = {
        {"grey_diff 3", 3, "#### Set via command: allowed_grey_adjust_diff: 3 \n", false},
        {"GREY_DIFF 0", 0, "#### Set via command: allowed_grey_adjust_diff: 0 \n", false},
        {"grey_diff 12", 12, "#### Set via command: allowed_grey_adjust_diff: 12 \n", false},
        {"grey_diff -1", 12, "", true},
        // Text that is no whole number sets 0.
        {"grey_diff abc", 0, "#### Set via command: allowed_grey_adjust_diff: 0 \n", false},
        {"grey_diff 7", 7, "#### Set via command: allowed_grey_adjust_diff: 7 \n", false},
        {"grey_diff 2.5", 0, "#### Set via command: allowed_grey_adjust_diff: 0 \n", false},
        {"grey_diff 7", 7, "#### Set via command: allowed_grey_adjust_diff: 7 \n", false},
        {"grey_diff", 0, "#### Set via command: allowed_grey_adjust_diff: 0 \n", false},
    };
    EXPECT_EQ(window.allowed_grey_adjust_diff, 2);
    for (const command_case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const auto [out, err] = console(c.line);
        EXPECT_EQ(window.allowed_grey_adjust_diff, c.grey_diff);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(!err.empty(), c.refused) << err;
    }

    EXPECT_FALSE(window.export_extra);
    EXPECT_EQ(console("export_extra whatever").first, "#### Set via command: export_extra: 1 \n");
    EXPECT_TRUE(window.export_extra);

    EXPECT_EQ(console("help").first, "List of commands:\n    export_extra\n    grey_diff\n    help\n");
}

TEST_F(main_window_construction, constructor_duties)
{
    struct fallback_case
    {
        const char* setting; // nullptr: absent
        int before;
        int after;
    };
    for (const fallback_case c : {fallback_case{nullptr, 1, 0}, fallback_case{"adobe", 0, 1},
                                  fallback_case{"srgb", 1, 0}, fallback_case{"other", 1, 1}}) {
        if (c.setting != nullptr)
            QSettings().setValue("d50_fallback_profile", c.setting);
        else
            QSettings().remove("d50_fallback_profile");
        MainWindow window(nullptr);
        // The constructor applies the setting to a window that starts with sRGB; any other text keeps what is in
        // use, here and when the setting is applied again.
        EXPECT_EQ(window.non_d50.fallback, QString(c.setting) == "adobe" ? 1 : 0) << (c.setting ? c.setting : "absent");
        window.non_d50.fallback = c.before;
        window.apply_d50_fallback_profile();
        EXPECT_EQ(window.non_d50.fallback, c.after) << (c.setting ? c.setting : "absent");
        EXPECT_EQ(window.preview_area->non_d50.fallback, c.after);
        EXPECT_TRUE(window.non_d50.ignore);
        EXPECT_TRUE(window.preview_area->non_d50.ignore);
    }
    QSettings().remove("d50_fallback_profile");

    MainWindow window(nullptr);
    EXPECT_EQ(MainWindow::instance_, &window);
    EXPECT_TRUE(std::cout.flags() & std::ios::unitbuf);
    EXPECT_TRUE(std::cerr.flags() & std::ios::unitbuf);
    EXPECT_EQ(QApplication::font().family(), "FreeSans");
    EXPECT_TRUE(QFontDatabase().families().contains("FreeSans"));

    QFileOpenEvent folder(QDir::tempPath());
    EXPECT_TRUE(window.event(&folder));
}

TEST_F(main_window_construction, log_shortcuts_open_the_log_window)
{
    for (const Qt::Key key : {Qt::Key_L, Qt::Key_R}) {
        MainWindow window(nullptr);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QWidget* log_window = lv::application_log::instance()->window();
        log_window->hide();
        QTest::keyClick(&window, key, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(log_window->isVisible());
        log_window->hide();
    }
}

TEST_F(main_window_construction, frame_panels_and_hooks)
{
    MainWindow window(nullptr);
    ASSERT_NE(window.preview_area, nullptr);
    lv::graphics_view* view = window.preview_area->view_widget->view;
    EXPECT_TRUE(view->paint_before_callback && view->paint_after_callback && view->mouse_press_callback &&
                view->mouse_release_callback && view->mouse_move_callback);
    EXPECT_TRUE(window.preview_area->view_widget->drop_callback);
    EXPECT_EQ(view->viewport_image, &window.preview_area->render_view.image);
    EXPECT_TRUE(window.lambda_view_change);
    ASSERT_NE(window.navigator, nullptr);
    EXPECT_EQ(window.navigator->navigation_view->viewport_image, &window.preview_area->render_navigator.image);
    ASSERT_NE(window.histogram_widget, nullptr);
    EXPECT_EQ(window.histogram_widget->size(), QSize(298, 70));
    EXPECT_EQ(window.scroll_area_right->width(), 315);

    // Tabs: the Preview tab is the one shown when nothing else was chosen; ICC on and hidden, hatching off.
    const std::vector<std::pair<lv::button_custom*, const char*>> tabs = {{window.bt_image_after, "Reference"},
                                                                          {window.bt_image_before, "To Match"},
                                                                          {window.bt_image_preview, "Preview"},
                                                                          {window.bt_image_lut, "LUT Visualisation"}};
    for (const auto& [tab, text] : tabs) {
        EXPECT_EQ(tab->text(), text);
        EXPECT_EQ(tab->isChecked(), tab == window.bt_image_preview) << text;
    }
    EXPECT_TRUE(window.bt_icc->isChecked());
    EXPECT_TRUE(window.bt_icc->isHidden());
    EXPECT_FALSE(window.bt_hatching->isChecked());
    // No stored To Match image: its tab shows only the card and caption.
    EXPECT_TRUE(window.thumbnail_before.image.isNull());
    EXPECT_EQ(window.thumbnail_lut.image.size(), QSize(500, 250));

    // The display table (64 MB) is not made before an image with a profile is shown: without it the view shows the
    // colours as they are. The LUT image holds the identity cube's slices.
    EXPECT_TRUE(window.all_colors.empty());
    ASSERT_EQ(window.lut_cube_image.width(), 256);
    ASSERT_EQ(window.lut_cube_image.height(), 128);
    // Tile 9 (column 1, row 1), pixel (3, 4): red lround(3 x 255/31), green lround(4 x 255/31), blue lround(9 x
    // 255/31).
    EXPECT_EQ(window.lut_cube_image.image.get(32 + 3, 32 + 4).value(), 0xFF000000u | 25u << 16 | 33u << 8 | 74u);
    EXPECT_EQ(window.lut_general.at(31, 0, 0).red, 65535.0f);
    EXPECT_EQ(window.lut_saturation_blend.at(0, 31, 0).green, 1.0f);
}

TEST_F(main_window_construction, geometry_and_thumbnail_rules)
{
    struct geometry_case
    {
        QSize screen;
        QRect window;
        bool corner;
    };
    for (const geometry_case& c : {geometry_case{{1280, 800}, {10, 10, 1260, 750}, true},
                                   geometry_case{{2560, 1440}, {605, 241, 1350, 958}, false},
                                   geometry_case{{1920, 1080}, {285, 61, 1350, 958}, false},
                                   geometry_case{{1319, 1000}, {10, 10, 1299, 950}, true}}) {
        bool corner = false;
        EXPECT_EQ(MainWindow::initial_geometry(c.screen, &corner), c.window) << c.screen.width();
        EXPECT_EQ(corner, c.corner) << c.screen.width();
    }

    struct thumbnail_case
    {
        QSize image;
        QSize thumbnail;
    };
    for (const thumbnail_case& c : {thumbnail_case{{1000, 100}, {500, 50}}, thumbnail_case{{100, 1000}, {28, 285}},
                                    thumbnail_case{{256, 128}, {500, 250}}, thumbnail_case{{500, 285}, {500, 285}},
                                    thumbnail_case{{0, 0}, {0, 0}}, thumbnail_case{{10, 0}, {0, 0}}})
        EXPECT_EQ(MainWindow::thumbnail_size(c.image.width(), c.image.height()), c.thumbnail) << c.image.width();
}

TEST_F(main_window_construction, window_events)
{
    MainWindow window(nullptr);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // A hover move becomes a mouse move at the cursor.
    QCursor::setPos(window.mapToGlobal(QPoint(40, 30)));
    QHoverEvent hover(QEvent::HoverMove, QPointF(40, 30), QPointF(0, 0));
    window.event(&hover);
    EXPECT_EQ(window.mouse_pos, window.mapFromGlobal(QCursor::pos()));

    // A file-open event loads a file into the preview and consumes a folder without loading it.
    QTemporaryDir dir;
    const QString file = dir.filePath("open.png");
    QImage(12, 8, QImage::Format_ARGB32).save(file);
    QFileOpenEvent folder(dir.path());
    EXPECT_TRUE(window.event(&folder));
    EXPECT_FALSE(window.image_preview.image);
    QFileOpenEvent open(file);
    EXPECT_TRUE(window.event(&open));
    EXPECT_EQ(window.preview_area->file_name, "open.png");
    EXPECT_EQ(window.image_preview.width(), 12);

    // F in the active window blinks the points and reaches no widget; releasing it ends the blinking. (A slow load
    // shows its progress window, which hands the keyboard back when it closes.)
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyPress(&window, Qt::Key_F);
    EXPECT_TRUE(window.timer_blink.isActive());
    EXPECT_TRUE(window.points_blink_phase);
    QTest::keyRelease(&window, Qt::Key_F);
    EXPECT_FALSE(window.timer_blink.isActive());
    EXPECT_FALSE(window.points_blink_phase);
}

// A photograph named on the command line is the one the Preview shows after start-up, also when the restored working
// state brings another Preview image. The test program runs itself again with the photograph as its argument, as
// the program is started.
TEST_F(main_window_construction, command_line_image_wins_over_the_restored_preview)
{
    const char* const child_variable = "TQ_COMMAND_LINE_CHILD";
    if (qEnvironmentVariableIsSet(child_variable)) {
        const QStringList args = QCoreApplication::arguments();
        ASSERT_EQ(args.size(), 2);
        const QString photograph = args[1];
        QTemporaryDir dir;
        QImage restored(30, 20, QImage::Format_RGB32);
        restored.fill(0xFF102030u);
        ASSERT_TRUE(restored.save(dir.filePath("restored.png")));
        QSettings().setValue("settings_file_last_image", dir.filePath("restored.png"));
        QSettings().sync();

        auto window = shown_main_window();
        ASSERT_TRUE(window);
        EXPECT_EQ(window->preview_area->file_name, QFileInfo(photograph).fileName());
        EXPECT_EQ(window->preview_area->loaded_size, QSize(64, 48));
        EXPECT_EQ(window->image_preview.width(), 64);
        EXPECT_EQ(window->image_preview.height(), 48);
        EXPECT_EQ(window->bt_image_preview->toolTip(), photograph);
        return;
    }

    QTemporaryDir dir;
    QImage photograph(64, 48, QImage::Format_RGB32);
    photograph.fill(0xFF806040u);
    const QString path = dir.filePath("photograph.jpg");
    ASSERT_TRUE(photograph.save(path));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(child_variable, "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=main_window_construction.command_line_image_wins_over_the_restored_preview", path});
    ASSERT_TRUE(child.waitForFinished(300000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
}
