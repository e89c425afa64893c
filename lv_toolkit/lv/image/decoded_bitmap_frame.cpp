/*
 * Writes a decoded bitmap into a file as one frame and builds a FreeImage bitmap back from it.
 * Both directions get their geometry from lay_out, so the reader can recompute pitch, pixel offset
 * and length and refuse a header that disagrees. Writing starts with start_decoded_bitmap_frame,
 * which sizes the file, writes the leading part and fills in the decoded_bitmap_frame_rows that
 * write_decoded_bitmap_frame_rows then needs. Reading checks the header first, then allocates,
 * then copies the rows piece by piece while punching the consumed ones out of the file, so a frame
 * can be read only once.
 */
#include "lv/image/decoded_bitmap_frame.h"

#include "lv/foundation/descriptor_io.h"
#include "lv/image/bitmap_memory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace lv {

namespace {

// "TQBITMAP", then the format's version.
constexpr char magic[8] = {'T', 'Q', 'B', 'I', 'T', 'M', 'A', 'P'};
// The reader refuses every other number, so a change to the fields, their order or the layout
// needs a new one here.
constexpr std::uint32_t version = 2;
// The pixel rows start on a page, so that the file's pages of rows can be given back on their own.
constexpr std::uint64_t page_bytes = 4096;
// The program reads the rows in pieces of this size.
constexpr std::uint64_t read_piece_bytes = std::uint64_t(8) << 20;

// The fixed header after the magic: little-endian 32-bit numbers in this order. Then the palette (4 bytes an
// entry), the transparency table, the profile, padding to the next page, and the pixel rows at FreeImage's pitch.
enum field
{
    // An enumerator's value is its slot in the file: field_pixel_offset is 15 and so sits at byte
    // 8 + 4 * 15 = 68. The fields array in start_decoded_bitmap_frame must keep the same order.
    field_version,
    field_type,
    field_width,
    field_height,
    field_bpp,
    field_red_mask,
    field_green_mask,
    field_blue_mask,
    field_palette_entries,
    field_transparency_entries,
    field_profile_bytes,
    field_profile_flags,
    field_dots_per_metre_x,
    field_dots_per_metre_y,
    field_pitch,
    field_pixel_offset,
    // Must stay last, as it sizes the header and both field arrays.
    field_count
};
// 8 + 4 * 16 = 72 bytes.
constexpr std::size_t header_bytes = sizeof magic + 4 * field_count;

void put32(unsigned char* at, std::uint32_t value)
{
    // Shifting rather than copying the integer keeps the file little-endian whatever the host's
    // byte order.
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t get32(const unsigned char* at)
{
    // Each byte is widened to unsigned before its shift; a top byte of 0x80 or more, promoted to
    // int, would be shifted into the sign bit.
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}

// The bits per pixel a type has; 0 for FIT_BITMAP (several) and unknown types.
unsigned type_bpp(std::uint32_t type)
{
    switch (type) {
    case FIT_UINT16:
    case FIT_INT16:
        return 16;
    case FIT_UINT32:
    case FIT_INT32:
    case FIT_FLOAT:
        return 32;
    case FIT_DOUBLE:
    case FIT_RGBA16:
        return 64;
    case FIT_RGB16:
        return 48;
    case FIT_RGBF:
        return 96;
    case FIT_COMPLEX:
    case FIT_RGBAF:
        return 128;
    default:
        return 0;
    }
}

bool valid_depth(std::uint32_t type, std::uint32_t bpp)
{
    if (type == FIT_BITMAP)
        return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
    // The test against 0 matters: without it an unknown type with a stated depth of 0 would match
    // type_bpp's 0 and pass.
    return type_bpp(type) != 0 && bpp == type_bpp(type);
}

// The frame's layout for a size: its pitch, where its rows start and its whole length; false when a number
// overflows or the size is no bitmap FreeImage can describe.
struct layout
{
    // total is pixel_offset + pixel_bytes, the exact length the file must have; pitch is the
    // padded length of one row.
    std::uint64_t pitch = 0, pixel_offset = 0, pixel_bytes = 0, total = 0;
};

bool lay_out(std::uint32_t width, std::uint32_t height, std::uint32_t bpp, std::uint64_t head, layout& out)
{
    // FreeImage takes sizes as int, so anything above 0x7FFFFFFF would turn negative in the casts
    // made when the bitmap is allocated.
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
        return false;
    // Bits are rounded up to whole bytes, then to a multiple of four. A row of 5 pixels at 24 bpp
    // has 120 bits, so 15 bytes and a pitch of 16. The 64-bit product cannot overflow, with width
    // below 2^31 and at most 128 bpp.
    const std::uint64_t line = (std::uint64_t(width) * bpp + 7) / 8;
    out.pitch = (line + 3) & ~std::uint64_t(3);
    // The pitch is stored in a 32-bit field, so a larger one could not be written without loss.
    if (out.pitch > 0xFFFFFFFFu || __builtin_mul_overflow(out.pitch, std::uint64_t(height), &out.pixel_bytes))
        return false;
    // Rounds up to the next page: a head of 72 + 1024 = 1096 bytes (256 palette entries) gives
    // 4096, and a head of exactly 4096 stays there.
    out.pixel_offset = (head + page_bytes - 1) / page_bytes * page_bytes;
    return !__builtin_add_overflow(out.pixel_offset, out.pixel_bytes, &out.total);
}

bool read_exactly(int descriptor, void* buffer, std::size_t count, std::uint64_t offset)
{
    // A short read counts as a failure just as an error does.
    return read_at(descriptor, buffer, count, offset) == std::int64_t(count);
}

// One row of 16-bit RGBA as 32-bit BGRA: each word's high byte.
void narrow_row(const FIRGBA16* from, BYTE* to, std::uint32_t width)
{
    for (std::uint32_t x = 0; x < width; ++x, to += 4) {
        to[FI_RGBA_RED] = BYTE(from[x].red >> 8);
        to[FI_RGBA_GREEN] = BYTE(from[x].green >> 8);
        to[FI_RGBA_BLUE] = BYTE(from[x].blue >> 8);
        to[FI_RGBA_ALPHA] = BYTE(from[x].alpha >> 8);
    }
}

} // namespace

void decoded_bitmap_frame_deleter::operator()(FIBITMAP* bitmap) const
{
    // Also runs when read_decoded_bitmap_frame returns early after allocating, so a half-filled
    // bitmap is released.
    unload_bitmap(bitmap);
}

bool start_decoded_bitmap_frame(int descriptor, const decoded_bitmap_frame_header& h, decoded_bitmap_frame_rows& rows,
                                std::string& failure)
{
    // Besides refusing odd forms, these limits keep head small enough for the pixel offset to fit
    // its 32-bit field.
    if (!valid_depth(h.type, h.bpp) || h.palette_entries > 256 || h.transparency_entries > h.palette_entries ||
        h.profile_bytes > decoded_bitmap_frame_profile_limit) {
        failure = "the bitmap has no form a frame can carry";
        return false;
    }
    const std::uint64_t head =
        header_bytes + 4 * std::uint64_t(h.palette_entries) + h.transparency_entries + h.profile_bytes;
    layout l;
    // off_t is signed, so a length above INT64_MAX could not be passed to ftruncate.
    if (!lay_out(h.width, h.height, h.bpp, head, l) || l.total > std::uint64_t(INT64_MAX)) {
        failure = "the bitmap is too large for a frame";
        return false;
    }
    if (::ftruncate(descriptor, off_t(l.total)) != 0) {
        failure = std::string("the frame cannot be made: ") + std::strerror(errno);
        return false;
    }
    // Covers only the bytes up to the end of the profile; the padding up to the first row is left
    // as the zeros that growing the file provides.
    std::vector<unsigned char> start(head);
    std::memcpy(start.data(), magic, sizeof magic);
    const std::uint32_t fields[field_count] = {version,
                                               std::uint32_t(h.type),
                                               h.width,
                                               h.height,
                                               h.bpp,
                                               h.red_mask,
                                               h.green_mask,
                                               h.blue_mask,
                                               h.palette_entries,
                                               h.transparency_entries,
                                               h.profile_bytes,
                                               h.profile_flags,
                                               h.dots_per_metre_x,
                                               h.dots_per_metre_y,
                                               std::uint32_t(l.pitch),
                                               std::uint32_t(l.pixel_offset)};
    for (int i = 0; i < field_count; ++i)
        put32(start.data() + sizeof magic + 4 * i, fields[i]);
    unsigned char* at = start.data() + header_bytes;
    // Each copy is skipped for a count of 0, since the pointer may then be null and memcpy must
    // not be given one. The position still advances by every part's size, in the order the reader
    // expects.
    if (h.palette_entries)
        std::memcpy(at, h.palette, 4 * std::size_t(h.palette_entries));
    at += 4 * std::size_t(h.palette_entries);
    if (h.transparency_entries)
        std::memcpy(at, h.transparency, h.transparency_entries);
    at += h.transparency_entries;
    if (h.profile_bytes)
        std::memcpy(at, h.profile, h.profile_bytes);
    if (!write_at(descriptor, start.data(), start.size(), 0)) {
        failure = "the frame's header cannot be written";
        return false;
    }
    // rows is filled in only on success; after a failure it keeps what the caller had in it.
    rows.descriptor = descriptor;
    rows.height = h.height;
    rows.pitch = l.pitch;
    rows.pixel_offset = l.pixel_offset;
    return true;
}

bool write_decoded_bitmap_frame_rows(const decoded_bitmap_frame_rows& rows, unsigned first, unsigned count,
                                     const void* data)
{
    // first is tested before the subtraction, which would otherwise wrap around. With a height of
    // 10 and first 8, a count of 2 passes and 3 is refused.
    if (first > rows.height || count > rows.height - first)
        return false;
    return write_at(rows.descriptor, data, std::size_t(rows.pitch * count), rows.pixel_offset + rows.pitch * first);
}

decoded_bitmap_frame_bitmap read_decoded_bitmap_frame(int descriptor, std::uint64_t pixel_byte_limit,
                                                      std::string& failure,
                                                      const decoded_bitmap_frame_narrowing& narrow)
{
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || status.st_size < off_t(header_bytes)) {
        failure = "the answer is not a bitmap frame";
        return nullptr;
    }
    const std::uint64_t size = std::uint64_t(status.st_size);
    unsigned char header[header_bytes];
    if (!read_exactly(descriptor, header, header_bytes, 0) || std::memcmp(header, magic, sizeof magic) != 0) {
        failure = "the answer is not a bitmap frame";
        return nullptr;
    }
    // The checks and the later uses all work on these copies, not on the file again.
    std::uint32_t f[field_count];
    for (int i = 0; i < field_count; ++i)
        f[i] = get32(header + sizeof magic + 4 * i);
    if (f[field_version] != version) {
        failure = "the answer is a bitmap frame of another version";
        return nullptr;
    }
    const std::uint32_t type = f[field_type], width = f[field_width], height = f[field_height], bpp = f[field_bpp];
    const bool palettised = type == FIT_BITMAP && bpp <= 8;
    const std::uint32_t palette_entries = f[field_palette_entries],
                        transparency_entries = f[field_transparency_entries], profile_bytes = f[field_profile_bytes];
    if (!valid_depth(type, bpp)) {
        failure = "the answer's bitmap has an invalid type, depth or size";
        return nullptr;
    }
    // A palettised frame must carry the full palette: 2, 16 or 256 entries for 1, 4 or 8 bpp.
    // valid_depth has to come first, as it bounds the shift.
    if (palette_entries != (palettised ? 1u << bpp : 0u) || transparency_entries > palette_entries ||
        profile_bytes > decoded_bitmap_frame_profile_limit) {
        failure = "the answer's palette or profile is invalid";
        return nullptr;
    }
    const std::uint64_t head = header_bytes + 4 * std::uint64_t(palette_entries) + transparency_entries + profile_bytes;
    layout l;
    if (!lay_out(width, height, bpp, head, l)) {
        failure = "the answer's bitmap has an invalid type, depth or size";
        return nullptr;
    }
    if (l.pixel_bytes > pixel_byte_limit) {
        failure = "the answer's bitmap is larger than its image's declared size allows";
        return nullptr;
    }
    // Since the length must match exactly, the offsets read below lie inside the file, and the
    // size of extra is bounded by bytes that really exist.
    if (f[field_pitch] != l.pitch || f[field_pixel_offset] != l.pixel_offset || size != l.total) {
        failure = "the answer's length does not match its header";
        return nullptr;
    }
    std::vector<unsigned char> extra(head - header_bytes);
    if (!extra.empty() && !read_exactly(descriptor, extra.data(), extra.size(), header_bytes)) {
        failure = "the answer cannot be read";
        return nullptr;
    }
    const void* profile =
        profile_bytes ? extra.data() + 4 * std::size_t(palette_entries) + transparency_entries : nullptr;
    // The callback is asked only about 16-bit RGBA, and only if one was given: calling an empty
    // std::function throws.
    const bool narrowed = type == FIT_RGBA16 && narrow && narrow(profile, profile_bytes);
    decoded_bitmap_frame_bitmap bitmap(
        narrowed ? allocate_bitmap_uninitialised(FIT_BITMAP, int(width), int(height), 32, FI_RGBA_RED_MASK,
                                                 FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK)
                 : allocate_bitmap_uninitialised(FREE_IMAGE_TYPE(type), int(width), int(height), int(bpp),
                                                 f[field_red_mask], f[field_green_mask], f[field_blue_mask]));
    // Unnarrowed rows are copied in bulk without regard to row ends, so both pitches must be
    // equal. A narrowed bitmap has 4 bytes a pixel against the frame's 8, so the comparison does
    // not apply to it.
    if (!bitmap || (!narrowed && FreeImage_GetPitch(bitmap.get()) != l.pitch)) {
        failure = "there is not enough memory for the decoded bitmap";
        return nullptr;
    }
    // In pieces, each given back to the system once it is read; narrowed ones through a buffer of whole rows.
    auto* pixels = FreeImage_GetBits(bitmap.get());
    // For a pitch of 32000 (4000 pixels of 16-bit RGBA) this is 8388608 / 32000 = 262 rows. A row
    // longer than a piece still gives 1, without which the loop would never advance.
    const std::uint64_t rows_per_piece = std::max<std::uint64_t>(1, read_piece_bytes / l.pitch);
    std::vector<unsigned char> wide;
    if (narrowed)
        wide.resize(std::size_t(std::min<std::uint64_t>(height, rows_per_piece) * l.pitch));
    // Narrowed pieces must be whole rows for narrow_row; unnarrowed ones may end inside a row. The
    // first row and the unnarrowed pieces start on page boundaries, so their holes free whole
    // pages. Where a narrowed piece ends inside a page, its hole only zeroes the part already
    // read, leaving the next piece's bytes intact.
    const std::uint64_t piece_bytes = narrowed ? rows_per_piece * l.pitch : read_piece_bytes;
    for (std::uint64_t done = 0; done < l.pixel_bytes;) {
        const std::uint64_t piece = std::min(l.pixel_bytes - done, piece_bytes);
        // The hole may be punched only after this read and the narrowing succeed, as it destroys
        // the piece in the file. Its result is ignored: a failure costs memory, not correctness.
        if (!read_exactly(descriptor, narrowed ? wide.data() : pixels + done, std::size_t(piece),
                          l.pixel_offset + done)) {
            failure = "the answer cannot be read";
            return nullptr;
        }
        if (narrowed)
            for (std::uint64_t row = 0; row < piece / l.pitch; ++row)
                narrow_row(reinterpret_cast<const FIRGBA16*>(wide.data() + row * l.pitch),
                           FreeImage_GetScanLine(bitmap.get(), int(done / l.pitch + row)), width);
        ::fallocate(descriptor, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(l.pixel_offset + done), off_t(piece));
        done += piece;
    }
    // Walks through extra in the order written: palette, transparency table, profile.
    const unsigned char* at = extra.data();
    if (palette_entries) {
        std::memcpy(FreeImage_GetPalette(bitmap.get()), at, 4 * std::size_t(palette_entries));
        at += 4 * std::size_t(palette_entries);
    }
    if (transparency_entries) {
        // FreeImage copies the table and the profile; it only lacks const in its signatures.
        FreeImage_SetTransparencyTable(bitmap.get(), const_cast<BYTE*>(at), int(transparency_entries));
        at += transparency_entries;
    }
    if (profile_bytes) {
        FIICCPROFILE* profile =
            FreeImage_CreateICCProfile(bitmap.get(), const_cast<unsigned char*>(at), long(profile_bytes));
        // Without a profile structure there is nowhere to put the flags; the bitmap is still
        // returned.
        if (profile)
            profile->flags = WORD(f[field_profile_flags]);
    }
    FreeImage_SetDotsPerMeterX(bitmap.get(), f[field_dots_per_metre_x]);
    FreeImage_SetDotsPerMeterY(bitmap.get(), f[field_dots_per_metre_y]);
    return bitmap;
}

} // namespace lv
