#include "main_window/image_file_steps.h"

#include "lv/image/freeimage_file_extensions.h"

#include <QDir>
#include <QFile>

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

bool save_image_replacing(const lv::image_unified<lv::image_freeimage>& image, const QString& path, int quality,
                          QString* error, QString* metadata_failure)
{
    if (metadata_failure)
        metadata_failure->clear();
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!image.image || image.width() <= 0 || image.height() <= 0)
        return fail(QStringLiteral("the image is empty"));
    // The save writes the file whole (pixels and tags into a temporary file beside it, renamed over it once both are
    // done). A missing folder, or one that is a file, fails to hold the temporary file, with the system's reason.
    QString reason;
    if (!image.save(path, std::string(), quality, lv::save_libraries::freeimage, true, true, false, &reason,
                    metadata_failure)) {
        if (metadata_failure)
            metadata_failure->clear();
        return fail(reason.isEmpty() ? QStringLiteral("the image writer failed") : reason);
    }
    return true;
}
