#pragma once

#include "lv/image/exif_response.h"
#include "lv/image/exif_tag_map.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringRef>

#include <set>
#include <string_view>
#include <vector>

namespace lv {

namespace exiftool_data {
// Names of the tags the installed ExifTool lists but cannot write; sorted in any case (as lower case), unique.
extern const std::vector<std::string_view> forbidden_tags;
// Names of the Composite tags the installed ExifTool can write (GPSPosition, SubSecDateTimeOriginal, ...): it reckons
// them from other tags, and sets those when one is written; sorted in any case, unique.
extern const std::vector<std::string_view> writable_composite_tags;
// "Group:Name" of the tags the installed ExifTool keeps as lists (IPTC's keywords, XMP's bags and sequences; not the
// structures); sorted by byte value, unique.
extern const std::vector<std::string_view> list_tags;
// "Group:Name" of every tag the installed ExifTool can write, under each family-1 group it stands in once read, the
// name spelled as its tables spell it; sorted by group, then by name in any case. A name it finds nowhere here it
// takes as a shortcut, or does not write.
extern const std::vector<std::string_view> group_tags;
// The names of the installed ExifTool's shortcuts (CommonIFD0, Unsafe, ...), which it expands into the tags they
// stand for; in lower case, sorted.
extern const std::vector<std::string_view> shortcut_names;
// Compares tag names as ExifTool does, in any case: below zero, zero or above zero as a comes before, with or after b.
int compare_in_any_case(std::string_view a, std::string_view b);
// Whether names, sorted in any case, hold this name in any case.
bool holds_name(const std::vector<std::string_view>& names, QStringRef name);
extern const std::set<QString> writable_file_extensions;
extern const std::vector<QString> filesystem_tags;
// Why a file lacks the tags it was to carry when ExifTool cannot set them in a file of its type.
extern const QString type_cannot_carry_tags;
// Between the items of a list in a value as the file stores it (a tag map's "Group:Name#"): ExifTool's "-sep" in reads
// and writes. A control character, which "-ec" escapes in every value; an item that holds one itself is split at it.
extern const QChar list_separator;
} // namespace exiftool_data

// The lists outside XMP of a read whose values read as several items in ExifTool's notation ("[a,b]"). ExifTool gives
// such a list so from its second item on, and its one item as the text it is: only a second read of the file tells
// which each is. The read's map holds each as the one item its text is until exiftool::settle_lists settles them,
// which a copy of the tags does; a load has no need of them.
struct unsettled_list
{
    // Its keys in the read's map: the value as the file stores it ("Group:Name#"), and the printed value where the map
    // gives this occurrence under its name; empty where the map holds none.
    QString stored_key, printed_key;
    // Its tag ("Group:Name#") and its key in ExifTool's answer ("group:copy:path:Name#").
    QString tag, answer_key;
    // Its text, and the items it reads as.
    QString text;
    QStringList items;
};
struct unsettled_lists
{
    QString file;
    // The state of the file when ExifTool read it: the second read must find it so.
    exif_file_state answered;
    std::vector<unsettled_list> lists;
};

// Starts the ExifTool thread, its worker and the process on first use.
void exiftool_worker_init();

// The image library's only way to ExifTool: one stay-open process on the thread "Exiftol IO Worker".
// Must not be called from that thread.
class exiftool : public QObject
{
    Q_OBJECT
public:
    exiftool() = delete;

