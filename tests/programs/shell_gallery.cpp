// Shows the log window and the information box as the program does and saves a picture of each into
// the folder given as the first argument (default: the current folder). Run under a real display or
// Xvfb to see the dark style: xvfb-run build/<dir>/tests/shell_gallery /tmp/shots
#include "startup.h"

#include "main_window/settings_store.h"

#include "lv/shell/application_information_box.h"
#include "lv/shell/application_log.h"
#include "lv/shell/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <iostream>

int main(int argc, char** argv)
{
    startup_before_application();
    QApplication app(argc, argv);
    startup_configure_application(app, settings_store());
    QFontDatabase::addApplicationFont(":/images/FreeSans.ttf");
    QFontDatabase::addApplicationFont(":/images/FreeSansBold.ttf");
    QApplication::setFont(QFont("FreeSans", 12));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(folder);

    lv::application_log* log = lv::application_log::instance();
    std::cout << std::unitbuf;
    std::cout << "Loaded To Match image: /home/user/Pictures/IMG_0042.CR2 (6000 x 4000)" << std::endl;
    qInfo("Display profile: sRGB IEC61966-2.1");
    qWarning("QFont::setPointSize: Point size <= 0 (-1), must be greater than 0");
    std::cerr << "Refused: /home/user/Pictures/broken.tif is not an image FreeImage can read" << std::endl;
    log->add_data("ExifTool", "ExifTool 12.57 started\n");
    log->open_log_window();

    QTimer::singleShot(400, [&] {
        log->window()->grab().save(folder + "/log_window.png");
        QTimer::singleShot(0, [&] {
            QTimer::singleShot(300, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    box->grab().save(folder + "/information_box.png");
                    box->button(QMessageBox::Ok)->click();
                }
            });
            lv::message_box::information(log->window(), "Application Information",
                                         lv::application_information_box::text({}), QMessageBox::Ok,
                                         QMessageBox::NoButton);
            QTimer::singleShot(300, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    box->grab().save(folder + "/question_box.png");
                    box->button(QMessageBox::No)->click();
                }
            });
            lv::message_box::question(log->window(), "Clear application logs",
                                      "Do you really want to clear the application logs?",
                                      QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
            app.quit();
        });
    });
    const int result = app.exec();
    delete log;
    return result;
}
