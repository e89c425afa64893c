#include "startup.h"

#include "engine/color_point_meta_types.h"
#include "main_window/main_window.h"

#include "lv/foundation/global_storage.h"
#include "lv/shell/application_log.h"
#include "lv/shell/message_box.h"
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
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include "test_support.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "modal_answer.h"
#include "settings_file_fixtures.h"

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
        write_all(path, contents);

        // As the program starts: one store, opened before the check and handed on to the window, which converts
        // its values; it must hold nothing of the damaged file.
        auto settings = std::make_unique<settings_store>();
        const QString moved = startup_set_aside_damaged_settings(*settings);
        EXPECT_EQ(moved, path + ".damaged");
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(read_file(moved), contents);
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
        startup_report_damaged_settings(*window, moved);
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

    auto settings = std::make_unique<settings_store>();
    EXPECT_TRUE(startup_set_aside_damaged_settings(*settings).isEmpty());
    EXPECT_EQ(read_file(path), contents);
    EXPECT_FALSE(QFile::exists(path + ".damaged"));
    EXPECT_EQ(settings->value("settings_author").toString(), "A. Author, \"Studio\"");

    // Nothing to report, no box.
    auto window = restored_window();
    modal_answer box([](QMessageBox* b) { b->reject(); });
    startup_report_damaged_settings(*window, QString());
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

    auto settings = std::make_unique<settings_store>();
    EXPECT_TRUE(startup_set_aside_damaged_settings(*settings).isEmpty());
    EXPECT_EQ(read_file(path), contents);
    EXPECT_FALSE(QFile::exists(path + ".damaged"));

    auto window = std::make_unique<MainWindow>(nullptr, std::move(settings));
    EXPECT_TRUE(QTest::qWaitFor([&window] { return !window->holds_restore_flag; }, 10000));
    EXPECT_EQ(window->mode, 2);
    EXPECT_EQ(window->dir_save, "/stored/folder");
}
