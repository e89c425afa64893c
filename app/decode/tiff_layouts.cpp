// Which reader takes a TIFF's picture, by a table of its layouts, and the decoder's own read of the layouts that
// FreeImage's TIFF reader gets wrong. FreeImage reads most layouts right, and fast; its mistakes, which it makes
// without a word:
// - 8-bit grey or a palette with alpha: one alpha for each grey level or colour (the last it met); with more extra
//   samples, pixels from the wrong bytes.
// - 16-bit grey with alpha: a 32-bit integer of the two samples, stretched to 8 bits.
// - 16-bit min-is-white grey: its negative.
// - half floats but for RGB, float or double grey with alpha, doubles but for grey: the bytes as another type.
// - tiled CMYK: the inks as red, green, blue and alpha (CMYK in strips it turns into RGB).
// - associated (premultiplied) alpha: the premultiplied colours, as if they were not.
// - signed integers: as unsigned ones, or kept as a type the program does not show.
// - 16-bit CIE L*a*b*: libtiff's 8-bit RGBA of it, written into a 16-bit bitmap as if it were 16-bit RGB.
// It also refuses a few layouts it could read (planes of tiles, planes of half floats, CMYK with alpha, more than one
// extra sample): the decoder reads those, as libtiff gives their samples. Layouts no reader here gets right are
// refused, and so are the ones FreeImage refuses for their size of samples, and a compression this libtiff cannot
// decode (every reader here decodes through it).

#include "decode/tiff_layouts.h"

#include "lv/image/bitmap_memory.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace lv {

