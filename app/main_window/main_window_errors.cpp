#include "main_window/main_window.h"

#include "lv/shell/message_box.h"

#include <QTimer>

#include <iostream>
#include <new>

bool MainWindow::run_user_action(const std::function<void()>& action)
{
    try {
        action();
        return true;
    } catch (const std::bad_alloc&) {
        report_out_of_memory();
    } catch (const std::exception& e) {
        report_action_failure(QString::fromLocal8Bit(e.what()).trimmed());
    }
    return false;
}

void MainWindow::report_out_of_memory()
{
    report_action_failure(QString());
}

void MainWindow::report_action_failure(const QString& reason)
{
    if (reason.isEmpty()) {
        std::cerr << "Not enough memory to complete the action." << std::endl;
        lv::message_box::critical(this, tr("Not enough memory"),
                                  tr("There is not enough memory to complete this action. Close other programs or "
                                     "work with smaller images."),
                                  QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    std::cerr << "The action failed: " << reason.toStdString() << std::endl;
    lv::message_box::critical(this, tr("The action failed"), tr("The action could not be completed.\n\n%1").arg(reason),
                              QMessageBox::Ok, QMessageBox::NoButton);
}

void MainWindow::report_later(const QString& reason)
{
    // From a paint or a signal of the image area: the box comes after it, and one box stands for a burst.
    if (report_pending)
        return;
    report_pending = true;
    QTimer::singleShot(0, this, [this, reason] {
        report_action_failure(reason);
        report_pending = false;
    });
}
