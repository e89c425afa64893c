#include "main_window.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication::setOrganizationName("Lumenvale");
    QApplication::setApplicationName("Tonequill");
    QApplication::setApplicationVersion("1.3.0");
    QApplication app(argc, argv);
    auto* window = new MainWindow(nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return app.exec();
}