namespace {

// The table's columns: each row takes a set of each column's values.
enum colours : unsigned
{
    grey = 1 << 0,
    inverted_grey = 1 << 1, // min-is-white
    palette = 1 << 2,
    rgb = 1 << 3,
    cmyk = 1 << 4,
    // YCbCr, ICC's and ITU's L*a*b*, LogLuv and LogL, which FreeImage has libtiff turn into RGB.
    converted = 1 << 5,
    // Other inks, masks, colour-filter arrays, fewer samples than the colours need.
    other_colours = 1 << 6,
    // CIE L*a*b* (L* alone too), which libtiff turns into 8-bit RGB, relative to the file's white point.
    cie_lab = 1 << 7,
};

enum samples : unsigned
{
    bits_1_or_4 = 1 << 0,
    uint8 = 1 << 1,
    uint16 = 1 << 2,
    uint32 = 1 << 3,
    half = 1 << 4,
    float32 = 1 << 5,
    float64 = 1 << 6,
    // Signed and complex numbers, untyped data, and integers of other sizes.
    other_samples = 1 << 7,
};

enum alphas : unsigned
{
    no_alpha = 1 << 0,
    // The first sample after the colours, unassociated or of no stated kind.
    straight_alpha = 1 << 1,
    premultiplied_alpha = 1 << 2,
};

enum further_samples : unsigned
{
    none_further = 1 << 0,
    // More samples after the alpha, which no reader here shows.
    some_further = 1 << 1,
};

enum arrangements : unsigned
{
    strips = 1 << 0,
    tiles = 1 << 1,
    strips_in_planes = 1 << 2,
    tiles_in_planes = 1 << 3,
};

constexpr unsigned any = ~0u;

struct layout_row
{
    unsigned colours, samples, alphas, further, arrangements;
    tiff_reader reader;
};

// The first row that takes a layout names its reader.
constexpr layout_row layout_table[] = {
    // libtiff's RGBA read takes the three samples of 16-bit L*a*b* in strips or tiles, into 8 bits, as it does 8-bit
    // L*a*b* for FreeImage; it reads no planes of L*a*b*, and FreeImage would misread its alpha as it does the rest.
    {cie_lab, uint16, no_alpha, any, strips | tiles, tiff_reader::decoder},
    {cie_lab, uint16, any, any, any, tiff_reader::refused},
    {converted | cie_lab, any, any, any, any, tiff_reader::freeimage},
    {other_colours, any, any, any, any, tiff_reader::refused},
    {any, other_samples, any, any, any, tiff_reader::refused},
    // Bilevel and 4-bit grey, 4-bit palettes; with alpha FreeImage takes a byte of two samples for one.
    {grey | inverted_grey | palette, bits_1_or_4, no_alpha, any, any, tiff_reader::freeimage},
    {any, bits_1_or_4, any, any, any, tiff_reader::refused},
    // FreeImage's grey levels (inverted for min-is-white) and palettes.
    {grey | inverted_grey | palette, uint8, no_alpha, any, any, tiff_reader::freeimage},
    // What premultiplied inks, palette colours or min-is-white grey are is not settled.
    {inverted_grey | palette | cmyk, any, premultiplied_alpha, any, any, tiff_reader::refused},
    {grey | inverted_grey | palette, uint8, any, any, any, tiff_reader::decoder},
    {palette, any, any, any, any, tiff_reader::refused},
    // Kept as FreeImage's grey types, whose values the pixel normalisation keeps.
    {grey, uint16 | uint32 | float32 | float64, no_alpha, any, any, tiff_reader::freeimage},
    // FreeImage has no bitmap for integers wider than 16 bits but grey ones.
    {any, uint32, any, any, any, tiff_reader::refused},
    {grey | inverted_grey, any, any, any, any, tiff_reader::decoder},
    {rgb, uint8 | uint16 | float32, no_alpha | straight_alpha, none_further, strips | tiles | strips_in_planes,
     tiff_reader::freeimage},
    {rgb, half, no_alpha, any, strips | tiles, tiff_reader::freeimage},
    {rgb, any, any, any, any, tiff_reader::decoder},
    {cmyk, uint8 | uint16, no_alpha, any, strips | strips_in_planes, tiff_reader::freeimage},
    {cmyk, any, any, any, any, tiff_reader::decoder},
};

// The colour samples a pixel of the layout begins with.
unsigned colour_samples(const tiff_layout& layout)
{
    switch (layout.photometric) {
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_CIELAB:
        return 3;
    case PHOTOMETRIC_SEPARATED:
        return 4;
    default:
        return 1;
    }
}

unsigned colours_of(const tiff_layout& layout)
{
    // Before the count of samples: L* alone is CIE L*a*b* too.
    if (layout.photometric == PHOTOMETRIC_CIELAB)
        return cie_lab;
    if (layout.samples < colour_samples(layout))
        return other_colours;
    switch (layout.photometric) {
    case PHOTOMETRIC_MINISBLACK:
        return grey;
    case PHOTOMETRIC_MINISWHITE:
        return inverted_grey;
    case PHOTOMETRIC_PALETTE:
        return palette;
    case PHOTOMETRIC_RGB:
        return rgb;
    case PHOTOMETRIC_SEPARATED:
        return layout.ink_set == INKSET_CMYK && layout.inks == 4 ? cmyk : other_colours;
    case PHOTOMETRIC_YCBCR:
    case PHOTOMETRIC_ICCLAB:
    case PHOTOMETRIC_ITULAB:
    case PHOTOMETRIC_LOGLUV:
    case PHOTOMETRIC_LOGL:
        return converted;
    default:
        return other_colours;
    }
}

unsigned samples_of(const tiff_layout& layout)
{
    if (layout.sample_format == SAMPLEFORMAT_UINT) {
        switch (layout.bits) {
        case 1:
        case 4:
            return bits_1_or_4;
        case 8:
            return uint8;
        case 16:
            return uint16;
        case 32:
            return uint32;
        }
    } else if (layout.sample_format == SAMPLEFORMAT_IEEEFP) {
        switch (layout.bits) {
        case 16:
            return half;
        case 32:
            return float32;
        case 64:
            return float64;
        }
    }
    return other_samples;
}

unsigned alphas_of(const tiff_layout& layout)
{
    if (layout.samples <= colour_samples(layout))
        return no_alpha;
    return layout.alpha_kind == EXTRASAMPLE_ASSOCALPHA ? premultiplied_alpha : straight_alpha;
}

unsigned further_of(const tiff_layout& layout)
{
    return layout.samples > colour_samples(layout) + 1 ? some_further : none_further;
}

unsigned arrangements_of(const tiff_layout& layout)
{
    if (layout.planar == PLANARCONFIG_SEPARATE && layout.samples > 1)
        return layout.tiled ? tiles_in_planes : strips_in_planes;
    return layout.tiled ? tiles : strips;
}

// --- The decoder's own read.

float half_to_float(std::uint16_t bits)
{
    const int exponent = bits >> 10 & 0x1F;
    const std::uint32_t mantissa = bits & 0x3FF, sign = std::uint32_t(bits & 0x8000) << 16;
    if (exponent == 0) {
        // Zero, or a subnormal: the mantissa times 2^-24.
        const float value = float(mantissa) * 0x1p-24f;
        return sign ? -value : value;
    }
    const std::uint32_t single =
        sign | (exponent == 0x1F ? 0x7F800000u : std::uint32_t(exponent - 15 + 127) << 23) | mantissa << 13;
    float value;
    std::memcpy(&value, &single, sizeof value);
    return value;
}

// Each type of sample as the read works on it, from where it lies in libtiff's buffer (in the machine's byte order):
// integers as they are, up to top; floats as floats (a double beyond their range as the largest one), up to 1.
struct uint8_sample
{
    using value = unsigned;
    static constexpr std::size_t bytes = 1;
    static constexpr value top = 0xFF;
    static value load(const unsigned char* at) { return *at; }
};

struct uint16_sample
{
    using value = unsigned;
    static constexpr std::size_t bytes = 2;
    static constexpr value top = 0xFFFF;
    static value load(const unsigned char* at)
    {
        std::uint16_t sample;
        std::memcpy(&sample, at, bytes);
        return sample;
    }
};

struct half_sample
{
    using value = float;
    static constexpr std::size_t bytes = 2;
    static constexpr value top = 1;
    static value load(const unsigned char* at)
    {
        std::uint16_t sample;
        std::memcpy(&sample, at, bytes);
        return half_to_float(sample);
    }
};

struct float_sample
{
    using value = float;
    static constexpr std::size_t bytes = 4;
    static constexpr value top = 1;
    static value load(const unsigned char* at)
    {
        float sample;
        std::memcpy(&sample, at, bytes);
        return sample;
    }
};

struct double_sample
{
    using value = float;
    static constexpr std::size_t bytes = 8;
    static constexpr value top = 1;
    static value load(const unsigned char* at)
    {
        double sample;
        std::memcpy(&sample, at, bytes);
        return std::isnan(sample) ? float(sample) : float(std::clamp(sample, -double(FLT_MAX), double(FLT_MAX)));
    }
};

// An ink's share of a colour under black, as FreeImage turns CMYK in strips into RGB (truncated), and as
// ImageMagick does: (1 - ink) x (1 - black).
unsigned ink_colour(unsigned ink, unsigned black, unsigned top)
{
    return (top - ink) * (top - black) / top;
}

float ink_colour(float ink, float black, float)
{
    return (1 - ink) * (1 - black);
}

// A premultiplied colour divided by its alpha; 0 where the alpha is.
unsigned unpremultiplied(unsigned colour, unsigned alpha, unsigned top)
{
    if (alpha == 0)
        return 0;
    return unsigned(std::min<std::uint64_t>(top, (std::uint64_t(colour) * top + alpha / 2) / alpha));
}

float unpremultiplied(float colour, float alpha, float)
{
    return alpha > 0 ? colour / alpha : 0;
}

// How a pixel's samples become its colour: the colours, whether an alpha follows them and whether it is
// premultiplied, and a palette's colours in 8 bits.
struct pixel_form
{
    unsigned colours = grey;
    unsigned colour_samples = 1;
    bool alpha = false, premultiplied = false;
    unsigned char palette[3][256] = {};
};

template <typename Value> struct colour_value
{
    Value red, green, blue, alpha;
};

// The colour of the pixel whose samples lie at sample[0], sample[1], ...
template <typename Sample>
colour_value<typename Sample::value> colour_of(const pixel_form& form, const unsigned char* const* sample)
{
    using value = typename Sample::value;
    constexpr value top = Sample::top;
    colour_value<value> c{};
    const value first = Sample::load(sample[0]);
    if (form.colours == grey) {
        c.red = c.green = c.blue = first;
    } else if (form.colours == inverted_grey) {
        c.red = c.green = c.blue = top - first;
    } else if (form.colours == rgb) {
        c.red = first;
        c.green = Sample::load(sample[1]);
        c.blue = Sample::load(sample[2]);
    } else if (form.colours == cmyk) {
        const value black = Sample::load(sample[3]);
        c.red = ink_colour(first, black, top);
        c.green = ink_colour(Sample::load(sample[1]), black, top);
        c.blue = ink_colour(Sample::load(sample[2]), black, top);
    } else if constexpr (std::is_same_v<Sample, uint8_sample>) {
        c.red = form.palette[0][first];
        c.green = form.palette[1][first];
        c.blue = form.palette[2][first];
    }
    c.alpha = form.alpha ? Sample::load(sample[form.colour_samples]) : top;
    if (form.premultiplied) {
        c.red = unpremultiplied(c.red, c.alpha, top);
        c.green = unpremultiplied(c.green, c.alpha, top);
        c.blue = unpremultiplied(c.blue, c.alpha, top);
    }
    return c;
}

void store(RGBQUAD& to, const colour_value<unsigned>& c)
{
    to = RGBQUAD{BYTE(c.blue), BYTE(c.green), BYTE(c.red), BYTE(c.alpha)};
}

void store(FIRGBA16& to, const colour_value<unsigned>& c)
{
    to = FIRGBA16{WORD(c.red), WORD(c.green), WORD(c.blue), WORD(c.alpha)};
}

void store(FIRGBF& to, const colour_value<float>& c)
{
    to = FIRGBF{c.red, c.green, c.blue};
}

void store(FIRGBAF& to, const colour_value<float>& c)
{
    to = FIRGBAF{c.red, c.green, c.blue, c.alpha};
}

// The bitmap type of each pixel the read writes.
template <typename Pixel> struct bitmap_of;
template <> struct bitmap_of<RGBQUAD>
{
    static constexpr FREE_IMAGE_TYPE type = FIT_BITMAP;
};
template <> struct bitmap_of<FIRGBA16>
{
    static constexpr FREE_IMAGE_TYPE type = FIT_RGBA16;
};
template <> struct bitmap_of<FIRGBF>
{
    static constexpr FREE_IMAGE_TYPE type = FIT_RGBF;
};
template <> struct bitmap_of<FIRGBAF>
{
    static constexpr FREE_IMAGE_TYPE type = FIT_RGBAF;
};

// The samples of one plane's strip or tile, in a buffer that libtiff's reads clear first.
class chunk_buffer
{
public:
    // False where the memory is refused (the new handler has been told).
    bool allocate(std::size_t bytes)
    {
        bytes_.reset(new (std::nothrow) unsigned char[bytes]);
        if (!bytes_)
            if (const std::new_handler handler = std::get_new_handler())
                handler();
        return bool(bytes_);
    }
    unsigned char* get() const { return bytes_.get(); }

private:
    std::unique_ptr<unsigned char[]> bytes_;
};

// The most samples a read takes of a pixel: CMYK and alpha.
constexpr unsigned most_samples_read = 5;

// The strips or tiles of the picture: where each lies, how many bytes a row and the whole of one plane's take.
struct chunk_geometry
{
    std::uint32_t width = 0, rows = 0;
    std::size_t row_bytes = 0, bytes = 0;
};

std::optional<chunk_geometry> chunk_geometry_of(TIFF* tiff, const tiff_layout& layout, std::size_t pixel_bytes)
{
    chunk_geometry g;
    std::uint64_t row_bytes = 0, bytes = 0;
    if (layout.tiled) {
        if (!TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &g.width) || !TIFFGetField(tiff, TIFFTAG_TILELENGTH, &g.rows))
            return std::nullopt;
        row_bytes = std::uint64_t(TIFFTileRowSize64(tiff));
        bytes = std::uint64_t(TIFFTileSize64(tiff));
    } else {
        std::uint32_t rows_per_strip = 0;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
        g.width = layout.width;
        g.rows = std::min(rows_per_strip, layout.height);
        row_bytes = std::uint64_t(TIFFScanlineSize64(tiff));
        bytes = std::uint64_t(TIFFStripSize64(tiff));
    }
    std::uint64_t expected_row = 0, expected = 0;
    if (g.width == 0 || g.rows == 0 || __builtin_mul_overflow(std::uint64_t(g.width), pixel_bytes, &expected_row) ||
        row_bytes != expected_row || __builtin_mul_overflow(row_bytes, std::uint64_t(g.rows), &expected) ||
        bytes != expected || bytes > std::uint64_t(std::numeric_limits<tmsize_t>::max()))
        return std::nullopt;
    g.row_bytes = std::size_t(row_bytes);
    g.bytes = std::size_t(bytes);
    return g;
}

