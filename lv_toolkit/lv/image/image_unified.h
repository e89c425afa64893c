#pragma once

#include "lv/image/exif_tag_map.h"
#include "lv/image/non_d50_options.h"
#include "lv/image/pixel.h"
#include "lv/image/save_libraries.h"

#include <QString>

#include <lcms2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QImage;

namespace lv {

class image_crossbreed;
class image_freeimage;
class pending_exif_tags;
template <int N, typename T> class image_simple;

// A point of a drawn path or polygon, in pixel coordinates (column, row from the first row).
struct point_2d
{
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// The colour type of an image kind: 32-bit pixels for the FreeImage and crossbreed kinds, N
// bytes for the simple kinds.
template <typename Impl> struct pixel_of
{
    using type = pixel_argb;
};
template <int N> struct pixel_of<image_simple<N, unsigned char>>
{
    using type = pixel<N, unsigned char>;
};

// One image of kind Impl (lv::image_freeimage, lv::image_crossbreed, lv::image_simple<1/3/4,
// unsigned char>) with its EXIF tag map and the file-kind flags set by the loader. Loading,
// saving and the image operations are members. Include "lv/image_simple.h" to use it.
template <typename Impl> class image_unified
{
public:
    image_unified() = default;
    // w x h pixels, the tag map empty and the flags false. fill: opaque black (the one-byte
    // simple kind: zeros); otherwise as allocated. 0 pixels give an empty image.
    image_unified(int w, int h, bool fill);
    // Crossbreed kind only: a deep copy of q in its own format.
    explicit image_unified(const QImage& q);

    image_unified(const image_unified&) = default;
    image_unified(image_unified&&) = default;
    image_unified& operator=(const image_unified&) = default;
    image_unified& operator=(image_unified&&) = default;
    ~image_unified() = default;

    int width() const;
    int height() const;
    int bytes_per_pixel() const;

    // Loads a file or Qt resource: EXIF tags, pixels, colour profile, orientation and the RAW
    // adjustments. True when a usable image arrived.
    bool load(const QString& path, bool without_metadata, bool reserved, bool apply_orientation);
    // The loader's option for profiles without a D50 illuminant (FreeImage images read from files).
    non_d50_options non_d50;
    // Set by a caller that converts the image to 32 bits after the load: a 16-bit image decoded out of process is
    // converted while it is read, to the same pixels (camera files, which are adjusted in 16 bits first, aside).
    bool keep_32_bits = false;
    // Writes the pixels in the format of the file name, then the tags through ExifTool. When the pixels cannot be
    // written, false with the writer's reason in *failure (when given). True when the pixels were written;
    // *metadata_failure, when given, then says why the file lacks tags it was to carry (empty when it carries them
    // all).
    bool save(const QString& path, std::string format, int quality, save_libraries library, bool copy_exif,
              bool reset_orientation, bool skip_exif, QString* failure = nullptr,
              QString* metadata_failure = nullptr) const;

    // Per-channel gamma on 32-bit (8-bit table) and 64-bit (16-bit table) pixels; alpha untouched.
    void gamma(float exponent);
    // Stretches the colour channels so that percent of all pixels clip at each end.
    void adjust_black_white(float percent);
    // Nearest-neighbour resize (FreeImage, crossbreed, one- and four-byte simple kinds).
    image_unified scaled_fast(int w, int h) const;
    // Mirrors or turns the image by an orientation code 2 to 8; other codes do nothing.
    void correct_orientation(int code);
    // Crossbreed kind: the mean colour as an opaque 0xAARRGGBB value.
    std::uint32_t average_color() const;

    // --- Blur, translation, scaling and drawing (image_stack_blur.cpp, image_translate.cpp,
    // image_scale_fast.cpp, image_scale_bilinear.cpp, image_draw.cpp). Const operations return
    // new images without tags, flags or (FreeImage kind) profile. ---
    using pixel_type = typename pixel_of<Impl>::type;
    // Stack blur of all four bytes of 32-bit pixels, in place; radius 0 or less does nothing.
    // Other pixel sizes throw lv::exception; radii above 2900 count as 2900.
    void blur(int radius);
    // Every pixel c, all bytes.
    void fill(pixel_type c);
    // Pixel (x, y) of the result is source (x + dx, y - dy), fill_value where that is outside.
    image_unified translated(int dx, int dy, pixel_type fill_value) const;
    // w x h pixels sampling source (j * step + x0, i * step + y0); FreeImage kind: centred
    // offsets when offset is set. Samples outside the source are 0.
    image_unified scaled_and_translated_fast(int x0, int y0, int w, int h, float step, bool offset) const;
    // Area averaging when shrinking in both directions, bilinear otherwise (one or four bytes).
    image_unified scaled_bilinear(int w, int h) const;
    // One-pixel line, both end points included, clipped to the image.
    void draw_line(int x0, int y0, int x1, int y1, pixel_type color);
    // Anti-aliased line of the given full width; hardness 0 (soft) to just below 1 (hard edge).
    void draw_line(int x0, int y0, int x1, int y1, pixel_type color, float thickness, float hardness);
    // Anti-aliased segments between the points, closed back to the first when asked.
    void draw_path(const std::vector<point_2d>& points, pixel_type color, float thickness, float hardness, bool closed);
    // Even-odd fill of the closed outline; alpha_only sets only the fourth byte of four-byte
    // pixels. Returns the number of pixels set.
    int draw_polygon(const std::vector<point_2d>& points, pixel_type color, bool alpha_only);
    // --- end of blur, translation, scaling and drawing ---

    // SIMD kernel families. Each picks its AVX2 or SSE2 kernel on every call; a radius of 0 or
    // less does nothing, and a byte width the family does not serve throws lv::exception.
    // Box blur of one- and four-byte images, rows and columns each on request.
    void blur_box(int radius, bool rows, bool columns);
    // Feathers the coverage (one-byte value or alpha) of opaque pixels next to transparent ones.
    void blur_transparent_adjacent(int radius);
    // One-byte images: every byte with a 0 within the radius (square window) becomes 0.
    void shrink_from_transparent(int radius);
    // The image turned clockwise by degrees about its centre, same size, border pixels repeated
    // where the turned source does not reach; bilinear or nearest sampling.
    image_unified rotated(float degrees, bool interpolate) const;
    // Four-byte images with transparency: a soft black shadow around the opaque content.
    // Distances are fractions of the longer side.
    void shadow_artificial(float strength, float shadow_blur, float mask_blur, float mask_offset, float mask_spread);
    // Four-byte simple kind only: every pixel through the transform, in place, in row bands. Without a
    // transform a line on standard error and no change.
    void apply_icc_profile(cmsHTRANSFORM transform);

    // The tag map with ExifTool's tags of the loaded file when these are still pending (see exif_pending): waits for
    // them. The entries of exif stand over ExifTool's.
    exif_tag_map complete_exif() const;
    // Makes exif the complete map and drops the pending read (one that failed stays, to say why).
    void settle_exif();

    Impl image;
    exif_tag_map exif;
    // ExifTool's read of the loaded file when the load did not wait for it (a JPEG whose Exif block or a TIFF file
    // whose directories gave the orientation and colour-space tags): exif then holds "Orientation" only, until
    // settle_exif. Also a read the load waited for that failed or was ended: its failure() says why exif lacks the
    // file's tags, and a save that copies them says so. Copies share it.
    std::shared_ptr<pending_exif_tags> exif_pending;
    // Why ExifTool's read of the file, which the load waited for to learn the orientation and the colour-space tags,
    // failed or was ended, in words a message box can show after a colon: the image then loaded unturned, its profile
    // not chosen by those tags. Empty after a load whose read answered or that needed none.
    QString tags_failure;
    // What a load with metadata found: is_jpeg and is_tiff by the file's name, is_raw by its content (the decoder took
    // it for a camera file, and the load made the camera file's adjustments).
    bool is_jpeg = false;
    bool is_tiff = false;
    bool is_raw = false;
};

} // namespace lv
