#pragma once

#include "lv/image/bitmap_memory.h"
#include "lv/image/exif_tag_map.h"
#include "lv/image/image_access.h"
#include "lv/image/image_generation.h"
#include "lv/image/non_d50_options.h"
#include "lv/image/pixel.h"
#include "lv/image/save_libraries.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// FreeImage's handles, declared here so that this header never pulls in FreeImage.h (which
// must not meet LibRaw's header in one source file).
struct FIBITMAP;
struct FIICCPROFILE;
class QImage;

namespace lv {

class pending_exif_tags;

template <typename Impl> class image_unified;
class image_crossbreed;
class image_file;

// A FreeImage bitmap with its colour profile and two Little CMS transforms between the image
// profile and a target profile (sRGB after loading and copying, the display profile once the
// main window attaches it). Scan line 0 is the top row. 32-bit pixels are the bytes blue,
// green, red, alpha; 64-bit pixels the 16-bit words red, green, blue, alpha.
class image_freeimage
{
public:
    // Runs FreeImage's initialisation and installs the FreeImage, libtiff and Little CMS
    // message handlers, once per process.
    static void init();

    // The loader's option for profiles without a D50 illuminant, set before a load (default: convert to sRGB).
    non_d50_options non_d50;
    // Set before a load by a caller that converts the image to 32 bits next: a 16-bit RGBA answer of the decoder
    // process is converted while it is read, with the pixels, profile and transforms convert_to_32_bits would give,
    // unless the non-D50 conversion, made on the 16-bit pixels, follows, or the decoder took the file for a camera
    // file, whose adjustments the container's load makes on its 16 bits.
    bool keep_32_bits = false;

    image_freeimage();
    // 32-bit, all bytes 0; the flag has no effect.
    image_freeimage(int w, int h, bool);
    // 8-bit, every pixel v.
    image_freeimage(int w, int h, pixel_w v);
    image_freeimage(int w, int h, pixel<1, unsigned char> v);
    // 32-bit, every pixel c.
    image_freeimage(int w, int h, pixel_argb c);
    // Decodes the file (UTF-8 path, or Latin-1 for the character pointer) with an empty tag map.
    explicit image_freeimage(const std::string& path);
    explicit image_freeimage(const char* path);
    image_freeimage(const QString& path, bool, const exif_tag_map& tags);

    // Clones the bitmap; a sound profile embedded in it is reopened and the transforms lead to sRGB.
    // Both copies throw std::bad_alloc when the bitmap cannot be cloned; the assignment then leaves
    // this image as it was.
    image_freeimage(const image_freeimage& other);
    image_freeimage& operator=(const image_freeimage& other) &;
    image_freeimage(image_freeimage&& other) noexcept;
    image_freeimage& operator=(image_freeimage&& other) noexcept;
    ~image_freeimage();

    int width() const;
    int height() const;
    int bytes_per_pixel() const;
    int bytes_per_line() const;
    int number_of_bitplanes() const;
    // Width x height x bytes per pixel, row padding not counted.
    std::int64_t size() const;
    unsigned char* data_row(int y) const;
    unsigned char* data_ptr() const;
    const unsigned char* data() const;
    // True when the bitmap has at least 8 bits per pixel.
    explicit operator bool() const;

    // The pixel at the position clamped into the image (4 bytes per pixel asserted).
    pixel_argb& get(int x, int y) const;
    // The byte at the clamped position of an 8-bit image.
    unsigned char& get_8bit(int x, int y) const;
    image_access<pixel_argb> to_image_access_argb32() const;

    // Depth changes. The profile stays; the transforms of the old pixel format are destroyed
    // (callers run create_transform again). A conversion FreeImage cannot make keeps the old
    // bitmap, prints why on standard error and returns false.
    bool convert_to_8_bits();
    bool convert_to_32_bits();
    bool convert_to_64_bits();
    // n = 1, 2, 3, 4, 6, 8 bytes per pixel; other values do nothing.
    bool set_bytes_per_pixel(int n);

    // A 32-bit Format_ARGB32 copy, no colour transform applied.
    image_unified<image_crossbreed> to_crossbreed() const;

