/*
 * Handles the window's input: files opened or dropped, mouse position, the blinking of the points
 * while F is held, and two console commands. The blink is shared between two methods: eventFilter
 * starts timer_blink and sets points_blink_phase on the press and clears both on the release,
 * while event clears them when the window loses activation. The console commands only set members,
 * and the grey one then calls update_image.
 */
#include "main_window/main_window.h"

#include "photoshop/photoshop_commands.h"

#include "lv/foundation/qstring_ostream.h"
#include "lv/views/widget_image_area.h"
#include "lv/widgets/button_combobox.h"

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

#include <iostream>

bool MainWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FileOpen: {
        const QString path = static_cast<QFileOpenEvent*>(event)->file();
        // A folder is not loaded, but the event still counts as handled.
        if (preview_area && !QFileInfo(path).isDir())
            preview_area->load_image(path);
        return true;
    }
    case QEvent::HoverMove: {
        // Hover moves arrive without a pressed button, so they are turned into a mouse move to
        // keep mouse_pos current. The position comes from the global cursor, mapped to this
        // window.
        QMouseEvent move(QEvent::HoverMove, mapFromGlobal(QCursor::pos()), Qt::NoButton, QApplication::mouseButtons(),
                         QApplication::keyboardModifiers());
        mouseMoveEvent(&move);
        return lv::main_window::event(event);
    }
    case QEvent::WindowDeactivate:
        // The release of F goes to the window that has the focus then: without this the points would blink on.
        if (timer_blink.isActive() || points_blink_phase) {
            timer_blink.stop();
            points_blink_phase = false;
            if (preview_area)
                preview_area->update();
        }
        return lv::main_window::event(event);
    default:
        return lv::main_window::event(event);
    }
}

// The base class sees every event first, and its answer is returned unless the key is F in this
// active window.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    const bool base = lv::main_window::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        // A press anywhere closes an open header drop-down, once the press itself has been handled.
        auto* combo = qobject_cast<lv::button_combobox*>(QApplication::focusWidget());
        if (combo && combo->popup && combo->popup->isVisible()) {
            // The combo may be deleted before the timer fires; the guarded pointer is then null
            // and the callback does nothing.
            QPointer<lv::button_combobox> guarded(combo);
            QTimer::singleShot(1, this, [guarded] {
                if (!guarded)
                    return;
                if (guarded->popup)
                    guarded->popup->hide();
                guarded->hidePopup();
                guarded->update();
            });
        }
        return base;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        // While a dialog is active its F keys pass through untouched.
        if (key->key() != Qt::Key_F || QApplication::activeWindow() != this)
            return base;
        // A held key sends repeated events, which would otherwise stop and restart the blink. They
        // are still consumed below.
        if (!key->isAutoRepeat()) {
            if (event->type() == QEvent::KeyPress && !timer_blink.isActive()) {
                timer_blink.start(250);
                // Set at once, so that the first change shows with the press and not 250 ms later.
                points_blink_phase = true;
                if (preview_area)
                    preview_area->update();
            } else if (event->type() == QEvent::KeyRelease) {
                timer_blink.stop();
                points_blink_phase = false;
                if (preview_area)
                    preview_area->update();
            }
        }
        return true;
    }
    default:
        return base;
    }
}

// Reached by real mouse moves and by the ones event makes from hover moves.
void MainWindow::mouseMoveEvent(QMouseEvent* event)
{
    mouse_pos = event->pos();
    QWidget::mouseMoveEvent(event);
}

void MainWindow::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    QWidget::keyPressEvent(event);
}

void MainWindow::keyReleaseEvent(QKeyEvent* event)
{
    QWidget::keyReleaseEvent(event);
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
    // The overlay has a fixed size, so it has to be resized with the window by hand.
    if (waiting_overlay)
        waiting_overlay->setFixedSize(event->size());
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
}

// Accepts any drag without looking at its content; load_mime gets the data at the drop.
void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    load_mime(event->mimeData(), 0);
}

QString MainWindow::get_ps_extra_text() const
{
    return photoshop_automation_hint();
}

// " 12 " sets 12, while "abc", an empty text or a number too large for an int sets 0. "-3" leaves
// the old value in place.
void MainWindow::console_grey_diff(const QString& argument)
{
    bool ok = false;
    int value = argument.trimmed().toInt(&ok, 10);
    // Text that is no number sets 0 (no grey-axis adjustment); a negative number is refused.
    if (!ok)
        value = 0;
    if (value < 0) {
        std::cerr << "grey_diff needs a whole number of 0 or more, not \"" << argument.trimmed() << "\"" << std::endl;
        return;
    }
    allowed_grey_adjust_diff = value;
    std::cout << "#### Set via command: "
              << "allowed_grey_adjust_diff"
              << ": " << value << " " << std::endl;
    // The value is part of colour_match_inputs, so a changed one makes the next
    // calc_before_after_lut compute again.
    update_image();
}

// Only switches the flag on; the command takes no argument to switch it off.
void MainWindow::console_export_extra()
{
    export_extra = true;
    std::cout << "#### Set via command: "
              << "export_extra"
              << ": "
              << "1"
              << " " << std::endl;
}
