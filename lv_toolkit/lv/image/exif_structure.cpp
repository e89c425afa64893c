#include "lv/image/exif_structure.h"

#include "lv/image/jpeg_marker_walker.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <vector>

namespace lv {

namespace {

// The bytes of a TIFF structure: an Exif block in memory, or a TIFF file read in pages as the walk reaches them.
// A byte past the end, a failed read or more pages than a sound file's directories need mark the bytes failed; failed
// bytes are read no further and read as 0, and every walk over them ends there.
class tiff_bytes
{
public:
    tiff_bytes(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    tiff_bytes(const tiff_file_reader& read, std::uint64_t size) : read_(&read), size_(size) {}

    std::uint64_t size() const { return size_; }
    bool failed() const { return failed_; }

    unsigned char at(std::uint64_t offset)
    {
        if (failed_)
            return 0;
        if (offset >= size_) {
            failed_ = true;
            return 0;
        }
        if (data_)
            return data_[offset];
        const std::uint64_t page = offset / page_bytes;
        if (!last_page_ || page != last_page_number_) {
            auto found = pages_.find(page);
            if (found == pages_.end()) {
                if (pages_.size() >= most_pages) {
                    failed_ = true;
                    return 0;
                }
                std::vector<unsigned char> bytes(
                    std::size_t(std::min<std::uint64_t>(page_bytes, size_ - page * page_bytes)));
                if ((*read_)(page * page_bytes, bytes.size(), bytes.data()) != std::int64_t(bytes.size())) {
                    failed_ = true;
                    return 0;
                }
                found = pages_.emplace(page, std::move(bytes)).first;
            }
            last_page_ = &found->second;
            last_page_number_ = page;
        }
        return (*last_page_)[std::size_t(offset % page_bytes)];
    }

private:
    static constexpr std::uint64_t page_bytes = 4096;
    static constexpr std::size_t most_pages = 256;

    const unsigned char* data_ = nullptr;
    const tiff_file_reader* read_ = nullptr;
    std::uint64_t size_;
    bool failed_ = false;
    std::map<std::uint64_t, std::vector<unsigned char>> pages_;
    const std::vector<unsigned char>* last_page_ = nullptr;
    std::uint64_t last_page_number_ = 0;
};

// Tags of a TIFF file's main directories that hold nothing ExifTool reads an Orientation, ColorSpace or
// InteropIndex from (or reads them elsewhere than here): the baseline and extension tags image writers use, and the
// pointers to the Exif, GPS and interoperability directories, which the walk follows.
bool plain_tiff_tag(std::uint32_t tag)
{
    static const std::uint16_t plain[] = {
        254, 255, 256, 257, 258, 259, 262, 263, 264, 265, 266, 269, 270, 271, 272,   273,   274,   277,  278,
        279, 280, 281, 282, 283, 284, 285, 286, 287, 288, 289, 290, 291, 296, 297,   301,   305,   306,  315,
        316, 317, 318, 319, 320, 321, 322, 323, 324, 325, 332, 333, 334, 336, 337,   338,   339,   340,  341,
        347, 512, 513, 514, 515, 517, 518, 519, 520, 521, 529, 530, 531, 532, 33432, 34665, 34675, 34853};
    return std::binary_search(std::begin(plain), std::end(plain), tag);
}

// Tags ExifTool follows into directories of their own (sub-images, XMP, IPTC, Photoshop's blocks, DNG's and Kodak's
// directories) besides the Exif, GPS and interoperability pointers, maker notes and ICC profiles and PrintIM, which
// name none of the three tags.
bool other_directory_tag(std::uint32_t tag)
{
    static const std::uint16_t tags[] = {0x014A, 0x0190, 0x02BC, 0x4748, 0x8290, 0x83BB, 0x8568, 0x8606,
                                         0x8649, 0x888A, 0x935C, 0xC68C, 0xC6F5, 0xC7D5, 0xFE00};
    return std::binary_search(std::begin(tags), std::end(tags), tag);
}

// The bytes of one value of the TIFF types ExifTool reads (1 to 13); 0 for a type it does not know.
unsigned type_bytes(std::uint32_t type)
{
    static const unsigned bytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
    return type < std::size(bytes) ? bytes[type] : 0;
}

// The TIFF structure of one Exif block or TIFF file.
class tiff_block
{
public:
    // A TIFF file's main directories may hold only plain_tiff_tag tags and its Exif directory no maker note: other
    // tags carry metadata ExifTool reads besides these directories.
    tiff_block(tiff_bytes& bytes, bool whole_file) : bytes_(bytes), whole_file_(whole_file) {}

