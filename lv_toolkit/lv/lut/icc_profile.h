#pragma once

#include <QDateTime>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lv {
class lut_rgba_variable;
}

namespace lv::icc {

// A four-character signature as its bytes in file order.
using fourcc = std::array<unsigned char, 4>;

// Base of the tags of a profile; the virtual destructor lets the writer tell the kinds apart.
class tag
{
public:
    virtual ~tag();
};

// A tag carried as its raw data element (type signature included).
class generic_tag : public tag
{
public:
    fourcc signature{};
    std::vector<unsigned char> data;
};

struct mluc_record
{
    std::array<char, 2> language{};
    std::array<char, 2> country{};
    std::u16string text; // every stored code unit, a terminating 0 included when the file has one
};

// A multiLocalizedUnicodeType tag ("desc", "cprt").
class mluc_tag : public tag
{
public:
    fourcc signature{};
    fourcc type{};
    std::uint32_t reserved = 0;
    std::uint32_t record_count = 0;
    std::uint32_t record_size = 12;
    std::vector<mluc_record> records;
};

// The A2B0 lutAToBType tag, kept raw with the position of its 16-bit colour lookup table.
class a2b0_tag : public generic_tag
{
public:
    std::uint32_t clut_offset = 0; // from the start of the tag data
    std::uint8_t channels = 0;     // input channels, equal to the output channels

    // Overwrites the CLUT with the LUT's entries (red, green, blue as 16-bit values). Throws
    // lv::exception when the CLUT does not fit the LUT (grid size, channels, precision, bounds);
    // the tag is then unchanged.
    void replace_lut(const lv::lut_rgba_variable& lut);
};

// A small model of an ICC version 4 profile: header fields, mluc text tags, the A2B0 tag and every
// other tag as raw bytes; written back with a fresh MD5 profile ID.
class profile
{
public:
    std::uint32_t size = 0;
    fourcc cmm_type{};
    std::uint32_t version = 0;
    fourcc device_class{};
    fourcc color_space{};
    fourcc pcs{};
    std::array<std::uint16_t, 6> date_time{}; // year, month, day, hour, minute, second
    fourcc magic{};
    std::uint32_t platform = 0;
    std::uint32_t flags = 0;
    std::uint32_t manufacturer = 0;
    std::uint32_t model = 0;
    std::uint64_t attributes = 0;
    std::uint32_t rendering_intent = 0;
    std::array<std::uint32_t, 3> illuminant{}; // X, Y, Z as s15Fixed16 numbers
    fourcc creator{};
    std::array<unsigned char, 16> profile_id{};
    std::array<unsigned char, 28> reserved{};

    std::shared_ptr<mluc_tag> desc;
    std::shared_ptr<mluc_tag> cprt;
    std::shared_ptr<a2b0_tag> a2b0;
    std::vector<std::shared_ptr<tag>> tags; // alone decides what is written

    // Parses the profile of the given length. Every offset, size and count is checked against the
    // data before it is used; a malformed profile throws lv::exception and leaves this model as
    // it was. The model is replaced, not appended to.
    void read(const unsigned char* data, std::size_t length);

    // The serialised profile, its size and MD5 profile ID filled in.
    std::vector<unsigned char> write() const;

    // Stores the date and time, converted to UTC.
    void set_timestamp(const QDateTime& time);

private:
    struct bytes
    {
        const unsigned char* data;
        std::size_t length;
    };

    void read_header(bytes profile_data);
    void read_tag_table(bytes profile_data, std::size_t table_start);
    std::shared_ptr<a2b0_tag> read_a2b0_tag(const fourcc& signature, bytes profile_data, std::uint32_t offset,
                                            std::uint32_t size) const;
    std::shared_ptr<generic_tag> read_generic_tag(const fourcc& signature, bytes profile_data, std::uint32_t offset,
                                                  std::uint32_t size) const;
    std::shared_ptr<mluc_tag> read_mluc_tag(const fourcc& signature, bytes profile_data, std::uint32_t offset) const;

    std::vector<unsigned char> write_header() const;
    static std::vector<unsigned char> write_generic_tag(const std::shared_ptr<generic_tag>& tag);
    static std::vector<unsigned char> write_mluc_tag(const std::shared_ptr<mluc_tag>& tag);
};

// Reads a four-character text such as "desc" as a signature.
fourcc make_fourcc(const char (&text)[5]);

} // namespace lv::icc
