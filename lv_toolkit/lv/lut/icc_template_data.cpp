/*
 * Builds a complete ICC device-link profile in memory, once, during static initialisation, and
 * publishes it as template_data. A zero-filled array receives big-endian fields at fixed offsets:
 * header, tag table, then the four tag bodies. The MD5 profile ID goes in last, because it is
 * computed over the bytes written before it. Static initialisers in other source files must not
 * read template_data, since they may run first and would find zeros.
 */
#include "lv/lut/icc_template_data.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace lv::icc {

namespace {

// Lays the template out field by field; every position is the offset the ICC format gives it.
class template_builder
{
public:
    // Starts as zeros; reserved fields, padding, the 0 unit after the "desc" text and the matrix
    // offsets are not written and rely on that.
    std::array<unsigned char, template_size> bytes{};

    // Keeps only the low 8 bits. u16 depends on this: it passes 0x1234 whole for its second byte
    // and 0x34 is stored.
    void u8(std::size_t at, unsigned value) { bytes[at] = static_cast<unsigned char>(value); }
    void u16(std::size_t at, unsigned value)
    {
        u8(at, value >> 8);
        u8(at + 1, value);
    }
    void u32(std::size_t at, std::uint32_t value)
    {
        u16(at, value >> 16);
        u16(at + 2, value & 0xffff);
    }
    // Copies no terminating 0, so a three-letter signature must bring its own padding space, as
    // "RGB " does.
    void text(std::size_t at, const char* characters) { std::memcpy(&bytes[at], characters, std::strlen(characters)); }
    // Widens each byte to one 16-bit unit, so the text must be ASCII or Latin-1.
    void utf16(std::size_t at, const char* characters)
    {
        for (std::size_t i = 0; characters[i] != 0; ++i)
            u16(at + 2 * i, static_cast<unsigned char>(characters[i]));
    }

    // multiLocalizedUnicodeType with one record whose text starts right after it.
    void mluc(std::size_t at, const char* language, const char* country, std::size_t text_bytes)
    {
        text(at, "mluc");
        u32(at + 8, 1);
        u32(at + 12, 12);
        text(at + 16, language);
        text(at + 18, country);
        // A length in bytes, not characters: the 41 characters of the notice give 82.
        u32(at + 20, std::uint32_t(text_bytes));
        // Counted from the start of the tag: 16 bytes of head plus one 12-byte record.
        u32(at + 24, 28);
    }

    // multiLocalizedUnicodeType without records (16 bytes).
    void empty_mluc(std::size_t at)
    {
        text(at, "mluc");
        u32(at + 12, 12);
    }

