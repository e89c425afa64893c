/*
 * Checks names typed for files, reports positions in text and writes bytes to a file with a
 * message for the user. A name goes through check_file_name, whose verdict file_name_problem_text
 * turns into a translated sentence; file_name_refusal joins the two. The check doesn't hand back
 * the cleaned name, so a caller that wants it calls clean_file_name itself.
 */
#include "targets/named_file.h"

#include "lv/foundation/write_file_whole.h"

#include <QCoreApplication>

#include <algorithm>

QString clean_file_name(const QString& name)
{
    QString cleaned = name;
    for (const QChar c : {u'<', u'>', u':', u'/', u'\\', u'|', u'?', u'*'})
        cleaned.remove(c);
    return cleaned;
}

// The first matching problem wins, so "a/.." is reported as a path separator, not as a parent
// folder.
file_name_problem check_file_name(const QString& name)
{
    if (name.trimmed().isEmpty())
        return file_name_problem::empty;
    if (name.contains(u'/') || name.contains(u'\\'))
        return file_name_problem::path_separator;
    if (name.contains(QLatin1String("..")))
        return file_name_problem::parent_folder;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return file_name_problem::control_character;
    }
    if (name.startsWith(u'.'))
        return file_name_problem::leading_dot;
    const QString cleaned = clean_file_name(name);
    if (cleaned.trimmed().isEmpty())
        return file_name_problem::nothing_left;
    if (cleaned.startsWith(u'.'))
        return file_name_problem::leading_dot;
    return file_name_problem::none;
}

QString file_name_problem_text(file_name_problem problem)
{
    const char* text = nullptr;
    switch (problem) {
    case file_name_problem::none:
        break;
    case file_name_problem::empty:
        // QT_TRANSLATE_NOOP only marks the text for extraction; the lookup happens at the end, and
        // its context must be the same "named_file" or no translation is found.
        text = QT_TRANSLATE_NOOP("named_file", "The name can't be empty.");
        break;
    case file_name_problem::path_separator:
        text = QT_TRANSLATE_NOOP("named_file", "The name can't contain / or \\.");
        break;
    case file_name_problem::parent_folder:
        text = QT_TRANSLATE_NOOP("named_file", "The name can't contain \"..\".");
        break;
    case file_name_problem::control_character:
        text = QT_TRANSLATE_NOOP("named_file", "The name can't contain control characters.");
        break;
    case file_name_problem::leading_dot:
        text = QT_TRANSLATE_NOOP("named_file", "The name can't start with a dot.");
        break;
    case file_name_problem::nothing_left:
        text =
            QT_TRANSLATE_NOOP("named_file", "The name consists only of characters that can't be part of a file name.");
        break;
    }
    return text ? QCoreApplication::translate("named_file", text) : QString();
}

QString file_name_refusal(const QString& name)
{
    // An empty string means the name was accepted.
    return file_name_problem_text(check_file_name(name));
}

QString line_and_column(const QByteArray& bytes, int offset)
{
    offset = std::clamp(offset, 0, static_cast<int>(bytes.size()));
    int line = 1;
    int column = 1;
    for (int i = 0; i < offset; ++i) {
        if (bytes[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return QStringLiteral("line %1, column %2").arg(line).arg(column);
}

QString write_named_file(const QString& path, const QByteArray& bytes)
{
    const lv::file_write_result result = lv::write_file_whole(path, bytes);
    // Only a failure to open gets its own text with the path; other outcomes return the result's
    // message unchanged.
    if (result.failed == lv::file_write_result::step::open)
        return QStringLiteral("Could not open \"%1\" for writing!").arg(path);
    return result.message();
}
