#pragma once

#include <cstddef>
#include <optional>

namespace lv {

// Walks the marker segments at the head of a JPEG stream the way libjpeg reads them, so that whoever checks a
// header (the Exif structure, the declared size, a thumbnail) sees the segments the decoder will see:
// - 0xFF fill bytes before a marker are skipped;
// - any other byte between segments (and a stuffed 0xFF 0x00) is junk: libjpeg skips it with a warning and
//   resynchronises on the next 0xFF, and so does the walk, counting it (callers that must fail closed refuse
//   junk);
// - SOI, EOI, RST0 to RST7, TEM and the markers libjpeg does not know have no length (libjpeg treats an unknown
//   marker as a fatal error, which the toolkit's and FreeImage's JPEG plugins ignore, reading on after it);
// - every other marker has a big-endian length that counts itself.
class jpeg_marker_walker
{
public:
    struct segment
    {
        unsigned marker = 0;
        // Offset of the marker byte's 0xFF.
        std::size_t position = 0;
        bool has_length = false;
        // The bytes after the length (none for markers without one).
        const unsigned char* payload = nullptr;
        std::size_t payload_size = 0;
        // A length below 2: libjpeg reads on right after it (APPn, COM, DNL) or fails (the rest).
        bool bad_length = false;
    };

    // data must start with SOI (0xFF 0xD8); otherwise there is nothing to walk.
    jpeg_marker_walker(const unsigned char* data, std::size_t size);

    bool is_jpeg() const { return is_jpeg_; }

    // The next segment; false at the end of the data or when a segment runs past it (see truncated).
    bool next(segment& s);

    // The first frame header (SOFn) as libjpeg reaches it, walked on from where the walk stands; none when SOS or
    // EOI comes first, the data ends, or libjpeg would stop before or at it: a segment other than APPn, COM or DNL with
    // a length below 2, or a frame header that does not hold exactly its component specifications (at least one
    // component, a width and a height of at least 1). Junk is skipped as libjpeg skips it: a caller that must fail
    // closed asks junk_bytes() afterwards. A frame has a payload of at least 6 bytes: precision, height, width
    // (big-endian) and the component count at payload[5].
    std::optional<segment> first_frame();

    // Bytes skipped that were neither fill bytes nor part of a segment.
    std::size_t junk_bytes() const { return junk_; }
    // Whether the walk ended inside a segment (its length or payload past the end of the data).
    bool truncated() const { return truncated_; }

    // Frame headers (SOF0 to SOF15: 0xC0 to 0xCF but DHT 0xC4, JPG 0xC8 and DAC 0xCC) and their coding.
    static bool is_frame(unsigned marker);
    static bool is_arithmetic_frame(unsigned marker);
    static constexpr unsigned start_of_scan = 0xDA;
    static constexpr unsigned end_of_image = 0xD9;

private:
    static bool has_length(unsigned marker);

    const unsigned char* data_;
    std::size_t size_;
    std::size_t position_ = 2;
    std::size_t junk_ = 0;
    bool is_jpeg_ = false;
    bool truncated_ = false;
};

} // namespace lv
