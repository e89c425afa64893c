/*
 * Parses an ICC profile from memory into header fields and a list of tags, and builds a profile
 * back from them. Reading fills a temporary profile: the header first, then the tag table, whose
 * entries go to a text, colour table or plain byte reader by signature. Writing runs the other way
 * and works out sizes, offsets and the profile ID afresh instead of reusing those that were read.
 * Between the two, a caller can swap the colour table values in place or set the timestamp.
 * Numbers are big-endian in the profile, and bad input ends in an lv::exception.
 */
#include "lv/lut/icc_profile.h"

#include "lv/foundation/exception.h"
#include "lv/lut/lut_rgba_variable.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lv::icc {

namespace {

constexpr std::size_t header_size = 128;
constexpr std::size_t tag_entry_size = 12;
constexpr std::size_t mluc_record_size = 12;
constexpr std::size_t mluc_header_size = 16;
constexpr std::size_t clut_header_size = 20; // 16 grid-point bytes, precision, 3 padding bytes
constexpr std::size_t clut_max_axes = 16;
// Tags may share their data, but all tags together may not copy more than this many times the
// profile's length, so a small hostile profile cannot make the reader allocate without bound.
constexpr std::size_t copy_budget_factor = 4;

// Messages are cut to 255 characters, since snprintf never writes beyond the buffer and always
// terminates it.
template <typename... Args> std::string format(const char* text, Args... args)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, text, args...);
    return buffer;
}

// Marked noreturn so that the checks in the readers can call it as a plain statement and the code
// below them may rely on the checked condition.
[[noreturn]] void fail(const std::string& message)
{
    throw lv::exception(message);
}

std::uint16_t read_u16(const unsigned char* p)
{
    return std::uint16_t((p[0] << 8) | p[1]);
}

// The bytes are widened before the shift: a byte of 128 or more shifted left by 24 as a plain int
// would reach the sign bit.
std::uint32_t read_u32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::uint64_t read_u64(const unsigned char* p)
{
    return (std::uint64_t(read_u32(p)) << 32) | read_u32(p + 4);
}

fourcc read_fourcc(const unsigned char* p)
{
    return {p[0], p[1], p[2], p[3]};
}

// Like the other put functions, this overwrites existing bytes and never grows the vector, so the
// caller must have sized it to at least at + 2.
void put_u16(std::vector<unsigned char>& out, std::size_t at, std::uint16_t value)
{
    out[at] = static_cast<unsigned char>(value >> 8);
    out[at + 1] = static_cast<unsigned char>(value);
}

void put_u32(std::vector<unsigned char>& out, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + std::size_t(i)] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

void put_bytes(std::vector<unsigned char>& out, std::size_t at, const unsigned char* bytes, std::size_t count)
{
    std::copy(bytes, bytes + count, out.begin() + std::ptrdiff_t(at));
}

// Grows the vector first, because put_u32 writes only into bytes that exist.
void append_u32(std::vector<unsigned char>& out, std::uint32_t value)
{
    out.resize(out.size() + 4);
    put_u32(out, out.size() - 4, value);
}

// Tells whether count bytes from offset fit in length. Comparing the offset first keeps length -
// offset from wrapping, and no sum is formed that could overflow. With length 100, offset 96 and
// count 8, the first test holds but 8 <= 4 fails. A count of 0 at offset 100 still fits.
bool within(std::size_t length, std::uint64_t offset, std::uint64_t count)
{
    return offset <= length && count <= length - offset;
}

// Makes a signature printable for error messages: bytes outside the printable ASCII range, which a
// damaged profile may hold, become question marks.
std::string signature_text(const fourcc& signature)
{
    std::string text;
    for (unsigned char c : signature)
        text += (c >= 0x20 && c < 0x7f) ? char(c) : '?';
    return text;
}

} // namespace

tag::~tag() = default;

// The array parameter takes exactly four characters plus the terminator, so a literal of another
// length does not compile.
fourcc make_fourcc(const char (&text)[5])
{
    return {static_cast<unsigned char>(text[0]), static_cast<unsigned char>(text[1]),
            static_cast<unsigned char>(text[2]), static_cast<unsigned char>(text[3])};
}

