/*
 * Declares modal, dark-styled counterparts of QInputDialog's static getters, together with the two
 * functions that give a dialog its style. The getters block until the user closes the dialog and
 * report acceptance through ok, which may be null.
 */
#pragma once

#include <QInputDialog>
#include <QLineEdit>
#include <QStringList>

namespace lv {

// Dark styles of a QInputDialog: bordered dark buttons, or the flat borderless form.
void style_dialog(QInputDialog& dialog);
// Both style functions replace the dialog's style sheet and its window flags, so call them before
// the dialog is shown.
void style_dialog_flat(QInputDialog& dialog);

// Dark replacements of Qt's static input dialogs (same parameters; get_text also takes the button captions).
class input_dialog
{
public:
    // Returns a null string when cancelled.
    static QString get_text(QWidget* parent, const QString& title, const QString& label,
                            QLineEdit::EchoMode echo = QLineEdit::Normal, const QString& text = QString(),
                            bool* ok = nullptr, Qt::WindowFlags flags = Qt::WindowFlags(),
                            Qt::InputMethodHints hints = Qt::ImhNone, const QString& ok_text = QString(),
                            const QString& cancel_text = QString());
    static QString get_multi_line_text(QWidget* parent, const QString& title, const QString& label,
                                       const QString& text = QString(), bool* ok = nullptr,
                                       Qt::WindowFlags flags = Qt::WindowFlags(),
                                       Qt::InputMethodHints hints = Qt::ImhNone);
    // Returns the given value when cancelled; with the default of one decimal, a finer starting
    // value is shown rounded.
    static double get_double(QWidget* parent, const QString& title, const QString& label, double value = 0,
                             double minimum = -2147483647, double maximum = 2147483647, int decimals = 1,
                             bool* ok = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    // Returns the given value, even one outside the range, when cancelled.
    static int get_int(QWidget* parent, const QString& title, const QString& label, int value = 0,
                       int minimum = -2147483647, int maximum = 2147483647, int step = 1, bool* ok = nullptr,
                       Qt::WindowFlags flags = Qt::WindowFlags());
    // Starts with an empty text if current is not an index of items, and returns the starting text
    // when cancelled.
    static QString get_item(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                            int current = 0, bool editable = true, bool* ok = nullptr,
                            Qt::WindowFlags flags = Qt::WindowFlags(), Qt::InputMethodHints hints = Qt::ImhNone);

    // Chooses the flat style for every dialog opened afterwards.
    static bool new_flat_style;
};

} // namespace lv
