#pragma once

#include <QMainWindow>

namespace lv {

// The base of the program's main window: a QMainWindow with a meta-object of its own, so that
// start-up and the toolkit can name the window's kind without knowing the application's class.
class main_window : public QMainWindow
{
    Q_OBJECT
public:
    explicit main_window(QWidget* parent = nullptr) : QMainWindow(parent) {}
    ~main_window() override = default;
};

} // namespace lv
