#pragma once

#include <QLocale>
#include <QString>

#include <map>
#include <vector>

class QWidget;

namespace lv {

// The interface languages the user can choose.
const std::vector<QLocale>& supported_languages();

// Translation suffix per language; French and Korean have one without being offered.
const std::map<QLocale::Language, QString>& language_suffixes();

// The table's suffix for the locale's language, empty when it has none.
QString get_lang_value_for_locale(const QLocale& locale);

// True for a language code ("de", "pt_BR"): the only stored values that may become part of a path.
bool is_language_code(const QString& text);

// The suffix for a stored value: the value itself when it is a language code, else the system
// language when it is supported, else "en".
QString language_suffix_for(const QString& stored, const QLocale& system);

// The suffix for a stored value on this system; the caller reads the value from its settings.
QString language_suffix(const QString& stored);

// Asks whether to quit when the language now chosen (its suffix, `current`) differs from the running one
// (`previous`); true when the user chose to quit: the parent's window (every window without a parent) has then
// been closed normally.
bool ask_for_application_restart_if_language_changed(QWidget* parent, const QString& previous, const QString& current);

// Shows the help page for the language of the suffix ("%1" in the template), else the English one, in the browser.
void open_help(const QString& path_template, QString suffix);

// Kept for hosts that redirect QSettings; this application's settings stay where Qt puts them.
void install_qsettings_global_redirect();

} // namespace lv
