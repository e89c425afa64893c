#include "startup.h"

#include "engine/color_point_meta_types.h"
#include "main_window/main_window.h"

#include "lv/foundation/global_storage.h"
#include "lv/image/image_simple.h"
#include "lv/shell/application_log.h"
#include "lv/shell/message_box.h"
#include "lv/shell/process_wait_progress.h"
#include "lv/shell/proxy_style.h"
#include "lv/shell/qt_message_handler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMetaType>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "file_write_conditions.h"
#include "modal_answer.h"
#include "settings_file_fixtures.h"
#include "watchdog.h"

// Runs the start-up steps on the test's application object with French stored as the language: the
// toolkit's French translation is compiled in, the application's own is not.
TEST(startup, observable_effects_in_order)
{
    QCoreApplication::setOrganizationName("Lumenvale");
    QCoreApplication::setApplicationName("Tonequill");
    QSettings().setValue("lang", "fr");
    startup_before_application();
    startup_configure_application(*qApp, settings_store());

    EXPECT_EQ(QCoreApplication::organizationName(), "Lumenvale");
    EXPECT_FALSE(QCoreApplication::organizationDomain().isEmpty());
    EXPECT_EQ(QCoreApplication::applicationName(), "Tonequill");
    EXPECT_EQ(QCoreApplication::applicationVersion(), "1.3.0");
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_EnableHighDpiScaling));
    EXPECT_EQ((lv::global_storage<std::string, std::string>::get("image_logo", "")), ":/images/Tonequill_Logo.png");
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_FALSE(QImage(":/images/Tonequill_Logo.png").isNull());

    // The toolkit's handler is in place.
    const QtMessageHandler installed = qInstallMessageHandler(nullptr);
    EXPECT_EQ(installed, &lv::qt_message_handler);
    qInstallMessageHandler(installed);

    auto* style = qobject_cast<lv::proxy_style*>(QApplication::style());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 2000);
    EXPECT_EQ(style->styleHint(QStyle::SH_ComboBox_Popup), 0);
    EXPECT_EQ(style->styleHint(QStyle::SH_Slider_AbsoluteSetButtons), int(Qt::LeftButton));

    for (const char* name :
         {"color_chart_point", "free_color_point", "color_chart_point_new", "free_color_point_new"}) {
        EXPECT_NE(QMetaType::type(name), QMetaType::UnknownType) << name;
        EXPECT_NE(QMetaType::type((std::string("QVector<") + name + ">").c_str()), QMetaType::UnknownType) << name;
    }

    // Three translators, installed whether or not they loaded; the toolkit's French one is active.
    const auto translators = qApp->findChildren<QTranslator*>();
    EXPECT_EQ(translators.size(), 3);
    int empty = 0;
    for (const QTranslator* translator : translators)
        empty += translator->isEmpty() ? 1 : 0;
    EXPECT_GE(empty, 1); // the application's own has no French
    EXPECT_EQ(QCoreApplication::translate("QObject", "Quit now"), "Quitter maintenant");
    EXPECT_EQ(lv::process_wait_progress::tr("Saving \"%1\"…").arg("a.tif"), "Enregistrement de « a.tif »…");

    lv::application_log* log = lv::application_log::instance();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->parent(), qApp);
    EXPECT_EQ(log->window()->windowTitle(), "Journal de l'application");
    // Before a window can report, the log's failures are shown at once (here: no Desktop folder to save into).
    QDir(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)).removeRecursively();
    QString failure_title;
    QWidget* failure_parent = qApp->activeWindow();
    modal_answer failure_box([&](QMessageBox* b) {
        failure_title = b->windowTitle();
        failure_parent = b->parentWidget();
        b->button(QMessageBox::Ok)->click();
    });
    EXPECT_TRUE(log->save_log().isEmpty());
    EXPECT_TRUE(*failure_box.seen);
    EXPECT_EQ(failure_title, QCoreApplication::translate("lv::application_log", "Failed to save application logs"));
    EXPECT_EQ(failure_parent, nullptr);

    // Fonts are compiled in.
    EXPECT_TRUE(QFile::exists(":/images/FreeSans.ttf"));
    EXPECT_TRUE(QFile::exists(":/images/FreeSansBold.ttf"));
    for (const char* suffix : {"de", "es", "fr", "it"})
        EXPECT_TRUE(QFile::exists(QString(":/translations/toolkit_%1.qm").arg(suffix))) << suffix;
    EXPECT_TRUE(QFile::exists(":/translations/de.qm"));

    delete log;
    QSettings().remove("lang");
}

