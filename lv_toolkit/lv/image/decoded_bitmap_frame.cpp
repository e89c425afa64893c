#include "lv/image/decoded_bitmap_frame.h"

#include <cstring>

namespace lv {

namespace {

// "TQBITMAP", then the format's version.
constexpr char magic[8] = {'T', 'Q', 'B', 'I', 'T', 'M', 'A', 'P'};
constexpr std::uint32_t version = 1;

// The fixed header after the magic: little-endian 32-bit numbers in this order.
enum field
{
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
    field_line_bytes,
    field_count
};
constexpr std::size_t header_bytes = sizeof magic + 4 * field_count;

void put32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((value >> (8 * i)) & 0xFF));
}

std::uint32_t get32(const unsigned char* at)
{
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
    return type_bpp(type) != 0 && bpp == type_bpp(type);
}

} // namespace

std::string write_decoded_bitmap_frame(FIBITMAP* bitmap)
{
    if (!bitmap || !FreeImage_HasPixels(bitmap))
        return {};
    const unsigned width = FreeImage_GetWidth(bitmap), height = FreeImage_GetHeight(bitmap);
    const unsigned bpp = FreeImage_GetBPP(bitmap), line = FreeImage_GetLine(bitmap);
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(bitmap);
    const RGBQUAD* palette = FreeImage_GetPalette(bitmap);
    const unsigned palette_entries = palette ? FreeImage_GetColorsUsed(bitmap) : 0;
    const unsigned transparency_entries = palette ? FreeImage_GetTransparencyCount(bitmap) : 0;
    const FIICCPROFILE* profile = FreeImage_GetICCProfile(bitmap);
    const bool has_profile = profile && profile->data && profile->size > 0;
    const std::uint32_t profile_bytes = has_profile ? std::uint32_t(profile->size) : 0;
    if (profile_bytes > decoded_bitmap_frame_profile_limit || palette_entries > 256 || transparency_entries > 256)
        return {};

    std::string out;
    out.reserve(header_bytes + 4 * palette_entries + transparency_entries + profile_bytes + std::size_t(line) * height);
    out.append(magic, sizeof magic);
    put32(out, version);
    put32(out, std::uint32_t(type));
    put32(out, width);
    put32(out, height);
    put32(out, bpp);
    put32(out, FreeImage_GetRedMask(bitmap));
    put32(out, FreeImage_GetGreenMask(bitmap));
    put32(out, FreeImage_GetBlueMask(bitmap));
    put32(out, palette_entries);
    put32(out, transparency_entries);
    put32(out, profile_bytes);
    put32(out, has_profile ? std::uint32_t(profile->flags) : 0);
    put32(out, FreeImage_GetDotsPerMeterX(bitmap));
    put32(out, FreeImage_GetDotsPerMeterY(bitmap));
    put32(out, line);
    if (palette_entries)
        out.append(reinterpret_cast<const char*>(palette), 4 * std::size_t(palette_entries));
    if (transparency_entries)
        out.append(reinterpret_cast<const char*>(FreeImage_GetTransparencyTable(bitmap)), transparency_entries);
    if (profile_bytes)
        out.append(static_cast<const char*>(profile->data), profile_bytes);
    for (unsigned y = 0; y < height; ++y)
        out.append(reinterpret_cast<const char*>(FreeImage_GetScanLine(bitmap, int(y))), line);
    return out;
}

decoded_bitmap_frame_bitmap read_decoded_bitmap_frame(const unsigned char* data, std::size_t size,
                                                      std::uint64_t pixel_byte_limit, std::string& failure)
{
    if (!data || size < header_bytes || std::memcmp(data, magic, sizeof magic) != 0) {
        failure = "the answer is not a bitmap frame";
        return nullptr;
    }
    std::uint32_t f[field_count];
    for (int i = 0; i < field_count; ++i)
        f[i] = get32(data + sizeof magic + 4 * i);
    if (f[field_version] != version) {
        failure = "the answer is a bitmap frame of another version";
        return nullptr;
    }
    const std::uint32_t type = f[field_type], width = f[field_width], height = f[field_height];
    const std::uint32_t bpp = f[field_bpp];
    if (!valid_depth(type, bpp) || width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) {
        failure = "the answer's bitmap has an invalid type, depth or size";
        return nullptr;
    }
    const std::uint64_t line = (std::uint64_t(width) * bpp + 7) / 8;
    const std::uint64_t pixel_bytes = line * height;
    if (f[field_line_bytes] != line || pixel_bytes > pixel_byte_limit) {
        failure = "the answer's bitmap is larger than the memory allows";
        return nullptr;
    }
    const bool palettised = type == FIT_BITMAP && bpp <= 8;
    const std::uint32_t palette_entries = f[field_palette_entries],
                        transparency_entries = f[field_transparency_entries];
    if (palette_entries != (palettised ? 1u << bpp : 0u) || transparency_entries > palette_entries ||
        f[field_profile_bytes] > decoded_bitmap_frame_profile_limit) {
        failure = "the answer's palette or profile is invalid";
        return nullptr;
    }
    const std::uint64_t expected =
        header_bytes + 4 * std::uint64_t(palette_entries) + transparency_entries + f[field_profile_bytes] + pixel_bytes;
    if (expected != size) {
        failure = "the answer's length does not match its header";
        return nullptr;
    }

    decoded_bitmap_frame_bitmap bitmap(FreeImage_AllocateT(FREE_IMAGE_TYPE(type), int(width), int(height), int(bpp),
                                                           f[field_red_mask], f[field_green_mask], f[field_blue_mask]));
    if (!bitmap || FreeImage_GetLine(bitmap.get()) != line) {
        failure = "there is not enough memory for the decoded bitmap";
        return nullptr;
    }
    const unsigned char* at = data + header_bytes;
    if (palette_entries) {
        std::memcpy(FreeImage_GetPalette(bitmap.get()), at, 4 * std::size_t(palette_entries));
        at += 4 * std::size_t(palette_entries);
    }
    if (transparency_entries) {
        // FreeImage copies the table and the profile; it only lacks const in its signatures.
        FreeImage_SetTransparencyTable(bitmap.get(), const_cast<BYTE*>(at), int(transparency_entries));
        at += transparency_entries;
    }
    if (f[field_profile_bytes]) {
        FIICCPROFILE* profile =
            FreeImage_CreateICCProfile(bitmap.get(), const_cast<unsigned char*>(at), long(f[field_profile_bytes]));
        if (profile)
            profile->flags = WORD(f[field_profile_flags]);
        at += f[field_profile_bytes];
    }
    FreeImage_SetDotsPerMeterX(bitmap.get(), f[field_dots_per_metre_x]);
    FreeImage_SetDotsPerMeterY(bitmap.get(), f[field_dots_per_metre_y]);
    for (std::uint32_t y = 0; y < height; ++y, at += line)
        std::memcpy(FreeImage_GetScanLine(bitmap.get(), int(y)), at, std::size_t(line));
    return bitmap;
}

} // namespace lv
