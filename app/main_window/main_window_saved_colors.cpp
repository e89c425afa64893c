#include "main_window/main_window.h"

void MainWindow::color_chart_saved_colors_load() {}

void MainWindow::load_selected_color_chart_saved_color() {}
