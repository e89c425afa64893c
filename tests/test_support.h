#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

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

// The bytes of a file, empty when it cannot be read.
inline QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes a fixture file whole; a failure stops the test.
inline void write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}
