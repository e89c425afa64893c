#include "main_window/main_window.h"

void MainWindow::do_load_before_image(const QString& path, bool transient)
{
    load_file_into_slot(path, 1);
    if (transient)
        image_before_file.clear();
}

void MainWindow::do_load_after_image(const QString& path, bool transient)
{
    load_file_into_slot(path, 2);
    if (transient)
        image_after_file.clear();
}
