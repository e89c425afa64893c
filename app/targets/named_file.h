#pragma once

#include <QByteArray>
#include <QString>

#include <algorithm>

// Files the user names (chart templates, saved chart colours): one set of name rules, one writer
// and one position helper for their parse errors, so no kind of named file accepts what another
// refuses.

// What is wrong with a name for a file of its own; none when it can be used.
enum class file_name_problem
{
    none,
    // Empty or white space only.
    empty,
    // A / or \, which would reach another folder.
    path_separator,
    // "..", a way out of the folder on some systems.
    parent_folder,
    // Control or format characters (bidirectional and zero-width marks, the byte order mark) or line
    // and paragraph separators, which hide what a name says.
    control_character,
    // A leading dot, before or after cleaning, which hides the file.
    leading_dot,
    // Nothing but the characters < > : | ? * and white space: nothing is left of it after cleaning.
    nothing_left,
};

// The name with the characters < > : / \ | ? * removed: the base name of its file.
QString clean_file_name(const QString& name);

// The first rule a name breaks, in the order of the enumeration.
file_name_problem check_file_name(const QString& name);

// The answer to a problem, for the person who typed the name (translated, context "named_file"); empty for none.
// Every kind of named file gives the same answers.
QString file_name_problem_text(file_name_problem problem);

// Why a name cannot name a file of its own (check_file_name's rules), worded by file_name_problem_text; empty
// when it can. A name never writes outside its folder or hides its file.
QString file_name_refusal(const QString& name);

// The first held entry of another name whose file is `path`, the file `name` gives: two names that clean
// to one file name would write one file. file_of gives an entry's file; entries.end() for none.
template <class Entries, class FileOf>
auto entry_sharing_file(Entries& entries, const QString& name, const QString& path, FileOf file_of)
{
    return std::find_if(entries.begin(), entries.end(),
                        [&](const auto& entry) { return entry.name != name && file_of(entry) == path; });
}

// "line L, column C" of a byte offset (clamped to the bytes), both counted from 1: where a parse
// error is for a person with a text editor.
QString line_and_column(const QByteArray& bytes, int offset);

// Writes bytes whole (lv::write_file_whole): an old file is replaced only by a complete new one. Returns an
// empty text on success; else, when the file could not be made, the warning these files have always given
// ("Could not open "<path>" for writing!"), otherwise which file and why.
QString write_named_file(const QString& path, const QByteArray& bytes);
