#include "lv/image/exiftool_worker.h"

#include "lv/foundation/child_process.h"
#include "lv/foundation/qstring_ostream.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <iostream>

namespace lv {

namespace {

void log_messages(const QByteArray& messages)
{
    if (!messages.isEmpty())
        qDebug("exiftool cerr: '%s'", messages.constData());
}

// "--sort": the tags in the order ExifTool found them. Every answer is parsed into a map, so ExifTool's sort (by
// group where groups are asked for) would be work for nothing on every read.
QStringList process_arguments()
{
    return {exiftool_worker::script_path(),
            "-stay_open",
            "1",
            "-@",
            "-",
            "-common_args",
            "-charset",
            "filename=utf8",
            "-args",
            "--sort",
            "-fast",
            "-userParam",
            QString("processOwner=%1").arg(QCoreApplication::applicationName())};
}

} // namespace

exiftool_worker::exiftool_worker() : process(new child_process(this)), command_timer(new QTimer(this))
{
    process->setProgram("perl");
    process->setArguments(process_arguments());
    // Perl grows its heap in many small steps while it compiles ExifTool's modules.
    process->setProcessEnvironment(child_process::huge_page_environment());
    child_process::limits limits;
    limits.address_space_bytes = address_space_bytes;
    limits.no_core_file = true;
    // Restarted for the next command when the kernel must end something.
    limits.oom_score_adj = 1000;
    process->set_limits(limits);
    command_timer->setSingleShot(true);
    connect(command_timer, &QTimer::timeout, this, &exiftool_worker::command_timed_out);
    process->setReadChannel(QProcess::StandardOutput);
    connect(process, &child_process::readyReadStandardOutput, this, &exiftool_worker::read_output);
    connect(process, &child_process::readyReadStandardError, this, [this] {
        const QByteArray text = process->readAllStandardError();
        if (busy && !tasks.isEmpty() && tasks.first()->response && !tasks.first()->taken) {
            errors += text;
            tasks.first()->taken = errors.contains(gen_taken_marker(tasks.first()->response->id));
        }
        log_messages(take_messages(error_line, text));
    });
    connect(process, &child_process::finished, this, &exiftool_worker::process_ended);
}

exiftool_worker::~exiftool_worker()
{
    shutdown();
    qDeleteAll(tasks);
}

QString exiftool_worker::script_path()
{
    const QString bundled = QCoreApplication::applicationDirPath() + "/../Resources/exiftool/exiftool";
    if (QFileInfo::exists(bundled))
        return bundled;
    return "/usr/bin/exiftool";
}

QByteArray exiftool_worker::gen_execute(int id)
{
    return QString("\n-execute%1\n").arg(id).toUtf8();
}

QByteArray exiftool_worker::gen_marker(int id)
{
    return QString("{ready%1}\n").arg(id).toUtf8();
}

QByteArray exiftool_worker::gen_taken_marker(int id)
{
    return QString("{taken%1}\n").arg(id).toUtf8();
}

QByteArray exiftool_worker::take_messages(QByteArray& pending, const QByteArray& text, bool ended)
{
    static const QRegularExpression echo("\\A\\{taken\\d+\\}\n?\\z");
    pending += text;
    QByteArray messages;
    int start = 0;
    while (start < pending.size()) {
        const int line_break = pending.indexOf('\n', start);
        if (line_break < 0 && !ended && pending.size() - start <= max_pending_bytes)
            break;
        const int next = line_break < 0 ? pending.size() : line_break + 1;
        const QByteArray line = pending.mid(start, next - start);
        if (!echo.match(QString::fromLatin1(line)).hasMatch())
            messages += line;
        start = next;
    }
    pending.remove(0, start);
    return messages;
}

bool exiftool_worker::start_process(QIODevice::OpenMode mode, int wait_ms)
{
    output.clear();
    process->start(mode);
    if (!process->waitForStarted(wait_ms)) {
        qWarning("%s: Could not start exiftool: %s (%d).", Q_FUNC_INFO, qUtf8Printable(process->errorString()),
                 int(process->error()));
        return false;
    }
    return true;
}

bool exiftool_worker::start()
{
    stopping = false;
    return start_process(QIODevice::ReadWrite, 2000);
}

bool exiftool_worker::send_restart()
{
    while (process->state() != QProcess::NotRunning) {
        process->write("-stay_open\n0\n");
        if (!process->waitForFinished(500))
            process->kill();
        process->waitForFinished(500);
    }
    stopping = false;
    output.clear();
    process->start(restart_open_mode);
    qDebug("%s: Waiting for exiftool to start.", Q_FUNC_INFO);
    if (!process->waitForStarted(5000))
        qWarning("%s: Could not start exiftool: %s (%d).", Q_FUNC_INFO, qUtf8Printable(process->errorString()),
                 int(process->error()));
    return process->state() == QProcess::Running;
}

bool exiftool_worker::write(const QByteArray& bytes)
{
    if (process->state() != QProcess::Running) {
        qWarning("%s: Not writing: Process is not running.", Q_FUNC_INFO);
        return false;
    }
    if (verbose_flag)
        qDebug("%s: Writing '%s' to process.", Q_FUNC_INFO, bytes.constData());
    constexpr int attempts = 11;
    qint64 written = 0;
    for (int attempt = 0; attempt < attempts && written < bytes.size(); ++attempt) {
        const qint64 result = process->write(bytes.constData() + written, bytes.size() - written);
        if (result == -1) {
            qWarning("%s: Failed to write to process: %s (%d).", Q_FUNC_INFO, qUtf8Printable(process->errorString()),
                     int(process->error()));
            continue;
        }
        written += result;
    }
    if (written < bytes.size()) {
        qCritical("%s: Couldn't write all data. Wrote %d/%d bytes after %d attempts.", Q_FUNC_INFO, int(written),
                  int(bytes.size()), attempts);
        return false;
    }
    return true;
}

void exiftool_worker::add_task(lv::exif_response* response, QByteArray data, int time_limit_ms)
{
    // A process that died since the last event-loop pass still counts as running until its end is
    // handled: handle it now, while no task is waiting, so the new command goes to a new process.
    if (!busy && tasks.isEmpty() && process->state() == QProcess::Running)
        process->waitForFinished(0);
    tasks.append(new exif_task{response, data, time_limit_ms});
    execute_task();
}

void exiftool_worker::forget(lv::exif_response* response)
{
    for (int i = 0; i < tasks.size(); ++i) {
        if (tasks[i]->response != response)
            continue;
        if (i == 0 && busy) {
            tasks[i]->response = nullptr;
        } else {
            delete tasks.takeAt(i);
            --i;
        }
    }
}

void exiftool_worker::cancel(lv::exif_response* response)
{
    if (!busy || tasks.isEmpty() || tasks.first()->response != response) {
        forget(response);
        return;
    }
    std::cerr << "ExifTool's command was cancelled; its process is ended." << std::endl;
    delete end_command_in_flight();
    execute_task();
}

exif_task* exiftool_worker::end_command_in_flight()
{
    command_timer->stop();
    exif_task* head = tasks.takeFirst();
    busy = false;
    marker.clear();
    ending_process = true;
    process->end();
    ending_process = false;
    output.clear();
    return head;
}

void exiftool_worker::execute_task()
{
    if (busy || tasks.isEmpty())
        return;
    if (process->state() == QProcess::NotRunning && !start()) {
        fail_all_tasks(
            QString("could not start %1 %2: %3").arg(process->program(), script_path(), process->errorString()));
        return;
    }
    exif_task* head = tasks.first();
    busy = true;
    marker = gen_marker(head->response->id);
    searched = 0;
    errors.clear();
    head->taken = false;
    // A command is text up to its first zero byte, sent as its bytes: a value may hold bytes that are no UTF-8 (an Exif
    // text in Latin-1), as the file held them. ExifTool echoes the first two lines to standard error, which it does not
    // buffer, as it reads the command: a process that dies without saying so never took the command.
    const QByteArray command =
        "-echo2\n" + gen_taken_marker(head->response->id) +
        QByteArray(head->data.constData(), int(qstrnlen(head->data.constData(), uint(head->data.size()))));
    if (!write(command + gen_execute(head->response->id))) {
        fail_all_tasks("the command could not be sent to the process");
        return;
    }
    command_time_limit_ms = head->time_limit_ms;
    command_timer->start(head->time_limit_ms);
}

void exiftool_worker::command_timed_out()
{
    if (!busy || tasks.isEmpty())
        return;
    const double seconds = command_time_limit_ms / 1000.0;
    std::cerr << "ExifTool did not answer within " << seconds
              << " seconds; its process is ended and the metadata of that command is not read or written." << std::endl;
    exif_task* head = end_command_in_flight();
    if (head->response)
        head->response->mark_error(exif_error_time_limit,
                                   QString("ExifTool did not answer within %1 seconds and was ended").arg(seconds));
    delete head;
    // The commands queued behind it go to a new process.
    execute_task();
}

int exiftool_worker::find_marker(const QByteArray& output, const QByteArray& marker, int& searched)
{
    if (searched <= 0 && output.startsWith(marker))
        return 0;
    // From the line break before a marker that would begin where the last search ended.
    const int at = output.indexOf('\n' + marker, std::max(0, searched - 1));
    if (at >= 0)
        return at + 1;
    // A marker that begins later is not whole yet.
    searched = std::max(searched, output.size() - marker.size() + 1);
    return -1;
}

void exiftool_worker::read_output()
{
    // All that has come, at once, and searched from where the last search ended: the time grows with the answer's
    // length alone, however the pipe hands it over.
    while (process->bytesAvailable() > 0) {
        const int before = output.size();
        output.resize(before + int(process->bytesAvailable()));
        const qint64 count = process->read(output.data() + before, output.size() - before);
        output.resize(before + int(std::max<qint64>(count, 0)));
        if (count <= 0) {
            qWarning("%s: Reading process output failed: %s (%d).", Q_FUNC_INFO, qUtf8Printable(process->errorString()),
                     int(process->error()));
            return;
        }
        while (!marker.isEmpty()) {
            const int position = find_marker(output, marker, searched);
            if (position < 0)
                break;
            if (tasks.isEmpty()) {
                qCritical("%s: Got expected output marker but the command queue is empty?", Q_FUNC_INFO);
                return;
            }
            command_timer->stop();
            exif_task* head = tasks.takeFirst();
            if (head->response) {
                head->response->set_data(output.left(position));
                head->response->mark_ready();
            }
            output.remove(0, position + marker.size());
            searched = 0;
            busy = false;
            marker.clear();
            delete head;
            execute_task();
        }
    }
}

void exiftool_worker::process_ended()
{
    // A last message without its line break.
    log_messages(take_messages(error_line, {}, true));
    if (stopping || ending_process)
        return;
    command_timer->stop();
    const bool in_flight = busy && !tasks.isEmpty();
    busy = false;
    marker.clear();
    output.clear();
    if (!in_flight) {
        if (!tasks.isEmpty())
            fail_all_tasks(QString("the process ended (exit code %1)").arg(process->exitCode()));
        return;
    }
    // A process that died before it took the command (killed while idle) had nothing to do with it: the command goes
    // to a new process, once. (What the pipes still hold is handed over before the process is said to have ended.)
    if (tasks.first()->response && !tasks.first()->taken && !tasks.first()->sent_again) {
        std::cerr << "ExifTool ended (exit code " << process->exitCode()
                  << ") before it took the command; the command goes to a new process." << std::endl;
        tasks.first()->sent_again = true;
        QMetaObject::invokeMethod(this, &exiftool_worker::execute_task, Qt::QueuedConnection);
        return;
    }
    // The command in flight ended with the process (a file that took it past its memory limit, or a kill): it fails
    // alone, and the commands queued behind it go to a new process, started once this signal is done.
    const QString ended = process->exitStatus() == QProcess::CrashExit
                              ? QString("ExifTool was ended by signal %1 before it answered").arg(process->exitCode())
                              : QString("ExifTool ended (exit code %1) before it answered").arg(process->exitCode());
    std::cerr << "ExifTool failed: the process ended (exit code " << process->exitCode()
              << ") while it read or wrote metadata; that command's metadata is not read or written." << std::endl;
    exif_task* head = tasks.takeFirst();
    if (head->response)
        head->response->mark_error(exif_error_process_failed, ended);
    delete head;
    if (!tasks.isEmpty())
        QMetaObject::invokeMethod(this, &exiftool_worker::execute_task, Qt::QueuedConnection);
}

void exiftool_worker::fail_all_tasks(const QString& reason)
{
    std::cerr << "ExifTool failed: " << reason << "; metadata of " << tasks.size()
              << " command(s) is not read or written." << std::endl;
    const QList<exif_task*> failed = tasks;
    tasks.clear();
    command_timer->stop();
    busy = false;
    marker.clear();
    for (exif_task* task : failed) {
        if (task->response)
            task->response->mark_error(exif_error_process_failed, "ExifTool failed: " + reason);
        delete task;
    }
}

bool exiftool_worker::shutdown()
{
    stopping = true;
    command_timer->stop();
    const int wait_ms = busy ? 1000 : 200;
    const int limit = busy ? 5 : 25;
    int iterations = 0;
    for (int i = 0; process->state() != QProcess::NotRunning && iterations < limit; ++i) {
        if (process->write("-stay_open\n0\n") < 0)
            qDebug("%s: Failed to write close command.", Q_FUNC_INFO);
        if (process->waitForFinished(wait_ms) || process->state() == QProcess::NotRunning) {
            qDebug("%s: Process finished on iteration %d", Q_FUNC_INFO, i);
            continue;
        }
        if (i < limit - 1) {
            qDebug("%s: Sending termination signal to process.", Q_FUNC_INFO);
            process->terminate();
        } else {
            qDebug("%s: Sending kill signal to process.", Q_FUNC_INFO);
            process->kill();
        }
        ++iterations;
    }
    qDebug("%s: Did %d iterations, state: %d", Q_FUNC_INFO, iterations, int(process->state()));
    // Commands still queued will never be answered: end their waits now.
    const QList<exif_task*> unanswered = tasks;
    tasks.clear();
    busy = false;
    marker.clear();
    for (exif_task* task : unanswered) {
        if (task->response)
            task->response->mark_error(exif_error_process_failed, QStringLiteral("ExifTool was shut down"));
        delete task;
    }
    return process->state() == QProcess::NotRunning;
}

void exiftool_worker::verbose(bool value)
{
    verbose_flag = value;
}

void exiftool_worker::do_ping(bool value)
{
    ping = value;
}

} // namespace lv
