#include "targets/builtin_copy.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

bool copy_builtin_file(const QString& source, const QString& destination, qint64 max_bytes, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (QFileInfo::exists(destination))
        return fail(QCoreApplication::translate("builtin_copy", "A file of this name already exists."));
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: %2").arg(source, in.errorString()));
    const QByteArray bytes = in.read(max_bytes + 1);
    if (bytes.size() > max_bytes)
        return fail(QCoreApplication::translate("builtin_copy", "%1 is too large.").arg(source));

    QTemporaryFile out(QFileInfo(destination).absolutePath() + QStringLiteral("/.copy-XXXXXX.part"));
    if (!out.open())
        return fail(out.errorString());
    if (out.write(bytes) != bytes.size() || !out.flush())
        return fail(out.errorString());
    if (!out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser))
        return fail(out.errorString());
    // The rename never replaces an existing file; on failure the temporary file is removed with `out`.
    if (!out.rename(destination))
        return fail(out.errorString());
    out.setAutoRemove(false);
    return true;
}