    // Colour management. Profiles and transforms are Little CMS handles (cmsHPROFILE,
    // cmsHTRANSFORM). Transforms work on TYPE_BGRA_8 up to 32 bits per pixel and on
    // TYPE_RGBA_16 above.
    void create_transform(void* from_profile, void* to_profile, unsigned int flags);
    void create_transform(void* to_profile);
    // A null transform (pixels pass unchanged) from the image profile to itself.
    void create_dummy_transform();
    void destroy_transforms();
    // Takes over the two transforms of other instead of building them again (that costs milliseconds): other's
    // profile must have the same content as this image's and its transforms the target this image needs. Refused
    // (false, nothing changes) when other has none or another pixel size; other is left without transforms.
    bool adopt_transforms(image_freeimage& other);
    void* get_icc_profile_transform() const;
    void* get_icc_profile_transform_reverse() const;
    // The image's profile handle; the image keeps ownership.
    void* get_icc_profile_handle() const;
    // The bitmap's ICC record (null for an empty image).
    FIICCPROFILE* get_icc_profile() const;
    // A record with data: attached to the bitmap, opened as the profile (none when it is unsound,
    // see open_sound_profile), transforms towards sRGB. Otherwise the record is removed and the
    // image has no profile (transforms kept).
    void set_icc_profile(FIICCPROFILE* record);
    // A copy of the profile becomes the image's profile and ICC record, transforms towards
    // sRGB; null removes the profile and the record (transforms kept). The caller keeps profile.
    void set_icc_profile(void* profile);
    void copy_impl_details(const image_freeimage& other);
    // Whether the embedded profile's header names the D50 illuminant exactly.
    bool profile_is_d50() const;
    // The loader's non-D50 step: converts the pixels in place to the fallback profile and makes
    // it the image profile. Skipped when the check is off, the profile is D50 or missing.
    void apply_non_d50_fallback();

    // Decoding (the loader) and encoding (the saver).
    void load(QString path, const exif_tag_map& tags);
    void loadFromData(const QByteArray& data, const exif_tag_map& tags);
    // Why the last load left no usable image, in words a message box can show; empty after a load that
    // succeeded.
    const QString& load_error() const { return load_failure; }
    // What a load that gave an image could not read: the file is truncated or damaged and was decoded as far as it
    // goes, the rest filled in by the decoder. In words a message box can show; empty for a file read whole.
    const QString& load_warning() const { return load_damage; }
    // Whether the user cancelled the last load (no image, no failure to report).
    bool load_cancelled() const { return load_was_cancelled; }
    bool save(const QString& path, int quality, save_libraries library) const;
    // The same; a JPEG written straight from the image also carries exif_block (an APP1 payload) right after its
    // JFIF block, and exif_written says so. Other files do not carry it. A failed save puts the writer's reason in
    // *failure (when given), in words a message box can show.
    bool save(const QString& path, int quality, save_libraries library, const std::string& exif_block,
              bool& exif_written, QString* failure = nullptr) const;
    bool save(const QString& path, std::string format, int quality, save_libraries library, int width,
              int height) const;
    // Why the image cannot be saved under this name by this library (an empty image, a type that cannot be written),
    // known before any file is made; empty when it can.
    QString save_refusal(const QString& path, save_libraries library) const;
    // save's writing alone: into a file that exists (the temporary file of a whole-file write), in the type its name
    // says; an empty text, or the writer's reason. An embedded profile Little CMS cannot open is left out of the file,
    // with a warning on standard error that names destination (file when empty), the file the write is for.
    QString write_file(const QString& file, int quality, save_libraries library, const std::string& exif_block,
                       bool& exif_written, const QString& destination = QString()) const;

    FIBITMAP* get_bitmap() const { return bitmap.get(); }
    // Renewed whenever the bitmap or the profile is replaced (construction, copy, load, conversion,
    // orientation, a profile set); writes into the pixels through the row pointers keep it.
    std::uint64_t generation() const { return generation_.value(); }

    struct bitmap_deleter
    {
        void operator()(FIBITMAP* bitmap) const { unload_bitmap(bitmap); }
    };
    struct profile_deleter
    {
        void operator()(void* profile) const;
    };
    struct transform_deleter
    {
        void operator()(void* transform) const;
    };
    using bitmap_ptr = std::unique_ptr<FIBITMAP, bitmap_deleter>;
    using profile_ptr = std::unique_ptr<void, profile_deleter>;
    using transform_ptr = std::unique_ptr<void, transform_deleter>;

private:
    // The orientation correction builds the turned bitmap itself and hands it over.
    friend class image_unified<image_freeimage>;