// The resolution FreeImage's TIFF reader gives a bitmap: 300 dots per inch where the file gives none, the units'
// dots per metre rounded (none for units other than inches and centimetres).
void set_resolution(TIFF* tiff, FIBITMAP* bitmap)
{
    float x = 300, y = 300;
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x);
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y);
    if (unit == RESUNIT_NONE && x > 0 && y > 0)
        unit = RESUNIT_INCH;
    const auto dots = [](double per_metre) {
        return !(per_metre > 0) ? 0u : per_metre >= 4294967295.0 ? 4294967295u : unsigned(per_metre);
    };
    if (unit == RESUNIT_INCH) {
        FreeImage_SetDotsPerMeterX(bitmap, dots(x / 0.0254 + 0.5));
        FreeImage_SetDotsPerMeterY(bitmap, dots(y / 0.0254 + 0.5));
    } else if (unit == RESUNIT_CENTIMETER) {
        FreeImage_SetDotsPerMeterX(bitmap, dots(x * 100.0 + 0.5));
        FreeImage_SetDotsPerMeterY(bitmap, dots(y * 100.0 + 0.5));
    }
}

// A palette's colours in 8 bits, as FreeImage reads them: the 16-bit entries scaled (truncated) unless every entry
// is below 256, as some writers store 8-bit ones.
void read_palette(TIFF* tiff, pixel_form& form)
{
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
        return;
    const std::uint16_t* const maps[] = {red, green, blue};
    bool wide = false;
    for (const std::uint16_t* map : maps)
        wide = wide || std::any_of(map, map + 256, [](std::uint16_t v) { return v >= 256; });
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            form.palette[c][i] = (unsigned char)(wide ? maps[c][i] * 255L / 65535 : maps[c][i]);
}

