// Colour management of lv::image_freeimage: the image profile, the two transforms, the D50
// illuminant test and its fallback conversion.

#include "lv/image/icc_numbers.h"
#include "lv/image/image_freeimage.h"

#include <FreeImage.h>
#include <lcms2.h>

#include <QByteArray>
#include <QFile>

#include <cmath>
#include <cstring>
#include <iostream>
#include <vector>

namespace lv {

// Asks Little CMS twice: the call with a null buffer gives the size, the second one writes the
// bytes.
std::vector<unsigned char> profile_bytes(void* profile)
{
    cmsUInt32Number size = 0;
    if (!profile || !cmsSaveProfileToMem(profile, nullptr, &size) || size == 0)
        return {};
    std::vector<unsigned char> bytes(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
        return {};
    bytes.resize(size);
    return bytes;
}

std::vector<unsigned char> profile_content(std::vector<unsigned char> bytes)
{
    if (bytes.size() >= 128) {
        // The end iterators are exclusive: 12 bytes from 24 to 35 here, 16 bytes from 84 to 99
        // below. bytes is the function's own copy, so the caller's data stays as it was.
        std::fill(bytes.begin() + 24, bytes.begin() + 36, 0);
        std::fill(bytes.begin() + 84, bytes.begin() + 100, 0);
    }
    return bytes;
}

bool same_profile_content(const FIICCPROFILE* a, const FIICCPROFILE* b)
{
    if (!a || !b || !a->data || !b->data || a->size <= 0 || a->size != b->size)
        return false;
    const auto* p = static_cast<const unsigned char*>(a->data);
    const auto* q = static_cast<const unsigned char*>(b->data);
    return profile_content({p, p + a->size}) == profile_content({q, q + b->size});
}

namespace {

std::uint32_t read_big_endian_u32(const unsigned char* p)
{
    // memcpy because p may be unaligned. The bytes 00 00 00 80 give 128 whatever the machine's
    // byte order.
    std::uint32_t word;
    std::memcpy(&word, p, 4);
    return cmsAdjustEndianess32(word);
}

// Returns the raw fixed-point number, value times 65536: FF FF 00 00 gives -65536, which stands
// for -1.0.
std::int32_t read_big_endian_s15fixed16(const unsigned char* p)
{
    return static_cast<std::int32_t>(read_big_endian_u32(p));
}

// Whether the header's size is the byte count and the tag table and every tag lie within it: a 128-byte header, the
// tag count, then 12 bytes per tag (signature, offset, size).
bool profile_layout_is_sound(const unsigned char* bytes, std::size_t size)
{
    constexpr std::size_t header = 128;
    constexpr std::size_t table = header + 4;
    constexpr std::size_t entry_bytes = 12;
    // The first four bytes hold the size. Anything below 132 bytes is refused before the tag count
    // at byte 128 is read.
    if (!bytes || size < table || read_big_endian_u32(bytes) != size)
        return false;
    const std::size_t count = read_big_endian_u32(bytes + header);
    // Dividing the room left avoids a product that could overflow: 168 bytes leave 36 after the
    // 132, room for 3 entries, so a count of 4 is refused.
    if (count > (size - table) / entry_bytes)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* entry = bytes + table + i * entry_bytes;
        // The sum is made in 64 bits: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32
        // bits and pass. A tag that ends exactly at the last byte is accepted.
        if (std::uint64_t(read_big_endian_u32(entry + 4)) + read_big_endian_u32(entry + 8) > size)
            return false;
    }
    return true;
}

// Whether Little CMS builds a transform from the profile to the connection space, or from it to a profile made for
// output only. Unoptimised doubles and the XYZ profile at the other end: the transform reads every tag the profile's
// side needs, at a fifth of what one to sRGB costs (that inverts sRGB's curves each time).
bool transform_can_be_built(cmsHPROFILE profile)
{
    const cmsUInt32Number format = cmsFormatterForColorspaceOfProfile(profile, 0, TRUE);
    if (format == 0)
        return false;
    const image_freeimage::profile_ptr xyz(cmsCreateXYZProfile());
    if (!xyz)
        return false;
    const cmsUInt32Number flags = cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE;
    image_freeimage::transform_ptr transform(
        cmsCreateTransform(profile, format, xyz.get(), TYPE_XYZ_DBL, INTENT_PERCEPTUAL, flags));
    if (!transform)
        transform.reset(cmsCreateTransform(xyz.get(), TYPE_XYZ_DBL, profile, format, INTENT_PERCEPTUAL, flags));
    return transform != nullptr;
}

} // namespace

// Splits the magnitude into 16 whole and 16 fraction bits and puts the sign back last: 98304 gives
// 1.5, -98304 gives -1.5. Negating in unsigned arithmetic also covers the smallest int, which has
// no positive counterpart, and gives -32768.
double cms15Fixed16toDouble(int fixed)
{
    const double sign = fixed < 0 ? -1.0 : 1.0;
    const unsigned int magnitude = fixed < 0 ? 0u - static_cast<unsigned int>(fixed) : static_cast<unsigned int>(fixed);
    const unsigned int whole = magnitude >> 16;
    const unsigned int fraction = magnitude & 0xFFFFu;
    return sign * (double(whole) + double(fraction) / 65536.0);
}

// Rounds to the nearest step of 1/65536: 0.9642 x 65536 = 63189.8 gives 63190. v must lie between
// -32768 and just under 32768, or the result does not fit an int.
int cmsDoubleTo15Fixed16(double v)
{
    return static_cast<int>(std::floor(v * 65536.0 + 0.5));
}

image_freeimage::profile_ptr create_srgb_profile()
{
    return image_freeimage::profile_ptr(cmsCreate_sRGBProfile());
}

void* load_adobe_rgb_profile()
{
    QFile file(":/data/icc/AdobeRGB1998.icc");
    if (!file.open(QIODevice::ReadOnly)) {
        std::cout << "Couldn't load embedded AdobeRGB profile!" << std::endl;
        return nullptr;
    }
    const QByteArray bytes = file.readAll();
    // Little CMS copies the block it opens for reading, so bytes may go out of scope; a block it
    // rejects gives null as well.
    return cmsOpenProfileFromMem(bytes.constData(), static_cast<cmsUInt32Number>(bytes.size()));
}

// Builds both directions for the bitmap's present depth. The old pair goes first, so a null
// profile leaves the image without transforms rather than with outdated ones. The profiles may be
// closed afterwards, as the callers here do with their sRGB handle.
void image_freeimage::create_transform(void* from_profile, void* to_profile, unsigned int flags)
{
    destroy_transforms();
    if (!from_profile) {
        std::cerr << "create_transform"
                  << " from_profile is nullptr. Can't create transform!" << std::endl;
        return;
    }
    if (!to_profile) {
        std::cerr << "create_transform"
                  << " to_profile is nullptr. Can't create transform!" << std::endl;
        return;
    }
    // An empty image counts as 8-bit. The choice is made once, here, so a later depth change needs
    // new transforms.
    const bool sixteen_bit = bitmap && FreeImage_GetBPP(bitmap.get()) > 32;
    const cmsUInt32Number format = sixteen_bit ? TYPE_RGBA_16 : TYPE_BGRA_8;
    // Alpha passes unchanged also when the output is another buffer than the input.
    flags |= cmsFLAGS_COPY_ALPHA;
    icc_profile_transform.reset(cmsCreateTransform(from_profile, format, to_profile, format, 0, flags));
    icc_profile_transform_reverse.reset(cmsCreateTransform(to_profile, format, from_profile, format, 0, flags));
    if (!icc_profile_transform)
        std::cerr << "create_transform"
                  << " failed to create icc_profile_transform!" << std::endl;
    if (!icc_profile_transform_reverse)
        std::cerr << "create_transform"
                  << " failed to create icc_profile_transform_reverse!" << std::endl;
}

void image_freeimage::create_transform(void* to_profile)
{
    create_transform(icc_profile.get(), to_profile, 0);
}

void image_freeimage::create_dummy_transform()
{
    create_transform(icc_profile.get(), icc_profile.get(), cmsFLAGS_NULLTRANSFORM);
}

void image_freeimage::destroy_transforms()
{
    icc_profile_transform.reset();
    icc_profile_transform_reverse.reset();
}

bool image_freeimage::adopt_transforms(image_freeimage& other)
{
    // create_transform picks the pixel format from the depth alone, so equal bytes per pixel means
    // the transforms fit these rows. Nothing has been moved yet, so a refusal leaves both images
    // intact.
    if (&other == this || !other.icc_profile_transform || !other.icc_profile_transform_reverse ||
        bytes_per_pixel() != other.bytes_per_pixel())
        return false;
    icc_profile_transform = std::move(other.icc_profile_transform);
    icc_profile_transform_reverse = std::move(other.icc_profile_transform_reverse);
    return true;
}

void* image_freeimage::get_icc_profile_transform() const
{
    return icc_profile_transform.get();
}

void* image_freeimage::get_icc_profile_transform_reverse() const
{
    return icc_profile_transform_reverse.get();
}

void* image_freeimage::get_icc_profile_handle() const
{
    return icc_profile.get();
}

FIICCPROFILE* image_freeimage::get_icc_profile() const
{
    return bitmap ? FreeImage_GetICCProfile(bitmap.get()) : nullptr;
}

void image_freeimage::set_icc_profile(FIICCPROFILE* record)
{
    generation_.renew();
    if (record && record->data && record->size > 0) {
        // Copied first: the record may be this bitmap's own, which FreeImage frees when replacing it.
        const auto* data = static_cast<const unsigned char*>(record->data);
        std::vector<unsigned char> bytes(data, data + record->size);
        if (bitmap)
            FreeImage_CreateICCProfile(bitmap.get(), bytes.data(), long(bytes.size()));
        // An unsound record leaves icc_profile null while the bytes stay attached to the bitmap;
        // create_transform then drops the old transforms and reports the missing profile.
        icc_profile = open_sound_profile(bytes.data(), bytes.size(), profile_check::layout_and_transform);
        profile_ptr srgb = create_srgb_profile();
        create_transform(icc_profile.get(), srgb.get(), 0);
        return;
    }
    if (bitmap)
        FreeImage_DestroyICCProfile(bitmap.get());
    icc_profile.reset();
}

void image_freeimage::set_icc_profile(void* profile)
{
    generation_.renew();
    icc_profile.reset();
    if (!profile) {
        if (bitmap)
            FreeImage_DestroyICCProfile(bitmap.get());
        return;
    }
    // The round trip through bytes gives the image a handle of its own and makes the bitmap's
    // record match it.
    std::vector<unsigned char> bytes = profile_bytes(profile);
    if (bytes.empty()) {
        std::cerr << "set_icc_profile: the profile cannot be serialised; the image has no profile now." << std::endl;
        if (bitmap)
            FreeImage_DestroyICCProfile(bitmap.get());
        return;
    }
    icc_profile.reset(cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size())));
    if (bitmap)
        FreeImage_CreateICCProfile(bitmap.get(), bytes.data(), long(bytes.size()));
    profile_ptr srgb = create_srgb_profile();
    create_transform(icc_profile.get(), srgb.get(), 0);
}