// A fatal error on the GUI thread is shown in a box at once: Qt ends the process when the handler returns.
TEST(startup_death_test, a_fatal_error_is_shown_in_a_box_before_the_process_ends)
{
    EXPECT_DEATH(
        {
            startup_before_application();
            QApplication::setApplicationDisplayName("Tonequill");
            QTimer::singleShot(0, [] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (box != nullptr) {
                    std::cerr << "box: " << (dynamic_cast<lv::message_box*>(box) ? "dark" : "plain")
                              << " text: " << box->text().toStdString() << std::endl;
                    box->button(QMessageBox::Ok)->click();
                }
            });
            qFatal("gui gave up");
        },
        "Fatal: [0-9:.]+ gui gave up.*box: dark text: Tonequill .*:.gui gave up");
}

// Under a file size limit (ulimit -f, a quota's) a save that would pass it fails with the system's reason, keeps the
// earlier file and leaves nothing beside it, and the program goes on: in a child whose signals are a new program's.
TEST(startup_death_test, a_file_size_limit_fails_a_save_and_the_program_goes_on)
{
    // The child runs this test anew: no lock another thread held is copied into it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir dir;
    const QString path = dir.filePath("saved.png");
    write_file(path, "the earlier save");
    EXPECT_EXIT(
        {
            std::signal(SIGXFSZ, SIG_DFL);
            startup_before_application();
            rlimit old_limit{};
            getrlimit(RLIMIT_FSIZE, &old_limit);
            rlimit small = old_limit;
            small.rlim_cur = 16;
            setrlimit(RLIMIT_FSIZE, &small);
            QString reason;
            const lv::image_unified<lv::image_freeimage> image(64, 48, false);
            const bool saved = image.save(path, "", -1, lv::save_libraries::freeimage, false, false, true, &reason);
            setrlimit(RLIMIT_FSIZE, &old_limit);
            const bool kept = read_file(path) == "the earlier save" &&
                              QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden) ==
                                  QStringList{"saved.png"};
            const bool told = reason == QString::fromLocal8Bit(std::strerror(EFBIG));
            std::cerr << "saved: " << saved << ", kept: " << kept << ", reason: " << reason.toStdString() << std::endl;
            std::_Exit(!saved && kept && told ? 0 : 1);
        },
        testing::ExitedWithCode(0), "saved: 0, kept: 1, reason: ");
}

namespace {

void write_all(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Every file of the application data folder (working-image copies, templates, saved colours) with its bytes.
std::map<QString, QByteArray> app_data_files()
{
    std::map<QString, QByteArray> files;
    QDirIterator it(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[path] = read_file(path);
    }
    return files;
}

// A window past its session restore, so that closing it saves the whole state.
std::unique_ptr<MainWindow> restored_window()
{
    auto window = std::make_unique<MainWindow>(nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&window] { return !window->holds_restore_flag; }, 10000));
    return window;
}

} // namespace

