#include "main_window/main_window.h"
#include "startup.h"

#include "lv/shell/application.h"

int main(int argc, char** argv)
{
    startup_before_application();

    lv::application<MainWindow> app(argc, argv);
    startup_configure_application(app);

    MainWindow* window = lv::main_window_factory<MainWindow>(app)();
    QApplication::setQuitOnLastWindowClosed(true);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();

    return app.exec();
}
