#include "main_window/main_window.h"

void MainWindow::set_mode(int new_mode)
{
    mode = new_mode >= 0 && new_mode <= 2 ? new_mode : 1;
    view_dirty = true;
}
