#pragma once

#include <QString>

// Paths of the source tree and of the build tree, for fixtures that tests read or make.
inline QString source_path(const QString& relative)
{
    return QStringLiteral(TQ_SOURCE_DIR) + "/" + relative;
}

inline QString binary_path(const QString& relative)
{
    return QStringLiteral(TQ_BINARY_DIR) + "/" + relative;
}