// Each damaged value would stop every start (Qt aborts allocating or overflows its stack converting it): the file is
// set aside unchanged, the window starts with defaults, says so once shown, and the user's other data stays.
// Qt's OpenGL support is switched off for the program's own window only: a value the user set stands, and the
// programs started once the window shows get the environment the program was started with.
TEST(startup, opengl_support_is_off_for_the_window_alone)
{
    const char* const variable = "QT_XCB_GL_INTEGRATION";
    for (const QByteArray& user : {QByteArray(), QByteArray("xcb_glx")}) {
        if (user.isEmpty())
            qunsetenv(variable);
        else
            qputenv(variable, user);
        startup_before_application();
        EXPECT_EQ(qgetenv(variable), user.isEmpty() ? QByteArray("none") : user);
        startup_after_first_window();
        EXPECT_EQ(qEnvironmentVariableIsSet(variable), !user.isEmpty()) << user.constData();
        EXPECT_EQ(qgetenv(variable), user);
    }
    qunsetenv(variable);
}

TEST(startup, damaged_settings_file_is_set_aside)
{
    register_color_point_meta_types();
    const QString path = QSettings().fileName();
    // The check looks at the file before the store opens it: the same file.
    ASSERT_EQ(settings_store::default_file_name(), path);

    // The user's data of earlier sessions: a working-image copy, a chart template, saved chart colours.
    restored_window().reset();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QImage copy(4, 3, QImage::Format_RGB32);
    copy.fill(Qt::darkCyan);
    ASSERT_TRUE(copy.save(data + "/image_before_data.png"));
    write_all(data + "/color_charts/Mine.cct", read_file(":/color_charts/Calibrite X-Rite ColorChecker Classic.cct"));
    write_all(data + "/color_chart_saved_colors/Mine.ccsc", "{\"kept\": true}");
    const std::map<QString, QByteArray> user_data = app_data_files();
    ASSERT_EQ(user_data.size(), 3u);

    std::vector<settings_file_case> files = damaged_settings_files();
    files.push_back(beyond_memory_bound_settings_file());
    for (const settings_file_case& c : files) {
        SCOPED_TRACE(c.what);
        const QByteArray& contents = c.contents;
        QFile::remove(path + ".damaged");
        write_all(path, contents);

        // As the program starts: one store, opened after the check and handed on to the window, which converts
        // its values; it must hold nothing of the damaged file.
        damaged_settings damage;
        std::unique_ptr<settings_store> settings = startup_open_settings(damage);
        const QString moved = damage.path;
        EXPECT_EQ(moved, path + ".damaged");
        EXPECT_TRUE(damage.kept_because.isEmpty());
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(read_file(moved), contents);
        EXPECT_EQ(settings->fileName(), path);
        EXPECT_FALSE(settings->contains("mode"));

        auto window = std::make_unique<MainWindow>(nullptr, std::move(settings));
        window->show();
        QString text;
        QWidget* parent = nullptr;
        bool dark = false;
        modal_answer box([&](QMessageBox* b) {
            text = b->text();
            parent = b->parentWidget();
            dark = dynamic_cast<lv::message_box*>(b) != nullptr;
            b->button(QMessageBox::Ok)->click();
        });
        startup_report_damaged_settings(*window, damage);
        EXPECT_FALSE(*box.seen);
        EXPECT_TRUE(QTest::qWaitFor([&box] { return *box.seen; }, 5000));
        EXPECT_TRUE(dark);
        EXPECT_EQ(parent, window.get());
        EXPECT_TRUE(text.contains(moved)) << text.toStdString();

        EXPECT_EQ(window->mode, 1);
        EXPECT_NE(window->dir_save, "/stored/folder");
        EXPECT_EQ(app_data_files(), user_data);
        EXPECT_TRUE(QTest::qWaitFor([&window] { return !window->holds_restore_flag; }, 10000));
    }
}

