#pragma once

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
// info, warning) or standard error (critical, fatal). A fatal message also shows a critical box when
// it comes from the GUI thread.
void qt_message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// with_context appends " (file:line, function)" to each line when the context has them.
void install_qt_message_handler(bool install, bool with_context);

} // namespace lv
