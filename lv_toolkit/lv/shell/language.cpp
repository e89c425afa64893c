#include "lv/shell/language.h"

#include "lv/shell/message_box.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QUrl>
#include <QWidget>

namespace lv {

const std::vector<QLocale>& supported_languages()
{
    static const std::vector<QLocale> languages = {QLocale(QLocale::German), QLocale(QLocale::English)};
    return languages;
}

const std::map<QLocale::Language, QString>& language_suffixes()
{
    static const std::map<QLocale::Language, QString> table = {
        {QLocale::English, QStringLiteral("en")},
        {QLocale::French, QStringLiteral("fr")},
        {QLocale::German, QStringLiteral("de")},
        {QLocale::Korean, QStringLiteral("kr")},
    };
    return table;
}

QString get_lang_value_for_locale(const QLocale& locale)
{
    const auto found = language_suffixes().find(locale.language());
    return found == language_suffixes().end() ? QString() : found->second;
}

bool is_language_code(const QString& text)
{
    static const QRegularExpression code(QStringLiteral("^[a-z]{2}(_[A-Z]{2})?$"));
    return code.match(text).hasMatch();
}

QString language_suffix_for(const QString& stored, const QLocale& system)
{
    // The value is joined into resource and file paths: anything but a language code counts as unset.
    if (is_language_code(stored))
        return stored;
    const QLocale::Language language = system.language();
    const auto found = language_suffixes().find(language);
    if (found != language_suffixes().end()) {
        const QLocale language_only(language);
        for (const QLocale& supported : supported_languages())
            if (supported == language_only)
                return found->second;
    }
    return language_suffixes().at(QLocale::English);
}

QString language_suffix(const QString& stored)
{
    return language_suffix_for(stored, QLocale::system());
}

bool ask_for_application_restart_if_language_changed(QWidget* parent, const QString& previous, const QString& current)
{
    if (current == previous)
        return false;
    const auto answer = message_box::question(
        parent, QObject::tr("Application language changed"),
        QObject::tr("The application language has been changed.\nThe application needs to be restarted to use "
                    "the new language."),
        QObject::tr("Continue working"), QObject::tr("Quit now"), QMessageBox::Yes);
    if (answer != QMessageBox::No)
        return false;
    // Closing the window, not ending the event loop, lets it save its settings and working state on the
    // way out; the application quits when its last window has closed.
    if (parent)
        parent->window()->close();
    else
        QApplication::closeAllWindows();
    return true;
}

void open_help(const QString& path_template, QString suffix)
{
    QString path = path_template.arg(suffix);
    if (!QFile::exists(path)) {
        suffix = QStringLiteral("en");
        path = path_template.arg(suffix);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Could not open help file for language" << suffix << "with template" << path_template
                   << "resulting in" << path;
        return;
    }
    QString page = QString::fromUtf8(file.readAll());
    page.replace(QStringLiteral("Ctrl"), QStringLiteral("Cmd"));
    page.replace(QStringLiteral("Strg"), QStringLiteral("Cmd"));
    page.replace(QStringLiteral("StXrg"), QStringLiteral("Ctrl"));
    page.replace(QStringLiteral("CtXrl"), QStringLiteral("Ctrl"));

    // A private file of our own: a fixed name in the shared temporary folder could be planted or read
    // by another user. It stays after we return, for the browser to load.
    const QString application = QCoreApplication::applicationName().toLower().remove(QLatin1Char(' '));
    QTemporaryFile output(QDir::tempPath() + QStringLiteral("/%1_help_%2_XXXXXX.html").arg(application, suffix));
    output.setAutoRemove(false);
    if (!output.open())
        return;
    output.write(page.toUtf8());
    output.flush();
    output.close();
    QDesktopServices::openUrl(QUrl::fromLocalFile(output.fileName()));
}

void install_qsettings_global_redirect() {}

} // namespace lv
