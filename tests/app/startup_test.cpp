#include "startup.h"

#include "lv/shell/application_log.h"
#include "lv/foundation/global_storage.h"
#include "lv/shell/proxy_style.h"
#include "lv/shell/qt_message_handler.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMetaType>
#include <QSettings>
#include <QStyle>
#include <QTranslator>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

// Runs the start-up steps on the test's application object with French stored as the language: the
// toolkit's French translation is compiled in, the application's own is not.
TEST(startup, observable_effects_in_order)
{
    QCoreApplication::setOrganizationName("Lumenvale");
    QCoreApplication::setApplicationName("Tonequill");
    QSettings().setValue("lang", "fr");
    startup_before_application();
    startup_configure_application(*qApp);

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

    // Fonts are compiled in.
    EXPECT_TRUE(QFile::exists(":/images/FreeSans.ttf"));
    EXPECT_TRUE(QFile::exists(":/images/FreeSansBold.ttf"));
    for (const char* suffix : {"de", "es", "fr", "it"})
        EXPECT_TRUE(QFile::exists(QString(":/translations/toolkit_%1.qm").arg(suffix))) << suffix;
    EXPECT_TRUE(QFile::exists(":/translations/de.qm"));

    delete log;
    QSettings().remove("lang");
}
