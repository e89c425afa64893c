#pragma once

#include <QString>
#include <QtGlobal>

// Copies a file shipped with the program (a resource) into the user's folder: never over an existing file,
// at most max_bytes read, the copy readable and writable by its owner only, and nothing left behind on failure.
// False, with the reason in *error, when it did not copy.
bool copy_builtin_file(const QString& source, const QString& destination, qint64 max_bytes, QString* error);
