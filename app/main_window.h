#pragma once

#include <QMainWindow>

// The one main window of the program. Its members are declared here and defined by
// concern in main_window_*.cpp.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    static MainWindow* instance_;

    // Start-up, events, log console.

    // Colour-match engine: state and members.

    // LUT export.
};
