#pragma once

#include "lv/image/exif_tag_map.h"
#include "lv/image/pixel.h"
#include "lv/image/save_libraries.h"

#include <QString>

#include <cstdint>
#include <string>

class QImage;

namespace lv {

class image_crossbreed;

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
    // Writes the pixels in the format of the file name, then the tags through ExifTool.
    bool save(const QString& path, std::string format, int quality, save_libraries library, bool copy_exif,
              bool reset_orientation, bool skip_exif) const;

    // Per-channel gamma on 32-bit (8-bit table) and 64-bit (16-bit table) pixels; alpha untouched.
    void gamma(float exponent);
    // Stretches the colour channels so that percent of all pixels clip at each end.
    void adjust_black_white(float percent);
    // Nearest-neighbour resize (FreeImage and crossbreed kinds).
    image_unified scaled_fast(int w, int h) const;
    // Every pixel c (crossbreed kind).
    void fill(pixel_argb c);
    // Mirrors or turns the image by an orientation code 2 to 8; other codes do nothing.
    void correct_orientation(int code);
    // Crossbreed kind: the mean colour as an opaque 0xAARRGGBB value.
    std::uint32_t average_color() const;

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

    Impl image;
    exif_tag_map exif;
    bool is_jpeg = false;
    bool is_tiff = false;
    bool is_raw = false;
};

} // namespace lv