void profile::read(const unsigned char* data, std::size_t length)
{
    // Header plus tag count is the least that can be read: 132 bytes. The readers below fetch
    // these bytes without checking again.
    if (data == nullptr || length < header_size + 4)
        fail(format("ICC profile too short: %zu bytes", length));
    // The profile's own size field sets the limit for all later bounds checks. Bytes after it are
    // ignored, so a buffer longer than the profile is accepted.
    const std::uint32_t declared = read_u32(data);
    if (declared < header_size + 4 || declared > length)
        fail(format("ICC profile size %u does not fit the %zu bytes of data", unsigned(declared), length));

    // Parsing into a local profile means that an exception leaves this object as it was; only a
    // complete result is moved in.
    profile result;
    const bytes profile_data{data, declared};
    result.read_header(profile_data);
    result.read_tag_table(profile_data, header_size);
    *this = std::move(result);
}

// Needs the 128 header bytes that read() has already checked. The signature at byte 36 is tested
// before the other fields are taken over.
void profile::read_header(bytes profile_data)
{
    const unsigned char* p = profile_data.data;
    magic = read_fourcc(p + 36);
    if (magic != make_fourcc("acsp"))
        fail("ICC header signature mismatch");
    size = read_u32(p);
    cmm_type = read_fourcc(p + 4);
    version = read_u32(p + 8);
    device_class = read_fourcc(p + 12);
    color_space = read_fourcc(p + 16);
    pcs = read_fourcc(p + 20);
    for (std::size_t i = 0; i < date_time.size(); ++i)
        date_time[i] = read_u16(p + 24 + 2 * i);
    platform = read_u32(p + 40);
    flags = read_u32(p + 44);
    manufacturer = read_u32(p + 48);
    model = read_u32(p + 52);
    attributes = read_u64(p + 56);
    rendering_intent = read_u32(p + 64);
    for (std::size_t i = 0; i < illuminant.size(); ++i)
        illuminant[i] = read_u32(p + 68 + 4 * i);
    creator = read_fourcc(p + 80);
    std::copy(p + 84, p + 100, profile_id.begin());
    std::copy(p + 100, p + 128, reserved.begin());
}

void profile::read_tag_table(bytes profile_data, std::size_t table_start)
{
    const std::size_t length = profile_data.length;
    const std::uint32_t count = read_u32(profile_data.data + table_start);
    // The product is formed in 64 bits, so even the largest 32-bit count cannot wrap to a small
    // number and pass. 10 entries need 120 bytes after the count.
    if (!within(length, table_start + 4, std::uint64_t(count) * tag_entry_size))
        fail(format("ICC tag table with %u entries does not fit the profile", unsigned(count)));

    // Counts the bytes copied out of the profile over all entries, since several entries may name
    // the same range.
    std::uint64_t copied = 0;
    const std::uint64_t budget = std::uint64_t(length) * copy_budget_factor;
    for (std::uint32_t i = 0; i < count; ++i) {
        const unsigned char* entry = profile_data.data + table_start + 4 + i * tag_entry_size;
        const fourcc signature = read_fourcc(entry);
        const std::uint32_t offset = read_u32(entry + 4);
        const std::uint32_t tag_size = read_u32(entry + 8);

        std::uint64_t stored = tag_size;
        if (signature == make_fourcc("cprt") || signature == make_fourcc("desc")) {
            // The table's size is not passed on, because the mluc structure describes its own
            // extent.
            auto mluc = read_mluc_tag(signature, profile_data, offset);
            // The records of one tag may also share text, so the cost is counted from what was
            // really stored: two records of 10 characters each count 2 * (20 + 12) = 64 bytes.
            stored = 0;
            for (const mluc_record& record : mluc->records)
                stored += record.text.size() * 2 + mluc_record_size;
            (signature == make_fourcc("desc") ? desc : cprt) = mluc;
            tags.push_back(std::move(mluc));
        } else if (signature == make_fourcc("A2B0")) {
            // The member and the list entry point to the same object, so a change made through one
            // is seen through the other. With repeated signatures, the member refers to the last
            // one while the list keeps them all.
            a2b0 = read_a2b0_tag(signature, profile_data, offset, tag_size);
            tags.push_back(a2b0);
        } else {
            tags.push_back(read_generic_tag(signature, profile_data, offset, tag_size));
        }
        copied += stored;
        if (copied > budget)
            fail("ICC tags hold more data than the profile could share");
    }
}

// Copies the element's bytes unparsed, so the tag does not depend on the caller's buffer after
// reading.
std::shared_ptr<generic_tag> profile::read_generic_tag(const fourcc& signature, bytes profile_data,
                                                       std::uint32_t offset, std::uint32_t tag_size) const
{
    if (!within(profile_data.length, offset, tag_size))
        fail(format("ICC tag '%s' at %u with %u bytes lies outside the profile", signature_text(signature).c_str(),
                    unsigned(offset), unsigned(tag_size)));
    auto result = std::make_shared<generic_tag>();
    result->signature = signature;
    result->data.assign(profile_data.data + offset, profile_data.data + offset + tag_size);
    return result;
}

