#include "lv/image/pending_exif_tags.h"

#include "lv/foundation/process_wait.h"
#include "lv/foundation/qstring_ostream.h"
#include "lv/image/exif_response.h"
#include "lv/image/exiftool.h"

#include <QFileInfo>
#include <QThread>

#include <iostream>

namespace lv {

pending_exif_tags::pending_exif_tags(const QString& path) : path_(path)
{
    const QFileInfo info(path);
    size_ = info.size();
    modified_ = info.lastModified();
}

pending_exif_tags::~pending_exif_tags()
{
    // An answer still to come is dropped. On another thread the response is left to the bridge, which frees it
    // when it shuts down.
    if (response_ && response_->thread() == QThread::currentThread())
        exiftool::finish_task(response_.data());
}

bool pending_exif_tags::same_file() const
{
    const QFileInfo info(path_);
    return info.isFile() && info.size() == size_ && info.lastModified() == modified_;
}

void pending_exif_tags::start()
{
    if (asked_ || tags_)
        return;
    asked_ = true;
    if (same_file())
        response_ = exiftool::start_read_tags(path_, false);
}

const exif_tag_map& pending_exif_tags::tags()
{
    if (tags_)
        return *tags_;
    // A wait the user cancels leaves the tags unread, to be asked for again.
    const process_wait wait;
    start();
    exif_response* response = response_.data();
    response_.clear();
    exif_tag_map answer = response ? exiftool::finish_read_tags(response) : exif_tag_map();
    if (wait.cancelled()) {
        asked_ = false;
        static const exif_tag_map none;
        return none;
    }
    tags_ = std::move(answer);
    // The file may have been replaced while ExifTool read it.
    if (!tags_->empty() && !same_file())
        tags_->clear();
    if (tags_->empty() && !same_file())
        std::cerr << "The metadata of " << path_ << " is not read: the file has changed since it was loaded."
                  << std::endl;
    return *tags_;
}

} // namespace lv