    bool sound()
    {
        if (bytes_.size() < 8)
            return false;
        if (at(0) == 'I' && at(1) == 'I')
            little_endian_ = true;
        else if (at(0) != 'M' || at(1) != 'M')
            return false;
        return number(2, 2) == 42 && directory_sound(number(4, 4)) && !bytes_.failed();
    }

    // Finds the three tags as the program's read through ExifTool does: in the main chain and the Exif and
    // interoperability directories (the GPS directory numbers its tags differently), the one ExifTool reports of each,
    // but none of another image's (the thumbnail's IFD1, a later page's, and their Exif and interoperability
    // directories), which the read leaves out. False where ExifTool might report otherwise: a form or structure it
    // reads otherwise or warns about, a directory it reads besides these, a maker note that may name a colour space.
    bool find_essentials(exif_essentials& found)
    {
        if (!sound())
            return false;
        visited_.clear();
        std::uint32_t offset = number(4, 4);
        for (unsigned index = 0; offset != 0; ++index) {
            // ExifTool's name of the chain's directory, and so whose it is.
            const bool main_image = !is_other_images_directory("IFD" + std::to_string(index));
            if (!directory_essentials(offset, directory::chain, main_image))
                return false;
            offset = number(offset + 2 + std::uint64_t(number(offset, 2)) * 12, 4);
        }
        return !bytes_.failed() && settle(found);
    }

private:
    enum class directory
    {
        chain, // IFD0, IFD1, ...
        exif,
        interoperability
    };

    // One of the three tags where the walk met it: ExifTool keeps one of several by their order.
    struct occurrence
    {
        std::string text;
        unsigned order;
    };

    // The value of a SHORT, LONG or BYTE entry with one value; false for another form.
    bool single_number(std::uint64_t entry, std::uint32_t& value)
    {
        const std::uint32_t type = number(entry + 2, 2), values = number(entry + 4, 4);
        if (values != 1)
            return false;
        if (type == 3)
            value = number(entry + 8, 2);
        else if (type == 4)
            value = number(entry + 8, 4);
        else if (type == 1)
            value = at(entry + 8);
        else
            return false;
        return true;
    }

    // ExifTool's text of a stored InteropIndex of at most 4 characters (a string stops at its first NUL); empty for
    // one it names by its value, which the walk leaves to ExifTool.
    static std::string interop_text(const std::string& stored)
    {
        if (stored == "R98")
            return "R98 - DCF basic file (sRGB)";
        if (stored == "R03")
            return "R03 - DCF option file (Adobe RGB)";
        if (stored == "THM")
            return "THM - DCF thumbnail file";
        return {};
    }

