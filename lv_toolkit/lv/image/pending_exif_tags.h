#pragma once

#include "lv/image/exif_response.h"
#include "lv/image/exif_tag_map.h"
#include "lv/image/exiftool.h"

#include <QPointer>
#include <QString>

#include <optional>

namespace lv {

// ExifTool's tags of a loaded file, asked for only when they are needed (or started early with start()), so that
// a load does not wait for ExifTool. The file's size and modification time at the load tell whether ExifTool read the
// file that was decoded: they are compared with the file's state when ExifTool answered, so tags read before the file
// changed are kept, and tags of another file are never taken. Lives on the thread that loaded the image.
class pending_exif_tags
{
public:
    explicit pending_exif_tags(const QString& path);
    ~pending_exif_tags();
    pending_exif_tags(const pending_exif_tags&) = delete;
    pending_exif_tags& operator=(const pending_exif_tags&) = delete;

    // Sends the read to ExifTool without waiting for the answer; nothing when it was sent already.
    void start();
    // Ends a read sent and not yet answered, when the load it was for is cancelled: its ExifTool process ends with
    // it, so that nothing keeps working for the load. The tags are then asked for again when needed.
    void cancel();
    // Whether ExifTool has been asked (by start or tags).
    bool asked() const { return asked_; }
    // ExifTool's tags, waiting for the answer; empty when ExifTool fails or the file was no longer the one loaded
    // when it answered.
    const exif_tag_map& tags();
    // The tags to copy into another file: tags() with its unsettled lists settled (exiftool::settle_lists), which
    // waits for a second read of the file where it holds any. Those a second read cannot settle are left out, and
    // copy_failure() says why.
    const exif_tag_map& tags_to_copy();
    // Whether tags() holds lists that a copy settles first.
    bool has_unsettled_lists() const { return !unsettled_.lists.empty(); }
    // Why tags_to_copy() lacks some of tags(); empty when it does not.
    const QString& copy_failure() const { return copy_failure_; }
    const QString& path() const { return path_; }
    // Why tags() is empty: the file changed, or why the read failed or was ended (a time limit, the end of ExifTool's
    // process); empty when it is not, or before it is called.
    const QString& failure() const { return failure_; }

private:
    QString path_;
    exif_file_state loaded_;
    bool asked_ = false;
    // Freed by the ExifTool bridge when it shuts down first.
    QPointer<exif_response> response_;
    std::optional<exif_tag_map> tags_;
    QString failure_;
    unsettled_lists unsettled_;
    std::optional<exif_tag_map> tags_to_copy_;
    QString copy_failure_;
};

} // namespace lv
