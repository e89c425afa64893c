#include "main_window/main_window.h"

void MainWindow::load_settings() {}

void MainWindow::save_settings() {}
