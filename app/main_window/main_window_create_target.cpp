#include "main_window/main_window.h"

void MainWindow::update_color_chart_selected_point() {}