std::shared_ptr<a2b0_tag> profile::read_a2b0_tag(const fourcc& signature, bytes profile_data, std::uint32_t offset,
                                                 std::uint32_t tag_size) const
{
    if (!within(profile_data.length, offset, tag_size))
        fail(format("ICC tag 'A2B0' at %u with %u bytes lies outside the profile", unsigned(offset),
                    unsigned(tag_size)));
    // 32 bytes cover the fields read here: the type at 0, the channel counts at 8 and 9 and the
    // table offset at 24 to 27.
    if (tag_size < 32)
        fail(format("A2B0 tag too short: %u bytes", unsigned(tag_size)));
    const unsigned char* p = profile_data.data + offset;
    const fourcc type = read_fourcc(p);
    if (type != make_fourcc("mAB "))
        fail(format("Unsupported A2B0 table type '%s'", signature_text(type).c_str()));
    if (p[8] != p[9])
        fail(format("CLUT input (%d) and output (%d) channel count not equal", int(p[8]), int(p[9])));

    auto result = std::make_shared<a2b0_tag>();
    result->signature = signature;
    result->data.assign(p, p + tag_size);
    result->channels = p[8];
    // Relative to the start of the tag, not of the profile. It is stored unchecked here;
    // replace_lut tests it before use.
    result->clut_offset = read_u32(p + 24);
    return result;
}

std::shared_ptr<mluc_tag> profile::read_mluc_tag(const fourcc& signature, bytes profile_data,
                                                 std::uint32_t offset) const
{
    const std::size_t length = profile_data.length;
    if (!within(length, offset, mluc_header_size))
        fail(
            format("ICC tag '%s' at %u lies outside the profile", signature_text(signature).c_str(), unsigned(offset)));
    const unsigned char* p = profile_data.data + offset;
    auto result = std::make_shared<mluc_tag>();
    result->signature = signature;
    result->type = read_fourcc(p);
    if (result->type != make_fourcc("mluc"))
        fail("mluc tag signature not correct");
    result->reserved = read_u32(p + 4);
    if (result->reserved != 0)
        fail(format("mluc tag reserved data is not 0 but %#x", unsigned(result->reserved)));
    result->record_count = read_u32(p + 8);
    result->record_size = read_u32(p + 12);
    if (result->record_size != mluc_record_size)
        fail(format("mluc tag name record size is not 12 but %d", int(result->record_size)));
    // Checked before the reserve below, so the record count can ask for no more records than the
    // profile has bytes to describe.
    if (!within(length, std::uint64_t(offset) + mluc_header_size,
                std::uint64_t(result->record_count) * mluc_record_size))
        fail(format("mluc tag with %u records does not fit the profile", unsigned(result->record_count)));

    result->records.reserve(result->record_count);
    for (std::uint32_t i = 0; i < result->record_count; ++i) {
        const unsigned char* r = p + mluc_header_size + i * mluc_record_size;
        mluc_record record;
        record.language = {char(r[0]), char(r[1])};
        record.country = {char(r[2]), char(r[3])};
        const std::uint32_t text_length = read_u32(r + 4);
        const std::uint32_t text_offset = read_u32(r + 8);
        // Text offsets count from the start of the tag, so the tag's own offset is added for the
        // check, in 64 bits to avoid wrapping. The limit is the end of the profile.
        if (!within(length, std::uint64_t(offset) + text_offset, text_length))
            fail(format("mluc record %u text at %u with %u bytes lies outside the profile", unsigned(i),
                        unsigned(text_offset), unsigned(text_length)));
        const unsigned char* text = p + text_offset;
        // The length is in bytes and the text in 16-bit units, so 10 bytes give 5 units; an odd
        // last byte is dropped.
        record.text.resize(text_length / 2);
        for (std::size_t u = 0; u < record.text.size(); ++u)
            record.text[u] = char16_t(read_u16(text + 2 * u));
        result->records.push_back(std::move(record));
    }
    return result;
}

