#pragma once

#include "lv/foundation/failure.h"

#include <QMutex>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace lv {

// A copy of every printed message (prefix + raw text + "\n") goes here when set; called outside the
// printing lock, so it must itself be safe to call from any thread.
extern std::function<void(const QString&)> log_message_hook;

// Serialises the handler's console output; taken before the application log's own mutex.
QMutex& qt_message_mutex();

// Formats a message with Qt's pattern and prints it, prefixed by its type, to standard output (debug,
// info, warning) or standard error (critical, fatal). A fatal message from the GUI thread of a running application
// also goes to the fatal sink as a critical failure. A fatal message of Qt's that its window system could not start
// (no display) ends the process at once with exit status 1, after it is printed: no box can show, and it is no crash.
void qt_message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// with_context appends " (file:line, function)" to each line when the context has them. `fatal` is where a fatal
// message goes: Qt ends the process when the sink returns, so the owner shows it at once, not after the event.
void install_qt_message_handler(bool install, bool with_context, failure_sink fatal = {});

} // namespace lv
