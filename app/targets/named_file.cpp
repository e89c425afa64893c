#include "targets/named_file.h"

#include <QSaveFile>

#include <algorithm>

QString clean_file_name(const QString& name)
{
    QString cleaned = name;
    for (const QChar c : {u'<', u'>', u':', u'/', u'\\', u'|', u'?', u'*'})
        cleaned.remove(c);
    return cleaned;
}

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

QString write_file_whole(const QString& path, const QByteArray& bytes, reason_style style)
{
    const auto failure = [&](const QString& what, const QString& reason) {
        return style == reason_style::parentheses ? QStringLiteral("%1 (%2)").arg(what, reason)
                                                  : QStringLiteral("%1: %2").arg(what, reason);
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failure(QStringLiteral("Could not open %1 for writing").arg(path), file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return failure(QStringLiteral("Could not write %1").arg(path), why);
    }
    if (!file.commit())
        return failure(QStringLiteral("Could not save %1").arg(path), file.errorString());
    return QString();
}