    // main_image: whether the directory is the main image's (is_other_images_directory), which a directory it points
    // to is too.
    bool directory_essentials(std::uint32_t offset, directory kind, bool main_image)
    {
        // sound() has checked every directory and value reached from here.
        if (!visited_.insert(offset).second)
            return false;
        const std::uint32_t count = number(offset, 2);
        const std::uint64_t entries_end = offset + 2 + std::uint64_t(count) * 12;
        directories_.push_back({offset, entries_end + 4});
        const bool main_chain = kind == directory::chain;
        // One of the three tags met here. The read leaves out every other image's.
        const auto note = [&](std::vector<occurrence>& found, std::string text) {
            if (main_image)
                found.push_back({std::move(text), ++order_});
        };
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t entry = offset + 2 + std::uint64_t(i) * 12;
            const std::uint32_t tag = number(entry, 2), type = number(entry + 2, 2), values = number(entry + 4, 4);
            if (bytes_.failed())
                return false;
            // ExifTool drops a directory whose first entry has a type it does not know and skips such an entry later,
            // skips a value that starts in the header or overlaps its directory, and gives up on a directory after
            // ten such warnings.
            const std::uint64_t bytes = std::uint64_t(type_bytes(type)) * values;
            if (type_bytes(type) == 0 || bytes > 0x7FFFFFFF)
                return false;
            if (bytes > 4) {
                const std::uint32_t value_at = number(entry + 8, 4);
                if (value_at < 8 || (value_at < entries_end && value_at + bytes > offset))
                    return false;
            }
            if (whole_file_ && (main_chain ? !plain_tiff_tag(tag) : tag == 0x927C))
                return false;
            // Photoshop's tags past 0xF000 name themselves in their text ("Name: value").
            if (tag > 0xF000 && (type == 2 || type == 7))
                return false;
            std::uint32_t value = 0;
            switch (tag) {
            case 0x0112:
                if (!single_number(entry, value))
                    return false;
                note(orientations_, orientation_text(value));
                break;
            case 0xA001:
                if (!single_number(entry, value))
                    return false;
                note(colour_spaces_, colour_space_text(value));
                break;
            case 0x0001: {
                // A string of at most 4 characters, held in the entry itself.
                if (type != 2 || values == 0 || values > 4)
                    return false;
                std::string stored;
                for (std::uint32_t k = 0; k < values && at(entry + 8 + k) != 0; ++k)
                    stored += char(at(entry + 8 + k));
                const std::string text = interop_text(stored);
                if (text.empty())
                    return false;
                note(interop_indexes_, text);
                break;
            }
            case 0x8769:
            case 0xA005:
                // ExifTool follows a pointer of one LONG or IFD value and skips one of another form.
                if ((type != 4 && type != 13) || values != 1 ||
                    !directory_essentials(number(entry + 8, 4),
                                          tag == 0x8769 ? directory::exif : directory::interoperability, main_image))
                    return false;
                break;
            case 0x927C: // maker notes
            case 0xC634: // DNG's private data, which carries maker notes
                maker_notes_.push_back({bytes > 4 ? number(entry + 8, 4) : 0, bytes > 4 ? bytes : 0});
                last_maker_note_ = ++order_;
                break;
            case 0x00FE:
            case 0x00FF:
                // SubfileType and OldSubfileType: the full-resolution image's directory ranks its Orientation first.
                subfile_types_ = true;
                break;
            default:
                if (other_directory_tag(tag))
                    return false;
            }
        }
        return !bytes_.failed();
    }

    // The one of several occurrences ExifTool reports: a later one replaces an earlier one.
    static const occurrence* reported(const std::vector<occurrence>& found)
    {
        return found.empty() ? nullptr : &found.back();
    }

    bool settle(exif_essentials& found) const
    {
        // A TIFF file's pages each carry their own tags; which ExifTool reports is left to it.
        if (whole_file_ && (orientations_.size() > 1 || colour_spaces_.size() > 1 || interop_indexes_.size() > 1))
            return false;
        // ExifTool ranks every Orientation low and keeps the first, unless a SubfileType marks a directory as the
        // full-resolution image's.
        if (orientations_.size() > 1 && subfile_types_)
            return false;
        // A maker note (ExifTool reads it where its pointer stands) may name a colour space of its own, which
        // stands unless a ColorSpace of normal priority follows it; one that overlaps a directory may hide it.
        const occurrence* colour_space = reported(colour_spaces_);
        if (last_maker_note_ != 0 && (!colour_space || colour_space->order < last_maker_note_))
            return false;
        for (const auto& [note_at, note_bytes] : maker_notes_)
            for (const auto& [directory_at, directory_end] : directories_)
                if (note_bytes > 0 && note_at < directory_end && note_at + note_bytes > directory_at)
                    return false;
        if (!orientations_.empty())
            found.orientation = orientations_.front().text;
        if (colour_space)
            found.colour_space = colour_space->text;
        if (const occurrence* interop = reported(interop_indexes_))
            found.interop_index = interop->text;
        return true;
    }

    // ExifTool's print conversions.
    static std::string orientation_text(std::uint32_t value)
    {
        static const char* const texts[] = {"Horizontal (normal)",
                                            "Mirror horizontal",
                                            "Rotate 180",
                                            "Mirror vertical",
                                            "Mirror horizontal and rotate 270 CW",
                                            "Rotate 90 CW",
                                            "Mirror horizontal and rotate 90 CW",
                                            "Rotate 270 CW"};
        if (value >= 1 && value <= 8)
            return texts[value - 1];
        return "Unknown (" + std::to_string(value) + ")";
    }

