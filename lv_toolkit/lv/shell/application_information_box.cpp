/*
 * Builds one block of plain text from system, compiler and application data, the component
 * versions and the caller's entries, and shows it in a message box when a shortcut fires.
 * Installing captures the extra entries once; the rest is gathered anew by text() at each key
 * press.
 */
#include "lv/shell/application_information_box.h"

#include "lv/shell/git_version.h"
#include "lv/shell/message_box.h"

#include <QCoreApplication>
#include <QObject>
#include <QShortcut>
#include <QSysInfo>
#include <QWidget>

namespace lv {

namespace {

#if defined(__clang__)
// Clang defines __GNUC__ as well, so it has to be tested before GCC.
const char* const compiler_name = "clang";
#elif defined(__GNUC__)
const char* const compiler_name = "GCC";
#else
const char* const compiler_name = "Compiler";
#endif

// "Mmm d yyyy hh:mm:ss": __DATE__ pads a one-digit day with a blank.
QString build_date_time()
{
    return QString::fromLatin1(__DATE__ " " __TIME__).simplified();
}

} // namespace

QString application_information_box::text(const QMap<QString, QString>& extra)
{
    QString text;
    text += QStringLiteral("OS: %1\n").arg(QSysInfo::prettyProductName());
    text += QStringLiteral("ABI: %1\n").arg(QSysInfo::buildAbi());
    text += QString::fromLatin1(compiler_name) + " Version: \"" + QString::fromLatin1(__VERSION__) + "\"\n";
    text += QStringLiteral("\nApplication: %1\nVersion: %2\n")
                .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion());
    text += "Build: " + build_date_time() + "\n";
    text += "\n" + QString::fromStdString(git_version::versions_formatted());
    if (!extra.isEmpty()) {
        text += "\n";
        for (auto entry = extra.cbegin(); entry != extra.cend(); ++entry)
            text += QStringLiteral("%1:\t\t%2\n").arg(entry.key(), entry.value());
    }
    return text;
}

void application_information_box::install(QWidget* widget, QMap<QString, QString> extra)
{
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G), widget);
    // Works from whichever window of the application is active, as long as the widget lives.
    // Installing it on a second widget would make the keys ambiguous, and Qt then does not emit
    // activated.
    shortcut->setContext(Qt::ApplicationShortcut);
    QObject::connect(shortcut, &QShortcut::activated, widget, [widget, extra] {
        message_box::information(widget, QStringLiteral("Application Information"), text(extra), QMessageBox::Ok,
                                 QMessageBox::NoButton);
    });
}

} // namespace lv
