/*
 * Checks the version lines of git_version, then the information text that ends with them, then the
 * box that shows this text. Each test leans on the one before: the component lines are spelled out
 * by hand once and afterwards taken from versions_formatted(), and the box is compared with text()
 * for the same extra entry. A change to the line format therefore has to be made in the first
 * test.
 */
#include "lv/shell/application_information_box.h"

#include "lv/shell/git_version.h"
#include "modal_answer.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

TEST(git_version, three_components_with_short_identifiers)
{
    const auto versions = git_version::versions();
    ASSERT_EQ(versions.size(), 3u);
    std::string expected_lines;
    // The names stand in the order in which versions_formatted() must list them, since the
    // expected text is joined up in this loop.
    for (const char* name : {"application", "lv_infrastructure", "lv_toolkit"}) {
        ASSERT_EQ(versions.count(name), 1u) << name;
        const std::string& id = versions.at(name);
        EXPECT_TRUE(QRegularExpression("^([0-9a-f]{7}|unknown)$").match(QString::fromStdString(id)).hasMatch()) << id;
        expected_lines += std::string("Component: ") + name + "\tVersion: " + id + "\n";
    }
    EXPECT_EQ(git_version::version(), versions.at("application"));
    EXPECT_EQ(git_version::versions_formatted(), expected_lines);
}

TEST(application_information_box, text_lists_system_build_and_components)
{
    QCoreApplication::setApplicationName("Tonequill");
    QCoreApplication::setApplicationVersion("1.3.0");
    const QString components = QString::fromStdString(git_version::versions_formatted());
    struct text_case
    {
        QMap<QString, QString> extra;
        QString ending;
    };
    // The extra entries are given as b, a and expected as a, b, because QMap iterates in key
    // order. Without extras nothing follows the component lines, not even the blank line.
    const std::vector<text_case> cases = {
        {{}, "\n\n" + components},
        {{{"b key", "2"}, {"a key", "1"}}, "\n\n" + components + "\na key:\t\t1\nb key:\t\t2\n"},
    };
    for (const text_case& c : cases) {
        const QString text = lv::application_information_box::text(c.extra);
        EXPECT_TRUE(text.startsWith("OS: " + QSysInfo::prettyProductName() + "\nABI: " + QSysInfo::buildAbi() + "\n"))
            << text.toStdString();
        // A day below 10 must follow the month after one space; the padded form of __DATE__, with
        // two spaces, would not match.
        EXPECT_TRUE(QRegularExpression("\n(GCC|clang) Version: \"[^\"]+\"\n\nApplication: Tonequill\nVersion: 1.3.0\n"
                                       "Build: [A-Z][a-z]{2} [0-9]{1,2} [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\n")
                        .match(text)
                        .hasMatch())
            << text.toStdString();
        EXPECT_TRUE(text.endsWith(c.ending)) << text.toStdString();
    }
}

TEST(application_information_box, shortcut_opens_the_box_from_any_window)
{
    QWidget main_window;
    lv::application_information_box::install(&main_window, {{"key", "value"}});
    main_window.show();
    QWidget other;
    other.show();
    // The box is installed on main_window while the key goes to the other, active window, so a
    // shortcut bound to its own window would not pass.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    QString title, text;
    modal_answer answer([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    QTest::keyClick(&other, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    // Runs the event loop for a moment, so that a box opened by a posted event is answered before
    // the checks read the result.
    QTest::qWait(50);
    EXPECT_TRUE(*answer.seen);
    EXPECT_EQ(title, "Application Information");
    EXPECT_EQ(text, lv::application_information_box::text({{"key", "value"}}));
}
