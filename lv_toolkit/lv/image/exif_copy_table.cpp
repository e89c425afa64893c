#include "lv/image/exif_copy_table.h"

#include "lv/image/exiftool.h"

#include <QLatin1String>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace lv {

namespace {

// The groups whose tags a save keeps in their own group, as the file stored them: ExifTool writes them into a file of
// the same type or of another with the same coding, and leaves them out without a word where the new file's type has
// no place for them (a JPEG's JFIF resolution in a TIFF). Every other group stays out: a camera's maker notes (written
// by name, their codes would say something else in Exif or land in Camera Raw's settings), the blocks other programs
// keep (PictureInfo, Ducky, Adobe, FlashPix, ...), ICC profiles (which go whole with the pixels), and the groups
// ExifTool reckons or reads off the file system (Composite, System, ExifTool).
struct group_row
{
    const char* group;
    // The group's name begins with it (XMP's, one group a namespace).
    bool prefix;
    // The one tag of the group that is kept; all of them when null.
    const char* only;
};

constexpr group_row own_groups[] = {
    {"IFD0", false, nullptr},
    {"ExifIFD", false, nullptr},
    {"GPS", false, nullptr},
    {"InteropIFD", false, nullptr},
    {"IPTC", false, nullptr},
    {"XMP-", true, nullptr},
    {"JFIF", false, nullptr},
    {"PNG", false, nullptr},
    {"Photoshop", false, nullptr},
    // A JPEG's comment (COM); the rest of the group is the file's structure.
    {"File", false, "Comment"},
};

// A value as a code of another group's tag; the codes not listed leave it out.
struct code_pair
{
    int from, to;
};

// Tags that a file of another type keeps in another group, moved there by their meaning as ExifTool's own copy writes
// them: where the new file's type has no place for the tag's own group, the tag stands where it has. A move is left
// out where the source holds the tag it moves to.
struct move_row
{
    const char* group;
    const char* name;
    const char* to_group;
    const char* to_name;
    // Codes of the tag as its own group counts and as the other does; the value as it stands without them.
    int code_count;
    code_pair codes[3];
};

const move_row moves[] = {
    // A JPEG's JFIF density (none, per inch, per centimetre) is Exif's resolution (none, inches, centimetres).
    {"JFIF", "XResolution", "IFD0", "XResolution", 0, {}},
    {"JFIF", "YResolution", "IFD0", "YResolution", 0, {}},
    {"JFIF", "ResolutionUnit", "IFD0", "ResolutionUnit", 3, {{0, 1}, {1, 2}, {2, 3}}},
    {"File", "Comment", "PNG", "Comment", 0, {}},
    {"PNG", "Comment", "File", "Comment", 0, {}},
    {"PNG", "Title", "XMP-dc", "Title", 0, {}},
    {"PNG", "Description", "XMP-dc", "Description", 0, {}},
    {"PNG", "Author", "XMP-pdf", "Author", 0, {}},
    {"PNG", "Copyright", "IFD0", "Copyright", 0, {}},
    {"PNG", "Software", "IFD0", "Software", 0, {}},
};

// The names ExifTool takes as actions rather than tags, in lower case: its writable pseudo-tags (which move, rename,
// link or chown the file, or set its dates, permissions and byte order), the tags that stand for whole metadata blocks,
// the geotagging tags (which read the file named as a GPS track, and are allowed in the Exif, GPS and XMP groups) and
// its copy command. Its test checks it against the installed ExifTool's own table of them.
constexpr std::string_view action_names[] = {
    "adobe",
    "alltagsfromfile",
    "canondr4",
    "canonvrd",
    "directory",
    "exif",
    "exifbyteorder",
    "exifunicodebyteorder",
    "filecreatedate",
    "filegroupid",
    "filemodifydate",
    "filename",
    "filepermissions",
    "fileuserid",
    "forcewrite",
    "geosync",
    "geotag",
    "geotime",
    "hardlink",
    "icc_profile",
    "iptc",
    "makernotes",
    "previewimage",
    "sphericalvideoxml",
    "symlink",
    "tagsfromfile",
    "testname",
    "trailer",
    "xmp",
    "zoneidentifier",
};

bool is_own_group(const QString& group, const QString& name)
{
    for (const group_row& row : own_groups) {
        const QLatin1String own(row.group);
        const bool matches = row.prefix ? group.startsWith(own) && group.size() > own.size() : group == own;
        if (matches)
            return !row.only || name.compare(QLatin1String(row.only), Qt::CaseInsensitive) == 0;
    }
    return false;
}

// The name that ExifTool's tables give a tag they define for the group under this name in any case; empty where they
// define none. The group is ExifTool's own name for it, as a read gives it: one spelled otherwise is no group of its
// tables (an XMP namespace a file names itself).
std::string_view defined_name(const QString& group, const QString& name)
{
    const QByteArray group_bytes = group.toUtf8(), name_bytes = name.toUtf8();
    const std::string_view group_text(group_bytes.constData(), std::size_t(group_bytes.size()));
    const std::string_view name_text(name_bytes.constData(), std::size_t(name_bytes.size()));
    const auto split = [](std::string_view entry) {
        const std::size_t colon = entry.find(':');
        return std::pair(entry.substr(0, colon), entry.substr(colon + 1));
    };
    const auto before = [&](std::string_view entry, int) {
        const auto [entry_group, entry_name] = split(entry);
        return entry_group != group_text ? entry_group < group_text
                                         : exiftool_data::compare_in_any_case(entry_name, name_text) < 0;
    };
    const auto& tags = exiftool_data::group_tags;
    const auto found = std::lower_bound(tags.begin(), tags.end(), 0, before);
    if (found == tags.end())
        return {};
    const auto [found_group, found_name] = split(*found);
    return found_group == group_text && exiftool_data::compare_in_any_case(found_name, name_text) == 0
               ? found_name
               : std::string_view();
}

// The value in the codes of the group it moves to; null where it has no code there.
QString moved_value(const move_row& row, const QString& value)
{
    if (row.code_count == 0)
        return value;
    bool number = false;
    const int code = value.toInt(&number);
    for (int i = 0; number && i < row.code_count; ++i)
        if (row.codes[i].from == code)
            return QString::number(row.codes[i].to);
    return QString();
}

} // namespace