// No false alarm: the file as the program writes it, with every kind of value it stores, passes unchanged.
TEST(startup, settings_written_by_the_program_pass)
{
    register_color_point_meta_types();
    const QString path = QSettings().fileName();
    QFile::remove(path + ".damaged");
    {
        auto window = restored_window();
        window->color_chart_points.resize(3);
        window->color_chart_points[1].x = 0.25f;
        window->color_chart_points[1].color_before = {0, 12, 255};
        window->free_color_points.resize(2);
        window->free_color_points[0].factor_hue = 1.5f;
        window->color_chart_deleted_points = {1};
        window->rect_before_after = QRectF(0.1, 0.2, 0.5, 0.25);
        window->polygon_color_chart_before = QPolygonF({{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}});
        window->dir_save = "/pictures, \"quoted\"; semicolon/dummy.file";
    }
    // The keys the dialogs and panels write, with the types they store.
    {
        QSettings settings;
        settings.setValue("settings_author", QString("A. Author, \"Studio\""));
        settings.setValue("lang", QString("de"));
        settings.setValue("photoshop_transfer_full_res", true);
        settings.setValue("last_lut_export_path", QString("/luts/"));
        settings.setValue("last_lut_export_type", QString("cube"));
        settings.setValue("last_image_load_path", QString("/pictures"));
        settings.setValue("view_background_color", 96.0);
    }
    const QByteArray contents = read_file(path);
    ASSERT_TRUE(contents.contains("@Variant(")) << contents.toStdString();
    ASSERT_TRUE(contents.contains("QVector<color_chart_point_new>"));
    ASSERT_TRUE(contents.contains("QVector<free_color_point_new>"));
    ASSERT_TRUE(contents.contains("QPolygonF"));

    damaged_settings damage;
    std::unique_ptr<settings_store> settings = startup_open_settings(damage);
    EXPECT_FALSE(damage.found());
    EXPECT_EQ(read_file(path), contents);
    EXPECT_FALSE(QFile::exists(path + ".damaged"));
    EXPECT_EQ(settings->value("settings_author").toString(), "A. Author, \"Studio\"");

    // Nothing to report, no box.
    auto window = restored_window();
    modal_answer box([](QMessageBox* b) { b->reject(); });
    startup_report_damaged_settings(*window, damage);
    QTest::qWait(200);
    EXPECT_FALSE(*box.seen);
    EXPECT_EQ(window->color_chart_points.size(), 3u);
}

// A value that Qt reads without breaking down is no damage, even one the program cannot use: the file stays as it
// is and the window starts with the values stored beside it.
TEST(startup, values_qt_reads_are_kept)
{
    const QString path = QSettings().fileName();
    QFile::remove(path + ".damaged");
    const QByteArray contents = "[General]\nmode=2\ndir_save=/stored/folder\n" +
                                variant_line("color_chart_colors", stream_bytes().u32(12).u32(1000).raw("short").bytes);
    write_all(path, contents);

    damaged_settings damage;
    std::unique_ptr<settings_store> settings = startup_open_settings(damage);
    EXPECT_FALSE(damage.found());
    EXPECT_EQ(read_file(path), contents);
    EXPECT_FALSE(QFile::exists(path + ".damaged"));

    auto window = std::make_unique<MainWindow>(nullptr, std::move(settings));
    EXPECT_TRUE(QTest::qWaitFor([&window] { return !window->holds_restore_flag; }, 10000));
    EXPECT_EQ(window->mode, 2);
    EXPECT_EQ(window->dir_save, "/stored/folder");
}

namespace {

void set_program_names()
{
    QCoreApplication::setOrganizationName("Lumenvale");
    QCoreApplication::setApplicationName("Tonequill");
}

// What a folder holds, hidden entries too.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

mode_t own_kind(const QString& path)
{
    struct stat s
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &s) == 0 ? s.st_mode & S_IFMT : 0;
}

// Every set-aside copy of the settings file goes, whatever it is.
void remove_damaged_copies(const QString& path)
{
    const QFileInfo file(path);
    for (const QString& name : entries(file.absolutePath()))
        if (name.startsWith(file.fileName() + ".damaged")) {
            const QString copy = file.absolutePath() + "/" + name;
            if (own_kind(copy) == S_IFDIR)
                QDir(copy).removeRecursively();
            else
                QFile::remove(copy);
        }
}

} // namespace

