#include "main_window/main_window.h"

#include "lv/shell/message_box.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <iostream>
#include <new>

lv::failure MainWindow::failure_of(std::exception_ptr thrown)
{
    lv::failure failure;
    try {
        std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
        failure.title = tr("Not enough memory");
        failure.text =
            tr("There is not enough memory to complete this action. Close other programs or work with smaller images.");
        return failure;
    } catch (const std::exception& e) {
        failure.text = tr("The action could not be completed.\n\n%1").arg(QString::fromLocal8Bit(e.what()).trimmed());
    } catch (...) {
        failure.text = tr("The action could not be completed.");
    }
    failure.title = tr("The action failed");
    return failure;
}

void MainWindow::report_later(std::exception_ptr failure)
{
    report(failure_of(failure));
}

void MainWindow::report_out_of_memory()
{
    report_later(std::make_exception_ptr(std::bad_alloc()));
}

void MainWindow::report(const lv::failure& failure)
{
    // A paint that fails fails again at every repaint, the open box's included: one box stands for the burst.
    if (std::find(pending_reports.begin(), pending_reports.end(), failure) != pending_reports.end())
        return;
    std::cerr << failure.title.toStdString() << ": " << QString(failure.text).replace('\n', ' ').toStdString()
              << std::endl;
    pending_reports.push_back(failure);
    if (pending_reports.size() > 1)
        return;
    QTimer::singleShot(0, this, [this] {
        while (!pending_reports.empty()) {
            // Over the window the user acted in (a dialog, the log window), where the box stood before it waited.
            QWidget* parent = QApplication::activeWindow();
            if (parent == nullptr || !parent->isVisible())
                parent = this;
            lv::message_box::show_failure(parent, pending_reports.front());
            pending_reports.erase(pending_reports.begin());
        }
    });
}