    // A clone of the bitmap (none for none); throws std::bad_alloc where FreeImage cannot clone it,
    // so a failed copy never passes for an empty image.
    static bitmap_ptr clone_bitmap(FIBITMAP* source);
    // Replaces the bitmap by a converted one when there is one; reports the failure otherwise.
    bool replace_bitmap(FIBITMAP* converted, bool copy_icc_record, const char* function);
    // Releases the bitmap, the profile and the transforms.
    void clear();
    // Empties the image after a failed load, keeps the reason and prints it with the file's name.
    void fail_load(const QString& name, const QString& reason);
    // Empties the image after a load the user cancelled.
    void cancel_load();
    // The decoder shared by load and loadFromData (path and file name null for data in memory): the bytes, or the open
    // file when one is given (the decoder process then reads it).
    void decode(const QByteArray& bytes, const QString* path, const QByteArray* file_name, const exif_tag_map& tags,
                const image_file* file = nullptr);
    // Brings a decoded bitmap to 32 or 64 bits per pixel; false when the image had to be dropped.
    bool normalise_pixel_type(const QString& name);
    // The writer's bitmap for a format: the own one, or a 24-bit copy carrying the profile (owned) whose rows are
    // already in FreeImage's bottom-up order.
    FIBITMAP* bitmap_for_save(int format, bool& is_copy) const;

    bitmap_ptr bitmap;
    transform_ptr icc_profile_transform;
    transform_ptr icc_profile_transform_reverse;
    profile_ptr icc_profile;
    QString load_failure;
    QString load_damage;
    bool load_was_cancelled = false;
    // The container's load asks the decoder to turn a JPEG by an orientation code while decoding, and learns
    // whether the pixels came upright: a JPEG the decoder turned, or a camera file, which LibRaw turns by its own
    // reading of the orientation and the Exif Orientation must not turn again.
    int turn_while_decoding = 0;
    bool turned_while_decoding = false;
    // Whether the decoder took the file for a camera file (LibRaw decoded it), whatever its name says.
    bool decoded_as_camera_file = false;
    // Set by the container's load while ExifTool reads the file's tags beside the decoder: the profile is chosen from
    // its answer, waited for only once the pixels are decoded.
    pending_exif_tags* tags_read_while_decoding = nullptr;
    image_generation generation_;
};

// The Adobe RGB (1998) profile compiled into the program (":/data/icc/AdobeRGB1998.icc"), or
// null with a message when it cannot be read. The caller owns the handle.
void* load_adobe_rgb_profile();

// Whether a serialised profile's header names the D50 illuminant exactly.
bool profile_header_is_d50(const void* data, std::size_t size);

// How far open_sound_profile judges a profile's bytes.
enum class profile_check
{
    // The header's size, the tag table and every tag's extent, and Little CMS's opening.
    layout,
    // That, and a transform built from the profile (or, for one made for output only, to it).
    layout_and_transform,
};

// The profile of an image's ICC bytes, or null when they are unsound: the size in the header is not the byte count,
// the tag table or a tag reaches past the end, Little CMS cannot open them or (as check asks) build a transform with
// them. Little CMS reads lazily: it opens a profile cut short or with a wrong size and skips the tags it cannot reach,
// where other readers refuse the whole profile. A caller that builds its own transform next checks the layout only.
image_freeimage::profile_ptr open_sound_profile(const void* data, std::size_t size, profile_check check);

// The built-in sRGB profile (cmsCreate_sRGBProfile) as an owned handle.
image_freeimage::profile_ptr create_srgb_profile();

// A Little CMS profile's serialised bytes; empty when the profile is null or cannot be written.
std::vector<unsigned char> profile_bytes(void* profile);

// The bytes that decide what a serialised profile does: its creation date (header bytes 24 to 35) and profile ID
// (84 to 99) zeroed, since they differ between two copies of one profile made at different times (the sRGB assumed
// for every untagged image).
std::vector<unsigned char> profile_content(std::vector<unsigned char> bytes);

// Whether two ICC records hold profiles of the same content; false when either has none.
bool same_profile_content(const FIICCPROFILE* a, const FIICCPROFILE* b);

// A 32-bit image of q's size and pixels (q in any format; converted to ARGB32 first), with no
// profile, no transforms, an empty tag map and cleared flags.
image_unified<image_freeimage> to_image_unified_freeimage(const QImage& q);
image_unified<image_freeimage> to_image_unified_freeimage(const image_unified<image_crossbreed>& image);

} // namespace lv