void image_freeimage::copy_impl_details(const image_freeimage& other)
{
    set_icc_profile(other.get_icc_profile());
}

// Reads the header from the bitmap's record, not from the open handle, and needs both; no profile
// therefore answers false, which apply_non_d50_fallback rules out beforehand.
bool image_freeimage::profile_is_d50() const
{
    if (!icc_profile || !bitmap)
        return false;
    const FIICCPROFILE* record = FreeImage_GetICCProfile(bitmap.get());
    return record && record->data && record->size > 0 && profile_header_is_d50(record->data, std::size_t(record->size));
}

bool profile_header_is_d50(const void* data, std::size_t size)
{
    // The illuminant sits at bytes 68 to 79 of the 128-byte header.
    if (!data || size < 128)
        return false;
    const auto* header = static_cast<const unsigned char*>(data);
    const cmsCIEXYZ* d50 = cmsD50_XYZ();
    // Compared as fixed-point integers without tolerance: Y = 1.0 must be exactly 65536, and 65535
    // already fails.
    return read_big_endian_s15fixed16(header + 68) == cmsDoubleTo15Fixed16(d50->X) &&
           read_big_endian_s15fixed16(header + 72) == cmsDoubleTo15Fixed16(d50->Y) &&
           read_big_endian_s15fixed16(header + 76) == cmsDoubleTo15Fixed16(d50->Z);
}

