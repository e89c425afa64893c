#pragma once

#include "lv/image/exif_tag_map.h"

#include <QDateTime>
#include <QPointer>
#include <QString>

#include <optional>

namespace lv {

class exif_response;

// ExifTool's tags of a loaded file, asked for only when they are needed (or started early with start()), so that
// a load does not wait for ExifTool. The file's size and modification time at the load tell whether it is still the
// file that was decoded; tags of another file are never taken. Lives on the thread that loaded the image.
class pending_exif_tags
{
public:
    explicit pending_exif_tags(const QString& path);
    ~pending_exif_tags();
    pending_exif_tags(const pending_exif_tags&) = delete;
    pending_exif_tags& operator=(const pending_exif_tags&) = delete;

    // Sends the read to ExifTool without waiting for the answer; nothing when it was sent already.
    void start();
    // Whether ExifTool has been asked (by start or tags).
    bool asked() const { return asked_; }
    // ExifTool's tags, waiting for the answer; empty when ExifTool fails or the file is no longer the one loaded.
    const exif_tag_map& tags();

private:
    bool same_file() const;

    QString path_;
    qint64 size_ = -1;
    QDateTime modified_;
    bool asked_ = false;
    // Freed by the ExifTool bridge when it shuts down first.
    QPointer<exif_response> response_;
    std::optional<exif_tag_map> tags_;
};

} // namespace lv
