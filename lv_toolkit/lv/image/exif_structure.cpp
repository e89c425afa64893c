#include "lv/image/exif_structure.h"

#include "lv/image/jpeg_marker_walker.h"

#include <cstdint>
#include <cstring>
#include <set>

namespace lv {

namespace {

// The TIFF structure of one Exif block.
class tiff_block
{
public:
    tiff_block(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    bool sound()
    {
        if (size_ < 8)
            return false;
        if (std::memcmp(data_, "II", 2) == 0)
            little_endian_ = true;
        else if (std::memcmp(data_, "MM", 2) != 0)
            return false;
        return number(2, 2) == 42 && directory_sound(number(4, 4));
    }

private:
    std::uint32_t number(std::size_t offset, std::size_t bytes) const
    {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            const std::uint32_t byte = data_[offset + (little_endian_ ? bytes - 1 - i : i)];
            value = value << 8 | byte;
        }
        return value;
    }

    bool inside(std::uint64_t offset, std::uint64_t bytes) const { return offset <= size_ && bytes <= size_ - offset; }

    bool directory_sound(std::uint32_t offset)
    {
        // A chain may revisit no directory, and a block holds only so many.
        if (offset < 8 || !inside(offset, 2) || !visited_.insert(offset).second || visited_.size() > 64)
            return false;
        const std::uint32_t count = number(offset, 2);
        if (!inside(offset, 2 + std::uint64_t(count) * 12 + 4))
            return false;
        static const unsigned type_bytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t entry = offset + 2 + std::size_t(i) * 12;
            const std::uint32_t tag = number(entry, 2), type = number(entry + 2, 2), values = number(entry + 4, 4);
            const std::uint64_t bytes = type < 13 ? std::uint64_t(type_bytes[type]) * values : 0;
            if (bytes > 4 && !inside(number(entry + 8, 4), bytes))
                return false;
            // The Exif, GPS and interoperability directories.
            if ((tag == 0x8769 || tag == 0x8825 || tag == 0xA005) && !directory_sound(number(entry + 8, 4)))
                return false;
        }
        const std::uint32_t next = number(offset + 2 + std::size_t(count) * 12, 4);
        return next == 0 || directory_sound(next);
    }

    const unsigned char* data_;
    std::size_t size_;
    bool little_endian_ = false;
    std::set<std::uint32_t> visited_;
};

} // namespace

bool jpeg_exif_blocks_sound(const unsigned char* data, std::size_t size)
{
    jpeg_marker_walker walker(data, size);
    if (!walker.is_jpeg())
        return true;
    // Fails closed: whatever the walk cannot follow as libjpeg would (junk bytes, a bad length, a segment that
    // runs past the end) may hide a block FreeImage's parser reads.
    jpeg_marker_walker::segment s;
    while (walker.next(s)) {
        if (walker.junk_bytes() > 0 || s.bad_length)
            return false;
        if (s.marker == jpeg_marker_walker::start_of_scan || s.marker == jpeg_marker_walker::end_of_image)
            return true;
        if (s.marker == 0xE1 && s.payload_size >= 6 && std::memcmp(s.payload, "Exif\0\0", 6) == 0 &&
            !tiff_block(s.payload + 6, s.payload_size - 6).sound())
            return false;
    }
    return walker.junk_bytes() == 0 && !walker.truncated();
}

} // namespace lv