bool is_exiftool_action_name(QStringRef name)
{
    // MacOS's Finder and extended-attribute tags are pseudo-tags too.
    if (name.startsWith(QLatin1String("MDItem"), Qt::CaseInsensitive) ||
        name.startsWith(QLatin1String("XAttr"), Qt::CaseInsensitive))
        return true;
    const QByteArray lower = name.toString().toLower().toUtf8();
    const std::string_view text(lower.constData(), std::size_t(lower.size()));
    return std::find(std::begin(action_names), std::end(action_names), text) != std::end(action_names);
}

bool is_exiftool_shortcut_name(QStringRef name)
{
    const QByteArray lower = name.toString().toLower().toUtf8();
    const auto& names = exiftool_data::shortcut_names;
    return std::binary_search(names.begin(), names.end(),
                              std::string_view(lower.constData(), std::size_t(lower.size())));
}

bool stands_for_other_tags(QStringRef name)
{
    return is_exiftool_action_name(name) || is_exiftool_shortcut_name(name);
}

QString own_group_tag(const QString& group, const QString& name)
{
    if (stands_for_other_tags(QStringRef(&name)) || !is_own_group(group, name))
        return QString();
    const std::string_view defined = defined_name(group, name);
    if (defined.empty())
        return QString();
    return group + ':' + QLatin1String(defined.data(), int(defined.size()));
}

std::vector<tag_assignment> copied_tag(const QString& group, const QString& name, const QString& value)
{
    std::vector<tag_assignment> assignments;
    if (stands_for_other_tags(QStringRef(&name)))
        return assignments;
    if (const QString tag = own_group_tag(group, name); !tag.isNull())
        assignments.push_back({tag + '#', value, false});
    for (const move_row& row : moves) {
        if (group != QLatin1String(row.group) || name.compare(QLatin1String(row.name), Qt::CaseInsensitive) != 0)
            continue;
        const QString moved = moved_value(row, value);
        if (!moved.isNull())
            assignments.push_back(
                {QString("%1:%2#").arg(QLatin1String(row.to_group), QLatin1String(row.to_name)), moved, true});
    }
    return assignments;
}

} // namespace lv
