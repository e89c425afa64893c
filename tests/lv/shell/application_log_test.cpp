/*
 * Drives the application log through the widgets of its own window: text goes in with add_data(),
 * commands are typed into the filter field, buttons are clicked, and the tabs' text or the saved
 * file is compared. Message boxes are answered by a modal_answer that is set up before the action
 * that opens them. The last test works on the process-wide log instead, feeds it through std::cout
 * and std::cerr, and deletes it at the end.
 */
#include "lv/shell/application_log.h"

#include "modal_answer.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <iostream>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Finds the log's widgets by type and label, so the tests need no access to its members. Text
// added under the application name set here shows in tab 0.
class application_log_test : public testing::Test
{
protected:
    void SetUp() override
    {
        QCoreApplication::setApplicationName("Tonequill");
        QCoreApplication::setApplicationVersion("1.3.0");
        // Removes the whole desktop folder, so that the save test can count exactly one file and
        // the failure test starts with a folder that is missing.
        QDir(desktop()).removeRecursively();
    }
    // The filter field's clear button fades in and out with an animation that owns itself.
    void TearDown() override { QTest::qWait(200); }

    static QString desktop() { return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation); }

    // Takes the first line edit found in the window; a second one placed before it would be picked
    // up instead.
    static QLineEdit* filter(lv::application_log& log) { return log.window()->findChild<QLineEdit*>(); }
    static QTextEdit* view(lv::application_log& log, int tab = 0)
    {
        // The tab's page must itself be the text edit; for a page that merely contains one the
        // cast gives null.
        return qobject_cast<QTextEdit*>(log.window()->findChild<QTabWidget*>()->widget(tab));
    }
    static QPushButton* button(lv::application_log& log, const QString& text)
    {
        // Compares the whole label, so a renamed button needs the same change in the tests that
        // name it.
        for (QPushButton* b : log.window()->findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    static void type_command(lv::application_log& log, const QString& text)
    {
        // Setting the text already filters the view; Return then tries the same text as a command.
        filter(log)->setText(text);
        QTest::keyClick(filter(log), Qt::Key_Return);
    }
    // Answers the next box with `press` and returns its title ("" when none came).
    static QString answer_box(QMessageBox::StandardButton press, const std::function<void()>& action,
                              QString* text = nullptr)
    {
        // The title is returned as soon as action() ends, so the box must open and be answered
        // within that call.
        QString title;
        modal_answer answer([&](QMessageBox* box) {
            title = box->windowTitle();
            if (text != nullptr)
                *text = box->text();
            box->button(press)->click();
        });
        action();
        return title;
    }
};

} // namespace

TEST_F(application_log_test, console_runs_the_longest_matching_command_with_the_argument_as_typed)
{
    lv::application_log log;
    QStringList calls;
    log.add_command("grey_diff", [&](const QString& a) { calls << "grey_diff[" + a + "]"; });
    log.add_command("grey_diffs", [&](const QString& a) { calls << "grey_diffs[" + a + "]"; });
    // The last argument keeps a command out of the help list, as the last test shows; typed in, it
    // must run all the same.
    log.add_command(
        "Secret", [&](const QString& a) { calls << "secret[" + a + "]"; }, true);
    // A name that differs only in case keeps the first handler.
    log.add_command("GREY_DIFF", [&](const QString& a) { calls << "second[" + a + "]"; });

    struct console_case
    {
        QString typed;
        QString call; // empty: no command runs
        QString field_after;
    };
    // "grey_diffs 7" begins with both names: the longer one leaves " 7", the shorter would have
    // left "s 7". The argument is all that follows the name, with its leading space and its case,
    // and no space is required ("secretX" gives "X"). A leading space prevents a match. The field
    // is emptied after a command has run; other text stays as the filter.
    const std::vector<console_case> cases = {
        {"grey_diff 3", "grey_diff[ 3]", ""}, {"GREY_DIFF Abc", "grey_diff[ Abc]", ""},
        {"grey_diff", "grey_diff[]", ""},     {"grey_diffs 7", "grey_diffs[ 7]", ""},
        {"secretX", "secret[X]", ""},         {"not a command", "", "not a command"},
        {" grey_diff 1", "", " grey_diff 1"},
    };
    for (const console_case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        calls.clear();
        type_command(log, c.typed);
        EXPECT_EQ(calls, c.call.isEmpty() ? QStringList() : QStringList{c.call});
        EXPECT_EQ(filter(log)->text(), c.field_after);
    }
}

TEST_F(application_log_test, filter_matches_lines_without_case_and_drops_empty_lines)
{
    lv::application_log log;
    // The line break that ends the added text does not show as an empty last line here, whereas
    // the view rebuilt after a filter change does end with one.
    log.add_data("Tonequill", "first Error here\n\nsecond line\nthird error\n");
    EXPECT_EQ(view(log)->toPlainText(), "first Error here\n\nsecond line\nthird error");

    filter(log)->setText("ERROR");
    EXPECT_EQ(view(log)->toPlainText(), "first Error here\nthird error\n");
    // Text that arrives while a filter is set goes through it too: "nothing" is held back and
    // shows up once the filter is cleared.
    log.add_data("Tonequill", "more errors\nnothing\n");
    EXPECT_EQ(view(log)->toPlainText(), "first Error here\nthird error\nmore errors\n");

    filter(log)->clear();
    EXPECT_EQ(view(log)->toPlainText(), "first Error here\n\nsecond line\nthird error\nmore errors\nnothing\n");
}