template <typename Sample, typename Pixel>
image_freeimage::bitmap_ptr read_pixels(TIFF* tiff, const tiff_layout& layout, const pixel_form& form)
{
    if (layout.bits != 8 * Sample::bytes || layout.width > unsigned(INT32_MAX) || layout.height > unsigned(INT32_MAX))
        return nullptr;
    const bool in_planes = arrangements_of(layout) & (strips_in_planes | tiles_in_planes);
    const unsigned read = form.colour_samples + form.alpha;
    const unsigned planes = in_planes ? read : 1;
    // From one pixel's samples to the next's, in a plane.
    const std::size_t step = in_planes ? Sample::bytes : layout.samples * Sample::bytes;
    const std::optional<chunk_geometry> chunk = chunk_geometry_of(tiff, layout, step);
    if (!chunk || read > most_samples_read)
        return nullptr;

    constexpr FREE_IMAGE_TYPE type = bitmap_of<Pixel>::type;
    const unsigned masks[] = {FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK};
    const bool standard = type == FIT_BITMAP;
    image_freeimage::bitmap_ptr bitmap(allocate_bitmap_uninitialised(type, int(layout.width), int(layout.height),
                                                                     int(8 * sizeof(Pixel)), standard ? masks[0] : 0,
                                                                     standard ? masks[1] : 0, standard ? masks[2] : 0));
    chunk_buffer buffers[most_samples_read];
    if (!bitmap) {
        if (const std::new_handler handler = std::get_new_handler())
            handler();
        return nullptr;
    }
    for (unsigned p = 0; p < planes; ++p)
        if (!buffers[p].allocate(chunk->bytes))
            return nullptr;

    // Each strip or tile of each plane read is decoded once; what libtiff cannot decode of one stays black (the
    // decoder's stand-ins for its reads clear the buffer and record the damage).
    for (std::uint64_t y = 0; y < layout.height; y += chunk->rows) {
        const auto rows = unsigned(std::min<std::uint64_t>(chunk->rows, layout.height - y));
        for (std::uint64_t x = 0; x < layout.width; x += chunk->width) {
            for (unsigned p = 0; p < planes; ++p) {
                if (layout.tiled)
                    TIFFReadTile(tiff, buffers[p].get(), std::uint32_t(x), std::uint32_t(y), 0, std::uint16_t(p));
                else
                    TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, std::uint32_t(y), std::uint16_t(p)),
                                         buffers[p].get(), tmsize_t(rows * chunk->row_bytes));
            }
            const auto columns = unsigned(std::min<std::uint64_t>(chunk->width, layout.width - x));
            for (unsigned r = 0; r < rows; ++r) {
                const unsigned char* sample[most_samples_read];
                for (unsigned s = 0; s < read; ++s)
                    sample[s] = in_planes ? buffers[s].get() + r * chunk->row_bytes
                                          : buffers[0].get() + r * chunk->row_bytes + s * Sample::bytes;
                auto* to =
                    reinterpret_cast<Pixel*>(FreeImage_GetScanLine(bitmap.get(), int(layout.height - 1 - (y + r)))) + x;
                for (unsigned i = 0; i < columns; ++i) {
                    store(to[i], colour_of<Sample>(form, sample));
                    for (unsigned s = 0; s < read; ++s)
                        sample[s] += step;
                }
            }
        }
    }
    set_resolution(tiff, bitmap.get());
    return bitmap;
}

