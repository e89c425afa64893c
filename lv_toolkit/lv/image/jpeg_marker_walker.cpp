#include "lv/image/jpeg_marker_walker.h"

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

bool jpeg_marker_walker::next(segment& s)
{
    if (!is_jpeg_ || truncated_)
        return false;
    // libjpeg's next_marker: skip to a 0xFF, swallow fill bytes, and take a 0xFF 0x00 pair as data.
    unsigned marker = 0;
    for (;;) {
        while (position_ < size_ && data_[position_] != 0xFF) {
            ++position_;
            ++junk_;
        }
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
