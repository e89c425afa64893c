/*
 * Keeps instance_ pointing at the window constructed last until that window is destroyed.
 */
#include "main_window.h"

MainWindow* MainWindow::instance_ = nullptr;

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    instance_ = this;
    setWindowTitle("Tonequill");
    resize(1280, 800);
}

MainWindow::~MainWindow()
{
    if (instance_ == this)
        instance_ = nullptr;
}
