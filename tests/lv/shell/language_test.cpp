/*
 * Checks how the interface language is chosen, what the question after a language change does, and
 * how a help page is prepared for the browser. The question's tests touch application-wide state,
 * a pending quit and the quit-on-last-window setting, and put it back so that later event loops
 * run normally. The help test catches the URL through a handler object, whose Q_OBJECT in a .cpp
 * file is why the .moc file is included at the end.
 */
#include "lv/shell/language.h"

#include "modal_answer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

TEST(language, suffix_for_stored_value_and_system_locale)
{
    struct suffix_case
    {
        QString stored;
        QLocale system;
        QString suffix;
    };
    // An empty stored value falls back to the system language if that is offered, else to "en". A
    // malformed value is dropped whole, not cut to its valid part: "de/x" on an English system
    // gives "en", not "de". The form is two small letters, optionally with a region in capitals,
    // so "pt_BR" passes and "de_de" does not.
    const std::vector<suffix_case> cases = {
        {"", QLocale(QLocale::German, QLocale::Germany), "de"},
        {"", QLocale(QLocale::German, QLocale::Switzerland), "de"},
        {"", QLocale(QLocale::English, QLocale::UnitedStates), "en"},
        {"", QLocale(QLocale::French, QLocale::France), "en"}, // in the table, not offered
        {"", QLocale(QLocale::Korean, QLocale::SouthKorea), "en"},
        {"", QLocale(QLocale::Japanese, QLocale::Japan), "en"},
        {"fr", QLocale(QLocale::German), "fr"}, // a stored code is used unchanged
        {"pt_BR", QLocale(QLocale::English), "pt_BR"},
        // Anything but a language code becomes part of no path.
        {"../../etc/passwd", QLocale(QLocale::German), "de"},
        {"de/x", QLocale(QLocale::English), "en"},
        {"DE", QLocale(QLocale::German), "de"},
        {"de_de", QLocale(QLocale::English), "en"},
        {"deu", QLocale(QLocale::English), "en"},
    };
    for (const suffix_case& c : cases) {
        SCOPED_TRACE((c.stored + " " + c.system.name()).toStdString());
        EXPECT_EQ(lv::language_suffix_for(c.stored, c.system), c.suffix);
    }
}

TEST(language, table_and_supported_languages)
{
    // The table knows more languages than are offered: French and Korean have a suffix but are
    // missing from supported_languages(). A language outside the table gives an empty string.
    const std::vector<std::pair<QLocale, QString>> table = {
        {QLocale(QLocale::English), "en"}, {QLocale(QLocale::French), "fr"}, {QLocale(QLocale::German), "de"},
        {QLocale(QLocale::Korean), "kr"},  {QLocale(QLocale::Italian), ""},
    };
    for (const auto& [locale, suffix] : table)
        EXPECT_EQ(lv::get_lang_value_for_locale(locale), suffix);
    ASSERT_EQ(lv::supported_languages().size(), 2u);
    EXPECT_EQ(lv::supported_languages()[0].language(), QLocale::German);
    EXPECT_EQ(lv::supported_languages()[1].language(), QLocale::English);
}

TEST(language, restart_question_after_a_change)
{
    // Same language: no question.
    EXPECT_FALSE(lv::ask_for_application_restart_if_language_changed(nullptr, "de", "de"));

    struct answer_case
    {
        QMessageBox::StandardButton press; // NoButton: Escape
        bool quits;
    };
    // Yes means to go on working, so it returns false; No and Escape both mean to quit. No parent
    // is passed, so there is no window to close and the application itself is asked to quit.
    for (const answer_case c : {answer_case{QMessageBox::Yes, false}, answer_case{QMessageBox::No, true},
                                answer_case{QMessageBox::NoButton, true}}) {
        QString title, yes_text, no_text;
        modal_answer answer([&](QMessageBox* box) {
            title = box->windowTitle();
            yes_text = box->button(QMessageBox::Yes)->text();
            no_text = box->button(QMessageBox::No)->text();
            if (c.press == QMessageBox::NoButton)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->button(c.press)->click();
        });
        EXPECT_EQ(lv::ask_for_application_restart_if_language_changed(nullptr, "en", "de"), c.quits);
        EXPECT_TRUE(*answer.seen);
        EXPECT_EQ(title, "Application language changed");
        EXPECT_EQ(yes_text, "Continue working");
        EXPECT_EQ(no_text, "Quit now");
        if (c.quits) {
            // Asking to quit ends every later event loop at once until the application's own loop has run.
            QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
        }
    }
}

TEST(language, quit_now_closes_the_window_instead_of_ending_the_loop)
{
    // A window that saves its state when it closes; the question is asked from a widget inside it.
    QApplication::setQuitOnLastWindowClosed(false);
    // Created with new because it deletes itself on closing; the QPointer below tells when that
    // has happened.
    auto* window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto* inner = new QWidget(window);
    const QPointer<QWidget> alive(window);
    window->show();

    modal_answer answer([](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
    // The question gets the inner widget, but it is the window around it that must close.
    EXPECT_TRUE(lv::ask_for_application_restart_if_language_changed(inner, "en", "de"));
    EXPECT_TRUE(*answer.seen);
    // Closing only schedules the deletion, so the window is hidden but still exists when the call
    // returns.
    ASSERT_FALSE(alive.isNull());
    EXPECT_FALSE(window->isVisible());

    // No quit is pending: a later event loop runs until its own end, and the closed window is deleted.
    QEventLoop loop;
    // The code 7 comes from this timer alone; a quit still pending would end the loop without it.
    QTimer::singleShot(0, &loop, [&loop] { loop.exit(7); });
    EXPECT_EQ(loop.exec(), 7);
    // The loop above may leave a deferred deletion undone; asking for this event type carries it
    // out now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    // The setting holds for the whole application, so it is put back for the tests that follow.
    QApplication::setQuitOnLastWindowClosed(true);
}

// Records the URLs that would otherwise open in a browser.
class url_catcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by its name, so it must remain a slot that takes one QUrl.
    void open(const QUrl& url) { urls << url; }
};

TEST(language, open_help_writes_a_private_file_with_the_key_names_replaced)
{
    QTemporaryDir dir;
    QFile page(dir.filePath("help_en.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    // Plain Ctrl and Strg become Cmd, while the spellings with an X stand for a real Ctrl key and
    // become "Ctrl". They must not be turned into Cmd afterwards. The last two bytes are one UTF-8
    // letter that has to come through unchanged.
    page.write("Ctrl+S Strg+O StXrg CtXrl \xc3\xa4");
    page.close();
    // The file name below uses this in small letters and without the space.
    QCoreApplication::setApplicationName("Tone Quill");

    url_catcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    lv::open_help(dir.filePath("help_%1.html"), "de"); // no German page: falls back to English
    // The handler is application-wide and catcher is a local object, so it is removed as soon as
    // the call is done.
    QDesktopServices::unsetUrlHandler("file");

    ASSERT_EQ(catcher.urls.size(), 1);
    const QString written = catcher.urls[0].toLocalFile();
    const QFileInfo info(written);
    EXPECT_EQ(info.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_TRUE(info.fileName().startsWith("tonequill_help_en_")) << written.toStdString();
    EXPECT_TRUE(info.fileName().endsWith(".html"));
    // No permission for group or others may be set, since the folder for temporary files can be
    // shared.
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    QFile result(written);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(result.readAll()), QString::fromUtf8("Cmd+S Cmd+O Ctrl Ctrl \xc3\xa4"));
    // The page was written to the general temporary folder and not into dir, so dir does not
    // remove it.
    result.remove();
}

#include "language_test.moc"