// Leaves the size at byte 0 and the profile ID at bytes 84 to 99 as zeros, because both depend on
// the finished profile; write() fills them in. The reserved bytes from 100 on are also written as
// zeros, whatever was read.
std::vector<unsigned char> profile::write_header() const
{
    std::vector<unsigned char> out(header_size, 0);
    put_bytes(out, 4, cmm_type.data(), 4);
    put_u32(out, 8, version);
    put_bytes(out, 12, device_class.data(), 4);
    put_bytes(out, 16, color_space.data(), 4);
    put_bytes(out, 20, pcs.data(), 4);
    for (std::size_t i = 0; i < date_time.size(); ++i)
        put_u16(out, 24 + 2 * i, date_time[i]);
    put_bytes(out, 36, make_fourcc("acsp").data(), 4);
    put_u32(out, 40, platform);
    put_u32(out, 44, flags);
    put_u32(out, 48, manufacturer);
    put_u32(out, 52, model);
    put_u32(out, 56, std::uint32_t(attributes >> 32));
    put_u32(out, 60, std::uint32_t(attributes));
    put_u32(out, 64, rendering_intent);
    for (std::size_t i = 0; i < illuminant.size(); ++i)
        put_u32(out, 68 + 4 * i, illuminant[i]);
    put_bytes(out, 80, creator.data(), 4);
    return out;
}

std::vector<unsigned char> profile::write_generic_tag(const std::shared_ptr<generic_tag>& tag)
{
    return tag->data;
}

// Lays out the header, then all records, then the texts in record order, each text with its own
// copy. Two records of 3 and 5 units put the texts at 16 + 24 = 40 and 46, for a total of 56
// bytes.
std::vector<unsigned char> profile::write_mluc_tag(const std::shared_ptr<mluc_tag>& tag)
{
    const std::size_t count = tag->records.size();
    std::size_t size = mluc_header_size + mluc_record_size * count;
    for (const mluc_record& record : tag->records)
        size += record.text.size() * 2;

    // The full size is computed beforehand because the put functions need existing bytes. The zero
    // fill also supplies the reserved field at byte 4, which the reader requires to be 0.
    std::vector<unsigned char> out(size, 0);
    put_bytes(out, 0, make_fourcc("mluc").data(), 4);
    put_u32(out, 8, std::uint32_t(count));
    put_u32(out, 12, mluc_record_size);
    std::size_t text_offset = mluc_header_size + mluc_record_size * count;
    for (std::size_t i = 0; i < count; ++i) {
        const mluc_record& record = tag->records[i];
        const std::size_t at = mluc_header_size + mluc_record_size * i;
        put_bytes(out, at, reinterpret_cast<const unsigned char*>(record.language.data()), 2);
        put_bytes(out, at + 2, reinterpret_cast<const unsigned char*>(record.country.data()), 2);
        put_u32(out, at + 4, std::uint32_t(record.text.size() * 2));
        put_u32(out, at + 8, std::uint32_t(text_offset));
        for (char16_t unit : record.text) {
            put_u16(out, text_offset, unit);
            text_offset += 2;
        }
    }
    return out;
}

// Reserves the whole tag table first, then appends the elements one by one and fills in each entry
// as its offset becomes known. Tags are written in list order, and each gets its own data even if
// the profile read had shared it.
std::vector<unsigned char> profile::write() const
{
    std::vector<unsigned char> out = write_header();
    append_u32(out, std::uint32_t(tags.size()));
    const std::size_t table_start = out.size();
    out.resize(table_start + tag_entry_size * tags.size());

    for (std::size_t i = 0; i < tags.size(); ++i) {
        std::vector<unsigned char> element;
        fourcc signature{};
        if (auto generic = std::dynamic_pointer_cast<generic_tag>(tags[i])) {
            element = write_generic_tag(generic);
            signature = generic->signature;
        } else if (auto mluc = std::dynamic_pointer_cast<mluc_tag>(tags[i])) {
            element = write_mluc_tag(mluc);
            signature = mluc->signature;
        }
        // Rounds up to a multiple of 4 with zeros, so 13 bytes become 16. As the header, count and
        // table are multiples of 4 too, every element starts on such a boundary.
        element.resize((element.size() + 3) / 4 * 4, 0);

        const std::size_t entry = table_start + i * tag_entry_size;
        put_bytes(out, entry, signature.data(), 4);
        // The end of the output so far is where this element will start, so the entry must be
        // written before the insert below. With 3 tags the first offset is 128 + 4 + 36 = 168. The
        // size written next includes the padding.
        put_u32(out, entry + 4, std::uint32_t(out.size()));
        put_u32(out, entry + 8, std::uint32_t(element.size()));
        out.insert(out.end(), element.begin(), element.end());
    }
    // Must come before the hash, since the size field is part of the hashed bytes.
    put_u32(out, 0, std::uint32_t(out.size()));

    // The profile ID is the MD5 of the profile with flags, rendering intent and ID taken as zeros.
    std::vector<unsigned char> hashed = out;
    std::fill(hashed.begin() + 44, hashed.begin() + 48, 0);
    std::fill(hashed.begin() + 64, hashed.begin() + 68, 0);
    std::fill(hashed.begin() + 84, hashed.begin() + 100, 0);
    // fromRawData wraps the vector's memory without copying it, so hashed must stay alive and
    // unchanged during the call. The MD5 digest is 16 bytes long, just the space left for the ID.
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray::fromRawData(reinterpret_cast<const char*>(hashed.data()), int(hashed.size())),
        QCryptographicHash::Md5);
    put_bytes(out, 84, reinterpret_cast<const unsigned char*>(digest.constData()), 16);
    return out;
}