// CIE L*a*b* as libtiff's RGBA read turns it into 8-bit RGB, opaque (the read the decoder stands in for, which says
// where the data is damaged): the three samples of a pixel, in strips or tiles.
image_freeimage::bitmap_ptr read_lab_pixels(TIFF* tiff, const tiff_layout& layout)
{
    char why[1024];
    if (layout.samples != 3 || layout.width > unsigned(INT32_MAX) || layout.height > unsigned(INT32_MAX) ||
        !TIFFRGBAImageOK(tiff, why))
        return nullptr;
    image_freeimage::bitmap_ptr bitmap(allocate_bitmap_uninitialised(FIT_BITMAP, int(layout.width), int(layout.height),
                                                                     32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                                                                     FI_RGBA_BLUE_MASK));
    if (!bitmap) {
        if (const std::new_handler handler = std::get_new_handler())
            handler();
        return nullptr;
    }
    // libtiff's raster is bottom-up, as the bitmap is, its rows without padding, as a bitmap's of 32 bits are, and as
    // the file stores them (the program turns the picture by its Orientation). Its read stops at a damaged strip or
    // tile, the rest black: read on, it would pass over one in data it reads mapped without a word.
    if (FreeImage_GetPitch(bitmap.get()) != std::uint64_t(layout.width) * 4)
        return nullptr;
    unsigned char* const bits = FreeImage_GetBits(bitmap.get());
    const std::size_t pixels = std::size_t(layout.width) * layout.height;
    std::memset(bits, 0, pixels * 4);
    TIFFReadRGBAImage(tiff, layout.width, layout.height, reinterpret_cast<std::uint32_t*>(bits), 1);
    // Each pixel from libtiff's packed ABGR to the bitmap's order.
    for (unsigned char* at = bits; at != bits + pixels * 4; at += 4) {
        std::uint32_t abgr;
        std::memcpy(&abgr, at, 4);
        at[FI_RGBA_RED] = BYTE(TIFFGetR(abgr));
        at[FI_RGBA_GREEN] = BYTE(TIFFGetG(abgr));
        at[FI_RGBA_BLUE] = BYTE(TIFFGetB(abgr));
        at[FI_RGBA_ALPHA] = BYTE(TIFFGetA(abgr));
    }
    set_resolution(tiff, bitmap.get());
    return bitmap;
}

} // namespace

