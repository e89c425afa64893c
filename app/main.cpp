#include "main_window/main_window.h"
#include "main_window/settings_file_check.h"
#include "startup.h"

#include "lv/shell/application.h"

#include <memory>
#include <utility>

int main(int argc, char** argv)
{
    // The settings check reads the file in a child that is this program started again; it makes no window.
    if (const int check_result = run_settings_file_check(argc, argv); check_result >= 0)
        return check_result;
    startup_before_application();

    lv::application<MainWindow> app(argc, argv);
    // The program's one settings store, handed on to the window; opening it converts no value yet.
    damaged_settings damage;
    std::unique_ptr<settings_store> settings = startup_open_settings(damage);
    startup_configure_application(app, *settings);

    MainWindow* window = lv::main_window_factory<MainWindow>(app)(std::move(settings));
    QApplication::setQuitOnLastWindowClosed(true);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    startup_after_first_window();
    startup_report_damaged_settings(*window, damage);

    return app.exec();
}
