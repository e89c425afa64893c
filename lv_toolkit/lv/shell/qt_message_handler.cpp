#include "lv/shell/qt_message_handler.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <string>

namespace lv {

std::function<void(const QString&)> log_message_hook;

namespace {

std::atomic<bool> context_flag{false};
// Set with the handler, before other threads print; read on the GUI thread only.
failure_sink fatal_sink;

// libpng repeats this for many harmless files; it would drown everything else.
const QString dropped_message = QStringLiteral("libpng warning: iCCP: known incorrect sRGB profile");

const char* prefix_for(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "Debug: ";
    case QtInfoMsg:
        return "Info: ";
    case QtWarningMsg:
        return "Warning: ";
    case QtCriticalMsg:
        return "Critical: ";
    case QtFatalMsg:
        return "Fatal: ";
    }
    return nullptr;
}

// A box needs widgets: the GUI thread of an application object whose window system has started. While the object is
// still being made (its platform failing, when there is no display) a widget would crash.
bool box_can_show()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return qobject_cast<const QApplication*>(application) != nullptr && !QCoreApplication::startingUp() &&
           QThread::currentThread() == application->thread() && QGuiApplication::primaryScreen() != nullptr;
}

// Qt could not start its window system (no display, no platform plugin) while the application object was made.
bool window_system_failed()
{
    return qobject_cast<const QGuiApplication*>(QCoreApplication::instance()) != nullptr &&
           QCoreApplication::startingUp() && QGuiApplication::platformName().isEmpty();
}

} // namespace

QMutex& qt_message_mutex()
{
    static QMutex mutex;
    return mutex;
}

void qt_message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message == dropped_message)
        return;

    std::string printed = qFormatLogMessage(type, context, message).toStdString();
    if (context_flag.load() && context.file != nullptr && context.function != nullptr)
        printed +=
            std::string(" (") + context.file + ":" + std::to_string(context.line) + ", " + context.function + ")";

    const char* prefix = prefix_for(type);
    if (prefix == nullptr)
        return;

    if (log_message_hook)
        log_message_hook(QString::fromLatin1(prefix) + message + "\n");

    // One write per message, so that a captured stream passes each line on as one chunk.
    const std::string line = prefix + printed + "\n";
    std::ostream& stream = (type == QtCriticalMsg || type == QtFatalMsg) ? std::cerr : std::cout;
    {
        QMutexLocker lock(&qt_message_mutex());
        // A line that failed (a console that is a file on a full disk or under a file size limit) leaves the stream
        // failed, and it would drop every line after: each message tries again.
        stream.clear();
        stream.write(line.data(), static_cast<std::streamsize>(line.size()));
        stream.flush();
    }

    if (type != QtFatalMsg)
        return;
    // The session's fault, not the program's: the printed message says all there is, so the process ends with a
    // failure status instead of Qt's abort and its core.
    if (window_system_failed())
        std::_Exit(EXIT_FAILURE);
    // Widgets belong to the GUI thread: from any other thread the printed line is all the user gets
    // before Qt ends the process.
    if (fatal_sink && box_can_show()) {
        fatal_sink({failure::level::critical, QObject::tr("Fatal error"),
                    QObject::tr("%1 encountered a fatal error and must be terminated:\n%2")
                        .arg(QGuiApplication::applicationDisplayName(), message)});
    }
}

void install_qt_message_handler(bool install, bool with_context, failure_sink fatal)
{
    context_flag.store(with_context);
    fatal_sink = install ? std::move(fatal) : failure_sink();
    qInstallMessageHandler(install ? &qt_message_handler : nullptr);
}

} // namespace lv
