#include "main_window/main_window.h"

#include "lv/shell/application_information_box.h"
#include "lv/shell/application_log.h"
#include "lv/image/image_freeimage.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QSettings>

#include <iostream>

MainWindow* MainWindow::instance_ = nullptr;

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    instance_ = this;
    setWindowTitle("Tonequill");
    resize(1280, 800);

    QFontDatabase::addApplicationFont(QStringLiteral(":/images/FreeSans.ttf"));
    QFontDatabase::addApplicationFont(QStringLiteral(":/images/FreeSansBold.ttf"));
    QApplication::setFont(QFont(QStringLiteral("FreeSans"), 12));

    if (lv::application_log* log = lv::application_log::instance()) {
        log->install_shortcuts(this);
        log->add_command(
            QStringLiteral("grey_diff"), [this](const QString& argument) { console_grey_diff(argument); }, false);
        log->add_command(
            QStringLiteral("export_extra"), [this](const QString&) { console_export_extra(); }, false);
    }
    lv::application_information_box::install(this, {});

    // Every output operation becomes one chunk of the log's capture, so lines reach it whole and at once.
    std::cout << std::unitbuf;
    std::cerr << std::unitbuf;

    lv::image_freeimage::ignore_non_d50_profile = true;
    const QString fallback = QSettings().value(QStringLiteral("d50_fallback_profile"), "srgb").toString();
    if (fallback == QLatin1String("srgb"))
        lv::image_freeimage::non_d50_profile_fallback = 0;
    else if (fallback == QLatin1String("adobe"))
        lv::image_freeimage::non_d50_profile_fallback = 1;
    init_colour_engine();
}

MainWindow::~MainWindow()
{
    if (instance_ == this)
        instance_ = nullptr;
}

bool MainWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FileOpen: {
        // Consumed in every case; a file (not a folder) goes to the preview area once the window has one.
        return true;
    }
    case QEvent::HoverMove: {
        QMouseEvent move(QEvent::HoverMove, mapFromGlobal(QCursor::pos()), Qt::NoButton, QApplication::mouseButtons(),
                         QApplication::keyboardModifiers());
        mouseMoveEvent(&move);
        return QMainWindow::event(event);
    }
    default:
        return QMainWindow::event(event);
    }
}

void MainWindow::console_grey_diff(const QString& argument)
{
    bool ok = false;
    const int value = argument.trimmed().toInt(&ok, 10);
    if (!ok || value < 0) {
        std::cerr << "grey_diff needs a whole number of 0 or more, not \"" << argument.trimmed() << "\"" << std::endl;
        return;
    }
    allowed_grey_adjust_diff = value;
    std::cout << "#### Set via command: "
              << "allowed_grey_adjust_diff"
              << ": " << value << " " << std::endl;
}

void MainWindow::console_export_extra()
{
    export_extra = true;
    std::cout << "#### Set via command: "
              << "export_extra"
              << ": "
              << "1"
              << " " << std::endl;
}
