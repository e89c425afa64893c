#pragma once

#include <QByteArray>
#include <QFile>

// A field of /proc/self/status in kB (VmRSS, VmHWM); -1 when it cannot be read.
inline long process_status_kb(const char* field)
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name(field);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').front().toLong();
    return -1;
}