    static std::string colour_space_text(std::uint32_t value)
    {
        switch (value) {
        case 0:
            return "Unknown (0)";
        case 1:
            return "sRGB";
        case 2:
            return "Adobe RGB";
        case 0xFFFD:
            return "Wide Gamut RGB";
        case 0xFFFE:
            return "ICC Profile";
        case 0xFFFF:
            return "Uncalibrated";
        default: {
            // ColorSpace is one of the tags ExifTool prints an unknown value of in hexadecimal.
            static const char digits[] = "0123456789abcdef";
            std::string hex;
            for (; value != 0; value >>= 4)
                hex.insert(hex.begin(), digits[value & 0xF]);
            return "Unknown (0x" + hex + ")";
        }
        }
    }

    unsigned char at(std::uint64_t offset) { return bytes_.at(offset); }

    std::uint32_t number(std::uint64_t offset, std::size_t bytes)
    {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            const std::uint32_t byte = at(offset + (little_endian_ ? bytes - 1 - i : i));
            value = value << 8 | byte;
        }
        return value;
    }

    bool inside(std::uint64_t offset, std::uint64_t bytes) const
    {
        return offset <= bytes_.size() && bytes <= bytes_.size() - offset;
    }

    bool directory_sound(std::uint32_t offset)
    {
        // A chain may revisit no directory, and a block holds only so many, with only so many entries: a sound file's
        // directories hold a few hundred.
        if (offset < 8 || !inside(offset, 2) || !visited_.insert(offset).second || visited_.size() > 64)
            return false;
        const std::uint32_t count = number(offset, 2);
        entries_ += count;
        if (entries_ > most_entries || !inside(offset, 2 + std::uint64_t(count) * 12 + 4))
            return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t entry = offset + 2 + std::uint64_t(i) * 12;
            const std::uint32_t tag = number(entry, 2), type = number(entry + 2, 2), values = number(entry + 4, 4);
            const std::uint64_t bytes = std::uint64_t(type_bytes(type)) * values;
            if (bytes_.failed() || (bytes > 4 && !inside(number(entry + 8, 4), bytes)))
                return false;
            // The Exif, GPS and interoperability directories.
            if ((tag == 0x8769 || tag == 0x8825 || tag == 0xA005) && !directory_sound(number(entry + 8, 4)))
                return false;
        }
        const std::uint32_t next = number(offset + 2 + std::uint64_t(count) * 12, 4);
        return !bytes_.failed() && (next == 0 || directory_sound(next));
    }

    static constexpr std::uint64_t most_entries = 8192;

    tiff_bytes& bytes_;
    bool whole_file_;
    bool little_endian_ = false;
    std::set<std::uint32_t> visited_;
    std::uint64_t entries_ = 0;
    // What the essentials walk met, in ExifTool's order.
    std::vector<occurrence> orientations_, colour_spaces_, interop_indexes_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> directories_, maker_notes_;
    unsigned order_ = 0;
    unsigned last_maker_note_ = 0;
    bool subfile_types_ = false;
};

} // namespace

bool is_other_images_directory(std::string_view name)
{
    const auto number = [](std::string_view digits, bool may_be_empty) {
        return (may_be_empty || (!digits.empty() && digits.front() != '0')) &&
               std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const auto starts_with = [name](std::string_view prefix) { return name.substr(0, prefix.size()) == prefix; };
    // IFD1 and on, SubIFD with or without a number, PreviewIFD.
    if (starts_with("IFD"))
        return number(name.substr(3), false);
    if (starts_with("SubIFD"))
        return number(name.substr(6), true);
    return name == "PreviewIFD";
}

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
        if (s.marker == 0xE1 && s.payload_size >= 6 && std::memcmp(s.payload, "Exif\0\0", 6) == 0) {
            tiff_bytes bytes(s.payload + 6, s.payload_size - 6);
            if (!tiff_block(bytes, false).sound())
                return false;
        }
    }
    return walker.junk_bytes() == 0 && !walker.truncated();
}

