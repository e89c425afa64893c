#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QThread>

#include <csignal>
#include <sys/types.h>
#include <vector>

// Whether the process runs: it exists and is not a zombie waiting for a parent to reap it.
inline bool process_runs(pid_t pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray fields = stat.readAll();
    const int name_end = fields.lastIndexOf(')');
    return name_end >= 0 && fields.size() > name_end + 2 && fields[name_end + 2] != 'Z' && fields[name_end + 2] != 'X';
}

// The processes whose parent is parent.
inline std::vector<pid_t> children_of(pid_t parent)
{
    std::vector<pid_t> children;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool numeric = false;
        const pid_t pid = pid_t(entry.toInt(&numeric));
        QFile stat("/proc/" + entry + "/stat");
        if (!numeric || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray fields = stat.readAll();
        const QList<QByteArray> after_name = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
        if (after_name.size() > 1 && after_name[1].toInt() == parent)
            children.push_back(pid);
    }
    return children;
}

// Kills the holder, a process that started the child, and tells whether the child ended with it within 10 s. A
// child that outlives the check is killed here, so a failing test leaves nothing running.
inline bool child_ends_with_its_holder(QProcess& holder, pid_t child)
{
    holder.kill();
    if (!holder.waitForFinished(10000))
        return false;
    const QDeadlineTimer gone(10000);
    while (process_runs(child) && !gone.hasExpired())
        QThread::msleep(20);
    if (!process_runs(child))
        return true;
    kill(child, SIGKILL);
    return false;
}
