#pragma once

#include "lv/image/exif_response.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace lv {

// One queued ExifTool command: the response to fill (null once its caller has given it up while the command was in
// flight: the answer is then consumed and dropped) and the command text without its terminator.
struct exif_task
{
    lv::exif_response* response = nullptr;
    QByteArray data;
};

// Owns the stay-open ExifTool process; lives on the ExifTool thread, where all its slots run.
class exiftool_worker : public QObject
{
    Q_OBJECT
public:
    exiftool_worker();
    ~exiftool_worker() override;

    bool write(const QString& text);
    static QByteArray gen_execute(int id);
    static QByteArray gen_marker(int id);

    // The script run with perl: the bundled one beside the application when present, else the system's.
    static QString script_path();

private slots:
    bool send_restart();
    void read_output();
    void execute_task();

public slots:
    bool start();
    bool shutdown();
    void add_task(lv::exif_response* response, QByteArray data);
    // Drops every reference to a response whose caller is done with it, so that the caller may delete it.
    void forget(lv::exif_response* response);
    void verbose(bool value = true);
    void do_ping(bool value = true);

private:
    bool start_process(QIODevice::OpenMode mode, int wait_ms);
    void process_ended();
    // Ends every queued command at once with a failure, so that callers do not wait for an answer that
    // cannot come; the next command starts the process again.
    void fail_all_tasks(const QString& reason);

    QProcess* process;
    QIODevice::OpenMode restart_open_mode = QIODevice::ReadWrite | QIODevice::Text | QIODevice::Unbuffered;
    bool verbose_flag = false;
    bool ping = false;
    QList<exif_task*> tasks;
    bool busy = false;
    QByteArray marker;
    QByteArray output;
    bool stopping = false;
};

} // namespace lv
