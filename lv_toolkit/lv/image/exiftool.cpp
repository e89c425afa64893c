#include "lv/image/exiftool.h"

#include "lv/foundation/toolkit_assert.h"

#include "lv/foundation/qstring_ostream.h"
#include "lv/image/exif_copy_table.h"
#include "lv/image/exif_structure.h"
#include "lv/image/exiftool_worker.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace lv {

namespace exiftool_data {
// The types ExifTool writes, less the portable anymaps (pbm, pgm, ppm): in those it sets a comment alone and drops
// every other tag without a word.
const std::set<QString> writable_file_extensions = {
    "360",  "3g2",  "3gp",  "3gp2", "3gpp", "aax", "ai",   "ait",  "apng", "arq",  "arw",  "avif", "ciff", "cr2", "cr3",
    "crm",  "crw",  "cs1",  "dcp",  "dng",  "dr4", "dvb",  "eps",  "eps2", "eps3", "epsf", "erf",  "exif", "exv", "f4a",
    "f4b",  "f4p",  "f4v",  "fff",  "flif", "gif", "gpr",  "hdp",  "heic", "heif", "hif",  "icc",  "icm",  "iiq", "ind",
    "indd", "indt", "insp", "j2k",  "jng",  "jp2", "jpe",  "jpeg", "jpf",  "jpg",  "jpm",  "jps",  "jpx",  "jxl", "jxr",
    "lrv",  "m4a",  "m4b",  "m4p",  "m4v",  "mef", "mie",  "mng",  "mos",  "mov",  "mp4",  "mpo",  "mqv",  "mrw", "nef",
    "nrw",  "orf",  "ori",  "pdf",  "pef",  "png", "ps",   "ps2",  "ps3",  "psb",  "psd",  "psdt", "qt",   "raf", "raw",
    "rw2",  "rwl",  "sr2",  "srw",  "thm",  "tif", "tiff", "vrd",  "wdp",  "x3f",  "xmp"};
const std::vector<QString> filesystem_tags = {"FileAccessDate", "FileCreateDate", "FileModifyDate"};
const QString type_cannot_carry_tags = QStringLiteral("this type of file cannot carry it");
const QChar list_separator = QChar(0x1f);

int compare_in_any_case(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return static_cast<unsigned char>(lower(a[i])) < static_cast<unsigned char>(lower(b[i])) ? -1 : 1;
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool holds_name(const std::vector<std::string_view>& names, QStringRef name)
{
    const QByteArray bytes = name.toUtf8();
    const std::string_view text(bytes.constData(), std::size_t(bytes.size()));
    const auto before = [](std::string_view a, std::string_view b) { return compare_in_any_case(a, b) < 0; };
    const auto found = std::lower_bound(names.begin(), names.end(), text, before);
    return found != names.end() && compare_in_any_case(*found, text) == 0;
}
} // namespace exiftool_data

namespace {

constexpr int answer_time_limit_ms = 60000;
// Writing the tags copies the whole file: its time grows with the file's size, at a rate a slow disk keeps on a busy
// machine.
constexpr qint64 write_bytes_per_second = qint64(10) << 20;
std::atomic<int> command_time_limit_ms{30000};

// Process-wide, created on first use; only the thread that started the bridge touches the pointers.
QThread* exiftool_thread = nullptr;
exiftool_worker* worker = nullptr;
std::atomic<int> command_counter{0};

bool on_exiftool_thread()
{
    return exiftool_thread && QThread::currentThread() == exiftool_thread;
}

// Safety net for programs that end without the event loop's about-to-quit (tests, tools).
void shutdown_at_exit()
{
    exiftool::shutdown();
}

QString absolute(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

// How long a caller waits for an answer: also for a command queued behind one that ends at its limit.
int caller_wait_ms(int time_limit_ms)
{
    return std::max(answer_time_limit_ms, 2 * time_limit_ms);
}

// Hands a response back once its caller is done with it. A caller that stopped waiting without an answer (the user
// cancelled, or its own time ran out) ends the command, so that nothing keeps working for it.
void end_task(exif_response* response)
{
    if (response && !response->is_ready() && !response->is_failed())
        exiftool::cancel_task(response);
    else
        exiftool::finish_task(response);
}

// end_task on every return path.
struct finished_task
{
    exif_response* response;
    ~finished_task() { end_task(response); }
};

// The time limit of a tag write into a file of that many bytes.
int write_time_limit(qint64 file_bytes)
{
    const qint64 limit =
        exiftool::command_time_limit() + std::max<qint64>(0, file_bytes) * 1000 / write_bytes_per_second;
    return int(std::min<qint64>(limit, std::numeric_limits<int>::max() / 2));
}

// What ExifTool writes beside a file it writes in place, and renames over the file once it is whole.
QString exiftools_temporary(const QString& file)
{
    return file + QStringLiteral("_exiftool_tmp");
}

// After ExifTool wrote a file anew: whether the name still holds a regular file, which then keeps the mode the old
// file had (ExifTool 12.57 copies it itself). The name is looked up once, and the file is looked at and its mode set
// through that descriptor: a link put at the name is never followed, and nothing else found by the name is changed.
bool keep_mode(const QString& file, const struct stat* old_state)
{
    const QByteArray name = QFile::encodeName(file);
    // O_NONBLOCK and O_NOCTTY: a pipe or a terminal put at the name is neither waited for nor taken as the program's.
    int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // O_PATH: the type of a file that this user may not read (its kept mode says so) is known all the same.
    if (fd < 0 && errno == EACCES)
        fd = ::open(name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat now
    {
    };
    const bool regular = fd >= 0 && ::fstat(fd, &now) == 0 && S_ISREG(now.st_mode);
    if (regular && old_state && (now.st_mode & 07777) != (old_state->st_mode & 07777))
        ::fchmod(fd, old_state->st_mode & 07777);
    if (fd >= 0)
        ::close(fd);
    return regular;
}

// A tag's name without its group and without ExifTool's "#".
QStringRef base_name(const QString& key)
{
    const int colon = key.lastIndexOf(':');
    QStringRef name = key.midRef(colon + 1);
    return name.endsWith('#') ? name.chopped(1) : name;
}

// Whether a map's key holds a value as the file stores it under its group ("Group:Name#").
bool is_stored_value(const QString& key)
{
    return key.endsWith('#') && key.contains(':');
}

// The length of the UTF-8 sequence that begins at text (1 to 4 bytes), or 0 where none does: a stray continuation
// byte, an overlong form, a surrogate, a code past U+10FFFF, or a sequence cut short.
int utf8_sequence(const unsigned char* text, std::size_t left)
{
    const unsigned lead = text[0];
    const auto continues = [&](std::size_t k) { return k < left && (text[k] & 0xc0) == 0x80; };
    if (lead < 0x80)
        return 1;
    if (lead < 0xc2)
        return 0;
    if (lead < 0xe0)
        return continues(1) ? 2 : 0;
    if (lead < 0xf0) {
        if (!continues(1) || !continues(2) || (lead == 0xe0 && text[1] < 0xa0) || (lead == 0xed && text[1] >= 0xa0))
            return 0;
        return 3;
    }
    if (lead < 0xf5) {
        if (!continues(1) || !continues(2) || !continues(3) || (lead == 0xf0 && text[1] < 0x90) ||
            (lead == 0xf4 && text[1] >= 0x90))
            return 0;
        return 4;
    }
    return 0;
}

// ExifTool hands on a text's bytes as the file holds them, and an Exif text in Latin-1 (older cameras, Windows tools)
// is no UTF-8: a byte that begins no UTF-8 sequence is kept as a code point from U+DC80 to U+DCFF, a lone surrogate
// that no decoded text holds, and argument_bytes writes it back as that byte.
QString decoded_text(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const std::size_t size = std::size_t(bytes.size());
    QString text;
    std::size_t run = 0;
    for (std::size_t i = 0; i < size;) {
        const int length = utf8_sequence(data + i, size - i);
        if (length > 0) {
            i += std::size_t(length);
            continue;
        }
        if (text.isNull())
            text.reserve(int(size));
        text += QString::fromUtf8(bytes.constData() + run, int(i - run));
        text += QChar(ushort(0xdc00 + data[i]));
        run = ++i;
    }
    if (run == 0)
        return QString::fromUtf8(bytes);
    text += QString::fromUtf8(bytes.constData() + run, int(size - run));
    return text;
}

bool is_kept_byte(QChar c)
{
    return c.unicode() >= 0xdc80 && c.unicode() <= 0xdcff;
}

// A text in UTF-8 for ExifTool, the bytes that decoded_text kept written back as themselves.
QByteArray argument_bytes(const QString& text)
{
    if (std::none_of(text.begin(), text.end(), is_kept_byte))
        return text.toUtf8();
    QByteArray bytes;
    int run = 0;
    for (int i = 0; i < text.size(); ++i) {
        // A low surrogate after a high one is half of a pair, not a kept byte.
        if (!is_kept_byte(text.at(i)) || (i > 0 && text.at(i - 1).isHighSurrogate()))
            continue;
        bytes += text.midRef(run, i - run).toUtf8();
        bytes += char(text.at(i).unicode() - 0xdc00);
        run = i + 1;
    }
    bytes += text.midRef(run).toUtf8();
    return bytes;
}

// Whether a structure of XMP holds a binary field (a thumbnail's image): ExifTool gives its note of the size there,
// escaped, which is not the image.
bool holds_binary_placeholder(const QString& value)
{
    if (!value.startsWith('[') && !value.startsWith('{'))
        return false;
    static const QRegularExpression placeholder("=\\(Binary data \\d+ bytes(\\|, use -b option to extract)?\\)");
    return placeholder.match(value).hasMatch();
}

} // namespace

void exiftool_worker_init()
{
    if (worker)
        return;
    static const bool registered = [] {
        qRegisterMetaType<lv::exif_response*>("lv::exif_response*");
        qRegisterMetaType<lv::exif_error>("lv::exif_error");
        qAddPostRoutine(shutdown_at_exit);
        return true;
    }();
    Q_UNUSED(registered);

    exiftool_thread = new QThread();
    exiftool_thread->setObjectName("Exiftol IO Worker");
    exiftool_thread->start(QThread::InheritPriority);
    worker = new exiftool_worker();
    worker->moveToThread(exiftool_thread);
    bool started = false;
    if (!QMetaObject::invokeMethod(worker, "start", Qt::BlockingQueuedConnection, Q_RETURN_ARG(bool, started)))
        qWarning("Failed to call start method on exiftool worker");
    qInfo("%s: Worker started: %s", "void lv::exiftool_worker_init()", started ? "Ok" : "Failed");
    if (!started)
        std::cerr << "ExifTool could not be started (perl " << exiftool_worker::script_path()
                  << "); images are read and written without metadata until it can be started." << std::endl;
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(
            app, &QCoreApplication::aboutToQuit, exiftool_thread, [] { exiftool::shutdown(); }, Qt::DirectConnection);
}

int exiftool::command_time_limit()
{
    return command_time_limit_ms.load(std::memory_order_relaxed);
}

void exiftool::set_command_time_limit(int milliseconds)
{
    command_time_limit_ms.store(std::max(1, milliseconds), std::memory_order_relaxed);
}

exif_response* exiftool::start_task(const QByteArray& command, const QString& answer_file, int time_limit_ms)
{
    // Every response becomes a child of the thread object, which frees them all at shutdown; a
    // parent must live on the caller's thread, which is the thread that started the bridge.
    LV_ASSERT(!exiftool_thread || exiftool_thread->thread() == QThread::currentThread());
    auto* response = new exif_response(command_counter.fetch_add(1));
    response->set_answer_file(answer_file);
    if (exiftool_thread)
        response->setParent(exiftool_thread);
    const int limit = time_limit_ms > 0 ? time_limit_ms : command_time_limit();
    if (!worker || on_exiftool_thread() ||
        !QMetaObject::invokeMethod(worker, "add_task", Qt::BlockingQueuedConnection,
                                   Q_ARG(lv::exif_response*, response), Q_ARG(QByteArray, command),
                                   Q_ARG(int, limit))) {
        qWarning("%s: Failed to invoke add_task method in exiftool worker.", Q_FUNC_INFO);
        // Nothing will answer: end the caller's wait at once instead of after the time limit.
        response->mark_error(exif_error_process_failed, QStringLiteral("ExifTool could not be reached"));
    }
    return response;
}

namespace {

// Hands the response back to the worker through its slot forget or cancel, then frees it.
void release_task(exif_response* response, const char* slot)
{
    if (!response)
        return;
    LV_ASSERT(!exiftool_thread || exiftool_thread->thread() == QThread::currentThread());
    // The worker emits a response's signals in its slots, so once it has dropped the response in one of them it
    // touches it no more. Should it not be reached, it may still hold the response: shutdown frees it then.
    if (worker && !on_exiftool_thread() &&
        !QMetaObject::invokeMethod(worker, slot, Qt::BlockingQueuedConnection, Q_ARG(lv::exif_response*, response))) {
        qWarning("Failed to invoke %s method in exiftool worker.", slot);
        return;
    }
    delete response;
}

} // namespace

void exiftool::finish_task(exif_response* response)
{
    release_task(response, "forget");
}

void exiftool::cancel_task(exif_response* response)
{
    release_task(response, "cancel");
}

bool exiftool::is_safe_path(const QString& absolute_path)
{
    if (absolute_path.isEmpty() || !absolute_path.startsWith('/'))
        return false;
    return std::none_of(absolute_path.begin(), absolute_path.end(),
                        [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

bool exiftool::is_plain_tag_name(const QString& name)
{
    // An optional group ("XMP-dc:"), a name, and ExifTool's "#" for the numeric value; no option syntax. ExifTool reads
    // the word "all" (between dashes too) in a group or name as "every": such a name would stand for many tags.
    static const QRegularExpression plain("^([A-Za-z0-9][A-Za-z0-9_-]*:)?[A-Za-z0-9][A-Za-z0-9_-]*#?$");
    static const QRegularExpression every("(^|[^A-Za-z0-9_])all($|[^A-Za-z0-9_])",
                                          QRegularExpression::CaseInsensitiveOption);
    return plain.match(name).hasMatch() && !every.match(name).hasMatch();
}

QString exiftool::escaped_value(const QString& value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        const ushort code = c.unicode();
        // ExifTool drops one blank after the "=" of an argument line.
        if (c == ' ' && escaped.isEmpty())
            escaped += QLatin1String("\\x20");
        else if (c == '\\')
            escaped += QLatin1String("\\\\");
        else if (c == '\n')
            escaped += QLatin1String("\\n");
        else if (c == '\r')
            escaped += QLatin1String("\\r");
        else if (c == '\t')
            escaped += QLatin1String("\\t");
        else if (code < 0x20 || code == 0x7f)
            escaped += QStringLiteral("\\x%1").arg(code, 2, 16, QChar('0'));
        else
            escaped += c;
    }
    return escaped;
}

bool exiftool::is_binary_placeholder(const QString& value)
{
    static const QRegularExpression placeholder("^\\(Binary data \\d+ bytes(, use -b option to extract)?\\)$");
    return placeholder.match(value).hasMatch();
}

exif_tag_map exiftool::parse_answer(const QByteArray& answer)
{
    exif_tag_map tags;
    const QString text = QString::fromUtf8(answer.constData());
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const int equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QString key = line.left(equals).mid(1).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        tags[key] = value;
    }
    return tags;
}

namespace {

// Whether ExifTool's name of a directory, a group (family 1: "IFD2") or a step of a metadata path (family 5:
// "TIFF-IFD2-ExifIFD"), is another image's: a JPEG's thumbnail, a TIFF's further pages, a camera file's previews and
// raw data (is_other_images_directory). Their tags have the same names as the main image's, also in their Exif, GPS
// and XMP directories, whose groups are the main image's: they would stand for the main image's where it has none.
bool is_other_images(const QStringRef& name)
{
    // Those names are short and ASCII; read for every tag, so without an allocation.
    char text[16];
    if (name.size() > int(sizeof text))
        return false;
    for (int i = 0; i < name.size(); ++i)
        text[i] = name.at(i).toLatin1();
    return is_other_images_directory(std::string_view(text, std::size_t(name.size())));
}

// Whether a metadata path ("TIFF-IFD2-ExifIFD") leads through another image's directory.
bool passes_other_images(const QStringRef& path)
{
    for (int from = 0; from <= path.size();) {
        const int dash = path.indexOf('-', from);
        const int to = dash < 0 ? path.size() : dash;
        if (is_other_images(path.mid(from, to - from)))
            return true;
        from = to + 1;
    }
    return false;
}

// Whether tags of this group are read from the file's ICC profile. The profile travels whole, as the bytes the pixel
// writers embed; its tags, once their group is gone, would be written by name into other directories (a DNG's
// ProfileCopyright in IFD0).
bool is_icc_profile_group(const QStringRef& group)
{
    return group == QLatin1String("ICC_Profile") || group.startsWith(QLatin1String("ICC-"));
}

// One occurrence of a tag in a read's answer, its value as ExifTool escaped it.
struct occurrence
{
    QString name;
    QString group;
    QString value;
    // Of ExifTool's copies of a name: 0 for the one it gives, n for "Copyn".
    int copy;
    // The answer's key of its value as the file stores it ("group:copy:path:Name#").
    QString stored_key;
};

// The answer's "-group:copy:path:Name=value" lines, the value as it stands after the first "=".
std::vector<std::pair<QString, QString>> answer_lines(const QByteArray& answer)
{
    std::vector<std::pair<QString, QString>> lines;
    const QString text = decoded_text(answer);
    for (const QStringRef& line : text.splitRef('\n', Qt::SkipEmptyParts)) {
        const int equals = line.indexOf('=');
        if (equals < 0)
            continue;
        lines.emplace_back(line.left(equals).mid(1).trimmed().toString(), line.mid(equals + 1).toString());
    }
    return lines;
}

// The main image's occurrences in the answer to a read of every occurrence with its groups, copy numbers and metadata
// paths: the other images' directories left out.
std::vector<occurrence> main_image_occurrences(const QByteArray& answer)
{
    std::vector<occurrence> kept;
    // ExifTool reckons its Composite tags from the occurrences it gives. Where it gives one of another image's Exif,
    // GPS, XMP or other directory (a later page's GPS position), they may be that image's: all are left out then.
    bool composites_reckoned_elsewhere = false;
    for (auto& [key, value] : answer_lines(answer)) {
        // "group:copy:path:Name" ("-G:1:4:5"): the copy empty or "Copyn", the path the steps that lead to the
        // directory ("TIFF-IFD0-ExifIFD"; the group again where it has none).
        const QVector<QStringRef> parts = key.splitRef(':');
        const QStringRef group = parts.size() > 1 ? parts.front() : QStringRef();
        const QStringRef copy_name = parts.size() > 2 ? parts[1] : QStringRef();
        const int copy = copy_name.startsWith(QLatin1String("Copy")) ? copy_name.mid(4).toInt() : 0;
        const bool other_group = is_other_images(group);
        bool other_path = false;
        for (int step = 2; step + 1 < parts.size(); ++step)
            other_path = other_path || passes_other_images(parts[step]);
        if (other_group || other_path) {
            if (copy == 0 && !other_group)
                composites_reckoned_elsewhere = true;
            continue;
        }
        QString stored_key = key.endsWith('#') ? key : key + '#';
        kept.push_back({parts.back().toString(), group.toString(), std::move(value), copy, std::move(stored_key)});
    }
    if (composites_reckoned_elsewhere)
        kept.erase(std::remove_if(kept.begin(), kept.end(),
                                  [](const occurrence& found) { return found.group == QLatin1String("Composite"); }),
                   kept.end());
    return kept;
}

// Per key (a name, or a group and a name), the occurrence ExifTool gives (its copy 0), else its latest copy.
template <typename Key> std::map<QString, occurrence> chosen(const std::vector<occurrence>& occurrences, Key key_of)
{
    std::map<QString, occurrence> chosen;
    for (const occurrence& found : occurrences) {
        const std::optional<QString> key = key_of(found);
        if (!key)
            continue;
        auto [earlier, added] = chosen.try_emplace(*key, found);
        if (!added && earlier->second.copy != 0 && (found.copy == 0 || found.copy > earlier->second.copy))
            earlier->second = found;
    }
    return chosen;
}

// A value as ExifTool's "-ec" gives it: "\n", "\r", "\t", "\\" and "\xNN" for the other control characters.
QString unescaped(const QString& text)
{
    if (!text.contains('\\'))
        return text;
    QString value;
    value.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != '\\' || i + 1 == text.size()) {
            value += c;
            continue;
        }
        const QChar next = text.at(++i);
        bool hex = false;
        if (next == 'x' && i + 2 < text.size()) {
            const int code = text.mid(i + 1, 2).toInt(&hex, 16);
            if (hex) {
                value += QChar(code);
                i += 2;
            }
        }
        if (hex)
            continue;
        value += next == 'n' ? QChar('\n') : next == 'r' ? QChar('\r') : next == 't' ? QChar('\t') : next;
    }
    return value;
}

// A value as ExifTool prints it without "-ec" and "-struct": list items joined by ", ", every other control character a
// ".", no NUL, no blanks at the ends. The value itself where that is the same.
QString as_printed(const QString& value)
{
    const bool same =
        std::none_of(value.begin(), value.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }) &&
        (value.isEmpty() || (!value.front().isSpace() && !value.back().isSpace()));
    if (same)
        return value;
    QString printed;
    printed.reserve(value.size());
    for (const QChar c : value) {
        if (c == exiftool_data::list_separator)
            printed += QLatin1String(", ");
        else if (c.unicode() == 0)
            continue;
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            printed += '.';
        else
            printed += c;
    }
    return printed.trimmed();
}

// Whether ExifTool's tables define group:name as a list (IPTC's keywords, XMP's bags and sequences).
bool is_list_tag(const QString& group, const QString& name)
{
    const QByteArray key = (group + ':' + name).toUtf8();
    const auto& lists = exiftool_data::list_tags;
    return std::binary_search(lists.begin(), lists.end(), std::string_view(key.constData(), std::size_t(key.size())));
}

// The items of a list as ExifTool's structure notation writes one ("[a,b|, c]"): between the brackets, the items apart
// by ",", and in an item a "|" before each "|", "," and "]", and before a blank, "[" or "{" that begins it. None where
// the text is not written so: a text of one value, which ExifTool gives as it is, brackets and all.
std::optional<QStringList> list_items(const QString& text)
{
    if (text.size() < 2 || !text.startsWith('[') || !text.endsWith(']'))
        return std::nullopt;
    QStringList items;
    if (text.size() == 2)
        return items;
    const auto begins_escaped = [](QChar c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '[' || c == '{';
    };
    QString item;
    bool begins = true;
    for (int i = 1, end = text.size() - 1; i < end; ++i) {
        const QChar c = text.at(i);
        if (c == '|') {
            if (i + 1 == end)
                return std::nullopt;
            const QChar next = text.at(++i);
            if (next != '|' && next != ',' && next != ']' && !(begins && begins_escaped(next)))
                return std::nullopt;
            item += next;
        } else if (c == ',') {
            items += item;
            item.clear();
            begins = true;
            continue;
        } else if (c == ']' || (begins && begins_escaped(c))) {
            return std::nullopt;
        } else {
            item += c;
        }
        begins = false;
    }
    items += item;
    return items;
}

bool is_xmp_group(const QString& group)
{
    return group.startsWith(QLatin1String("XMP-"));
}

QString plain_name(const occurrence& found)
{
    return found.name.endsWith('#') ? found.name.chopped(1) : found.name;
}

// The items of a list outside XMP whose value reads as several in ExifTool's notation (unsettled_list); none for any
// other value.
std::optional<QStringList> unsettled_items(const occurrence& found)
{
    if (is_xmp_group(found.group) || !found.value.startsWith('[') || !is_list_tag(found.group, plain_name(found)))
        return std::nullopt;
    std::optional<QStringList> items = list_items(unescaped(found.value));
    if (!items || items->size() < 2)
        return std::nullopt;
    return items;
}

// A value of the answer as the map keeps it: unescaped, and a list's items apart (joined by list_separator).
// "-struct" gives every list in its structure notation, whose brackets a text of one value may hold too: a list is one
// where ExifTool's tables say so. XMP's lists come so however many items they hold; the others from the second item
// on, so that one reading as several stays its text until it is settled (unsettled_list).
QString map_value(const occurrence& found)
{
    QString value = unescaped(found.value);
    if (!value.startsWith('[') || !is_xmp_group(found.group) || !is_list_tag(found.group, plain_name(found)))
        return value;
    const std::optional<QStringList> items = list_items(value);
    return items ? items->join(exiftool_data::list_separator) : value;
}

// What a read asks of ExifTool: every tag printed and as the file stores it ("Name#"), with its group, ExifTool's copy
// number and its metadata path, lists and XMP structures whole in ExifTool's structure notation (flattened, the fields
// of a list of structures lose which item they belong to where one lacks a field), a list past 1,000 items whole
// (minor errors ignored, as in a write).
QByteArray read_command(const QString& file)
{
    return "-a\n-G:1:4:5\n-m\n-ec\n-struct\n-all\n-all#\n" + file.toUtf8() + "\n";
}

// The map of a read's answer (read_command). Per name, the main image's occurrence that ExifTool gives, printed as
// ExifTool prints it, under the name (with its group before it when asked, and never an ICC profile's without). Beside
// them, under "Group:Name#", every group's tags of the main image as the file stores them: a number before ExifTool
// rounds or names it, a list with its items apart (joined by list_separator), a text with its line breaks and its
// bytes, a structure of XMP (a list of locations, a face region) whole, in ExifTool's notation. Where a save writes
// each group's is the copy table's to decide (exif_copy_table.h).
exif_tag_map main_image_tags(const std::vector<occurrence>& found_tags, bool group_names,
                             std::vector<unsettled_list>& unsettled)
{
    // The unsettled lists among the occurrences the map gives, by their key in the answer.
    std::map<QString, unsettled_list> lists;
    const auto note = [&lists](const occurrence& found, const QString& key) {
        std::optional<QStringList> items = unsettled_items(found);
        if (!items)
            return;
        unsettled_list& list = lists[found.stored_key];
        (found.name.endsWith('#') ? list.stored_key : list.printed_key) = key;
        list.tag = found.group + ':' + plain_name(found) + '#';
        list.answer_key = found.stored_key;
        if (found.name.endsWith('#') || list.text.isNull()) {
            list.text = unescaped(found.value);
            list.items = std::move(*items);
        }
    };
    const auto by_name = [](const occurrence& found) {
        return found.name.endsWith('#') ? std::nullopt : std::optional<QString>(found.name);
    };
    const auto stored_by_group = [](const occurrence& found) {
        return !found.name.endsWith('#') ? std::nullopt : std::optional<QString>(found.group + ':' + found.name);
    };
    exif_tag_map tags;
    for (const auto& [name, found] : chosen(found_tags, by_name)) {
        const bool icc = is_icc_profile_group(QStringRef(&found.group));
        if (!group_names && icc)
            continue;
        const QString key = group_names && !found.group.isEmpty() ? found.group + ':' + name : name;
        tags.emplace(key, as_printed(map_value(found)));
        note(found, key);
    }
    for (const auto& [key, found] : chosen(found_tags, stored_by_group))
        if (!is_icc_profile_group(QStringRef(&found.group))) {
            tags.emplace(key, map_value(found));
            note(found, key);
        }
    for (auto& [answer_key, list] : lists)
        unsettled.push_back(std::move(list));
    return tags;
}

// The argument lines of a write: each tag of the map as the copy table places it, every one under its group, then
// the caller's own tags (those without a group, which no read gives): the save's reset of the orientation and size
// stands over anything the file held. A printed value stands for no tag that has a value as the file stored it.
// ExifTool takes names in any case.
QByteArray tag_assignments(const exif_tag_map& tags, bool& sets_a_value)
{
    std::set<QString> stored_names;
    std::set<QString> stored_tags;
    for (const auto& entry : tags)
        if (is_stored_value(entry.first)) {
            stored_names.insert(base_name(entry.first).toString().toCaseFolded());
            stored_tags.insert(entry.first.chopped(1).toCaseFolded());
        }
    QByteArray grouped, moved, own;
    const auto add = [&](QByteArray& lines, const QString& tag, const QString& value) {
        if (!exiftool::is_plain_tag_name(tag)) {
            std::cerr << "ExifTool: tag name \"" << tag << "\" is not a plain tag name; not written." << std::endl;
            return;
        }
        // Tags are read as text: a binary tag's value is only ExifTool's note of its size, also inside a structure.
        if (exiftool::is_binary_placeholder(value) || holds_binary_placeholder(value))
            return;
        lines += '-' + tag.toUtf8() + '=' + argument_bytes(exiftool::escaped_value(value)) + '\n';
        sets_a_value = sets_a_value || !value.isEmpty();
    };
    // ExifTool takes names in any case: names it reads as one tag are written once, and the one spelled as its tables
    // spell it (the file's own tag, not a stray property in another case) stands over the others.
    std::map<QString, std::pair<tag_assignment, bool>> one_a_tag;
    const auto put = [&one_a_tag](const QString& tag, const QString& value, bool as_spelled) {
        auto [entry, added] = one_a_tag.try_emplace(tag.toCaseFolded(), tag_assignment{tag, value}, as_spelled);
        if (!added && as_spelled && !entry->second.second)
            entry->second = {tag_assignment{tag, value}, true};
    };
    for (const auto& [tag, value] : tags) {
        const int colon = tag.indexOf(':');
        const QString name = base_name(tag).toString();
        if (colon < 0) {
            // A caller's own tag; a name that stands for other tags is no tag of a picture.
            if (!stored_names.count(name.toCaseFolded()) && !stands_for_other_tags(QStringRef(&name)))
                add(own, tag, value);
        } else if (!tag.endsWith('#')) {
            const QString own_tag = own_group_tag(tag.left(colon), name);
            if (!stored_tags.count(tag.toCaseFolded()) && !own_tag.isNull())
                put(own_tag, value, own_tag == tag);
        } else {
            for (const tag_assignment& assignment : copied_tag(tag.left(colon), name, value)) {
                if (!assignment.moved)
                    put(assignment.tag, assignment.value, assignment.tag == tag);
                else if (!stored_tags.count(assignment.tag.chopped(1).toCaseFolded()))
                    add(moved, assignment.tag, assignment.value);
            }
        }
    }
    for (const auto& [folded, assignment] : one_a_tag)
        add(grouped, assignment.first.tag, assignment.first.value);
    return grouped + moved + own;
}
} // namespace

exif_response* exiftool::start_read_tags(const QString& path, bool group_names)
{
    const QString file = absolute(path);
    if (!is_safe_path(file)) {
        std::cerr << "Metadata of \"" << path << "\" is not read: its name contains control characters." << std::endl;
        return nullptr;
    }
    exiftool_worker_init();
    // Every occurrence of a name with its group, ExifTool's copy number and its metadata path, so that the other
    // images' directories can be left out as ExifTool's own exclusion would: it gives one occurrence of each name, a
    // later TIFF page's over IFD0's, and has no pattern for all of a file's pages. The path tells a later page's Exif,
    // GPS and XMP directories from the first page's, which have the same group names.
    exif_response* response = start_task(read_command(file), file);
    response->group_names = group_names;
    return response;
}

exif_tag_map exiftool::finish_read_tags(exif_response* response, exif_file_state* state_at_answer, QString* failure,
                                        unsettled_lists* unsettled)
{
    if (unsettled)
        *unsettled = {};
    if (state_at_answer)
        *state_at_answer = {};
    if (failure)
        failure->clear();
    if (!response)
        return {};
    const finished_task done{response};
    if (!response->await(caller_wait_ms(command_time_limit()))) {
        if (failure)
            *failure = response->failure();
        return {};
    }
    if (state_at_answer)
        *state_at_answer = response->answer_file_state();
    std::vector<unsettled_list> lists;
    exif_tag_map tags = main_image_tags(main_image_occurrences(response->get_data()), response->group_names, lists);
    if (unsettled)
        *unsettled = {response->answer_file_path(), response->answer_file_state(), std::move(lists)};
    return tags;
}

exif_tag_map exiftool::read_tags(const QString& path, bool group_names, bool print)
{
    exif_response* response = start_read_tags(path, group_names);
    if (!response)
        return {};
    exif_tag_map tags = finish_read_tags(response);
    if (print) {
        qDebug() << path;
        for (const auto& [key, value] : tags)
            qDebug() << key << "=" << value;
    }
    return tags;
}

exif_tag_map exiftool::read_specific_tags(const QString& path, const std::vector<QString>& tags)
{
    const QString file = absolute(path);
    if (!is_safe_path(file)) {
        std::cerr << "Metadata of \"" << path << "\" is not read: its name contains control characters." << std::endl;
        return {};
    }
    QByteArray command;
    for (const QString& tag : tags) {
        if (!is_plain_tag_name(tag)) {
            std::cerr << "ExifTool: tag name \"" << tag << "\" is not a plain tag name; not asked for." << std::endl;
            continue;
        }
        command += "-" + tag.toUtf8() + "\n";
    }
    // "-ec": every value on its one line, as in a full read.
    command = "-ec\n" + command + file.toUtf8() + "\n";
    exiftool_worker_init();
    exif_response* response = start_task(command);
    const finished_task done{response};
    if (!response->await(caller_wait_ms(command_time_limit())))
        return {};
    exif_tag_map values;
    for (const auto& [tag, value] : answer_lines(response->get_data()))
        values[tag] = tag.endsWith('#') ? unescaped(value) : as_printed(unescaped(value));
    return values;
}

bool exiftool::settle_lists(exif_tag_map& tags, const unsettled_lists& unsettled, QString* failure)
{
    if (unsettled.lists.empty())
        return true;
    const auto fail = [&](const QString& reason) {
        for (const unsettled_list& list : unsettled.lists)
            for (const QString& key : {list.stored_key, list.printed_key})
                if (!key.isEmpty())
                    tags.erase(key);
        if (failure)
            *failure = reason;
        return false;
    };
    // Those tags alone, each list's items joined by list_separator, a text of one value as it is.
    QByteArray command =
        "-a\n-G:1:4:5\n-m\n-ec\n-sep\n" + QByteArray(1, char(exiftool_data::list_separator.unicode())) + "\n";
    std::set<QString> asked;
    for (const unsettled_list& list : unsettled.lists)
        if (is_plain_tag_name(list.tag) && asked.insert(list.tag).second)
            command += '-' + list.tag.toUtf8() + '\n';
    if (!is_safe_path(unsettled.file))
        return fail(QStringLiteral("the file name contains control characters"));
    exiftool_worker_init();
    exif_response* response = start_task(command + unsettled.file.toUtf8() + '\n', unsettled.file);
    const finished_task done{response};
    if (!response->await(caller_wait_ms(command_time_limit()))) {
        const QString reason = response->failure();
        return fail(reason.isEmpty() ? QStringLiteral("ExifTool failed") : reason);
    }
    if (response->answer_file_state() != unsettled.answered)
        return fail(QStringLiteral("the file has changed since it was loaded"));
    std::map<QString, QString> items_apart;
    for (const auto& [key, value] : answer_lines(response->get_data()))
        items_apart[key] = unescaped(value);
    for (const unsettled_list& list : unsettled.lists) {
        const auto apart = items_apart.find(list.answer_key);
        if (apart == items_apart.end())
            return fail(QString("ExifTool did not read %1 again").arg(list.tag.chopped(1)));
        if (!apart->second.contains(exiftool_data::list_separator) || apart->second == list.text)
            continue;
        const QString items = list.items.join(exiftool_data::list_separator);
        if (!list.stored_key.isEmpty())
            tags[list.stored_key] = items;
        if (!list.printed_key.isEmpty())
            tags[list.printed_key] = as_printed(items);
    }
    return true;
}

bool exiftool::write_tags(const QString& path, const exif_tag_map& tags, QString* failure)
{
    const auto fail = [failure](const QString& reason) {
        if (failure)
            *failure = reason;
        return false;
    };
    QString file = absolute(path);
    if (!is_safe_path(file)) {
        std::cerr << "Metadata is not written to \"" << path << "\": its name contains control characters."
                  << std::endl;
        return fail(QStringLiteral("the file name contains control characters"));
    }
    // The new file replaces the file a link names, not the link.
    if (QFileInfo(file).isSymLink())
        file = QFileInfo(file).canonicalFilePath();
    if (!QFileInfo(file).isFile())
        return fail(QStringLiteral("there is no such file"));
    if (!is_safe_path(file)) {
        std::cerr << "Metadata is not written to \"" << path << "\": the name of the file it leads to contains control "
                  << "characters." << std::endl;
        return fail(QStringLiteral("the file name contains control characters"));
    }
    // An empty value asks ExifTool to delete the tag.
    bool sets_a_value = false;
    const QByteArray assignments = tag_assignments(tags, sets_a_value);
    if (assignments.isEmpty())
        return true;

    // In place: ExifTool writes the file anew beside it and renames that over the file only once it is whole, so a
    // write that fails, runs out of time or is cancelled (its process killed half-way) leaves the file as it was. No
    // output name (-o): ExifTool reads name codes ("%d", "%f", "%20e", ...) in those, and "%%" is no escape.
    const QString own_temporary = exiftools_temporary(file);
    // Whatever is there already is someone else's, and stays: ExifTool refuses a file there, but writes through a link
    // that leads nowhere yet, and renames the link over the file. This cannot stop a link put there in the instant
    // before ExifTool looks; only a folder that no one else may write in can (the save's own, see write_file_whole).
    struct stat in_the_way
    {
    };
    if (::lstat(QFile::encodeName(own_temporary).constData(), &in_the_way) == 0)
        return fail(QStringLiteral("something is in the way at the name of ExifTool's temporary file beside it"));
    const auto discard = [&] { ::unlink(QFile::encodeName(own_temporary).constData()); };
    struct stat old_state
    {
    };
    const bool stated = ::stat(QFile::encodeName(file).constData(), &old_state) == 0;
    // "-ec": every value is one argument line, whatever it holds; "-sep": a list's items are apart.
    const QByteArray command = "-overwrite_original\n-m\n-ec\n-sep\n" +
                               QByteArray(1, char(exiftool_data::list_separator.unicode())) + "\n" + assignments +
                               file.toUtf8() + "\n";
    exiftool_worker_init();
    const int time_limit = write_time_limit(QFileInfo(file).size());
    exif_response* response = start_task(command, QString(), time_limit);
    const bool answered = response->await(caller_wait_ms(time_limit));
    const QString answer = answered ? QString::fromUtf8(response->get_data()) : QString();
    // Ends the command when the wait was given up: ExifTool writes nothing more once this returns.
    end_task(response);
    if (!answered) {
        discard();
        return fail(QStringLiteral("ExifTool failed or did not answer in time"));
    }
    // ExifTool writes a file anew, and says "updated", also when it held these values already; "unchanged" means that
    // it could set none of them in a file of this type (it writes a PPM's comment and drops its Exif tags unsaid), or
    // that there was only nothing to delete.
    static const QRegularExpression updated("^\\s*1 image files updated$", QRegularExpression::MultilineOption);
    static const QRegularExpression unchanged("^\\s*1 image files unchanged$", QRegularExpression::MultilineOption);
    if (unchanged.match(answer).hasMatch()) {
        discard();
        return sets_a_value ? fail(exiftool_data::type_cannot_carry_tags) : true;
    }
    if (!updated.match(answer).hasMatch()) {
        qWarning("ExifTool could not write the tags of '%s': '%s'.", qUtf8Printable(path), qUtf8Printable(answer));
        discard();
        return fail(QStringLiteral("ExifTool could not write it into this file"));
    }
    if (!keep_mode(file, stated ? &old_state : nullptr))
        return fail(QStringLiteral("the file ExifTool wrote was replaced by something that is no regular file"));
    return true;
}

bool exiftool::write_application_info_to_exif(const QString& path)
{
    exif_tag_map tags;
    set_application_info(tags);
    return write_tags(path, tags);
}

void exiftool::erase_tag(exif_tag_map& tags, const QString& name)
{
    // ExifTool takes names in any case: "PNG:ORIENTATION#" is an orientation too.
    for (auto entry = tags.begin(); entry != tags.end();) {
        if (base_name(entry->first).compare(name, Qt::CaseInsensitive) == 0)
            entry = tags.erase(entry);
        else
            ++entry;
    }
}

void exiftool::set_application_info(exif_tag_map& tags)
{
    const QString text =
        QString("%1 - %2").arg(QCoreApplication::organizationName(), QCoreApplication::applicationName());
    erase_tag(tags, "Software");
    erase_tag(tags, "CreatorTool");
    tags["Software"] = text;
    tags["CreatorTool"] = text;
}

exif_tag_map exiftool::remove_nonwriteable_tags(const exif_tag_map& tags, bool keep_file_location)
{
    static const std::vector<QString> look_tags = {"LookAmount",
                                                   "LookGroup",
                                                   "LookName",
                                                   "LookParametersCameraProfile",
                                                   "LookParametersConvertToGrayscale",
                                                   "LookParametersLookTable",
                                                   "LookParametersProcessVersion",
                                                   "LookParametersToneCurvePV2012",
                                                   "LookParametersToneCurvePV2012Blue",
                                                   "LookParametersToneCurvePV2012Green",
                                                   "LookParametersToneCurvePV2012Red",
                                                   "LookParametersVersion",
                                                   "LookSupportsAmount",
                                                   "LookSupportsMonochrome",
                                                   "LookSupportsOutputReferred",
                                                   "LookUuid",
                                                   "OverrideLookVignette"};
    // How the source file (or an image in it besides the main one) stores its pixels: the saved file says that
    // itself, and the source's layout written over it (YCbCr over RGB pixels, strips that are not there) leaves a file
    // that no reader opens. Some of these ExifTool cannot write anyway; they are named all the same.
    static const std::vector<QString> structure_tags = {
        // TIFF's layout of the pixels.
        "SubfileType", "OldSubfileType", "ImageWidth", "ImageHeight", "BitsPerSample", "Compression",
        "PhotometricInterpretation", "Thresholding", "CellWidth", "CellLength", "FillOrder", "StripOffsets",
        "SamplesPerPixel", "RowsPerStrip", "StripByteCounts", "MinSampleValue", "MaxSampleValue", "PlanarConfiguration",
        "GrayResponseUnit", "Predictor", "TileWidth", "TileLength", "TileOffsets", "TileByteCounts", "InkSet",
        "ExtraSamples", "SampleFormat", "YCbCrCoefficients", "YCbCrSubSampling", "YCbCrPositioning",
        "ReferenceBlackWhite",
        // The compressed data of Exif's main image.
        "ComponentsConfiguration", "CompressedBitsPerPixel",
        // A DNG's raw data: a file that claims to be a DNG is read as one.
        "DNGVersion", "DNGBackwardVersion", "CFARepeatPatternDim", "CFAPattern2", "CFAPlaneColor", "CFALayout",
        "LinearizationTable", "BlackLevelRepeatDim", "BlackLevel", "BlackLevelDeltaH", "BlackLevelDeltaV", "WhiteLevel",
        "DefaultScale", "BestQualityScale", "DefaultCropOrigin", "DefaultCropSize", "ActiveArea", "MaskedAreas",
        "BayerGreenSplit"};
    // The images a file carries besides its own, with where they lie: they show the picture before it was matched.
    static const std::vector<QString> embedded_image_tags = {
        "ThumbnailImage",     "ThumbnailTIFF",     "ThumbnailLength", "ThumbnailOffset",
        "PhotoshopThumbnail", "PreviewImage",      "PreviewTIFF",     "PreviewImageStart",
        "PreviewImageLength", "PreviewImageValid", "JpgFromRaw",      "JpgFromRawStart",
        "JpgFromRawLength",   "OtherImage",        "OtherImageStart", "OtherImageLength"};
    exif_tag_map result;
    for (const auto& [tag, value] : tags) {
        // A value as the file stores it ("Group:Name#") goes or stays with its tag. ExifTool takes a name in any case:
        // "imagewidth" is ImageWidth.
        const QStringRef base = base_name(tag);
        const auto listed = [&base](const std::vector<QString>& list) {
            return std::any_of(list.begin(), list.end(),
                               [&base](const QString& name) { return base.compare(name, Qt::CaseInsensitive) == 0; });
        };
        if (exiftool_data::holds_name(exiftool_data::forbidden_tags, base))
            continue;
        // Reckoned from other tags, which are written themselves: written too, a rounded GPS position would stand over
        // the file's own latitude.
        if (!tag.endsWith('#') && exiftool_data::holds_name(exiftool_data::writable_composite_tags, base))
            continue;
        if (listed(look_tags) || listed(structure_tags) || listed(embedded_image_tags))
            continue;
        if (!keep_file_location && (base.compare(QLatin1String("FileName"), Qt::CaseInsensitive) == 0 ||
                                    base.compare(QLatin1String("Directory"), Qt::CaseInsensitive) == 0))
            continue;
        result.emplace(tag, value);
    }
    return result;
}

void exiftool::shutdown()
{
    if (!exiftool_thread || !worker || on_exiftool_thread())
        return;
    bool stopped = false;
    if (!QMetaObject::invokeMethod(worker, "shutdown", Qt::BlockingQueuedConnection, Q_RETURN_ARG(bool, stopped)))
        qWarning("Failed to call shutdown method on exiftool worker");
    qInfo("%s: Worker shutdown: %s", "static void lv::exiftool::shutdown()", stopped ? "Ok" : "Failed");
    worker->deleteLater();
    worker = nullptr;
    exiftool_thread->quit();
    // Deleting the thread object also deletes every response it parents.
    if (exiftool_thread->wait(10000))
        delete exiftool_thread;
    else
        exiftool_thread->deleteLater();
    exiftool_thread = nullptr;
}

void exiftool::verbose(bool value)
{
    if (worker)
        worker->verbose(value);
}

void exiftool::do_ping(bool value)
{
    if (worker)
        worker->do_ping(value);
}

} // namespace lv