// Each set-aside keeps the copies before it, whatever they are (here an old copy that is a folder with a file in
// it): the next free number takes the new one.
TEST(startup, earlier_damaged_copies_are_kept)
{
    set_program_names();
    register_color_point_meta_types();
    const QString path = settings_store::default_file_name();
    remove_damaged_copies(path);
    write_all(path + ".damaged/notes", "kept");
    const std::vector<settings_file_case> files = damaged_settings_files();
    const QString copies[] = {path + ".damaged.2", path + ".damaged.3"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        write_all(path, files[size_t(i)].contents);
        damaged_settings damage;
        const std::unique_ptr<settings_store> settings = startup_open_settings(damage);
        EXPECT_EQ(damage.path, copies[i]);
        EXPECT_TRUE(damage.kept_because.isEmpty());
        EXPECT_FALSE(settings->contains("mode"));
    }
    EXPECT_EQ(read_file(path + ".damaged/notes"), "kept");
    EXPECT_EQ(read_file(copies[0]), files[0].contents);
    EXPECT_EQ(read_file(copies[1]), files[1].contents);
    remove_damaged_copies(path);
}

// A damaged file that cannot be moved (its folder is not the user's to write, as after a run under sudo) stays as it
// is: the program starts with defaults held in memory, says where the file is and why it stays, and writes nothing
// there for the whole run.
TEST(startup, damaged_settings_that_cannot_be_moved_stay_untouched)
{
    set_program_names();
    register_color_point_meta_types();
    const QString path = settings_store::default_file_name();
    const QString folder = QFileInfo(path).absolutePath();
    remove_damaged_copies(path);
    const QByteArray contents = damaged_settings_files().front().contents;
    write_all(path, contents);
    const QStringList held = entries(folder);
    {
        read_only_folder locked(folder);
        if (!locked.effective())
            GTEST_SKIP() << "nothing here keeps this process from writing in a folder";
        damaged_settings damage;
        std::unique_ptr<settings_store> settings = startup_open_settings(damage);
        EXPECT_EQ(damage.path, path);
        EXPECT_FALSE(damage.kept_because.isEmpty());
        EXPECT_TRUE(settings->fileName().isEmpty());
        EXPECT_FALSE(settings->contains("mode"));

        auto window = std::make_unique<MainWindow>(nullptr, std::move(settings));
        window->show();
        QString text;
        modal_answer box([&](QMessageBox* b) {
            text = b->text();
            b->button(QMessageBox::Ok)->click();
        });
        startup_report_damaged_settings(*window, damage);
        EXPECT_TRUE(QTest::qWaitFor([&box] { return *box.seen; }, 5000));
        EXPECT_TRUE(text.contains(path)) << text.toStdString();
        EXPECT_TRUE(text.contains(damage.kept_because)) << text.toStdString();
        EXPECT_EQ(window->mode, 1);
        EXPECT_TRUE(QTest::qWaitFor([&window] { return !window->holds_restore_flag; }, 10000));
        // Closing writes the whole state, into the store in memory.
        window.reset();
    }
    EXPECT_EQ(read_file(path), contents);
    EXPECT_EQ(entries(folder), held);
    QFile::remove(path);
}

