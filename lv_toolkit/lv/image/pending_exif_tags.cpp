#include "lv/image/pending_exif_tags.h"

#include "lv/foundation/process_wait.h"
#include "lv/foundation/qstring_ostream.h"
#include "lv/image/exif_response.h"
#include "lv/image/exiftool.h"

#include <QThread>

#include <iostream>

namespace lv {

pending_exif_tags::pending_exif_tags(const QString& path) : path_(path), loaded_(exif_file_state::of(path)) {}

pending_exif_tags::~pending_exif_tags()
{
    // An answer still to come is dropped. On another thread the response is left to the bridge, which frees it
    // when it shuts down.
    if (response_ && response_->thread() == QThread::currentThread())
        exiftool::finish_task(response_.data());
}

void pending_exif_tags::start()
{
    if (asked_ || tags_)
        return;
    asked_ = true;
    if (loaded_.size >= 0 && exif_file_state::of(path_) == loaded_)
        response_ = exiftool::start_read_tags(path_, false);
}

void pending_exif_tags::cancel()
{
    if (response_ && response_->thread() == QThread::currentThread())
        exiftool::cancel_task(response_.data());
    response_.clear();
    asked_ = false;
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
    exif_file_state answered;
    QString read_failure;
    unsettled_lists unsettled;
    exif_tag_map answer =
        response ? exiftool::finish_read_tags(response, &answered, &read_failure, &unsettled) : exif_tag_map();
    if (wait.cancelled()) {
        asked_ = false;
        static const exif_tag_map none;
        return none;
    }
    tags_ = std::move(answer);
    unsettled_ = std::move(unsettled);
    // The file may have been replaced before or while ExifTool read it; what happens to it after the answer does not
    // matter. Without an answer, its state now says why there is none.
    const bool changed = !tags_->empty() ? answered != loaded_ : exif_file_state::of(path_) != loaded_;
    if (changed) {
        tags_->clear();
        unsettled_ = {};
        failure_ = QStringLiteral("the file has changed since it was loaded");
    } else if (tags_->empty()) {
        // No read is sent for what is no regular file or has a name ExifTool cannot be given.
        failure_ = !read_failure.isEmpty() ? read_failure
                   : response              ? QStringLiteral("ExifTool failed")
                                           : QStringLiteral("ExifTool could not be asked to read it");
    }
    if (!failure_.isEmpty())
        std::cerr << "The metadata of " << path_ << " is not read: " << failure_ << "." << std::endl;
    return *tags_;
}

const exif_tag_map& pending_exif_tags::tags_to_copy()
{
    if (tags_to_copy_)
        return *tags_to_copy_;
    const exif_tag_map& read = tags();
    if (unsettled_.lists.empty())
        return read;
    // A wait the user cancels leaves the lists unsettled, to be settled when asked for again.
    const process_wait wait;
    exif_tag_map settled = read;
    QString failure;
    const bool whole = exiftool::settle_lists(settled, unsettled_, &failure);
    if (wait.cancelled()) {
        static const exif_tag_map none;
        return none;
    }
    if (!whole) {
        copy_failure_ = failure;
        std::cerr << "The IPTC lists of " << path_ << " are not copied: " << failure << "." << std::endl;
    }
    tags_to_copy_ = std::move(settled);
    return *tags_to_copy_;
}

} // namespace lv
