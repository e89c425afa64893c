#include "startup.h"

#include "engine/color_point_meta_types.h"

#include "lv/foundation/global_storage.h"
#include "lv/image/image_crossbreed.h"
#include "lv/shell/application_log.h"
#include "lv/shell/language.h"
#include "lv/shell/proxy_style.h"
#include "lv/shell/qt_message_handler.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

#include <string>

void startup_before_application()
{
    qSetMessagePattern(QStringLiteral("%{time hh:mm:ss.zzz} %{if-category}%{category}: %{endif}%{message}"));
    lv::install_qt_message_handler(true, false);

    QCoreApplication::setOrganizationName(QStringLiteral("Lumenvale"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("lumenvale.com"));
    QCoreApplication::setApplicationName(QStringLiteral("Tonequill"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.3.0"));

    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);

    lv::global_storage<std::string, std::string>::set("image_logo", ":/images/Tonequill_Logo.png");
}

void startup_configure_application(QApplication& app)
{
    QApplication::setWindowIcon(QIcon(QStringLiteral(":images/icon.png")));

    auto* style = new lv::proxy_style;
    style->set_tooltip_delay(2000);
    QApplication::setStyle(style);

    register_color_point_meta_types();

    lv::image_crossbreed::out_of_memory_box = [](const QString& title, const QString& text) {
        QMessageBox::critical(nullptr, title, text, QMessageBox::Ok, QMessageBox::Ok);
    };

    // Installed whether or not they load; the last installed is consulted first, so the toolkit's
    // texts win over the application's and those over Qt's.
    const QString suffix = lv::get_language_suffix(QStringLiteral("lang"));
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
}
