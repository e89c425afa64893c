#include "main_window/main_window.h"

void MainWindow::color_chart_template_load() {}
