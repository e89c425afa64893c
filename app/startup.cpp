#include "startup.h"

#include "engine/color_point_meta_types.h"
#include "main_window/main_window.h"
#include "main_window/settings_file_check.h"
#include "main_window/settings_keys.h"
#include "main_window/settings_store.h"

#include "lv/foundation/global_storage.h"
#include "lv/shell/application_log.h"
#include "lv/shell/language.h"
#include "lv/shell/message_box.h"
#include "lv/shell/proxy_style.h"
#include "lv/shell/qt_message_handler.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QTranslator>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

namespace {

const char* const gl_integration_variable = "QT_XCB_GL_INTEGRATION";
// Whether startup_before_application set the variable, for startup_after_first_window to take it back.
bool gl_integration_switched_off = false;
// Set-aside copies of damaged settings files before the next one stays where it is.
constexpr int damaged_copies_kept = 1000;

// Before the window can report (and for a fatal error, after which nothing runs again): a box at once.
void show_failure_at_once(const lv::failure& failure)
{
    lv::message_box::show_failure(nullptr, failure);
}

// Moves the damaged file to the first free name of "<file>.damaged", "<file>.damaged.2", ...: a name that is
// taken (an earlier copy, even a folder) is never replaced. Returns the new name, or empty with the system's reason.
QString move_aside(const QString& path, QString& reason)
{
    const QByteArray from = QFile::encodeName(path);
    for (int number = 1; number <= damaged_copies_kept; ++number) {
        const QString to = path + ".damaged" + (number == 1 ? QString() : "." + QString::number(number));
        const QByteArray name = QFile::encodeName(to);
        int result = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, name.constData(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the flag: the name is looked at first.
            struct stat taken
            {
            };
            if (::lstat(name.constData(), &taken) == 0)
                continue;
            result = ::rename(from.constData(), name.constData());
        }
        if (result == 0)
            return to;
        if (errno != EEXIST && errno != ENOTEMPTY) {
            reason = QString::fromLocal8Bit(std::strerror(errno));
            return QString();
        }
    }
    reason = QStringLiteral("%1 earlier copies are in the way").arg(damaged_copies_kept);
    return QString();
}

} // namespace

void startup_before_application()
{
    // A file size limit (ulimit -f, a quota's) fails the write that passes it with EFBIG, which the save reports and
    // cleans up after, instead of ending the program mid-save. Programs started from here inherit this; none relies on
    // the signal.
    std::signal(SIGXFSZ, SIG_IGN);
    qSetMessagePattern(QStringLiteral("%{time hh:mm:ss.zzz} %{if-category}%{category}: %{endif}%{message}"));
    lv::install_qt_message_handler(true, false, show_failure_at_once);

    QCoreApplication::setOrganizationName(QStringLiteral("Lumenvale"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("lumenvale.com"));
    QCoreApplication::setApplicationName(QStringLiteral("Tonequill"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.3.0"));

    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    // The window paints with the raster engine alone; on X, Qt's GLX support would load the display's OpenGL
    // driver at start-up for nothing (Mesa's software driver brings some 50 MB of LLVM). A value set by the user
    // stands.
    if (!qEnvironmentVariableIsSet(gl_integration_variable)) {
        qputenv(gl_integration_variable, "none");
        gl_integration_switched_off = true;
    }

    lv::global_storage<std::string, std::string>::set("image_logo", ":/images/Tonequill_Logo.png");
}

void startup_after_first_window()
{
    // Qt has chosen its OpenGL support with the first window; the programs started from here get the environment
    // the program was started with.
    if (gl_integration_switched_off)
        qunsetenv(gl_integration_variable);
    gl_integration_switched_off = false;
}

void startup_configure_application(QApplication& app, const settings_store& settings)
{
    QApplication::setWindowIcon(QIcon(QStringLiteral(":images/icon.png")));

    auto* style = new lv::proxy_style;
    style->set_tooltip_delay(2000);
    QApplication::setStyle(style);

    register_color_point_meta_types();

    // Installed whether or not they load; the last installed is consulted first, so the toolkit's
    // texts win over the application's and those over Qt's.
    const QString suffix = lv::language_suffix(read_setting(settings, settings_keys::lang));
    const QString files[] = {
        QLibraryInfo::location(QLibraryInfo::TranslationsPath) + "/qt_" + suffix,
        ":/translations/" + suffix,
        ":/translations/toolkit_" + suffix,
    };
    for (const QString& file : files) {
        auto* translator = new QTranslator(&app);
        translator->load(file);
        QCoreApplication::installTranslator(translator);
    }

    lv::application_log::init(&app);
    lv::application_log::instance()->report = show_failure_at_once;
}

std::unique_ptr<settings_store> startup_open_settings(damaged_settings& damage)
{
    damage = damaged_settings();
    // Qt reads the file as the store opens: the check comes first.
    const QString path = settings_store::default_file_name();
    settings_check_options options;
    options.program = QCoreApplication::applicationFilePath();
    options.record_path = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/settings_check";
    if (settings_file_is_sound(path, options))
        return std::make_unique<settings_store>();

    QString reason;
    const QString moved_to = move_aside(path, reason);
    if (moved_to.isEmpty()) {
        qWarning("The settings file %s is damaged and could not be moved aside: %s; the program runs with its "
                 "default settings, kept in memory only, and writes nothing over the file",
                 qUtf8Printable(path), qUtf8Printable(reason));
        damage.path = path;
        damage.kept_because = reason;
        return settings_store::in_memory();
    }
    qWarning("The settings file %s is damaged; moved aside to %s", qUtf8Printable(path), qUtf8Printable(moved_to));
    damage.path = moved_to;
    return std::make_unique<settings_store>();
}

void startup_report_damaged_settings(MainWindow& window, const damaged_settings& damage)
{
    if (!damage.found())
        return;
    const QString file = QDir::toNativeSeparators(damage.path);
    const QString text =
        damage.kept_because.isEmpty()
            ? QCoreApplication::translate("startup", "The settings file is damaged and cannot be read. It has been "
                                                     "moved aside as\n%1\n\nTonequill starts with its default "
                                                     "settings.")
                  .arg(file)
            : QCoreApplication::translate("startup", "The settings file\n%1\nis damaged and cannot be read. It could "
                                                     "not be moved aside (%2), so it stays where it is, unchanged."
                                                     "\n\nTonequill starts with its default settings and saves no "
                                                     "setting changed until it ends.")
                  .arg(file, damage.kept_because);
    // The report shows it from the event loop, so the box comes over the window once it is on screen.
    window.report({lv::failure::level::warning, QCoreApplication::translate("startup", "Damaged settings"), text});
}