TEST_F(application_log_test, log_lines_are_shown_as_plain_text)
{
    lv::application_log log;
    // Read as rich text, the tags would vanish and the entity would show as a bare ampersand.
    log.add_data("Tonequill", "<b>not bold</b> &amp;\n");
    EXPECT_EQ(view(log)->toPlainText(), "<b>not bold</b> &amp;");
}

TEST_F(application_log_test, clear_asks_and_empties_every_tab_only_on_yes)
{
    lv::application_log log;
    log.add_data("Tonequill", "one\n");
    log.add_data("Other", "two\n");
    // Each source name has its own tab, in order of arrival, so Other is tab 1.
    EXPECT_EQ(answer_box(QMessageBox::No, [&] { button(log, "Clear log")->click(); }), "Clear application logs");
    EXPECT_EQ(view(log, 0)->toPlainText(), "one");
    EXPECT_EQ(view(log, 1)->toPlainText(), "two");

    answer_box(QMessageBox::Yes, [&] { button(log, "Clear log")->click(); });
    EXPECT_EQ(view(log, 0)->toPlainText(), "");
    EXPECT_EQ(view(log, 1)->toPlainText(), "");
    // Clearing empties the tabs but keeps them: new text for the same name still lands in tab 0.
    log.add_data("Tonequill", "after\n");
    EXPECT_EQ(view(log, 0)->toPlainText(), "after");
}

TEST_F(application_log_test, save_writes_the_log_file_on_the_desktop)
{
    lv::application_log log;
    log.add_data("Tonequill", "app line\n");
    // Zeta is added before Alpha, but the file lists the other sources by name, after the
    // application's own text, which gets no heading.
    log.add_data("Zeta", "zeta line\n");
    log.add_data("Alpha", "alpha line\n");
    // SetUp removed the folder and saving does not create it, so it has to be made here.
    ASSERT_TRUE(QDir().mkpath(desktop()));

    QString box_text;
    EXPECT_EQ(answer_box(
                  QMessageBox::Ok, [&] { button(log, "Save to disk")->click(); }, &box_text),
              "Application logs saved");
    const QStringList files = QDir(desktop()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(QRegularExpression("^Tonequill Log [0-9]+\\.log$").match(files[0]).hasMatch())
        << files[0].toStdString();
    const QString path = desktop() + "/" + files[0];
    EXPECT_EQ(box_text, "The application logs were saved to\n" + path);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const QString separator(80, '-');
    // Stops right after "Date: ", since the time of saving is not known to the test.
    const QString expected_start =
        "Application: Tonequill (1.3.0)\nInstalled at: " + QCoreApplication::applicationDirPath() + "\nDate: ";
    EXPECT_TRUE(text.startsWith(expected_start)) << text.toStdString();
    const QString expected_end = separator + "\n\napp line\n\n\n" + separator +
                                 "\nApplication: Alpha\nalpha line\n\n\n" + separator +
                                 "\nApplication: Zeta\nzeta line\n";
    EXPECT_TRUE(text.endsWith(expected_end)) << text.toStdString();
    // The report ends with its own line break, so the separator follows directly; it is the same
    // separator with which expected_end begins. The report is built a second time here and must
    // equal the saved one.
    EXPECT_TRUE(text.contains("\n" + separator + "\n" + lv::application_log::network_report() + separator + "\n\n"));
}

// The log shows no failure box itself: a failed save goes to the owner's sink, once, and the success box stays away.
TEST_F(application_log_test, save_failures_go_only_to_the_owners_sink)
{
    lv::application_log log;
    // Long enough that the file passes the 1000 byte limit set below.
    log.add_data("Tonequill", QString(4000, 'x') + "\n");
    std::vector<lv::failure> handed;
    log.report = [&handed](const lv::failure& failure) { handed.push_back(failure); };
    // Stays in place for the whole test and closes a box that should not come, so that a wrong box
    // fails the last check instead of blocking the run.
    modal_answer no_box([](QMessageBox* box) { box->done(0); });

    // No Desktop folder: the file cannot be opened.
    button(log, "Save to disk")->click();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].severity, lv::failure::level::warning);
    EXPECT_EQ(handed[0].title, "Failed to save application logs");
    EXPECT_TRUE(handed[0].text.startsWith("Can't save the application logs to\n" + desktop() + "/Tonequill Log "))
        << handed[0].text.toStdString();

    // A short write (the file size limit stands in for a full disk).
    ASSERT_TRUE(QDir().mkpath(desktop()));
    // The default action of this signal ends the process when a write passes the size limit;
    // ignored, the write fails with an error that the log can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    // Lowers the soft limit alone. With the hard limit unchanged, the old value can be set again
    // without special rights.
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    button(log, "Save to disk")->click();
    // Restored before the next check, because a failing ASSERT leaves the function and the limit
    // would go on to hold for the whole process.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[1].title, "Failed to save application logs");
    // The file takes 1000 bytes up to the limit; the full size follows the slash and is left open
    // here.
    EXPECT_TRUE(handed[1].text.contains("Could only write 1000/")) << handed[1].text.toStdString();

    // Without an owner's sink the failure is printed, which the log itself captures.
    log.report = nullptr;
    // With the folder gone again the save fails at opening the file, as in the first part.
    QDir(desktop()).removeRecursively();
    testing::internal::CaptureStderr();
    button(log, "Save to disk")->click();
    // rfind with position 0 tests for a prefix: it gives 0 exactly when the output starts with
    // this text.
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("Failed to save application logs: Can't save", 0), 0u);
    // Leaves time for a box opened later from the event loop, before the check that none was seen.
    QTest::qWait(200);
    EXPECT_FALSE(*no_box.seen);
}

