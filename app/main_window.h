#pragma once

#include <QMainWindow>
#include <QString>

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
    // Public: the application object hands its own events on while the window is shown.
    bool event(QEvent* event) override;
    // Console command "grey_diff": a whole number >= 0 becomes allowed_grey_adjust_diff.
    void console_grey_diff(const QString& argument);
    // Console command "export_extra".
    void console_export_extra();
    int allowed_grey_adjust_diff = 2;
    bool export_extra = false;

    // Colour-match engine: state and members.

    // LUT export.
};