// Stores the time in UTC as year, month, day, hour, minute and second, the order in which the
// header holds its six numbers; fractions of a second are lost.
void profile::set_timestamp(const QDateTime& time)
{
    const QDateTime utc = time.toUTC();
    const QDate date = utc.date();
    const QTime clock = utc.time();
    date_time = {std::uint16_t(date.year()),  std::uint16_t(date.month()),   std::uint16_t(date.day()),
                 std::uint16_t(clock.hour()), std::uint16_t(clock.minute()), std::uint16_t(clock.second())};
}

// Overwrites the table's values within the tag's own bytes, leaving its size and everything around
// the values untouched. All checks come before the first write, so a refused table leaves the data
// unchanged.
void a2b0_tag::replace_lut(const lv::lut_rgba_variable& lut)
{
    // The 20 header bytes must be inside the tag before any grid count or the precision byte is
    // read.
    if (!within(data.size(), clut_offset, clut_header_size))
        fail(format("CLUT offset %u lies outside the A2B0 tag", unsigned(clut_offset)));
    // There are only 16 grid-point bytes; a larger channel count would make the loop below read
    // past them.
    if (channels > clut_max_axes)
        fail(format("CLUT with %d channels is not supported", int(channels)));
    const unsigned char* clut = data.data() + clut_offset;
    const unsigned edge = lut.edge_length();
    // Each used axis must have as many points as the new table has along an edge, because the
    // values are replaced without resizing.
    for (unsigned axis = 0; axis < channels; ++axis)
        if (clut[axis] != edge)
            fail(format("CLUT Axis %d has wrong point count. Expected %d, got %d", int(axis + 1), int(clut[axis]),
                        int(edge)));
    for (unsigned axis = channels; axis < clut_max_axes; ++axis)
        if (clut[axis] != 0)
            fail(format("CLUT Axis %d is not 0 but %d", int(axis), int(clut[axis])));
    // The precision byte gives the bytes per value; only 2 matches the 16-bit values written
    // below.
    if (clut[16] != 2)
        fail("CLUT precision unsupported");
    if (channels != 3)
        fail(format("CLUT with %d channels cannot hold a 3D LUT", int(channels)));
    const std::size_t count = lut.entry_count();
    // Three channels of 2 bytes make 6 bytes an entry: a table with edge 33 has 35937 entries and
    // needs 215622 bytes.
    if (!within(data.size(), std::uint64_t(clut_offset) + clut_header_size, std::uint64_t(count) * 6))
        fail("CLUT entries exceed the A2B0 tag");

    // Maps 0..1 to 0..65535, rounded to nearest and clamped at both ends: 0.5 gives 32768 and 1.2
    // gives 65535. The comparison with 0 is false for NaN, which therefore becomes 0 and never
    // reaches the integer conversion.
    auto to_u16 = [](float value) {
        const double scaled = std::floor(double(value) * 65535.0 + 0.5);
        return std::uint16_t(scaled > 0.0 ? std::min(scaled, 65535.0) : 0.0);
    };
    const lv::lut_rgba_variable::entry* entries = lut.entries();
    std::size_t at = clut_offset + clut_header_size;
    // Entries go out in the order in which the table stores them, with red first in each, whatever
    // the order of the members in the entry type.
    for (std::size_t i = 0; i < count; ++i, at += 6) {
        put_u16(data, at, to_u16(entries[i].red));
        put_u16(data, at + 2, to_u16(entries[i].green));
        put_u16(data, at + 4, to_u16(entries[i].blue));
    }
}

} // namespace lv::icc