namespace {

void put_be(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out += char(value >> (8 * i) & 0xFF);
}

// One directory entry: tag, type, count and a value or offset (a short value in the entry's first two bytes).
void put_entry(std::string& out, unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value)
{
    put_be(out, tag, 2);
    put_be(out, type, 2);
    put_be(out, count, 4);
    put_be(out, type == 3 ? value << 16 : value, 4);
}

void put_bytes_entry(std::string& out, unsigned tag, const char (&bytes)[5])
{
    put_be(out, tag, 2);
    put_be(out, 7, 2);
    put_be(out, 4, 4);
    out.append(bytes, 4);
}

// Markers ExifTool and libjpeg both read before the first scan as a segment with a 2-byte length: frame headers, DHT,
// DAC, DQT, DNL, DRI, APPn and COM. ExifTool reads a 2-byte length after most other codes where libjpeg reads none, a
// 4-byte one after JPEG 2000's extensions, and stops at EOI and others: around such a marker it may read no Exif block.
bool read_alike_before_scan(unsigned marker)
{
    return jpeg_marker_walker::is_frame(marker) || marker == 0xC4 || marker == 0xCC ||
           (marker >= 0xDB && marker <= 0xDD) || (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
}

} // namespace

std::string exiftool_minimal_exif_block(int orientation, int width, int height)
{
    const bool oriented = orientation >= 1 && orientation <= 8;
    const std::uint32_t main_entries = oriented ? 6 : 5;
    const std::uint32_t rationals_at = 8 + 2 + 12 * main_entries + 4;
    const std::uint32_t exif_at = rationals_at + 16;
    std::string out("Exif\0\0MM\0*\0\0\0\x08", 14);
    put_be(out, main_entries, 2);
    if (oriented)
        put_entry(out, 0x0112, 3, 1, std::uint32_t(orientation));
    put_entry(out, 0x011A, 5, 1, rationals_at);
    put_entry(out, 0x011B, 5, 1, rationals_at + 8);
    put_entry(out, 0x0128, 3, 1, 2); // inches
    put_entry(out, 0x0213, 3, 1, 1); // centred
    put_entry(out, 0x8769, 4, 1, exif_at);
    put_be(out, 0, 4);
    for (int i = 0; i < 2; ++i) {
        put_be(out, 72, 4);
        put_be(out, 1, 4);
    }
    put_be(out, 6, 2);
    put_bytes_entry(out, 0x9000, "0232");
    put_bytes_entry(out, 0x9101, "\x01\x02\x03\x00");
    put_bytes_entry(out, 0xA000, "0100");
    put_entry(out, 0xA001, 3, 1, 0xFFFF); // uncalibrated
    put_entry(out, 0xA002, 3, 1, std::uint32_t(width));
    put_entry(out, 0xA003, 3, 1, std::uint32_t(height));
    put_be(out, 0, 4);
    return out;
}

exif_essentials read_jpeg_exif_essentials(const unsigned char* data, std::size_t size)
{
    exif_essentials found;
    jpeg_marker_walker walker(data, size);
    if (!walker.is_jpeg())
        return found;
    bool exif_seen = false;
    jpeg_marker_walker::segment s;
    while (walker.next(s)) {
        if (walker.junk_bytes() > 0 || s.bad_length)
            return found;
        if (s.marker == jpeg_marker_walker::start_of_scan) {
            found.known = true;
            return found;
        }
        // ExifTool reads one segment ahead and drops the one it holds when the next cannot be read whole: every
        // segment up to the scan is read alike and whole here, the one after the Exif block among them.
        if (!read_alike_before_scan(s.marker))
            return found;
        if (s.marker == 0xE1) {
            if (s.payload_size < 6 || std::memcmp(s.payload, "Exif\0\0", 6) != 0 || exif_seen)
                return found;
            exif_seen = true;
            tiff_bytes bytes(s.payload + 6, s.payload_size - 6);
            if (!tiff_block(bytes, false).find_essentials(found))
                return exif_essentials();
        } else if (s.marker == 0xE0 && s.payload_size >= 14 && std::memcmp(s.payload + 6, "HEAPJPGM", 8) == 0) {
            // Canon's CIFF block, which names a colour space of its own.
            return found;
        } else if (s.marker >= 0xE3 && s.marker <= 0xEF && s.marker != 0xEE) {
            // APP3 to APP15 but Adobe's APP14: blocks (Photoshop's IPTC and XMP among them) ExifTool reads more
            // tags from.
            return found;
        }
    }
    // No scan: a header only, or the head of a longer file.
    return found;
}

exif_essentials read_tiff_exif_essentials(const tiff_file_reader& read, std::uint64_t file_size)
{
    exif_essentials found;
    tiff_bytes bytes(read, file_size);
    found.known = tiff_block(bytes, true).find_essentials(found);
    return found.known ? found : exif_essentials();
}

} // namespace lv
