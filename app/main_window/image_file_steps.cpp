#include "main_window/image_file_steps.h"

#include "lv/image/freeimage_file_extensions.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

QFileInfoList image_files_beside(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QDir folder = QFileInfo(path).absoluteDir();
    if (!folder.exists())
        return {};
    return folder.entryInfoList(lv::freeimage_file_extensions::filter_all(),
                                QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

int image_file_count(const QString& path)
{
    return image_files_beside(path).size();
}

QFileInfo neighbour_image_file(const QString& path, int step)
{
    const QFileInfo file(path);
    const QFileInfoList list = image_files_beside(path);
    const int n = list.size();
    if (n == 0)
        return QFileInfo();
    int i = -1;
    for (int k = 0; k < n; ++k)
        if (list[k].absoluteFilePath() == file.absoluteFilePath()) {
            i = k;
            break;
        }
    // Reduced with a modulo, so that a huge step costs nothing.
    int c = static_cast<int>((static_cast<long long>(i) + step) % n);
    if (c < 0)
        c += n;
    return list[c];
}

namespace {

// A written file that is not empty; with durable, flushed to the disk, so that a late failure shows here.
bool check_written(const QString& path, bool durable)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
        return false;
    return !durable || ::fsync(file.handle()) == 0;
}

} // namespace

bool save_image_replacing(const lv::image_unified<lv::image_freeimage>& image, const QString& path, int quality,
                          bool durable, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!image.image || image.width() <= 0 || image.height() <= 0)
        return fail(QStringLiteral("the image is empty"));
    const QFileInfo target(path);
    if (target.isDir())
        return fail(QStringLiteral("a folder of that name exists"));
    if (!target.absoluteDir().exists())
        return fail(QStringLiteral("the folder does not exist"));
    // Hidden, beside the target (so that the rename stays on one file system), with the target's suffix (which
    // chooses the format).
    const QString temporary = target.absolutePath() + "/.tonequill-" +
                              QString::number(QRandomGenerator::global()->generate64(), 36) + "." + target.suffix();
    const bool written =
        image.save(temporary, std::string(), quality, lv::save_libraries::freeimage, true, true, false);
    if (!written || !check_written(temporary, durable)) {
        QFile::remove(temporary);
        return fail(QStringLiteral("the file could not be written (no permission, disk full or unsupported type)"));
    }
    if (std::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temporary);
        return fail(reason);
    }
    return true;
}
