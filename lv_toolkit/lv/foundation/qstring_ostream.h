#pragma once

#include <QString>
#include <ostream>

// Writes the text's UTF-8 bytes to a standard stream.
inline std::ostream& operator<<(std::ostream& stream, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return stream.write(utf8.constData(), utf8.size());
}
