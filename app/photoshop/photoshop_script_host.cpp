/*
 * Hands a script to a child process over its standard input and gathers the reply while a clock
 * runs. The script goes out whole and the write channel is closed; a loop then alternates short
 * waits with bounded reads until the process ends, time runs out or the reply grows too long. The
 * reply counts only after a normal exit with code 0. The calling thread is blocked throughout.
 */
#include "photoshop/photoshop_script_host.h"

#include "lv/foundation/child_process.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>

namespace lv {

QString run_photoshop_script(const QString& script, int timeout_ms)
{
    const QString program = QProcessEnvironment::systemEnvironment().value(QStringLiteral("TONEQUILL_PHOTOSHOP_HOST"));
    if (program.isEmpty())
        return QString();

    // Killed and reaped on every way out, and with the program when it dies.
    child_process host;
    host.setProgram(program);
    host.setStandardErrorFile(QProcess::nullDevice());
    host.start(QIODevice::ReadWrite);
    if (!host.waitForStarted(timeout_ms)) {
        qWarning().noquote() << "Photoshop script host" << program << "did not start:" << host.errorString();
        return QString();
    }
    host.write(script.toUtf8());
    // Gives the host its end of input; one that reads to the end would otherwise wait on.
    host.closeWriteChannel();
    // Read as it comes, so that an endless answer is cut off at the limit instead of filling the memory.
    QByteArray answer;
    auto read_within_limit = [&host, &answer, &program] {
        // Asking for one byte past the limit tells a full answer from an excessive one: with
        // 1048576 bytes held one more may be read, and 1048577 fails the check.
        answer += host.read(photoshop_answer_limit_bytes + 1 - answer.size());
        if (answer.size() <= photoshop_answer_limit_bytes)
            return true;
        qWarning().noquote() << "Photoshop script host" << program << "answered more than"
                             << photoshop_answer_limit_bytes << "bytes";
        return false;
    };
    // Starting the host had its own timeout_ms; this clock covers only the answer.
    QElapsedTimer clock;
    clock.start();
    bool in_time = true;
    while (host.state() != QProcess::NotRunning) {
        const qint64 left = timeout_ms - clock.elapsed();
        if (left <= 0) {
            in_time = false;
            break;
        }
        const int slice = int(std::min<qint64>(left, 100));
        // A host that closed its output without exiting is waited for without spinning.
        if (!host.waitForReadyRead(slice) && host.state() != QProcess::NotRunning)
            host.waitForFinished(slice);
        if (!read_within_limit()) {
            host.kill();
            host.waitForFinished(5000);
            return QString();
        }
    }
    if (!in_time) {
        qWarning().noquote() << "Photoshop script host" << program << "gave no answer in time";
        host.kill();
        host.waitForFinished(5000);
        return QString();
    }
    if (host.exitStatus() != QProcess::NormalExit || host.exitCode() != 0) {
        qWarning().noquote() << "Photoshop script host" << program << "failed with exit code" << host.exitCode();
        return QString();
    }

    // If the host ended before the loop's first check, its whole answer is read here.
    if (!read_within_limit())
        return QString();
    // The order matters: "ok\r\n" loses the line feed, then the carriage return.
    if (answer.endsWith('\n'))
        answer.chop(1);
    if (answer.endsWith('\r'))
        answer.chop(1);
    return QString::fromUtf8(answer);
}

} // namespace lv
