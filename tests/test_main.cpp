#include "main_window/settings_file_check.h"

#include "home_variables.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

// Leaks inside system libraries that the program cannot free; applied whenever a test
// program runs under LeakSanitizer, with or without test.sh.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:libqxcb.so\n"
           "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libX11.so\n";
}

// The main window keeps its working state in the settings and in copies of its images when it closes; each test
// starts from a first run, whatever the tests before it left there.
class fresh_working_state : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo&) override
    {
        QSettings().clear();
        QSettings().sync();
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/";
        for (const char* copy : {"image_before_data.png", "image_after_data.png", "image_preview_data.png"})
            QFile::remove(data + copy);
    }
};

// Every test program runs in a QApplication on the offscreen platform, with a HOME of
// its own so that settings and application data never touch the user's files and
// programs that run in parallel never share them.
int main(int argc, char** argv)
{
    // Started again as the child of a settings check: the test program stands in for the real one.
    if (const int check_result = run_settings_file_check(argc, argv); check_result >= 0)
        return check_result;
    QTemporaryDir home(QDir::tempPath() + "/tonequill-test-home-XXXXXX");
    if (!home.isValid())
        return 2;
    const QByteArray home_path = home.path().toUtf8();
    set_home_variables(home_path);
    const QByteArray runtime = home_path + "/runtime";
    QDir().mkpath(QString::fromUtf8(runtime));
    QFile::setPermissions(QString::fromUtf8(runtime), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new fresh_working_state);
    return RUN_ALL_TESTS();
}