image_freeimage::profile_ptr open_sound_profile(const void* data, std::size_t size, profile_check check)
{
    // The layout test comes first and also refuses null data. It ties size to a 32-bit header
    // field, so the cast below loses nothing.
    if (!profile_layout_is_sound(static_cast<const unsigned char*>(data), size))
        return {};
    image_freeimage::profile_ptr profile(cmsOpenProfileFromMem(data, cmsUInt32Number(size)));
    if (profile && check == profile_check::layout_and_transform && !transform_can_be_built(profile.get()))
        profile.reset();
    return profile;
}

// Chooses the target, converts the pixels in place, then makes the target the image's profile.
// After a conversion there are no transforms, so the caller creates the ones it needs.
void image_freeimage::apply_non_d50_fallback()
{
    if (non_d50.ignore || !icc_profile || profile_is_d50())
        return;
    std::cout << "Profile does NOT have a D50 illuminant. " << std::flush;
    profile_ptr fallback;
    if (non_d50.fallback == 1) {
        fallback.reset(load_adobe_rgb_profile());
        if (fallback)
            std::cout << "Converting to AdobeRGB." << std::endl;
        else
            std::cout << "Converting to sRGB instead." << std::endl;
    } else if (non_d50.fallback == 0) {
        std::cout << "Converting to sRGB." << std::endl;
    } else {
        std::cerr << "Unknown fallback profile selected. Fallback to sRGB!!!" << std::endl;
    }
    // Reached with null for fallback 0, for an unknown value and for an Adobe RGB profile that
    // could not be loaded; sRGB serves all three.
    if (!fallback)
        fallback = create_srgb_profile();

    const int bpp = bytes_per_pixel();
    if (bpp != 4 && bpp != 8) {
        // The transforms' pixel formats fit 32- and 64-bit pixels only.
        std::cerr << "apply_non_d50_fallback: no conversion of images with " << bpp << " bytes per pixel." << std::endl;
        return;
    }
    create_transform(icc_profile.get(), fallback.get(), 0);
    if (!icc_profile_transform || !fallback) {
        std::cerr << "apply_non_d50_fallback: no transform to the fallback profile; the image keeps its profile."
                  << std::endl;
        return;
    }
    const cmsUInt32Number pitch = FreeImage_GetPitch(bitmap.get());
    cmsDoTransformLineStride(icc_profile_transform.get(), data_ptr(), data_ptr(), cmsUInt32Number(width()),
                             cmsUInt32Number(height()), pitch, pitch, 0, 0);
    generation_.renew();
    // These lead away from the old profile; run again, they would convert the already converted
    // pixels a second time.
    destroy_transforms();

    // Serialised before the move below empties fallback.
    std::vector<unsigned char> bytes = profile_bytes(fallback.get());
    icc_profile = std::move(fallback);
    // The old record goes even when there are no new bytes, because it no longer describes the
    // pixels.
    FreeImage_DestroyICCProfile(bitmap.get());
    if (!bytes.empty())
        FreeImage_CreateICCProfile(bitmap.get(), bytes.data(), long(bytes.size()));
}

} // namespace lv