TEST_F(application_log_test, network_report_shape)
{
    const QString report = lv::application_log::network_report();
    ASSERT_FALSE(report.isEmpty());
    EXPECT_TRUE(report.startsWith("Interface: "));
    // Three kinds of line are allowed: an interface with its hardware address, which may be empty,
    // its flags joined by "|", and an address with its prefix length. An interface without flags
    // gives a line of a single tab, which is not an empty part and so is matched as well.
    const QRegularExpression line("^(Interface: \\S+ \\(.*\\) HW: [0-9A-F:]*"
                                  "|\\t((IsUp|IsRunning|CanBroadcast|IsLoopBack|IsPointToPoint|CanMulticast)"
                                  "(\\|(IsUp|IsRunning|CanBroadcast|IsLoopBack|IsPointToPoint|CanMulticast))*)?"
                                  "|\\tAddress: [0-9a-fA-F.:%a-z]+/[0-9]+)$");
    for (const QString& l : report.split('\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(line.match(l).hasMatch()) << l.toStdString();
    // Needs a machine whose loopback interface has its usual IPv4 address.
    EXPECT_TRUE(report.contains("\tAddress: 127.0.0.1/8\n"));
}

// The process-wide log captures the real standard streams, once per process.
TEST_F(application_log_test, captured_output_reaches_the_window_bounded_in_order_and_help_lists_commands)
{
    // From here on both standard streams are captured, so the output below reaches the log without
    // add_data().
    lv::application_log::init(nullptr);
    lv::application_log* log = lv::application_log::instance();
    ASSERT_NE(log, nullptr);
    log->add_command("export_extra", [](const QString&) {});
    log->add_command("grey_diff", [](const QString&) {});
    log->add_command(
        "hidden", [](const QString&) {}, true);

    // More than the capture keeps while the window is hidden (the terminal copy goes to /dev/null).
    const int saved_stderr = dup(2);
    const int null_fd = open("/dev/null", O_WRONLY);
    // Swaps the descriptor and not the stream, so what std::cerr writes still reaches the log.
    dup2(null_fd, 2);
    // 999 characters and the line break make 1000 bytes, so the loop writes about 2,000,000 bytes
    // more than capture_limit.
    const std::string filler(999, 'y');
    for (std::size_t i = 0; i < lv::application_log::capture_limit / 1000 + 2000; ++i)
        std::cerr << filler << std::endl;
    dup2(saved_stderr, 2);
    close(null_fd);
    close(saved_stderr);

    // The four threads write at the same time, each line in several pieces. The check at the end
    // wants every line whole, but leaves the order between threads open.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                std::cout << "worker " << t << " line " << i << std::endl;
        });
    // Joined before the next lines are written, so that "first" and what follows are sure to be
    // the end of the log.
    for (auto& thread : threads)
        thread.join();
    // One line to each stream: their order must hold across the two, although they are separate
    // descriptors.
    std::cout << "first" << std::endl;
    std::cerr << "second" << std::endl;
    type_command(*log, "HELP");

    // Opened after all the output, so that the bound for a hidden window has taken effect.
    log->open_log_window();
    // Moved over by the next transfer (every 100 ms); generous for a loaded machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view(*log)->toPlainText().endsWith("    help"); }, 5000));
    const QString shown = view(*log)->toPlainText();
    // Trimmed in steps of a sixteenth, so that not every line pays for it.
    EXPECT_LE(static_cast<std::size_t>(shown.size()), lv::application_log::capture_limit * 17 / 16 + 64 * 1024);
    // Trimming must drop whole lines: the oldest text left begins with a full filler line, not
    // with the rest of one.
    EXPECT_TRUE(shown.startsWith(QString::fromStdString(filler) + "\n"));
    // "hidden" is absent because of its flag, and "help" is listed although the test never adds
    // it.
    EXPECT_TRUE(shown.endsWith("first\nsecond\nList of commands:\n    export_extra\n    grey_diff\n    help"))
        << shown.right(300).toStdString();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 50; ++i)
            EXPECT_TRUE(shown.contains(QString("worker %1 line %2\n").arg(t).arg(i)));
    // instance() must not keep pointing to the deleted log.
    delete log;
    EXPECT_EQ(lv::application_log::instance(), nullptr);
}
