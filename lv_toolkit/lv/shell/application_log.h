#pragma once

#include "lv/foundation/copy_streambuf.h"
#include "lv/foundation/failure.h"
#include "lv/foundation/qstring_ostream.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class QLineEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QWidget;

namespace lv {

// The process-wide log: captures standard output and standard error while still passing them on, and
// shows the text in a window with one tab per category, a filter field that doubles as a console
// command line, and buttons to save the log to the Desktop, clear it and show a network report.
class application_log : public QObject
{
    Q_OBJECT

public:
    using command_handler = std::function<void(const QString& argument)>;

    // Text captured while the window is hidden is kept up to this size (the newest part).
    static constexpr std::size_t capture_limit = 4 * 1024 * 1024;

    explicit application_log(QObject* parent = nullptr);
    ~application_log() override;

    // Creates the one instance (once) and installs the capture.
    static void init(QObject* parent);
    // Null before init.
    static application_log* instance();

    // Captures the standard streams (once per process) and registers "help".
    void install();

    // The name is compared in lower case; a name that is already registered keeps its first handler.
    void add_command(const QString& name, command_handler handler, bool hidden = false);
    // Ctrl+Shift+L and Ctrl+Shift+R open the log window while the widget's window is active.
    void install_shortcuts(QWidget* widget);

    static QString network_report();

    // The log window (hidden until open_log_window shows it).
    QWidget* window() const { return window_; }

    // Where the log hands what it failed to do (saving the log); the owner shows it. Unset, it is printed.
    failure_sink report;

public slots:
    void open_log_window();
    // The saved file's path; empty when nothing or not everything could be written.
    QString save_log();
    void add_data(const QString& name, const QString& data);

private:
    struct category
    {
        QString name;
        QTextEdit* view = nullptr;
        QString text;
        int tab_index = -1;
    };
    struct command
    {
        command_handler handler;
        bool hidden = false;
    };

    void append_capture(const char* data, std::size_t size);
    void transfer();
    category& category_named(const QString& name);
    QString filtered(const QString& text) const;
    void refilter_current();
    void run_console_command();
    void clear_log();
    void show_network_report();
    void save_clicked();
    void print_help() const;
    QString save_text();
    void hand_up(const failure& failed);

    QWidget* window_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QPushButton* save_button_ = nullptr;
    QPushButton* clear_button_ = nullptr;
    QPushButton* network_button_ = nullptr;
    QTabWidget* tabs_ = nullptr;

    // Written by every printing thread, taken by the GUI thread; guarded by capture_mutex_.
    std::mutex capture_mutex_;
    std::string capture_;
    QTimer transfer_timer_;

    bool installed_ = false;
    std::unique_ptr<copy_streambuf<char>> capture_out_;
    std::unique_ptr<copy_streambuf<char>> capture_err_;

    std::map<QString, category> categories_;
    std::map<QString, command> commands_;
};

} // namespace lv
