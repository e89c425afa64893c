#include "lv/image/jpeg_marker_walker.h"

#include <cstring>

namespace lv {

jpeg_marker_walker::jpeg_marker_walker(const unsigned char* data, std::size_t size)
    : data_(data), size_(size), is_jpeg_(size >= 2 && data[0] == 0xFF && data[1] == 0xD8)
{
}

bool jpeg_marker_walker::is_frame(unsigned marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool jpeg_marker_walker::is_arithmetic_frame(unsigned marker)
{
    return is_frame(marker) && marker >= 0xC8;
}

bool jpeg_marker_walker::has_length(unsigned marker)
{
    // SOFn, DHT, JPG, DAC; SOS, DQT, DNL, DRI; APP0 to APP15; COM.
    return (marker >= 0xC0 && marker <= 0xCF) || (marker >= 0xDA && marker <= 0xDD) ||
           (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
}

std::optional<jpeg_marker_walker::segment> jpeg_marker_walker::first_frame()
{
    segment s;
    while (next(s)) {
        if (s.marker == start_of_scan || s.marker == end_of_image)
            return std::nullopt;
        // libjpeg reads on right after a too short APPn, COM or DNL length; any other stops the decode.
        const bool skipped_when_short = (s.marker >= 0xE0 && s.marker <= 0xEF) || s.marker == 0xFE || s.marker == 0xDC;
        if (s.bad_length && !skipped_when_short)
            return std::nullopt;
        if (!is_frame(s.marker))
            continue;
        if (s.payload_size < 6)
            return std::nullopt;
        const std::size_t height = std::size_t(s.payload[1]) << 8 | s.payload[2];
        const std::size_t width = std::size_t(s.payload[3]) << 8 | s.payload[4];
        const std::size_t components = s.payload[5];
        if (height == 0 || width == 0 || components == 0 || s.payload_size != 6 + 3 * components)
            return std::nullopt;
        return s;
    }
    return std::nullopt;
}

bool jpeg_marker_walker::next(segment& s)
{
    if (!is_jpeg_ || truncated_)
        return false;
    // libjpeg's next_marker: skip to a 0xFF, swallow fill bytes, and take a 0xFF 0x00 pair as data.
    unsigned marker = 0;
    for (;;) {
        // Coded pixels between markers are walked over at memchr's speed.
        const void* mark = position_ < size_ ? std::memchr(data_ + position_, 0xFF, size_ - position_) : nullptr;
        const std::size_t next_mark = mark ? std::size_t(static_cast<const unsigned char*>(mark) - data_) : size_;
        junk_ += next_mark - position_;
        position_ = next_mark;
        while (position_ < size_ && data_[position_] == 0xFF)
            ++position_;
        if (position_ >= size_)
            return false;
        marker = data_[position_++];
        if (marker != 0)
            break;
        junk_ += 2;
    }
    s = segment();
    s.marker = marker;
    // The 0xFF right before the marker byte.
    s.position = position_ - 2;
    if (!has_length(marker))
        return true;
    s.has_length = true;
    if (size_ - position_ < 2) {
        truncated_ = true;
        return false;
    }
    const std::size_t length = std::size_t(data_[position_]) << 8 | data_[position_ + 1];
    position_ += 2;
    s.payload = data_ + position_;
    if (length < 2) {
        s.bad_length = true;
        return true;
    }
    if (length - 2 > size_ - position_) {
        truncated_ = true;
        return false;
    }
    s.payload_size = length - 2;
    position_ += s.payload_size;
    return true;
}

} // namespace lv