std::optional<tiff_layout> read_tiff_layout(TIFF* tiff)
{
    tiff_layout layout;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width) ||
        !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height))
        return std::nullopt;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &layout.sample_format);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout.photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &layout.planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &layout.ink_set);
    TIFFGetField(tiff, TIFFTAG_NUMBEROFINKS, &layout.inks);
    std::uint16_t extra_samples = 0;
    const std::uint16_t* kinds = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extra_samples, &kinds) && extra_samples > 0 && kinds &&
        kinds[0] == EXTRASAMPLE_ASSOCALPHA)
        layout.alpha_kind = EXTRASAMPLE_ASSOCALPHA;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &layout.compression);
    layout.codec_configured = TIFFIsCODECConfigured(layout.compression);
    layout.tiled = TIFFIsTiled(tiff);
    return layout;
}

tiff_reader tiff_reader_for(const tiff_layout& layout)
{
    // FreeImage would fail every strip of it in silence and answer a black picture, or call its tiles corrupt.
    if (!layout.codec_configured)
        return tiff_reader::compression_refused;
    const unsigned c = colours_of(layout), s = samples_of(layout), a = alphas_of(layout), f = further_of(layout),
                   r = arrangements_of(layout);
    for (const layout_row& row : layout_table)
        if ((row.colours & c) && (row.samples & s) && (row.alphas & a) && (row.further & f) && (row.arrangements & r))
            return row.reader;
    return tiff_reader::refused;
}