    // answer_file: the file whose state the response records with the answer (exif_response::answer_file_state).
    // time_limit_ms: how long the process may take to answer once the command is sent (0: command_time_limit);
    // a command that takes longer ends the process and fails at once, and the next command starts a new process.
    static lv::exif_response* start_task(const QByteArray& command, const QString& answer_file = QString(),
                                         int time_limit_ms = 0);
    // The time limit of a command that reads one file. A backstop that no real file comes near, also on a busy
    // machine; a read the user gives up on is cancelled in the wait for it.
    static int command_time_limit();
    static void set_command_time_limit(int milliseconds);
    // Frees a response of start_task once its caller has taken what it needs (an answer that is still to come
    // is then dropped). A response never handed here is freed when the bridge shuts down.
    static void finish_task(lv::exif_response* response);
    // Frees a response whose caller gave up waiting for it (the user cancelled the wait): its command ends at once,
    // the process with it when the command is in flight (the next command starts a new one).
    static void cancel_task(lv::exif_response* response);
    // One command's read of a file's tags; its lists outside XMP that read as several items stay their text
    // (unsettled_list): a copy of them takes its tags from pending_exif_tags::tags_to_copy.
    static lv::exif_tag_map read_tags(const QString& path, bool group_names, bool print);
    // read_tags in two halves, so that the caller need not wait: the first sends the command (null for a path
    // that cannot be sent), the second waits for the answer, parses it and frees the response.
    static lv::exif_response* start_read_tags(const QString& path, bool group_names);
    // state_at_answer, when given, receives the state of the file when ExifTool answered (size -1 without answer);
    // failure, why there is no answer (empty with one); unsettled, the lists the map holds as one item until they are
    // settled (unsettled_list).
    static lv::exif_tag_map finish_read_tags(lv::exif_response* response,
                                             lv::exif_file_state* state_at_answer = nullptr, QString* failure = nullptr,
                                             lv::unsettled_lists* unsettled = nullptr);
    // Settles a read's unsettled lists in its map by a second read of the file: a list's value becomes its items
    // (joined by list_separator), a text of one value stays. False, with the reason in *failure when given, where that
    // read fails or the file is no longer as the first read found it: the lists are then left out of the map, which
    // holds no value that may be another.
    static bool settle_lists(lv::exif_tag_map& tags, const lv::unsettled_lists& unsettled, QString* failure = nullptr);
    static lv::exif_tag_map read_specific_tags(const QString& path, const std::vector<QString>& tags);
    // Writes the tags into the file in place: ExifTool writes it anew beside it and renames that over the file
    // (which keeps its permissions) only once it is whole; the file is not flushed to the disk. A value that is
    // ExifTool's placeholder for binary data is not written. False, with the reason in *failure when given, when
    // ExifTool did not write the tags: the file is then as it was, and nothing ExifTool wrote is left beside it.
    // Something found at ExifTool's temporary name ("<file>_exiftool_tmp") is someone else's: the write is refused and
    // it stays. Safe from links others put beside the file only in a folder that no one else may write in.
    static bool write_tags(const QString& path, const lv::exif_tag_map& tags, QString* failure = nullptr);
    // A read's tag map holds, beside each tag as ExifTool prints it ("Name", or "Group:Name" with group names), the
    // main image's tags as the file stores them under their groups ("Group:Name#"), and a write takes those in place
    // of the printed ones. Removes the tag in every form, so that what a caller puts in its place is what is written.
    static void erase_tag(lv::exif_tag_map& tags, const QString& name);
    static bool write_application_info_to_exif(const QString& path);
    static void set_application_info(lv::exif_tag_map& tags);
    static lv::exif_tag_map remove_nonwriteable_tags(const lv::exif_tag_map& tags, bool keep_file_location);
    static void shutdown();
    static void verbose(bool value);
    static void do_ping(bool value);

    // Parses ExifTool's "-args" answer: one "-Name=value" line per tag; the value is everything after the
    // first "=", so values that contain "=" survive a read and write-back.
    static lv::exif_tag_map parse_answer(const QByteArray& answer);

    // The argument lines are ExifTool's option stream: a path or name with a line break would inject options. These
    // say whether a path or tag name may be sent as one argument line.
    static bool is_safe_path(const QString& absolute_path);
    static bool is_plain_tag_name(const QString& name);
    // A value as one argument line of a command given "-ec", which ExifTool reads back to the value itself: line
    // breaks, tabs and the other control characters (list_separator among them) escaped, and the backslash and a
    // leading blank.
    static QString escaped_value(const QString& value);
    // Whether a value read as text is ExifTool's "(Binary data N bytes, use -b option to extract)", which stands
    // for a binary tag's value and is not it.
    static bool is_binary_placeholder(const QString& value);
};

} // namespace lv
