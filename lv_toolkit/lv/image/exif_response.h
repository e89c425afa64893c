#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <mutex>

class QAbstractEventDispatcher;

namespace lv {

// Why an ExifTool command ended without an answer.
enum exif_error
{
    exif_error_timeout = 0,
    // The process could not be started, could not take the command or died before answering.
    exif_error_process_failed = 1,
    // The process took longer than the command's limit and was ended.
    exif_error_time_limit = 2,
};

// A file's size and modification time (size -1: no such regular file).
struct exif_file_state
{
    qint64 size = -1;
    QDateTime modified;

    static exif_file_state of(const QString& path);
    bool operator==(const exif_file_state& other) const { return size == other.size && modified == other.modified; }
    bool operator!=(const exif_file_state& other) const { return !(*this == other); }
};

// The answer to one ExifTool command. Written on the ExifTool thread, polled by the waiting caller.
class exif_response : public QObject
{
    Q_OBJECT
public:
    explicit exif_response(int id, QObject* parent = nullptr);
    ~exif_response() override;

    // Responses that exist now, in the whole program.
    static int instances();

    int id = 0;
    // Of a tag read: whether the caller wants the tags' group names in the answer. The caller's thread alone sets and
    // reads it.
    bool group_names = false;

    // The file the command reads; set before the command is handed over. Its state is taken with the answer.
    void set_answer_file(const QString& path) { answer_file = path; }
    const QString& answer_file_path() const { return answer_file; }
    // The state of that file when the answer arrived: the answer describes the file in this state.
    exif_file_state answer_file_state() const { return is_ready() ? file_state : exif_file_state(); }

    // Stores the answer (and the state of the answer file) before publishing it (release), so that a caller that
    // sees the flag sees the data.
    void set_data(const QByteArray& answer);
    void mark_ready();
    // reason: why, in words for the user (what ended the process, which limit ran out); the first one given stays.
    void mark_error(lv::exif_error code, const QString& reason = QString());
    bool is_ready() const;
    bool is_failed() const { return failed_flag.load(std::memory_order_acquire); }
    QByteArray get_data() const;
    void abort();
    // Why the command has no answer: the reason given with its error, or its cancel; empty while none is known.
    QString failure() const;

    // Waits for the answer, processing the caller's events other than user input in slices of at most 10 ms, or
    // through the thread's process_wait handler; false, the answer dropped, when the user cancels the wait.
    bool await(int milliseconds);

signals:
    void ready(lv::exif_response* request);
    void error(lv::exif_error code);
    void finished();

private:
    // Wakes the event loop of a caller waiting in await(); safe from any thread.
    void wake_waiter();

    std::atomic<bool> ready_flag{false};
    std::atomic<bool> aborted_flag{false};
    std::atomic<bool> failed_flag{false};
    QByteArray data;
    // Written on the ExifTool thread, or on the caller's when its own wait runs out.
    mutable std::mutex failure_mutex;
    QString failure_reason;
    QString answer_file;
    exif_file_state file_state;
    std::mutex waiter_mutex;
    QAbstractEventDispatcher* waiter = nullptr;
    static std::atomic<int> instance_count;
};

} // namespace lv

Q_DECLARE_METATYPE(lv::exif_response*)
Q_DECLARE_METATYPE(lv::exif_error)