// A settings file that is no regular file is damage, found without opening it: a pipe would hold the start until a
// writer came, a device that never ends would be read for ever. Each is moved aside as it is, and the start goes
// on with defaults; a record of the check that is a pipe is neither read nor replaced. A hang must not hold the
// test: the cases run in a child of this test program, whose watchdogs open the pipes that an open waits on; this
// one's watchdog ends the child if it still runs (a read that never ends).
TEST(startup, settings_that_are_no_regular_file_start_promptly)
{
    const char* const child_variable = "TQ_SETTINGS_KIND_CHILD";
    if (!qEnvironmentVariableIsSet(child_variable)) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(child_variable, "1");
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        bool ended = false;
        {
            const watchdog dog("the child that starts on each kind of file", watchdog::kill_children,
                               std::chrono::seconds(120));
            child.start(QCoreApplication::applicationFilePath(),
                        {"--gtest_filter=startup.settings_that_are_no_regular_file_start_promptly"});
            ended = child.waitForFinished(-1) && !dog.fired();
        }
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_TRUE(ended) << output.toStdString();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
        return;
    }

    set_program_names();
    register_color_point_meta_types();
    const QString path = settings_store::default_file_name();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QByteArray pipe = QFile::encodeName(elsewhere.filePath("pipe"));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    const QByteArray name = QFile::encodeName(path);
    const struct
    {
        const char* what;
        std::function<bool()> make;
        mode_t kind;
    } cases[] = {
        {"a named pipe", [&] { return ::mkfifo(name.constData(), 0600) == 0; }, S_IFIFO},
        {"a link to a device that never ends", [&] { return ::symlink("/dev/urandom", name.constData()) == 0; },
         S_IFLNK},
        {"a link to a named pipe", [&] { return ::symlink(pipe.constData(), name.constData()) == 0; }, S_IFLNK},
        {"a folder", [&] { return QDir().mkpath(path + "/inside"); }, S_IFDIR},
    };
    const QString record = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/settings_check";
    const QString pipe_path = QFile::decodeName(pipe);
    const auto open_pipes = [&] { watchdog::open_pipes({path, path + ".damaged", pipe_path, record}); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.make());
        damaged_settings damage;
        // Far above a start that checks the file in a child of its own on a busy machine.
        const watchdog dog(c.what, open_pipes, std::chrono::seconds(60));
        const std::unique_ptr<settings_store> settings = startup_open_settings(damage);
        EXPECT_EQ(damage.path, path + ".damaged");
        EXPECT_EQ(own_kind(path), mode_t(0));
        EXPECT_EQ(own_kind(path + ".damaged"), c.kind);
        EXPECT_EQ(settings->fileName(), path);
        EXPECT_FALSE(settings->contains("mode"));
        remove_damaged_copies(path);
    }
    EXPECT_EQ(own_kind(elsewhere.filePath("pipe")), mode_t(S_IFIFO));

    QDir().mkpath(QFileInfo(record).absolutePath());
    QFile::remove(record);
    ASSERT_EQ(::mkfifo(QFile::encodeName(record).constData(), 0600), 0);
    write_all(path, "[General]\nmode=2\n");
    damaged_settings damage;
    const watchdog dog("a record that is a pipe", open_pipes, std::chrono::seconds(60));
    const std::unique_ptr<settings_store> settings = startup_open_settings(damage);
    EXPECT_FALSE(damage.found());
    EXPECT_EQ(settings->value("mode").toInt(), 2);
    EXPECT_EQ(own_kind(record), mode_t(S_IFIFO));
    QFile::remove(record);
}

// Started without a display (over ssh, from a script), the program ends with Qt's message and a failure status,
// not with a crash in its own handler nor with Qt's abort.
TEST(startup, without_a_display_the_program_ends_with_qts_message)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("QT_QPA_PLATFORM", "xcb");
    // Under AddressSanitizer a crash must end as one, not with the sanitizer's exit status.
    const QString asan = environment.value("ASAN_OPTIONS");
    environment.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + ":") + "abort_on_error=1");
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.setStandardInputFile(QProcess::nullDevice());
    program.start(binary_path("tonequill"), QStringList());
    ASSERT_TRUE(program.waitForFinished(120000));
    const std::string output = QString::fromLocal8Bit(program.readAll()).toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(program.exitCode(), 1) << output;
    EXPECT_NE(output.find("could not connect to display"), std::string::npos) << output;
    EXPECT_NE(output.find("Fatal: "), std::string::npos) << output;
    EXPECT_NE(output.find("no Qt platform plugin could be initialized"), std::string::npos) << output;
}
