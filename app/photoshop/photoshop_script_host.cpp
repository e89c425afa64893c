#include "photoshop/photoshop_script_host.h"

#include <QDebug>
#include <QProcess>
#include <QProcessEnvironment>

namespace lv {

QString run_photoshop_script(const QString& script, int timeout_ms)
{
    const QString program = QProcessEnvironment::systemEnvironment().value(QStringLiteral("TONEQUILL_PHOTOSHOP_HOST"));
    if (program.isEmpty())
        return QString();

    QProcess host;
    host.setProgram(program);
    host.setProcessChannelMode(QProcess::SeparateChannels);
    host.setStandardErrorFile(QProcess::nullDevice());
    host.start(QIODevice::ReadWrite);
    if (!host.waitForStarted(timeout_ms)) {
        qWarning().noquote() << "Photoshop script host" << program << "did not start:" << host.errorString();
        return QString();
    }
    host.write(script.toUtf8());
    host.closeWriteChannel();
    if (!host.waitForFinished(timeout_ms)) {
        qWarning().noquote() << "Photoshop script host" << program << "gave no answer in time";
        host.kill();
        host.waitForFinished(5000);
        return QString();
    }
    if (host.exitStatus() != QProcess::NormalExit || host.exitCode() != 0) {
        qWarning().noquote() << "Photoshop script host" << program << "failed with exit code" << host.exitCode();
        return QString();
    }

    QByteArray answer = host.readAllStandardOutput();
    if (answer.endsWith('\n'))
        answer.chop(1);
    if (answer.endsWith('\r'))
        answer.chop(1);
    return QString::fromUtf8(answer);
}

} // namespace lv
