#pragma once

#include "lv/image/exif_response.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>

class QTimer;

namespace lv {

// One queued ExifTool command: the response to fill (null once its caller has given it up while the command was in
// flight: the answer is then consumed and dropped) and the command text without its terminator.
struct exif_task
{
    lv::exif_response* response = nullptr;
    QByteArray data;
    // How long the process may take to answer, from the moment the command is sent.
    int time_limit_ms = 0;
    // Whether the process has said it took the command in hand, and whether it was sent once more because the
    // process it went to had died before it did (the kernel ends an idle ExifTool first when memory runs short).
    bool taken = false;
    bool sent_again = false;
};

// Owns the stay-open ExifTool process; lives on the ExifTool thread, where all its slots run.
class child_process;

class exiftool_worker : public QObject
{
    Q_OBJECT
public:
    exiftool_worker();
    ~exiftool_worker() override;

    bool write(const QByteArray& bytes);
    static QByteArray gen_execute(int id);
    static QByteArray gen_marker(int id);
    // What the process writes to its standard error as it takes a command in hand.
    static QByteArray gen_taken_marker(int id);
    // Adds what the process wrote to its standard error to the line begun in pending, and hands back the whole lines
    // that are ExifTool's own messages, each with its line break; the echoes of gen_taken_marker are the bridge's
    // own and are left out, however the reads split them. The rest of a line stays in pending until its end comes,
    // or the process's (ended), or it is too long to be an echo and grows past max_pending_bytes.
    static QByteArray take_messages(QByteArray& pending, const QByteArray& text, bool ended = false);
    static constexpr int max_pending_bytes = 64 * 1024;
    // Where in output (which begins a line) the answer that marker ends ends: at the marker alone on its line; -1
    // while it has not come. A value is printed at the end of its line, and may end with the marker's text: that is
    // no end. searched: how far output has been searched for this marker (0 at first), moved on by the call, so that
    // each byte is searched about once however the output arrives.
    static int find_marker(const QByteArray& output, const QByteArray& marker, int& searched);

    // The script run with perl: the bundled one beside the application when present, else the system's.
    static QString script_path();

    // The process's address space: ExifTool streams what it reads and writes, and stays far below this with any real
    // file; a damaged file that sends it round a loop of directories ends here instead of taking the machine's memory.
    static constexpr std::uint64_t address_space_bytes = std::uint64_t(2) << 30;

private slots:
    bool send_restart();
    void read_output();
    void execute_task();

public slots:
    bool start();
    bool shutdown();
    // time_limit_ms: see exif_task; a command that takes longer ends the process, and the next starts a new one.
    void add_task(lv::exif_response* response, QByteArray data, int time_limit_ms);
    // Drops every reference to a response whose caller is done with it, so that the caller may delete it.
    void forget(lv::exif_response* response);
    // The same for a response whose caller gave up waiting (the user cancelled): its command, when in flight, ends
    // with the process at once, so that nothing keeps working for it; the commands queued behind go to a new one.
    void cancel(lv::exif_response* response);
    void verbose(bool value = true);
    void do_ping(bool value = true);

private:
    bool start_process(QIODevice::OpenMode mode, int wait_ms);
    void process_ended();
    // Ends every queued command at once with a failure, so that callers do not wait for an answer that
    // cannot come; the next command starts the process again.
    void fail_all_tasks(const QString& reason);
    // The command in flight has taken longer than its limit: ends the process and fails that command alone.
    void command_timed_out();
    // Kills and reaps the process with the command in flight, whose task it hands back; the queued ones stay.
    exif_task* end_command_in_flight();

    child_process* process;
    QTimer* command_timer;
    int command_time_limit_ms = 0;
    // Set while the worker itself ends the process, whose end then fails no queued command.
    bool ending_process = false;
    QIODevice::OpenMode restart_open_mode = QIODevice::ReadWrite | QIODevice::Text | QIODevice::Unbuffered;
    bool verbose_flag = false;
    bool ping = false;
    QList<exif_task*> tasks;
    bool busy = false;
    QByteArray marker;
    QByteArray output;
    // Where in output the search for the marker goes on: what lies before holds none.
    int searched = 0;
    // The standard error written since the command in flight was sent, until it says it took it.
    QByteArray errors;
    // The start of a line of standard error whose end is still to come (see take_messages).
    QByteArray error_line;
    bool stopping = false;
};

} // namespace lv
