#pragma once

#include <QString>

#include <initializer_list>
#include <string>

// Paths of the source tree and of the build tree, for fixtures that tests read or make.
inline QString source_path(const QString& relative)
{
    return QStringLiteral(TQ_SOURCE_DIR) + "/" + relative;
}

inline QString binary_path(const QString& relative)
{
    return QStringLiteral(TQ_BINARY_DIR) + "/" + relative;
}

// Bytes written as numbers, for hand-made fixtures of binary formats.
inline std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(char(v));
    return out;
}
