#include "main_window/main_window.h"

#include "lv/shell/application_log.h"
#include "lv/image/image_freeimage.h"

#include <QApplication>
#include <QFileOpenEvent>
#include <QFontDatabase>
#include <QLineEdit>
#include <QSettings>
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
        {"grey_diff abc", 12, "", true},
        {"grey_diff 2.5", 12, "", true},
        {"grey_diff", 12, "", true},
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
        lv::image_freeimage::non_d50_profile_fallback = c.before;
        MainWindow window(nullptr);
        EXPECT_EQ(lv::image_freeimage::non_d50_profile_fallback, c.after) << (c.setting ? c.setting : "absent");
    }
    QSettings().remove("d50_fallback_profile");

    MainWindow window(nullptr);
    EXPECT_EQ(MainWindow::instance_, &window);
    EXPECT_TRUE(lv::image_freeimage::ignore_non_d50_profile);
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
