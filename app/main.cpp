#include "main_window/main_window.h"
#include "startup.h"

#include "lv/shell/application.h"

int main(int argc, char** argv)
{
    startup_before_application();

    lv::application<MainWindow> app(argc, argv);
    const QString damaged_settings = startup_set_aside_damaged_settings();
    startup_configure_application(app);

    MainWindow* window = lv::main_window_factory<MainWindow>(app)();
    QApplication::setQuitOnLastWindowClosed(true);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    startup_report_damaged_settings(window, damaged_settings);

    return app.exec();
}
