/*
 * Carries one command's outcome from the thread that produces it to a caller that may be blocked
 * waiting for it. The producer stores the bytes with set_data() and then calls mark_ready(), or
 * calls mark_error(); both set atomic flags first, then wake the waiter, then emit signals.
 * await() polls those flags in short slices until one settles the outcome or the time runs out. An
 * abort overrides an answer, even one already published.
 */
#include "lv/image/exif_response.h"

#include "lv/foundation/process_wait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <thread>

namespace lv {

std::atomic<int> exif_response::instance_count{0};

exif_response::exif_response(int id_, QObject* parent) : QObject(parent), id(id_)
{
    // Relaxed order is enough: the count publishes no other data.
    instance_count.fetch_add(1, std::memory_order_relaxed);
}

exif_response::~exif_response()
{
    instance_count.fetch_sub(1, std::memory_order_relaxed);
}

int exif_response::instances()
{
    return instance_count.load(std::memory_order_relaxed);
}

exif_file_state exif_file_state::of(const QString& path)
{
    const QFileInfo info(path);
    // A directory or missing path gives the default state, so two such states compare equal.
    if (!info.isFile())
        return {};
    return {info.size(), info.lastModified()};
}

void exif_response::set_data(const QByteArray& answer)
{
    data = answer;
    if (!answer_file.isEmpty())
        file_state = exif_file_state::of(answer_file);
}

void exif_response::mark_ready()
{
    // After an abort no signal is emitted, not even finished().
    if (aborted_flag.load(std::memory_order_acquire))
        return;
    ready_flag.store(true, std::memory_order_release);
    wake_waiter();
    emit ready(this);
    emit finished();
}

void exif_response::mark_error(lv::exif_error code, const QString& reason)
{
    if (aborted_flag.load(std::memory_order_acquire))
        return;
    {
        std::lock_guard<std::mutex> lock(failure_mutex);
        // An empty reason does not take the place: a later call with words still fills it.
        if (failure_reason.isEmpty())
            failure_reason = reason;
    }
    ready_flag.store(false, std::memory_order_release);
    // A timeout leaves failed_flag unset, so a later mark_ready() can still publish the answer.
    if (code != exif_error_timeout)
        failed_flag.store(true, std::memory_order_release);
    wake_waiter();
    emit error(code);
    emit finished();
}

void exif_response::wake_waiter()
{
    // Held through wakeUp(), so await() cannot unregister and return while its dispatcher is being
    // used here.
    std::lock_guard<std::mutex> lock(waiter_mutex);
    if (waiter)
        waiter->wakeUp();
}

bool exif_response::is_ready() const
{
    return ready_flag.load(std::memory_order_acquire) && !aborted_flag.load(std::memory_order_acquire);
}

QByteArray exif_response::get_data() const
{
    return is_ready() ? data : QByteArray();
}

void exif_response::abort()
{
    // Wakes nobody and emits nothing; a running await() sees the flag at its next check.
    aborted_flag.store(true, std::memory_order_release);
}

QString exif_response::failure() const
{
    {
        std::lock_guard<std::mutex> lock(failure_mutex);
        if (!failure_reason.isEmpty())
            return failure_reason;
    }
    if (aborted_flag.load(std::memory_order_acquire))
        return QStringLiteral("the wait for ExifTool was cancelled");
    return QString();
}

bool exif_response::await(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
    // The thread's handler may run the wait and the user cancel it; an answer that comes after is dropped.
    process_wait wait;
    if (wait.cancelled()) {
        abort();
        return false;
    }

    // The ten-millisecond tick bounds every slice; the ExifTool thread wakes the caller's event loop as soon as the
    // answer is stored, so the caller neither spins nor sleeps past it. (A queued signal to a local object could be
    // posted while that object was being destroyed, and its connection then leaked.)
    QTimer tick;
    // Registered before the first flag check, so an answer stored in between is either seen by
    // that check or wakes the loop. The destructor clears the pointer on every return path.
    struct waiter_registration
    {
        exif_response& response;
        waiter_registration(exif_response& r, QAbstractEventDispatcher* d) : response(r)
        {
            std::lock_guard<std::mutex> lock(response.waiter_mutex);
            response.waiter = d;
        }
        ~waiter_registration()
        {
            std::lock_guard<std::mutex> lock(response.waiter_mutex);
            response.waiter = nullptr;
        }
    } registration(*this, dispatcher);
    // Without the tick, WaitForMoreEvents could block past the deadline when no other event comes.
    if (dispatcher && !wait.handled())
        tick.start(10);

    while (deadline.remainingTime() > 0) {
        const bool ready_now = ready_flag.load(std::memory_order_acquire);
        const bool aborted_now = aborted_flag.load(std::memory_order_acquire);
        if (ready_now)
            return !aborted_now;
        if (aborted_now || failed_flag.load(std::memory_order_acquire))
            return false;
        if (wait.handled()) {
            // With 4 ms left the slice is 4 ms, not 10, so the handler is not asked to wait past
            // the deadline.
            if (!wait.wait_for(int(std::min<qint64>(deadline.remainingTime(), 10)))) {
                abort();
                return false;
            }
        } else if (dispatcher)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // The outcome may have arrived during the last slice, after the loop's last check; it still
    // counts.
    const bool ready_now = ready_flag.load(std::memory_order_acquire);
    const bool aborted_now = aborted_flag.load(std::memory_order_acquire);
    if (ready_now || aborted_now || failed_flag.load(std::memory_order_acquire))
        return ready_now && !aborted_now;
    // A limit of 2500 reads as "2.5 seconds". The error and finished signals are emitted on the
    // caller's thread here.
    mark_error(exif_error_timeout, QString("ExifTool did not answer within %1 seconds").arg(milliseconds / 1000.0));
    return false;
}

} // namespace lv
