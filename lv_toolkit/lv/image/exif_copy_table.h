#pragma once

#include <QString>
#include <QStringRef>

#include <vector>

namespace lv {

// One ExifTool assignment of a save: the tag ("Group:Name#" for a value as the file stored it) and its value.
struct tag_assignment
{
    QString tag;
    QString value;
    // A tag moved by its meaning into another group: left out where the source holds that tag itself.
    bool moved = false;
};

// Where a save writes a tag that a read found in the main image of a file, decided by one table of ExifTool's family-1
// groups, as ExifTool's own copy (-tagsFromFile) writes it: in its own group as the file stored it, by its meaning into
// the group where a file of another type keeps it, or nowhere. A file's group and tag names are data: every assignment
// names its group, a name is written only where ExifTool's own tables define it for that group (spelled as they spell
// it), no name that ExifTool takes as an action or expands as a shortcut is ever written, and a group the table does
// not name stays out (a camera's maker notes, other programs' blocks, the file system's and ExifTool's own tags).
// The assignments for a value the file stored as group:name; none where the tag stays out.
std::vector<tag_assignment> copied_tag(const QString& group, const QString& name, const QString& value);

// The tag ("Group:Name", the name as ExifTool's tables spell it) under which a printed value that a caller put under a
// group ("Group:Name") is written there; null where it is not.
QString own_group_tag(const QString& group, const QString& name);

// Whether ExifTool takes a tag name, in any case and in the groups that allow it, as an action on files or on other
// tags (HardLink, FileName, Geotag, a whole metadata block, ...) rather than as a tag of the file.
bool is_exiftool_action_name(QStringRef name);

// Whether ExifTool expands a tag name, in any case and in any group, into the tags of one of its shortcuts
// (CommonIFD0, Unsafe, ...) rather than taking it as one tag.
bool is_exiftool_shortcut_name(QStringRef name);

// Whether ExifTool takes a tag name for more than the one tag of a file: an action or a shortcut.
bool stands_for_other_tags(QStringRef name);

} // namespace lv
