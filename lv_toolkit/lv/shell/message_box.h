#pragma once

#include "lv/foundation/failure.h"

#include <QMessageBox>
#include <QString>

namespace lv {

// The toolkit's modal message box in the dark style. The static forms mirror QMessageBox's and return the
// standard button that was clicked (Cancel when the box was closed without one).
class message_box : public QMessageBox
{
public:
    // When set, every box logs its title, text and answer.
    static bool verbose;

    message_box(Icon icon, const QString& title, const QString& text, StandardButtons buttons = NoButton,
                QWidget* parent = nullptr);

    static StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                      StandardButtons buttons = Ok, StandardButton default_button = NoButton);

    static StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                   StandardButtons buttons = StandardButtons(Yes | No),
                                   StandardButton default_button = NoButton);
    // Yes carries the first text, No the second.
    static StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                   const QString& button0_text, const QString& button1_text,
                                   StandardButton default_button = NoButton);
    // Yes, No and Cancel carry the three texts.
    static StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                   const QString& button0_text, const QString& button1_text,
                                   const QString& button2_text, StandardButton default_button = NoButton);
    // Yes, No, Yes to All and No to All carry the four texts.
    static StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                   const QString& button0_text, const QString& button1_text,
                                   const QString& button2_text, const QString& button3_text,
                                   StandardButton default_button = NoButton);

    static StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                  StandardButtons buttons = Ok, StandardButton default_button = NoButton);

    static StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                   StandardButtons buttons = Ok, StandardButton default_button = NoButton);
    // Yes carries the first text, No the second.
    static StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                   const QString& button0_text, const QString& button1_text,
                                   StandardButton default_button = NoButton);

    // A failure in the box of its severity, with an OK button, at once.
    static void show_failure(QWidget* parent, const failure& shown);
};

} // namespace lv