    // curveType of the given points (none: the identity).
    void curve(std::size_t at, const std::uint16_t* points, std::size_t count)
    {
        text(at, "curv");
        u32(at + 8, std::uint32_t(count));
        for (std::size_t i = 0; i < count; ++i)
            u16(at + 12 + 2 * i, points[i]);
    }
};

// The first tag follows the 128-byte header, the 4-byte tag count and four 12-byte table entries:
// 128 + 4 + 48 = 180. Tags start on multiples of four, so "cprt", ending at 342, is followed by
// two zero bytes. The last tag ends at 460 + 29796 = 30256, which is template_size.
constexpr std::size_t desc_offset = 180, desc_size = 52;
constexpr std::size_t cprt_offset = 232, cprt_size = 110;
constexpr std::size_t pseq_offset = 344, pseq_size = 116;
constexpr std::size_t a2b0_offset = 460, a2b0_size = 29796;

constexpr const char* copyright_notice = "Copyright (c) Lumenvale. Template profile"; // 41 characters
// sizeof counts the terminating 0. A notice of another length also changes cprt_size (28 + 2 * 41
// = 110), the 82 passed to mluc and possibly the later offsets.
static_assert(sizeof("Copyright (c) Lumenvale. Template profile") == 42);

std::array<unsigned char, template_size> build_template()
{
    template_builder t;

    // Header.
    t.u32(0, template_size);
    t.text(4, "ADBE");
    t.u32(8, 0x04000000);
    t.text(12, "link");
    t.text(16, "RGB ");
    t.text(20, "RGB ");
    const unsigned date[] = {2020, 3, 10, 11, 3, 6};
    for (std::size_t i = 0; i < 6; ++i)
        t.u16(24 + 2 * i, date[i]);
    t.text(36, "acsp");
    t.u32(68, 0x0000F6D6); // D50 illuminant X, Y, Z
    t.u32(72, 0x00010000);
    t.u32(76, 0x0000D32D);
    t.text(80, "ADBE");

    // Tag table.
    struct entry
    {
        const char* signature;
        std::size_t offset, size;
    };
    const entry table[] = {{"desc", desc_offset, desc_size},
                           {"cprt", cprt_offset, cprt_size},
                           {"pseq", pseq_offset, pseq_size},
                           {"A2B0", a2b0_offset, a2b0_size}};
    t.u32(128, 4);
    for (std::size_t i = 0; i < 4; ++i) {
        t.text(132 + 12 * i, table[i].signature);
        t.u32(136 + 12 * i, std::uint32_t(table[i].offset));
        t.u32(140 + 12 * i, std::uint32_t(table[i].size));
    }

    // "desc": "neutral.3dl" with a terminating 0 unit.
    t.mluc(desc_offset, "de", "DE", 24);
    t.utf16(desc_offset + 28, "neutral.3dl");

    // "cprt": the notice without a 0 unit.
    t.mluc(cprt_offset, "en", "US", 82);
    t.utf16(cprt_offset + 28, copyright_notice);

    // "pseq": two entries with zero signatures, attributes and technology and two empty descriptions.
    t.text(pseq_offset, "pseq");
    t.u32(pseq_offset + 8, 2);
    for (std::size_t i = 0; i < 2; ++i) {
        // Each 52-byte entry is 20 bytes of fixed fields and two 16-byte descriptions; for i = 1
        // they start at 428 and 444 and end at 460, where "A2B0" begins.
        const std::size_t description = pseq_offset + 12 + 52 * i + 20;
        t.empty_mluc(description);
        t.empty_mluc(description + 16);
    }

    // "A2B0": lutAToBType, 3 inputs and 3 outputs.
    const std::size_t a = a2b0_offset;
    t.text(a, "mAB ");
    t.u8(a + 8, 3);
    t.u8(a + 9, 3);
    // Offsets from the start of the tag. The CLUT takes 20 + 17^3 * 6 = 29498 bytes from 152 on,
    // and two bytes of padding bring the A curves to 29652.
    const std::uint32_t b_curves = 32, matrix = 68, m_curves = 116, clut = 152, a_curves = 29652;
    t.u32(a + 12, b_curves);
    t.u32(a + 16, matrix);
    t.u32(a + 20, m_curves);
    t.u32(a + 24, clut);
    t.u32(a + 28, a_curves);
    for (std::size_t i = 0; i < 3; ++i) {
        t.curve(a + b_curves + 12 * i, nullptr, 0);
        t.curve(a + m_curves + 12 * i, nullptr, 0);
        t.u32(a + matrix + 16 * i, 0x00010000); // identity diagonal; offsets stay 0
    }
    const unsigned grid = 17;
    for (std::size_t axis = 0; axis < 3; ++axis)
        t.u8(a + clut + axis, grid);
    t.u8(a + clut + 16, 2);
    std::size_t at = a + clut + 20;
    // Blue, the last input channel, varies fastest, and each grid point takes three 16-bit
    // outputs, hence the step of 6.
    for (unsigned r = 0; r < grid; ++r)
        for (unsigned g = 0; g < grid; ++g)
            for (unsigned b = 0; b < grid; ++b, at += 6) {
                // Adding 8 rounds to nearest: index 8 gives 32768, and index 16 gives exactly
                // 65535.
                t.u16(at, (r * 65535 + 8) / 16);
                t.u16(at + 2, (g * 65535 + 8) / 16);
                t.u16(at + 4, (b * 65535 + 8) / 16);
            }
    // Steps of 64 on a 10-bit scale, with the last point, 1024, limited to 1023 so that it maps to
    // 65535. The curve is therefore not quite straight: point 1 is 4100, where the CLUT has 4096.
    std::uint16_t points[grid];
    for (unsigned i = 0; i < grid; ++i)
        points[i] = std::uint16_t(std::lround(std::min(64.0 * i, 1023.0) * 65535.0 / 1023.0));
    for (std::size_t i = 0; i < 3; ++i)
        t.curve(a + a_curves + 48 * i, points, grid);

    // Profile ID: the MD5 of the profile with flags, rendering intent and ID as zeros (they are).
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray::fromRawData(reinterpret_cast<const char*>(t.bytes.data()), int(t.bytes.size())),
        QCryptographicHash::Md5);
    // Must stay after the hash, which needs these 16 bytes as zeros, and after every other write,
    // or the ID no longer matches the profile.
    std::memcpy(&t.bytes[84], digest.constData(), 16);
    return t.bytes;
}

} // namespace

const std::array<unsigned char, template_size> template_data = build_template();

} // namespace lv::icc