std::string tiff_compression_name(std::uint16_t compression)
{
    // Those a libtiff may be built without, and those no libtiff decodes (slide scanners' JPEG 2000, Aperio's two
    // numbers among them; JPEG XL by GDAL's number and DNG's).
    static const std::pair<std::uint16_t, const char*> names[] = {
        {COMPRESSION_CCITTRLE, "CCITT fax"},
        {COMPRESSION_CCITTFAX3, "CCITT fax"},
        {COMPRESSION_CCITTFAX4, "CCITT fax"},
        {COMPRESSION_LZW, "LZW"},
        {COMPRESSION_OJPEG, "old-style JPEG"},
        {COMPRESSION_JPEG, "JPEG"},
        {COMPRESSION_ADOBE_DEFLATE, "Deflate"},
        {9, "JBIG"},
        {10, "JBIG"},
        {33003, "JPEG 2000"},
        {33005, "JPEG 2000"},
        {COMPRESSION_PIXARLOG, "PixarLog"},
        {COMPRESSION_DEFLATE, "Deflate"},
        {COMPRESSION_JBIG, "JBIG"},
        {COMPRESSION_SGILOG, "LogLuv"},
        {COMPRESSION_SGILOG24, "LogLuv"},
        {COMPRESSION_JP2000, "JPEG 2000"},
        {34715, "JBIG2"},
        {COMPRESSION_LERC, "LERC"},
        {COMPRESSION_LZMA, "LZMA"},
        {34926, "Zstandard"},
        {34927, "WebP"},
        {34933, "PNG"},
        {34934, "JPEG XR"},
        {COMPRESSION_ZSTD, "Zstandard"},
        {COMPRESSION_WEBP, "WebP"},
        {COMPRESSION_JXL, "JPEG XL"},
        {52546, "JPEG XL"},
    };
    for (const auto& [number, name] : names)
        if (number == compression)
            return name;
    return "number " + std::to_string(compression);
}

image_freeimage::bitmap_ptr read_tiff_picture(TIFF* tiff, const tiff_layout& layout)
{
    if (tiff_reader_for(layout) != tiff_reader::decoder)
        return nullptr;
    if (colours_of(layout) == cie_lab)
        return read_lab_pixels(tiff, layout);
    pixel_form form;
    form.colours = colours_of(layout);
    form.colour_samples = colour_samples(layout);
    form.alpha = alphas_of(layout) != no_alpha;
    form.premultiplied = alphas_of(layout) == premultiplied_alpha;
    if (form.colours == palette)
        read_palette(tiff, form);
    switch (samples_of(layout)) {
    case uint8:
        return read_pixels<uint8_sample, RGBQUAD>(tiff, layout, form);
    case uint16:
        return read_pixels<uint16_sample, FIRGBA16>(tiff, layout, form);
    case half:
        return form.alpha ? read_pixels<half_sample, FIRGBAF>(tiff, layout, form)
                          : read_pixels<half_sample, FIRGBF>(tiff, layout, form);
    case float32:
        return form.alpha ? read_pixels<float_sample, FIRGBAF>(tiff, layout, form)
                          : read_pixels<float_sample, FIRGBF>(tiff, layout, form);
    case float64:
        return form.alpha ? read_pixels<double_sample, FIRGBAF>(tiff, layout, form)
                          : read_pixels<double_sample, FIRGBF>(tiff, layout, form);
    default:
        return nullptr;
    }
}

} // namespace lv
