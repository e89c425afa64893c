/*
 * Shows modal message boxes in a dark style and hands back the standard button that was clicked.
 * The static forms only choose the icon, the buttons and their captions; run does the work: it
 * builds a box without buttons, adds the wanted ones one at a time, picks the default, sets the
 * captions and blocks in exec until there is an answer. The constructor sets the style sheet, so a
 * box built directly is dark too, but the icon label's style, the choice of default and the log
 * belong to run alone.
 */
#include "lv/shell/message_box.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

#include <utility>
#include <vector>

namespace lv {

// Read by run after the answer, so it can be switched while a box is open. Boxes that callers
// build and execute themselves do not log.
bool message_box::verbose = false;

namespace {

const char* const box_style_sheet =
    "* {background-color: rgb(47,47,47);color: rgb(198,213,210); }"
    "/*QAbstractButton { background-color: rgb(36,36,36);background-image: none;border-image: none; }*/"
    "QAbstractButton{padding-left:0.5em; padding-top: 0.5ex; padding-right: 0.5em; padding-bottom: 0.25ex; "
    "border-style:none;border-width:3px;border-image:url(:/gui/button/dark_normal.png) 3 stretch;}"
    "QAbstractButton::pressed{border-style:none;border-width:3px;"
    "border-image:url(:/gui/button/dark_pressed.png) 3 stretch;}"
    "QAbstractButton::hover{color:#f0f0f0;}"
    "QAbstractButton::disabled{color:rgba(129,136,133,50%);}";

const char* const icon_label_style_sheet =
    "background: none; background-color: rgb(47,47,47); color: rgb(184,196,191);";

using button_texts = std::vector<std::pair<QMessageBox::StandardButton, QString>>;

QMessageBox::StandardButton run(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                                QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button,
                                const button_texts& texts = {})
{
    // NoButton, because the loop below needs each button's pointer and role as it is added. If
    // `buttons` is empty, QMessageBox provides an OK button of its own.
    message_box box(icon, title, text, QMessageBox::NoButton, parent);
    // The name is Qt's internal one for the icon label; without such a child the box's own style
    // stays.
    if (auto* icon_label = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label")))
        icon_label->setStyleSheet(QString::fromLatin1(icon_label_style_sheet));

    auto* button_box = box.findChild<QDialogButtonBox*>();
    // Standard buttons are single bits, so doubling walks through them from Ok (0x400) up. For Yes
    // | No, which is 0x14000, the flag test passes at 0x4000 and at 0x10000.
    for (unsigned value = QMessageBox::Ok; value <= QMessageBox::RestoreDefaults; value <<= 1) {
        const auto standard = static_cast<QMessageBox::StandardButton>(value);
        if (!buttons.testFlag(standard))
            continue;
        QPushButton* button = box.addButton(standard);
        if (button == nullptr || box.defaultButton() != nullptr)
            continue;
        const bool accepts = button_box != nullptr && button_box->buttonRole(button) == QDialogButtonBox::AcceptRole;
        // Without a requested default, the first button with the accept role gets it: Ok in Ok |
        // Cancel. Yes has a role of its own, so for Yes | No with NoButton the loop sets no
        // default and leaves that to Qt. A requested default that is not among `buttons` sets none
        // either.
        if ((default_button == QMessageBox::NoButton && accepts) || default_button == standard)
            box.setDefaultButton(button);
    }
    for (const auto& [standard, button_text] : texts)
        if (QAbstractButton* button = box.button(standard))
            button->setText(button_text);

    const int result = box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // Cancel stands for "no click", even in a box that offers no Cancel button.
    const bool none = result == -1 || clicked == nullptr;
    const QMessageBox::StandardButton answer = none ? QMessageBox::Cancel : box.standardButton(clicked);

    // Logs the caption as shown, so a replaced text appears instead of the standard name.
    // `clicked` may be null and is read only when there is an answer.
    if (message_box::verbose)
        qDebug("MessageBox \"%s\" \"%s\": %s", title.toUtf8().constData(), text.toUtf8().constData(),
               none ? "Cancel" : clicked->text().toUtf8().constData());
    return answer;
}

} // namespace

message_box::message_box(Icon icon, const QString& title, const QString& text, StandardButtons buttons, QWidget* parent)
    : QMessageBox(icon, title, text, buttons, parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setStyleSheet(QString::fromLatin1(box_style_sheet));
}

QMessageBox::StandardButton message_box::information(QWidget* parent, const QString& title, const QString& text,
                                                     StandardButtons buttons, StandardButton default_button)
{
    return run(parent, Information, title, text, buttons, default_button);
}

QMessageBox::StandardButton message_box::question(QWidget* parent, const QString& title, const QString& text,
                                                  StandardButtons buttons, StandardButton default_button)
{
    return run(parent, Question, title, text, buttons, default_button);
}

QMessageBox::StandardButton message_box::question(QWidget* parent, const QString& title, const QString& text,
                                                  const QString& button0_text, const QString& button1_text,
                                                  StandardButton default_button)
{
    return run(parent, Question, title, text, Yes | No, default_button, {{Yes, button0_text}, {No, button1_text}});
}

QMessageBox::StandardButton message_box::question(QWidget* parent, const QString& title, const QString& text,
                                                  const QString& button0_text, const QString& button1_text,
                                                  const QString& button2_text, StandardButton default_button)
{
    return run(parent, Question, title, text, Yes | No | Cancel, default_button,
               {{Yes, button0_text}, {No, button1_text}, {Cancel, button2_text}});
}

QMessageBox::StandardButton message_box::question(QWidget* parent, const QString& title, const QString& text,
                                                  const QString& button0_text, const QString& button1_text,
                                                  const QString& button2_text, const QString& button3_text,
                                                  StandardButton default_button)
{
    // Mind the order of the texts: the third belongs to YesToAll and the fourth to NoToAll, while
    // the first two are Yes and No.
    return run(parent, Question, title, text, Yes | YesToAll | No | NoToAll, default_button,
               {{Yes, button0_text}, {No, button1_text}, {YesToAll, button2_text}, {NoToAll, button3_text}});
}

QMessageBox::StandardButton message_box::warning(QWidget* parent, const QString& title, const QString& text,
                                                 StandardButtons buttons, StandardButton default_button)
{
    return run(parent, Warning, title, text, buttons, default_button);
}

QMessageBox::StandardButton message_box::critical(QWidget* parent, const QString& title, const QString& text,
                                                  StandardButtons buttons, StandardButton default_button)
{
    return run(parent, Critical, title, text, buttons, default_button);
}

QMessageBox::StandardButton message_box::critical(QWidget* parent, const QString& title, const QString& text,
                                                  const QString& button0_text, const QString& button1_text,
                                                  StandardButton default_button)
{
    return run(parent, Critical, title, text, Yes | No, default_button, {{Yes, button0_text}, {No, button1_text}});
}

// Returns once the user has dismissed the box; with Ok as the only button there is no answer to
// pass on. A new severity needs its own case, since a value without one shows nothing.
void message_box::show_failure(QWidget* parent, const failure& shown)
{
    switch (shown.severity) {
    case failure::level::critical:
        critical(parent, shown.title, shown.text);
        return;
    case failure::level::warning:
        warning(parent, shown.title, shown.text);
        return;
    case failure::level::information:
        information(parent, shown.title, shown.text);
        return;
    }
}

} // namespace lv
