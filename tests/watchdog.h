#pragma once

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// A bound on one wait of a test for a child process or a named pipe (a stand-in decoder that hangs until Cancel is
// pressed, a settings file that is a pipe): a fault that would keep the test waiting fails an assertion instead of
// running into the CI time-out. Past the bound, a thread of its own records a failure and calls end, which ends what
// the test waits on; it calls it again every second until the watchdog goes, for what the fault starts anew. The
// bound lies far above what a sound run takes on a busy machine.
class watchdog
{
public:
    // what: the wait, as the failure names it. end runs on the watchdog's thread.
    watchdog(std::string what, std::function<void()> end, std::chrono::seconds bound)
        : guarded(std::move(what)), ending(std::move(end)), limit(bound), thread([this] { run(); })
    {
    }
    ~watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopped = true;
        }
        wake.notify_all();
        thread.join();
    }
    watchdog(const watchdog&) = delete;
    watchdog& operator=(const watchdog&) = delete;

    // Whether the bound has passed.
    bool fired() const { return has_fired.load(); }

    // The children of this process that no one has reaped, running or ended (a zombie stays its parent's child until
    // then), in the order of their ids.
    static std::vector<pid_t> children()
    {
        std::vector<pid_t> found;
        for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile file(QString("/proc/self/task/%1/children").arg(task));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& pid : file.readAll().split(' '))
                if (pid.trimmed().toInt() > 0)
                    found.push_back(pid_t(pid.trimmed().toInt()));
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    // Ends every child of this process (the stand-ins, ExifTool) with SIGKILL.
    static void kill_children()
    {
        for (const pid_t child : children())
            ::kill(child, SIGKILL);
    }

    // Closes the modal window that shows (a message box that a fault brought after the test stopped answering
    // them), from the event loop of the program's main thread.
    static void close_modal_window()
    {
        QMetaObject::invokeMethod(
            qApp,
            [] {
                if (QWidget* modal = QApplication::activeModalWidget())
                    modal->close();
            },
            Qt::QueuedConnection);
    }

    // Opens each path that is, or leads to, a named pipe and closes it at once: an open that waits for the other end
    // returns, and then a read finds the end (a write fails).
    static void open_pipes(std::initializer_list<QString> paths)
    {
        for (const QString& path : paths) {
            const QByteArray name = QFile::encodeName(path);
            struct stat seen
            {
            };
            if (::stat(name.constData(), &seen) != 0 || !S_ISFIFO(seen.st_mode))
                continue;
            // Both ends at once: Linux opens a pipe so without waiting.
            const int fd = ::open(name.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        const auto ended = [this] { return stopped; };
        if (wake.wait_for(lock, limit, ended))
            return;
        has_fired = true;
        ADD_FAILURE() << guarded << " did not end within " << limit.count() << " s: the watchdog ended it";
        do {
            lock.unlock();
            ending();
            lock.lock();
        } while (!wake.wait_for(lock, std::chrono::seconds(1), ended));
    }

    const std::string guarded;
    const std::function<void()> ending;
    const std::chrono::seconds limit;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopped = false;
    std::atomic<bool> has_fired{false};
    // Last: it starts once everything it uses is there.
    std::thread thread;
};
