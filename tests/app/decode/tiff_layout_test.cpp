// The TIFF layouts that photographers' tools write, each loaded as the program loads a file (the decoder process,
// then the pixel form the program keeps) and compared with ImageMagick's reading of the same file: colours and
// transparency alike, within rounding, or refused as a layout that cannot be read. The pictures are 37 x 23, which no
// tile size divides.

#include "lv/foundation/qstring_ostream.h"
#include "lv/image/image_freeimage.h"
#include "lv/image/image_unified.h"

#include "libtiff_encode.h"
#include "test_support.h"
#include "tiff_builder.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tiffio.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// Damaged headers can ask for terabytes: the program then sees the allocation fail, as it would without the
// sanitizer.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

namespace {

using image = lv::image_unified<lv::image_freeimage>;

constexpr int width = 37, height = 23;

const QString unreadable =
    "The TIFF data cannot be decoded: this kind of TIFF (its samples' number, size or type) cannot be read.";

// The picture the tools are given, in 16 bits: colours, and a grey from 30% to 60%, which a reader that stretches
// grey to its own range would show from 0% to 100%; alpha over its whole range.
enum channel
{
    red,
    green,
    blue,
    alpha,
    grey,
};

std::uint16_t picture(int x, int y, channel c)
{
    switch (c) {
    case red:
        return std::uint16_t(6553 + x * 52428 / (width - 1));
    case green:
        return std::uint16_t(19660 + y * 19660 / (height - 1));
    case blue:
        return std::uint16_t(13107 + (x * 7 + y * 11) % width * 39321 / (width - 1));
    case alpha:
        return std::uint16_t((x + 2 * y) * 65535 / (width - 1 + 2 * (height - 1)));
    default:
        return std::uint16_t(19660 + (x + y) * 19660 / (width + height - 2));
    }
}

// A 16-bit PAM file (which ImageMagick reads) of the picture's channels.
QByteArray pam(const std::vector<channel>& channels, const char* tuple_type)
{
    QByteArray out = QString("P7\nWIDTH %1\nHEIGHT %2\nDEPTH %3\nMAXVAL 65535\nTUPLTYPE %4\nENDHDR\n")
                         .arg(width)
                         .arg(height)
                         .arg(channels.size())
                         .arg(tuple_type)
                         .toLatin1();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (const channel c : channels)
                out.append(char(picture(x, y, c) >> 8)).append(char(picture(x, y, c) & 0xFF));
    return out;
}

// Runs a tool: what went wrong, empty when it ran through; its standard output in output.
std::string run_tool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(-1) || tool.exitStatus() != QProcess::NormalExit)
        return program.toStdString() + " did not run: " + tool.errorString().toStdString();
    if (output)
        *output = tool.readAllStandardOutput();
    if (tool.exitCode() != 0)
        return program.toStdString() + " failed: " + tool.readAllStandardError().toStdString();
    return {};
}

// How a file is made in a folder: what went wrong, empty when it was.
using file_writer = std::function<std::string(const QTemporaryDir& dir, const QString& path)>;

// A tool's run: an argument "%NAME" is the file NAME of the folder, "%out" the file made.
file_writer tool(const QString& program, const QStringList& arguments)
{
    return [=](const QTemporaryDir& dir, const QString& path) {
        QStringList resolved;
        for (const QString& argument : arguments)
            resolved << (argument == "%out"         ? path
                         : argument.startsWith('%') ? dir.filePath(argument.mid(1))
                                                    : argument);
        return run_tool(program, resolved);
    };
}

file_writer convert(const QStringList& arguments)
{
    return tool("/usr/bin/convert", arguments + QStringList{"%out"});
}

file_writer vips(const QStringList& arguments)
{
    return tool("/usr/bin/vips", arguments);
}

using libtiff_file = std::unique_ptr<TIFF, decltype(&TIFFClose)>;

// A new TIFF of the picture's size, written by libtiff; null when it cannot be made.
libtiff_file new_libtiff_file(const QString& path, bool big_endian, int bits, int samples, int photometric)
{
    libtiff_file tiff(TIFFOpen(path.toUtf8().constData(), big_endian ? "wb" : "wl"), TIFFClose);
    if (tiff) {
        TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
        TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, std::uint32_t(height));
        TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, photometric);
    }
    return tiff;
}

// 16-bit min-is-white grey of the picture (its samples inverted) in strips of 4 rows, as scanners write it; no tool
// here writes it.
file_writer min_is_white(bool big_endian)
{
    return [=](const QTemporaryDir&, const QString& path) {
        const libtiff_file tiff = new_libtiff_file(path, big_endian, 16, 1, PHOTOMETRIC_MINISWHITE);
        if (!tiff)
            return std::string("libtiff cannot write ") + path.toStdString();
        TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, 4);
        TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        std::vector<std::uint16_t> row(width);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                row[std::size_t(x)] = std::uint16_t(0xFFFF - picture(x, y, grey));
            if (TIFFWriteScanline(tiff.get(), row.data(), std::uint32_t(y), 0) != 1)
                return std::string("libtiff cannot write a row");
        }
        return std::string();
    };
}

// An uncompressed 8-bit picture of a layout no tool here writes: samples a pixel, every one a colour, of the
// photometric interpretation, in 16 x 16 tiles or in strips of 8 rows, with the further entries given.
file_writer hand_made(std::int64_t photometric, int samples, bool tiles, const std::vector<tiff_entry>& further = {})
{
    return [=](const QTemporaryDir&, const QString& path) {
        const tiff_picture picture = sub_byte_picture(8, samples, width, height, tiles ? 16 : 0, tiles ? 16 : 8);
        std::vector<tiff_entry> entries = further;
        for (const tiff_entry& e : picture.entries)
            if (e.tag != TIFFTAG_EXTRASAMPLES)
                entries.push_back(e.tag == TIFFTAG_PHOTOMETRIC ? tiff_entry{e.tag, e.kind, {photometric}} : e);
        const std::string file = tiff_file(entries, picture.data);
        write_file(path, QByteArray(file.data(), int(file.size())));
        return std::string();
    };
}

// What libtiff reads of a file's first directory: "PHOTOMETRIC SAMPLESxBITS FORMAT strips|tiles[ in planes]
// [ premultiplied]"; empty for no TIFF.
std::string layout_of(const QString& path)
{
    TIFFErrorHandler quiet = TIFFSetWarningHandler(nullptr);
    const std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(path.toUtf8().constData(), "r"), TIFFClose);
    TIFFSetWarningHandler(quiet);
    if (!tiff)
        return {};
    std::uint16_t photometric = 0, samples = 1, bits = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG,
                  extra = 0;
    const std::uint16_t* kinds = nullptr;
    TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
    const bool premultiplied = TIFFGetField(tiff.get(), TIFFTAG_EXTRASAMPLES, &extra, &kinds) && extra > 0 &&
                               kinds[0] == EXTRASAMPLE_ASSOCALPHA;
    const char* photometrics[] = {"min-is-white", "min-is-black", "rgb", "palette", "mask", "cmyk"};
    const char* formats[] = {"", "uint", "int", "float"};
    return std::string(photometric < 6 ? photometrics[photometric] : "other") + " " + std::to_string(samples) + "x" +
           std::to_string(bits) + " " + (format < 4 ? formats[format] : "other") +
           (TIFFIsTiled(tiff.get()) ? " tiles" : " strips") +
           (planar == PLANARCONFIG_SEPARATE && samples > 1 ? " in planes" : "") +
           (premultiplied ? " premultiplied" : "");
}

// ImageMagick's reading of a file's first picture: 16-bit RGBA, grey in each colour, opaque where it has no alpha.
std::vector<std::uint16_t> reference_of(const QString& path, std::string& failure)
{
    QByteArray raw;
    failure = run_tool("/usr/bin/convert", {path + "[0]", "-depth", "16", "rgba:-"}, &raw);
    std::vector<std::uint16_t> words(std::size_t(width) * height * 4);
    if (failure.empty() && raw.size() != int(words.size() * 2))
        failure = "ImageMagick gave " + std::to_string(raw.size()) + " bytes";
    if (!failure.empty())
        return {};
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = std::uint16_t(std::uint8_t(raw[int(2 * i)]) | std::uint8_t(raw[int(2 * i + 1)]) << 8);
    return words;
}

// Where a loaded picture and the reference differ by more than rounding: a pixel's 8-bit samples may differ from the
// reference rounded to 8 bits by 1, 16-bit ones by 2. Empty when nowhere.
std::string differences(const image& loaded, const std::vector<std::uint16_t>& reference)
{
    const bool wide = loaded.image.bytes_per_pixel() == 8;
    int worst = 0;
    std::string where;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) {
                const int expected = reference[(std::size_t(y) * width + std::size_t(x)) * 4 + std::size_t(c)];
                const unsigned char* row = loaded.image.data_row(y);
                const int order[] = {FI_RGBA_RED, FI_RGBA_GREEN, FI_RGBA_BLUE, FI_RGBA_ALPHA};
                const int got = wide ? reinterpret_cast<const std::uint16_t*>(row)[4 * x + c] : row[4 * x + order[c]];
                const int difference = std::abs(got - (wide ? expected : (expected + 128) / 257));
                if (difference > (wide ? 2 : 1) && difference > worst) {
                    worst = difference;
                    where = "sample " + std::to_string(c) + " at " + std::to_string(x) + ", " + std::to_string(y) +
                            ": " + std::to_string(got) + " for " + std::to_string(expected) + " of 65535";
                }
            }
    return where;
}

// What libtiff_encode's file of the layout holds, as 16-bit RGBA: its 8-bit samples as their 16-bit equals, its half
// floats as they were rounded.
std::vector<std::uint16_t> written_by_libtiff(const libtiff_layout& layout)
{
    const auto held = [&](std::uint16_t value) {
        if (!layout.floats)
            return layout.bits == 8 ? std::uint16_t((value >> 8) * 257) : value;
        if (layout.bits == 32)
            return value;
        const std::uint32_t half = libtiff_encode_detail::coded_sample(value, layout);
        const int exponent = int(half >> 10 & 0x1F);
        const double mantissa = double(half & 0x3FF);
        const double held = exponent ? std::ldexp(1024 + mantissa, exponent - 25) : std::ldexp(mantissa, -24);
        return std::uint16_t(std::lround(held * 65535));
    };
    std::vector<std::uint16_t> words;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c)
                words.push_back(held(libtiff_sample(x, y, layout.grey ? 0 : c)));
            words.push_back(layout.extra_samples ? held(libtiff_extra_sample(x, y, 0)) : std::uint16_t(0xFFFF));
        }
    return words;
}

libtiff_layout layout(int bits, std::uint16_t compression, bool grey, int extra_samples, bool floats = false)
{
    libtiff_layout l;
    l.bits = bits;
    l.compression = compression;
    l.grey = grey;
    l.extra_samples = extra_samples;
    l.floats = floats;
    return l;
}

libtiff_layout tiled(libtiff_layout l, bool separate_planes, bool big_endian)
{
    l.tile = 16;
    l.separate_planes = separate_planes;
    l.big_endian = big_endian;
    return l;
}

libtiff_layout in_planes(libtiff_layout l, bool big_endian)
{
    l.separate_planes = true;
    l.big_endian = big_endian;
    return l;
}

// The file (little-endian) with value index of its first directory's entry for tag (of shorts or longs) set to value;
// empty where it has no such value.
QByteArray with_value(QByteArray file, std::uint16_t tag, std::uint32_t index, std::uint32_t value)
{
    const auto number = [&](std::uint32_t at, int bytes) {
        std::uint32_t n = 0;
        for (int i = 0; i < bytes && at + std::uint32_t(i) < std::uint32_t(file.size()); ++i)
            n |= std::uint32_t(std::uint8_t(file[int(at) + i])) << (8 * i);
        return n;
    };
    if (file.size() < 8 || file[0] != 'I')
        return {};
    const std::uint32_t directory = number(4, 4);
    for (std::uint32_t i = 0, count = number(directory, 2); i < count; ++i) {
        const std::uint32_t entry = directory + 2 + 12 * i, type = number(entry + 2, 2), values = number(entry + 4, 4);
        const int bytes = type == 3 ? 2 : type == 4 ? 4 : 0;
        if (number(entry, 2) != tag || bytes == 0 || index >= values)
            continue;
        const std::uint32_t at = (values * bytes <= 4 ? entry + 8 : number(entry + 8, 4)) + index * bytes;
        if (at + bytes > std::uint32_t(file.size()))
            return {};
        for (int b = 0; b < bytes; ++b)
            file[int(at) + b] = char(value >> (8 * b) & 0xFF);
        return file;
    }
    return {};
}

// YCbCr of the picture, full range (libtiff's reading where the file gives no reference black and white), in
// uncompressed tiles of tile pixels a side, a pair of chroma samples for each block of across x down pixels; bits from
// the lowest of each byte on (FillOrder 2) where reversed. No tool here writes it.
file_writer ycbcr_tiles(int tile, int across, int down, bool big_endian = false, bool reversed = false)
{
    return [=](const QTemporaryDir&, const QString& path) {
        const libtiff_file tiff = new_libtiff_file(path, big_endian, 8, 3, PHOTOMETRIC_YCBCR);
        if (!tiff)
            return std::string("libtiff cannot write ") + path.toStdString();
        TIFFSetField(tiff.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tiff.get(), TIFFTAG_YCBCRSUBSAMPLING, std::uint16_t(across), std::uint16_t(down));
        TIFFSetField(tiff.get(), TIFFTAG_TILEWIDTH, std::uint32_t(tile));
        TIFFSetField(tiff.get(), TIFFTAG_TILELENGTH, std::uint32_t(tile));
        if (reversed)
            TIFFSetField(tiff.get(), TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
        const auto byte = [](double v) { return char(std::lround(std::clamp(v, 0.0, 255.0))); };
        for (int ty = 0; ty < height; ty += tile)
            for (int tx = 0; tx < width; tx += tile) {
                // Each block of pixels: its luma samples row by row, then its mean chroma.
                std::string data;
                for (int by = ty; by < ty + tile; by += down)
                    for (int bx = tx; bx < tx + tile; bx += across) {
                        double blue_difference = 0, red_difference = 0;
                        for (int y = by; y < by + down; ++y)
                            for (int x = bx; x < bx + across; ++x) {
                                const int px = std::min(x, width - 1), py = std::min(y, height - 1);
                                const double r = picture(px, py, red) / 257.0, g = picture(px, py, green) / 257.0,
                                             b = picture(px, py, blue) / 257.0;
                                const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
                                data.push_back(byte(luma));
                                blue_difference += (b - luma) / 1.772;
                                red_difference += (r - luma) / 1.402;
                            }
                        data.push_back(byte(128 + blue_difference / (across * down)));
                        data.push_back(byte(128 + red_difference / (across * down)));
                    }
                // libtiff reverses the bits of the data it is given in place, for FillOrder 2.
                if (TIFFWriteTile(tiff.get(), data.data(), std::uint32_t(tx), std::uint32_t(ty), 0, 0) !=
                    tmsize_t(data.size()))
                    return std::string("libtiff cannot write a tile");
            }
        return std::string();
    };
}

} // namespace

TEST(tiff_layout, each_layout_loads_as_imagemagick_reads_it_or_is_refused)
{
    QTemporaryDir dir;
    // The pictures the tools start from: PAM for ImageMagick, PNG for vips, CMYK TIFF in strips, floats from 0 to 1.
    write_file(dir.filePath("rgba.pam"), pam({red, green, blue, alpha}, "RGB_ALPHA"));
    write_file(dir.filePath("rgb.pam"), pam({red, green, blue}, "RGB"));
    write_file(dir.filePath("ga.pam"), pam({grey, alpha}, "GRAYSCALE_ALPHA"));
    write_file(dir.filePath("g.pam"), pam({grey}, "GRAYSCALE"));
    const QString one_in_65535 = "0.0000152590218967";
    const std::vector<std::pair<QString, QStringList>> sources = {
        {"/usr/bin/convert", {"%rgba.pam", "%rgba16.png"}},
        {"/usr/bin/convert", {"%ga.pam", "%ga16.png"}},
        {"/usr/bin/convert", {"%ga.pam", "-depth", "8", "%ga8.png"}},
        {"/usr/bin/convert", {"%g.pam", "%g16.png"}},
        {"/usr/bin/convert", {"%rgb.pam", "-colorspace", "CMYK", "-depth", "8", "%cmyk8.tif"}},
        {"/usr/bin/convert", {"%rgb.pam", "-colorspace", "CMYK", "%cmyk16.tif"}},
        {"/usr/bin/vips", {"linear", "%ga16.png", "%ga_float.v", one_in_65535, "0"}},
        {"/usr/bin/vips", {"cast", "%ga_float.v", "%ga_double.v", "double"}},
        {"/usr/bin/vips", {"linear", "%g16.png", "%g_float.v", one_in_65535, "0"}},
        {"/usr/bin/vips", {"cast", "%g_float.v", "%g_double.v", "double"}},
    };
    for (const auto& [program, arguments] : sources)
        ASSERT_EQ(tool(program, arguments)(dir, QString()), "");
    const QStringList half_floats = {"-define", "quantum:format=floating-point", "-depth", "16", "-compress", "zip"};
    const QStringList floats = {"-define", "quantum:format=floating-point", "-depth", "32", "-compress", "zip"};
    const QStringList doubles = {"-define", "quantum:format=floating-point", "-depth", "64", "-compress", "zip"};
    const QStringList tiles = {"-define", "tiff:tile-geometry=16x16"};
    const QStringList vips_tiles = {"--tile", "--tile-width", "16", "--tile-height", "16"};
    const QStringList premultiplied = {"-define", "tiff:alpha=associated"};

    struct layout_case
    {
        const char* name;
        // The file, a tool's whose reading by ImageMagick is the reference; or libtiff_encode's of a layout, whose
        // values are (ImageMagick misreads grey and alpha in planes, and grey with two extra samples).
        std::variant<file_writer, libtiff_layout> write;
        // What libtiff reads of the file (see layout_of); empty for a PNG.
        std::string layout;
        // The bytes of a loaded pixel: 4 for 8-bit BGRA, 8 for 16-bit RGBA; 0 for a layout refused.
        int bytes_per_pixel;
    };
    const layout_case cases[] = {
        {"16-bit grey and alpha, ImageMagick", convert({"%ga.pam"}), "min-is-black 2x16 uint strips", 8},
        {"16-bit grey and alpha, vips", vips({"copy", "%ga16.png", "%out"}), "min-is-black 2x16 uint strips", 8},
        {"16-bit grey and alpha, vips's tiles", vips({"tiffsave", "%ga16.png", "%out", "--tile"}),
         "min-is-black 2x16 uint tiles", 8},
        {"16-bit grey and alpha, big-endian tiles in planes", tiled(layout(16, COMPRESSION_LZW, true, 1), true, true),
         "min-is-black 2x16 uint tiles in planes", 8},
        {"8-bit CMYK, vips's tiles", vips(QStringList{"tiffsave", "%cmyk8.tif", "%out"} + vips_tiles),
         "cmyk 4x8 uint tiles", 4},
        {"8-bit CMYK, ImageMagick's tiles", convert(QStringList{"%cmyk8.tif"} + tiles), "cmyk 4x8 uint tiles", 4},
        {"16-bit CMYK, ImageMagick's tiles", convert(QStringList{"%cmyk16.tif"} + tiles), "cmyk 4x16 uint tiles", 8},
        {"16-bit CMYK, vips's pyramid", vips({"tiffsave", "%cmyk16.tif", "%out", "--pyramid"}), "cmyk 4x16 uint tiles",
         8},
        {"8-bit CMYK in strips", convert({"%cmyk8.tif"}), "cmyk 4x8 uint strips", 4},
        {"16-bit CMYK in strips", convert({"%cmyk16.tif"}), "cmyk 4x16 uint strips", 8},
        {"16-bit CMYK and alpha", convert({"%rgba.pam", "-colorspace", "CMYK"}), "cmyk 5x16 uint strips", 8},
        {"float CMYK", convert(QStringList{"%rgb.pam", "-colorspace", "CMYK"} + floats), "cmyk 4x32 float strips", 8},
        {"16-bit min-is-white grey", min_is_white(false), "min-is-white 1x16 uint strips", 8},
        {"16-bit min-is-white grey, big-endian", min_is_white(true), "min-is-white 1x16 uint strips", 8},
        {"half-float grey", convert(QStringList{"%g.pam"} + half_floats), "min-is-black 1x16 float strips", 8},
        {"half-float grey and alpha", convert(QStringList{"%ga.pam"} + half_floats), "min-is-black 2x16 float strips",
         8},
        {"half-float RGBA", convert(QStringList{"%rgba.pam"} + half_floats), "rgb 4x16 float strips", 8},
        {"half-float RGB", convert(QStringList{"%rgb.pam"} + half_floats), "rgb 3x16 float strips", 8},
        {"half-float RGB, big-endian tiles in planes", tiled(layout(16, COMPRESSION_NONE, false, 0, true), true, true),
         "rgb 3x16 float tiles in planes", 8},
        {"half-float RGB in planes", in_planes(layout(16, COMPRESSION_LZW, false, 0, true), false),
         "rgb 3x16 float strips in planes", 8},
        {"float grey and alpha, vips's tiles wider than the picture",
         vips({"tiffsave", "%ga_float.v", "%out", "--tile"}), "min-is-black 2x32 float tiles", 8},
        {"float grey and alpha in tiles", tiled(layout(32, COMPRESSION_LZW, true, 1, true), false, false),
         "min-is-black 2x32 float tiles", 8},
        {"float grey and alpha in planes", in_planes(layout(32, COMPRESSION_NONE, true, 1, true), false),
         "min-is-black 2x32 float strips in planes", 8},
        {"float grey and alpha, ImageMagick", convert(QStringList{"%ga.pam"} + floats),
         "min-is-black 2x32 float strips", 8},
        {"double grey and alpha, vips", vips({"tiffsave", "%ga_double.v", "%out"}), "min-is-black 2x64 float strips",
         8},
        {"double grey and alpha, ImageMagick", convert(QStringList{"%ga.pam"} + doubles),
         "min-is-black 2x64 float strips", 8},
        {"8-bit grey and alpha, ImageMagick", convert({"%ga.pam", "-depth", "8"}), "min-is-black 2x8 uint strips", 4},
        {"8-bit grey and alpha, vips's tiles", vips(QStringList{"tiffsave", "%ga8.png", "%out"} + vips_tiles),
         "min-is-black 2x8 uint tiles", 4},
        {"8-bit grey and alpha, big-endian planes", in_planes(layout(8, COMPRESSION_ADOBE_DEFLATE, true, 1), true),
         "min-is-black 2x8 uint strips in planes", 4},
        {"8-bit grey and two extra samples", layout(8, COMPRESSION_LZW, true, 2), "min-is-black 3x8 uint strips", 4},
        {"8-bit premultiplied RGBA", convert(QStringList{"%rgba.pam", "-depth", "8"} + premultiplied),
         "rgb 4x8 uint strips premultiplied", 4},
        {"16-bit premultiplied RGBA", convert(QStringList{"%rgba.pam"} + premultiplied),
         "rgb 4x16 uint strips premultiplied", 8},
        {"16-bit premultiplied RGBA in tiles", convert(QStringList{"%rgba.pam"} + premultiplied + tiles),
         "rgb 4x16 uint tiles premultiplied", 8},
        {"float premultiplied RGBA", convert(QStringList{"%rgba.pam"} + floats + premultiplied),
         "rgb 4x32 float strips premultiplied", 8},
        // Layouts that loaded right before the decoder read any itself.
        {"8-bit RGB", convert({"%rgb.pam", "-depth", "8"}), "rgb 3x8 uint strips", 4},
        {"8-bit RGBA in tiles", convert(QStringList{"%rgba.pam", "-depth", "8"} + tiles), "rgb 4x8 uint tiles", 4},
        {"8-bit RGB, tiles in planes", tiled(layout(8, COMPRESSION_LZW, false, 0), true, false),
         "rgb 3x8 uint tiles in planes", 4},
        {"16-bit RGB, big-endian planes", in_planes(layout(16, COMPRESSION_ADOBE_DEFLATE, false, 0), true),
         "rgb 3x16 uint strips in planes", 8},
        {"16-bit RGBA, vips's tiles", vips({"tiffsave", "%rgba16.png", "%out", "--tile"}), "rgb 4x16 uint tiles", 8},
        {"8-bit grey", convert({"%g.pam", "-depth", "8"}), "min-is-black 1x8 uint strips", 4},
        {"float RGB", convert(QStringList{"%rgb.pam"} + floats), "rgb 3x32 float strips", 8},
        // Grey of more than 8 bits, which keeps its own tones.
        {"16-bit grey", convert({"%g.pam"}), "min-is-black 1x16 uint strips", 8},
        {"16-bit grey, big-endian tiles", tiled(layout(16, COMPRESSION_NONE, true, 0), false, true),
         "min-is-black 1x16 uint tiles", 8},
        {"32-bit integer grey", convert({"%g.pam", "-depth", "32"}), "min-is-black 1x32 uint strips", 8},
        {"float grey", convert(QStringList{"%g.pam"} + floats), "min-is-black 1x32 float strips", 8},
        {"float grey, vips's tiles", vips({"tiffsave", "%g_float.v", "%out", "--tile"}),
         "min-is-black 1x32 float tiles", 8},
        {"double grey", vips({"tiffsave", "%g_double.v", "%out"}), "min-is-black 1x64 float strips", 8},
        {"16-bit grey PNG", convert({"%g16.png"}), "", 8},
        {"16-bit grey and alpha PNG", convert({"%ga16.png"}), "", 8},
        // Layouts no reader here gets right.
        {"signed 16-bit grey", convert({"%g.pam", "-define", "quantum:format=signed"}), "min-is-black 1x16 int strips",
         0},
        // Fewer samples than the colours need: a reader of four inks would read a fourth past each tile.
        {"CMYK of 3 samples in tiles", hand_made(PHOTOMETRIC_SEPARATED, 3, true), "cmyk 3x8 uint tiles", 0},
        {"RGB of 2 samples", hand_made(PHOTOMETRIC_RGB, 2, false), "rgb 2x8 uint strips", 0},
        // Inks other than cyan, magenta, yellow and black.
        {"other inks",
         hand_made(PHOTOMETRIC_SEPARATED, 4, false, {{TIFFTAG_INKSET, tiff_entry::short_, {INKSET_MULTIINK}}}),
         "cmyk 4x8 uint strips", 0},
        {"five inks", hand_made(PHOTOMETRIC_SEPARATED, 5, false, {{TIFFTAG_NUMBEROFINKS, tiff_entry::short_, {5}}}),
         "cmyk 5x8 uint strips", 0},
        {"premultiplied CMYK", convert(QStringList{"%rgba.pam", "-colorspace", "CMYK"} + premultiplied),
         "cmyk 5x16 uint strips premultiplied", 0},
    };
    // Each row on its own: a row that fails leaves the others to run.
    const auto check = [&](const layout_case& c) {
        const QString path = dir.filePath(c.layout.empty() ? "layout.png" : "layout.tif");
        QFile::remove(path);
        const libtiff_layout* written = std::get_if<libtiff_layout>(&c.write);
        if (written) {
            ASSERT_TRUE(libtiff_encode(path, width, height, *written, {}));
        } else {
            ASSERT_EQ(std::get<file_writer>(c.write)(dir, path), "");
        }
        if (!c.layout.empty()) {
            ASSERT_EQ(layout_of(path), c.layout);
        }

        image loaded;
        testing::internal::CaptureStderr();
        const bool read = loaded.load(path, true, false, false);
        testing::internal::GetCapturedStderr();
        if (c.bytes_per_pixel == 0) {
            EXPECT_FALSE(read);
            EXPECT_EQ(loaded.image.load_error(), unreadable);
            return;
        }
        std::string failure;
        const std::vector<std::uint16_t> reference =
            written ? written_by_libtiff(*written) : reference_of(path, failure);
        ASSERT_EQ(failure, "");
        ASSERT_TRUE(read) << loaded.image.load_error();
        EXPECT_TRUE(loaded.image.load_warning().isEmpty()) << loaded.image.load_warning();
        ASSERT_EQ(loaded.width(), width);
        ASSERT_EQ(loaded.height(), height);
        EXPECT_EQ(loaded.image.bytes_per_pixel(), c.bytes_per_pixel);
        EXPECT_EQ(differences(loaded, reference), "");
    };
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

namespace {

// Where the first directory's middle strip or tile begins in a TIFF file, its bytes, the first row it holds, and its
// number.
struct middle_piece
{
    std::uint64_t offset = 0, bytes = 0;
    int first_row = 0;
    std::uint32_t index = 0;
};

middle_piece middle_piece_of(const QString& path)
{
    middle_piece piece;
    const std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(path.toUtf8().constData(), "r"), TIFFClose);
    if (!tiff)
        return piece;
    const bool tiles = TIFFIsTiled(tiff.get());
    const std::uint32_t count = tiles ? TIFFNumberOfTiles(tiff.get()) : TIFFNumberOfStrips(tiff.get());
    std::uint64_t *offsets = nullptr, *bytes = nullptr;
    std::uint32_t rows = 0, across = 1;
    if (tiles) {
        std::uint32_t tile_width = 1;
        TIFFGetField(tiff.get(), TIFFTAG_TILEWIDTH, &tile_width);
        TIFFGetField(tiff.get(), TIFFTAG_TILELENGTH, &rows);
        across = (std::uint32_t(width) + tile_width - 1) / tile_width;
    } else {
        TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ROWSPERSTRIP, &rows);
    }
    if (count > 0 && TIFFGetField(tiff.get(), tiles ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) &&
        TIFFGetField(tiff.get(), tiles ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &bytes)) {
        const std::uint32_t middle = count / 2;
        piece = {offsets[middle], bytes[middle], int(middle / across * rows), middle};
    }
    return piece;
}

} // namespace

// A layout the decoder reads itself, cut short in its middle strip or tile (its directory first, as cameras and many
// raw developers write it): the picture loads as far as it goes and is called damaged; the rows before the cut are as
// in the whole file, and what could not be read is black and transparent.
TEST(tiff_layout, a_layout_the_decoder_reads_loads_as_far_as_it_goes)
{
    QTemporaryDir dir;
    libtiff_layout grey_alpha = layout(8, COMPRESSION_LZW, true, 1);
    grey_alpha.rows_per_strip = 4;
    libtiff_layout wide_tiles = tiled(layout(16, COMPRESSION_NONE, true, 1), false, true);
    libtiff_layout half_floats = tiled(layout(16, COMPRESSION_ADOBE_DEFLATE, false, 1, true), false, false);
    for (libtiff_layout& l : {std::ref(grey_alpha), std::ref(wide_tiles), std::ref(half_floats)}) {
        SCOPED_TRACE(l.name());
        l.directory_first = true;
        const QString sound = dir.filePath("sound.tif"), damaged = dir.filePath("damaged.tif");
        ASSERT_TRUE(libtiff_encode(sound, width, height, l, {}));
        const middle_piece piece = middle_piece_of(sound);
        ASSERT_GT(piece.bytes, 0u);
        write_file(damaged, read_file(sound).left(int(piece.offset + piece.bytes / 2)));

        image whole, read;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(whole.load(sound, true, false, false)) << whole.image.load_error();
        const bool loaded = read.load(damaged, true, false, false);
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(loaded) << read.image.load_error();
        EXPECT_TRUE(whole.image.load_warning().isEmpty()) << whole.image.load_warning();
        EXPECT_TRUE(read.image.load_warning().startsWith("The file is truncated or damaged"))
            << read.image.load_warning();
        ASSERT_EQ(read.image.bytes_per_pixel(), whole.image.bytes_per_pixel());
        ASSERT_EQ(read.height(), height);
        const std::size_t row_bytes = std::size_t(width) * std::size_t(whole.image.bytes_per_pixel());
        for (int y = 0; y < piece.first_row; ++y)
            EXPECT_EQ(std::memcmp(read.image.data_row(y), whole.image.data_row(y), row_bytes), 0) << "row " << y;
        const std::vector<unsigned char> nothing(row_bytes, 0);
        EXPECT_EQ(std::memcmp(read.image.data_row(height - 1), nothing.data(), row_bytes), 0);
    }
}

// A layout FreeImage refuses even to size (CMYK with alpha, RGB with two extra samples), which the decoder reads
// itself, is held to the size its directory declares before anything is allocated for it: 2^28 x 16 pixels in a
// kilobyte are refused as such.
TEST(tiff_layout, a_layout_freeimage_cannot_size_is_held_to_its_declared_size)
{
    QTemporaryDir dir;
    struct declared_case
    {
        const char* name;
        std::int64_t photometric;
        std::vector<std::int64_t> extra_samples;
    };
    const declared_case cases[] = {
        {"CMYK and alpha", PHOTOMETRIC_SEPARATED, {EXTRASAMPLE_UNASSALPHA}},
        {"RGB and two extra samples", PHOTOMETRIC_RGB, {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_UNSPECIFIED}},
    };
    for (const declared_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t samples = (c.photometric == PHOTOMETRIC_RGB ? 3 : 4) + c.extra_samples.size();
        const std::string file = tiff_file({{256, tiff_entry::long_, {1 << 28}},
                                            {257, tiff_entry::short_, {16}},
                                            {258, tiff_entry::short_, std::vector<std::int64_t>(samples, 8)},
                                            {259, tiff_entry::short_, {COMPRESSION_NONE}},
                                            {262, tiff_entry::short_, {c.photometric}},
                                            {273, tiff_entry::long_, {0xDA7A}},
                                            {277, tiff_entry::short_, {std::int64_t(samples)}},
                                            {278, tiff_entry::short_, {16}},
                                            {279, tiff_entry::long_, {1024}},
                                            {284, tiff_entry::short_, {PLANARCONFIG_CONTIG}},
                                            {338, tiff_entry::short_, c.extra_samples}},
                                           std::string(1024, '\x10'));
        const QString path = dir.filePath("declared.tif");
        write_file(path, QByteArray(file.data(), int(file.size())));
        image loaded;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(loaded.load(path, true, false, false));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded.image.load_error(),
                  QString("It declares 268435456 x 16 pixels, but its %1 bytes cannot hold them: the file is truncated "
                          "or damaged.")
                      .arg(file.size()));
    }
}

// A compression this libtiff cannot decode (set in a sound uncompressed file's directory: the refusal comes before any
// pixel is read) is refused by name, in strips and in tiles, whichever reader would take the layout: never shown black
// nor called damaged. The uncompressed twins load. Their Make is a camera's, as in a raw developer's export: the
// camera files' reader is not offered them.
TEST(tiff_layout, a_compression_libtiff_cannot_decode_is_refused_by_name)
{
    QTemporaryDir dir;
    struct compression_case
    {
        std::uint16_t compression;
        const char* name;
    };
    const compression_case compressions[] = {
        {COMPRESSION_JP2000, "JPEG 2000"},
        {COMPRESSION_JXL, "JPEG XL"},
        {34999, "number 34999"},
    };
    // RGB, which FreeImage reads, and grey with alpha, which the decoder reads itself; each in strips and in tiles.
    const libtiff_layout rgb = layout(8, COMPRESSION_NONE, false, 0), grey_alpha = layout(8, COMPRESSION_NONE, true, 1);
    const libtiff_layout layouts[] = {rgb, tiled(rgb, false, false), grey_alpha, tiled(grey_alpha, false, false)};
    for (const libtiff_layout& l : layouts) {
        SCOPED_TRACE(l.name());
        const QString twin = dir.filePath("twin.tif");
        ASSERT_TRUE(libtiff_encode(twin, width, height, l, {}));
        image loaded;
        testing::internal::CaptureStderr();
        const bool read = loaded.load(twin, true, false, false);
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(read) << loaded.image.load_error();
        EXPECT_EQ(differences(loaded, written_by_libtiff(l)), "");

        for (const compression_case& c : compressions) {
            SCOPED_TRACE(c.name);
            ASSERT_FALSE(TIFFIsCODECConfigured(c.compression));
            const QString path = dir.filePath("compressed.tif");
            const QByteArray file = with_value(read_file(twin), TIFFTAG_COMPRESSION, 0, c.compression);
            ASSERT_FALSE(file.isEmpty());
            write_file(path, file);
            image refused;
            testing::internal::CaptureStderr();
            EXPECT_FALSE(refused.load(path, true, false, false));
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(refused.image.load_error().toStdString(), "The TIFF data cannot be decoded: its compression, " +
                                                                    std::string(c.name) +
                                                                    ", is one this program cannot decode.");
        }
    }
}

// Colours libtiff converts for FreeImage (CIE L*a*b*, YCbCr) in uncompressed tiles whose bytes are no multiple of
// 1,024 (libtiff's reads of such a tile rounded its buffer to that and took it for the tile's size) load as in tiles
// whose bytes are; cut short, such a file is called damaged.
TEST(tiff_layout, converted_colours_in_uncompressed_tiles_of_any_size_load)
{
    QTemporaryDir dir;
    write_file(dir.filePath("rgb.pam"), pam({red, green, blue}, "RGB"));
    const auto lab = [](int tile) {
        return convert({"%rgb.pam", "-depth", "8", "-colorspace", "Lab", "-define",
                        QString("tiff:tile-geometry=%1x%1").arg(tile), "-compress", "None"});
    };
    struct tile_case
    {
        const char* name;
        std::function<file_writer(int tile)> write;
        // Tiles whose bytes are no multiple of 1,024, and those of a twin whose are.
        std::vector<int> tiles;
        int twin_tile;
        // Whether the twin loads as ImageMagick reads it (libtiff's readings of L*a*b* and of subsampled YCbCr are
        // not ImageMagick's).
        bool as_imagemagick_reads;
    };
    const tile_case cases[] = {
        // 768 and 6,912 bytes a tile; 3,072.
        {"8-bit CIE L*a*b*, ImageMagick", lab, {16, 48}, 32, false},
        {"YCbCr, libtiff", [](int tile) { return ycbcr_tiles(tile, 1, 1); }, {16, 48}, 32, true},
        // 384; 6,144.
        {"YCbCr subsampled 2 x 2, libtiff", [](int tile) { return ycbcr_tiles(tile, 2, 2); }, {16}, 64, false},
    };
    const auto load = [](image& loaded, const QString& path) {
        testing::internal::CaptureStderr();
        const bool read = loaded.load(path, true, false, false);
        testing::internal::GetCapturedStderr();
        return read;
    };
    // Each row on its own: a row that fails leaves the others to run.
    const auto check = [&](const tile_case& c) {
        const QString twin_path = dir.filePath("twin.tif");
        ASSERT_EQ(c.write(c.twin_tile)(dir, twin_path), "");
        image twin;
        ASSERT_TRUE(load(twin, twin_path)) << twin.image.load_error();
        EXPECT_TRUE(twin.image.load_warning().isEmpty()) << twin.image.load_warning();
        ASSERT_EQ(twin.width(), width);
        ASSERT_EQ(twin.height(), height);
        if (c.as_imagemagick_reads) {
            std::string failure;
            const std::vector<std::uint16_t> reference = reference_of(twin_path, failure);
            ASSERT_EQ(failure, "");
            EXPECT_EQ(differences(twin, reference), "");
        }
        for (const int tile : c.tiles) {
            SCOPED_TRACE(std::to_string(tile) + "-pixel tiles");
            const QString path = dir.filePath("tiles.tif");
            QFile::remove(path);
            ASSERT_EQ(c.write(tile)(dir, path), "");
            image loaded;
            EXPECT_TRUE(load(loaded, path)) << loaded.image.load_error();
            EXPECT_TRUE(loaded.image.load_warning().isEmpty()) << loaded.image.load_warning();
            if (loaded.width() != width || loaded.height() != height ||
                loaded.image.bytes_per_pixel() != twin.image.bytes_per_pixel()) {
                ADD_FAILURE() << "loaded as " << loaded.width() << " x " << loaded.height() << " pixels of "
                              << loaded.image.bytes_per_pixel() << " bytes";
                continue;
            }
            const std::size_t row_bytes = std::size_t(width) * std::size_t(twin.image.bytes_per_pixel());
            for (int y = 0; y < height; ++y)
                EXPECT_EQ(std::memcmp(loaded.image.data_row(y), twin.image.data_row(y), row_bytes), 0) << "row " << y;
        }
    };
    for (const tile_case& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }

    // Its middle tile half past the file's end, as where the file is cut short there: libtiff says no word of such a
    // tile in data it reads mapped.
    const QString sound = dir.filePath("sound.tif"), damaged = dir.filePath("damaged.tif");
    ASSERT_EQ(lab(16)(dir, sound), "");
    const QByteArray file = read_file(sound);
    const middle_piece piece = middle_piece_of(sound);
    ASSERT_GT(piece.bytes, 0u);
    const QByteArray cut =
        with_value(file, TIFFTAG_TILEOFFSETS, piece.index, std::uint32_t(std::uint64_t(file.size()) - piece.bytes / 2));
    ASSERT_FALSE(cut.isEmpty());
    write_file(damaged, cut);
    image refused;
    EXPECT_FALSE(load(refused, damaged));
    EXPECT_TRUE(refused.image.load_error().startsWith("The TIFF file is truncated or damaged: "))
        << refused.image.load_error();
}

namespace {

// libtiff's RGBA reading of a file's first picture, top-down: the colours it turns CIE L*a*b* into (pure gamma 2.4
// for its display, not sRGB's curve), as FreeImage has it read 8-bit L*a*b*; empty where it cannot.
std::vector<std::uint32_t> libtiff_rgba_of(const QString& path)
{
    const std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(path.toUtf8().constData(), "r"), TIFFClose);
    std::vector<std::uint32_t> raster(std::size_t(width) * height);
    if (!tiff || !TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 1))
        return {};
    return raster;
}

} // namespace

// 16-bit CIE L*a*b*, in strips and in tiles, loads in 8 bits as libtiff reads it, as 8-bit L*a*b* does (FreeImage
// wrote libtiff's 8-bit RGB into a 16-bit bitmap): within 25 of 255 of the picture, the error of libtiff's display
// model, whose darkest reds it shows darker; with an alpha it is refused as a layout that cannot be read. Damaged, it
// loads as far as it goes.
TEST(tiff_layout, sixteen_bit_cie_lab_loads_as_libtiff_reads_it)
{
    QTemporaryDir dir;
    write_file(dir.filePath("rgb.pam"), pam({red, green, blue}, "RGB"));
    write_file(dir.filePath("rgba.pam"), pam({red, green, blue, alpha}, "RGB_ALPHA"));
    const QStringList lab = {"-colorspace", "Lab", "-depth", "16"};
    struct lab_case
    {
        const char* name;
        file_writer write;
        bool loads;
    };
    const lab_case cases[] = {
        {"strips", convert(QStringList{"%rgb.pam"} + lab), true},
        {"tiles",
         convert(QStringList{"%rgb.pam"} + lab +
                 QStringList{"-define", "tiff:tile-geometry=16x16", "-compress", "zip"}),
         true},
        {"alpha", convert(QStringList{"%rgba.pam"} + lab), false},
    };
    const auto check = [&](const lab_case& c) {
        const QString path = dir.filePath("lab.tif");
        QFile::remove(path);
        ASSERT_EQ(c.write(dir, path), "");
        image loaded;
        testing::internal::CaptureStderr();
        const bool read = loaded.load(path, true, false, false);
        testing::internal::GetCapturedStderr();
        if (!c.loads) {
            EXPECT_FALSE(read);
            EXPECT_EQ(loaded.image.load_error(), unreadable);
            return;
        }
        ASSERT_TRUE(read) << loaded.image.load_error();
        EXPECT_TRUE(loaded.image.load_warning().isEmpty()) << loaded.image.load_warning();
        ASSERT_EQ(loaded.width(), width);
        ASSERT_EQ(loaded.height(), height);
        ASSERT_EQ(loaded.image.bytes_per_pixel(), 4);
        const std::vector<std::uint32_t> reference = libtiff_rgba_of(path);
        ASSERT_FALSE(reference.empty());
        int unlike = 0, worst = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned char* got = loaded.image.data_row(y) + 4 * x;
                const std::uint32_t expected = reference[std::size_t(y) * width + std::size_t(x)];
                unlike += got[FI_RGBA_RED] != TIFFGetR(expected) || got[FI_RGBA_GREEN] != TIFFGetG(expected) ||
                          got[FI_RGBA_BLUE] != TIFFGetB(expected) || got[FI_RGBA_ALPHA] != 0xFF;
                const int order[] = {FI_RGBA_RED, FI_RGBA_GREEN, FI_RGBA_BLUE};
                for (int s = 0; s < 3; ++s)
                    worst = std::max(worst, std::abs(got[order[s]] - (picture(x, y, channel(s)) + 128) / 257));
            }
        EXPECT_EQ(unlike, 0) << "pixels unlike libtiff's";
        EXPECT_LE(worst, 25);
    };
    for (const lab_case& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }

    // Its middle tile half past the file's end: the picture loads as far as it goes and is called damaged, though
    // libtiff says no word of such a tile in data it reads mapped.
    const QString sound = dir.filePath("sound.tif"), damaged = dir.filePath("damaged.tif");
    ASSERT_EQ(convert(QStringList{"%rgb.pam"} + lab + QStringList{"-define", "tiff:tile-geometry=16x16"})(dir, sound),
              "");
    const QByteArray file = read_file(sound);
    const middle_piece piece = middle_piece_of(sound);
    ASSERT_GT(piece.bytes, 0u);
    const QByteArray cut =
        with_value(file, TIFFTAG_TILEOFFSETS, piece.index, std::uint32_t(std::uint64_t(file.size()) - piece.bytes / 2));
    ASSERT_FALSE(cut.isEmpty());
    write_file(damaged, cut);
    image whole, read;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(whole.load(sound, true, false, false)) << whole.image.load_error();
    const bool loaded = read.load(damaged, true, false, false);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loaded) << read.image.load_error();
    EXPECT_TRUE(read.image.load_warning().startsWith("The file is truncated or damaged")) << read.image.load_warning();
    ASSERT_EQ(read.image.bytes_per_pixel(), 4);
    ASSERT_EQ(read.height(), height);
    const std::size_t row_bytes = std::size_t(width) * 4;
    for (int y = 0; y < piece.first_row; ++y)
        EXPECT_EQ(std::memcmp(read.image.data_row(y), whole.image.data_row(y), row_bytes), 0) << "row " << y;
    const std::vector<unsigned char> nothing(row_bytes, 0);
    EXPECT_EQ(std::memcmp(read.image.data_row(height - 1), nothing.data(), row_bytes), 0);
}

namespace {

// A file loaded as the program loads it, with what the load said.
struct load_result
{
    bool read = false;
    image loaded;
};

load_result load_quietly(const QString& path, bool apply_orientation = false)
{
    load_result r;
    testing::internal::CaptureStderr();
    r.read = r.loaded.load(path, !apply_orientation, false, apply_orientation);
    testing::internal::GetCapturedStderr();
    return r;
}

// Where two loads differ: in whether they read, what they said, their size or a row of their pixels. Empty where
// nowhere.
std::string load_differences(const load_result& a, const load_result& b)
{
    if (a.read != b.read)
        return "one reads, one does not: " + a.loaded.image.load_error().toStdString() + " | " +
               b.loaded.image.load_error().toStdString();
    if (a.loaded.image.load_error() != b.loaded.image.load_error())
        return "errors " + a.loaded.image.load_error().toStdString() + " | " +
               b.loaded.image.load_error().toStdString();
    if (a.loaded.image.load_warning() != b.loaded.image.load_warning())
        return "warnings " + a.loaded.image.load_warning().toStdString() + " | " +
               b.loaded.image.load_warning().toStdString();
    if (!a.read)
        return {};
    if (a.loaded.width() != b.loaded.width() || a.loaded.height() != b.loaded.height() ||
        a.loaded.image.bytes_per_pixel() != b.loaded.image.bytes_per_pixel())
        return "sizes " + std::to_string(a.loaded.width()) + " x " + std::to_string(a.loaded.height()) + " x " +
               std::to_string(a.loaded.image.bytes_per_pixel()) + " | " + std::to_string(b.loaded.width()) + " x " +
               std::to_string(b.loaded.height()) + " x " + std::to_string(b.loaded.image.bytes_per_pixel());
    const std::size_t row_bytes = std::size_t(a.loaded.width()) * std::size_t(a.loaded.image.bytes_per_pixel());
    for (int y = 0; y < a.loaded.height(); ++y)
        if (std::memcmp(a.loaded.image.data_row(y), b.loaded.image.data_row(y), row_bytes) != 0)
            return "row " + std::to_string(y);
    return {};
}

} // namespace

// Samples whose bits run from the lowest of each byte on (FillOrder 2, as ImageMagick writes them with
// tiff:fill-order=lsb, and as it and vips read them) load as their FillOrder 1 twins: the colours libtiff's RGBA read
// converts (8- and 16-bit CIE L*a*b*, YCbCr of each subsampling) in uncompressed tiles of 16 and 48 pixels a side,
// whose bytes that read once refused, and in strips, in either byte order; and so do layouts the other reads take. Cut
// short, such a file loads, or is refused, as its twin cut the same way.
TEST(tiff_layout, reversed_bit_order_loads_as_its_twin)
{
    QTemporaryDir dir;
    write_file(dir.filePath("rgb.pam"), pam({red, green, blue}, "RGB"));
    write_file(dir.filePath("ga.pam"), pam({grey, alpha}, "GRAYSCALE_ALPHA"));
    write_file(dir.filePath("g.pam"), pam({grey}, "GRAYSCALE"));
    // ImageMagick's file of a source and its colours in tiles of tile pixels a side, or in strips for 0.
    const auto imagemagick = [](QStringList picture, int tile, bool big_endian) {
        return [=](bool reversed) {
            QStringList arguments = picture + QStringList{"-compress", "None", "-define",
                                                          QString("tiff:endian=%1").arg(big_endian ? "msb" : "lsb")};
            if (tile)
                arguments << "-define" << QString("tiff:tile-geometry=%1x%1").arg(tile);
            if (reversed)
                arguments << "-define"
                          << "tiff:fill-order=lsb";
            return convert(arguments);
        };
    };
    const QStringList lab8 = {"%rgb.pam", "-colorspace", "Lab", "-depth", "8"},
                      lab16 = {"%rgb.pam", "-colorspace", "Lab", "-depth", "16"},
                      ycbcr = {"%rgb.pam", "-colorspace", "YCbCr", "-depth", "8"};
    struct order_case
    {
        std::string name;
        // The file, with its bits reversed or not.
        std::function<file_writer(bool reversed)> write;
    };
    std::vector<order_case> cases;
    for (const bool big_endian : {false, true}) {
        const std::string order = big_endian ? ", big-endian" : ", little-endian";
        for (const int tile : {16, 48}) {
            const std::string tiles = ", " + std::to_string(tile) + "-pixel tiles" + order;
            cases.push_back({"8-bit CIE L*a*b*" + tiles, imagemagick(lab8, tile, big_endian)});
            cases.push_back({"16-bit CIE L*a*b*" + tiles, imagemagick(lab16, tile, big_endian)});
            for (const auto& [across, down] : {std::pair{1, 1}, {2, 1}, {2, 2}, {4, 1}, {4, 2}})
                cases.push_back({"YCbCr subsampled " + std::to_string(across) + " x " + std::to_string(down) + tiles,
                                 [=, across = across, down = down](bool reversed) {
                                     return ycbcr_tiles(tile, across, down, big_endian, reversed);
                                 }});
        }
        cases.push_back({"8-bit CIE L*a*b* in strips" + order, imagemagick(lab8, 0, big_endian)});
        cases.push_back({"16-bit CIE L*a*b* in strips" + order, imagemagick(lab16, 0, big_endian)});
        cases.push_back({"YCbCr in strips" + order, imagemagick(ycbcr, 0, big_endian)});
        // Layouts FreeImage reads (without libtiff's RGBA read), and one the decoder reads itself.
        cases.push_back(
            {"8-bit RGB, 16-pixel tiles" + order, imagemagick({"%rgb.pam", "-depth", "8"}, 16, big_endian)});
        cases.push_back({"bilevel in strips" + order, imagemagick({"%g.pam", "-monochrome"}, 0, big_endian)});
        cases.push_back({"16-bit grey and alpha, 16-pixel tiles" + order, imagemagick({"%ga.pam"}, 16, big_endian)});
    }
    const auto fill_order = [](const QString& path) {
        const std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(path.toUtf8().constData(), "r"), TIFFClose);
        std::uint16_t order = 0;
        if (tiff)
            TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_FILLORDER, &order);
        return order;
    };
    // Each row on its own: a row that fails leaves the others to run.
    const auto check = [&](const order_case& c) {
        const QString twin_path = dir.filePath("twin.tif"), path = dir.filePath("reversed.tif");
        QFile::remove(twin_path);
        QFile::remove(path);
        ASSERT_EQ(c.write(false)(dir, twin_path), "");
        ASSERT_EQ(c.write(true)(dir, path), "");
        ASSERT_EQ(fill_order(twin_path), FILLORDER_MSB2LSB);
        ASSERT_EQ(fill_order(path), FILLORDER_LSB2MSB);
        const load_result twin = load_quietly(twin_path), reversed = load_quietly(path);
        ASSERT_TRUE(twin.read) << twin.loaded.image.load_error();
        EXPECT_TRUE(twin.loaded.image.load_warning().isEmpty()) << twin.loaded.image.load_warning();
        EXPECT_EQ(load_differences(reversed, twin), "");
    };
    for (const order_case& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }

    // Their middle tile half past the file's end: 8-bit L*a*b* is refused as damaged, 16-bit loads as far as it
    // goes; each as its twin.
    for (const QStringList& colours : {lab8, lab16}) {
        SCOPED_TRACE(colours.join(' ').toStdString());
        load_result loads[2];
        for (const bool reversed : {false, true}) {
            const QString sound = dir.filePath("sound.tif"), damaged = dir.filePath("damaged.tif");
            QFile::remove(sound);
            ASSERT_EQ(imagemagick(colours, 16, false)(reversed)(dir, sound), "");
            const QByteArray file = read_file(sound);
            const middle_piece piece = middle_piece_of(sound);
            ASSERT_GT(piece.bytes, 0u);
            const QByteArray cut = with_value(file, TIFFTAG_TILEOFFSETS, piece.index,
                                              std::uint32_t(std::uint64_t(file.size()) - piece.bytes / 2));
            ASSERT_FALSE(cut.isEmpty());
            write_file(damaged, cut);
            loads[reversed] = load_quietly(damaged);
        }
        EXPECT_TRUE(loads[0].loaded.image.load_error().startsWith("The TIFF file is truncated or damaged: ") ||
                    loads[0].loaded.image.load_warning().startsWith("The file is truncated or damaged"));
        EXPECT_EQ(load_differences(loads[1], loads[0]), "");
    }
}

namespace {

// The processor time of the finished children the test has waited for (each load's decoder among them): a busy
// machine stretches the clock's time, not this.
double children_processor_seconds()
{
    rusage used{};
    ::getrusage(RUSAGE_CHILDREN, &used);
    return double(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
           double(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
}

// An uncompressed 8-bit CIE L*a*b* picture in tiles of 16 pixels a side whose table no encoder writes, laid out by
// hand: the header, the values of BitsPerSample and of the tile table, the directory (its entries in the usual order,
// or with ImageLength last), then the pixels' bytes. The offsets count from the file's start; where the pixels and
// the directory lie follows from the table's size.
struct hand_tiled_lab
{
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint32_t> offsets, counts;
    bool height_last = false;

    static constexpr std::uint32_t entries = 12, tile_bytes = 16 * 16 * 3;
    std::uint32_t directory_at() const { return 8 + 6 + 8 * std::uint32_t(offsets.size()); }
    std::uint32_t pixels_at() const { return directory_at() + 2 + 12 * entries + 4; }
    // Where the value of ImageLength lies when it is the last entry.
    std::uint32_t height_value_at() const { return directory_at() + 2 + 12 * (entries - 1) + 8; }

    // The file, its pixels' bytes given in the usual order of bits (FillOrder 1), or reversed in each byte for
    // FillOrder 2.
    QByteArray file(std::uint16_t fill_order, std::string pixels) const
    {
        using tiff_builder_detail::le;
        if (fill_order == FILLORDER_LSB2MSB)
            for (char& byte : pixels)
                byte = char(TIFFGetBitRevTable(1)[std::uint8_t(byte)]);
        std::string values = le(8, 2) + le(8, 2) + le(8, 2);
        for (const std::vector<std::uint32_t>* table : {&offsets, &counts})
            for (const std::uint32_t value : *table)
                values += le(value, 4);
        const std::uint32_t tiles = std::uint32_t(offsets.size());
        const auto entry = [](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
            return le(tag, 2) + le(type, 2) + le(count, 4) + le(value, 4);
        };
        const std::string size = entry(TIFFTAG_IMAGEWIDTH, TIFF_LONG, 1, width),
                          length = entry(TIFFTAG_IMAGELENGTH, TIFF_LONG, 1, height);
        const std::string directory =
            le(entries, 2) + size + (height_last ? "" : length) + entry(TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 3, 8) +
            entry(TIFFTAG_COMPRESSION, TIFF_SHORT, 1, COMPRESSION_NONE) +
            entry(TIFFTAG_PHOTOMETRIC, TIFF_SHORT, 1, PHOTOMETRIC_CIELAB) +
            entry(TIFFTAG_FILLORDER, TIFF_SHORT, 1, fill_order) + entry(TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1, 3) +
            entry(TIFFTAG_PLANARCONFIG, TIFF_SHORT, 1, PLANARCONFIG_CONTIG) +
            entry(TIFFTAG_TILEWIDTH, TIFF_LONG, 1, 16) + entry(TIFFTAG_TILELENGTH, TIFF_LONG, 1, 16) +
            entry(TIFFTAG_TILEOFFSETS, TIFF_LONG, tiles, 8 + 6) +
            entry(TIFFTAG_TILEBYTECOUNTS, TIFF_LONG, tiles, 8 + 6 + 4 * tiles) + (height_last ? length : "") + le(0, 4);
        const std::string file = std::string("II*\0", 4) + le(directory_at(), 4) + values + directory + pixels;
        return QByteArray(file.data(), int(file.size()));
    }
};

// The bytes of count tiles of the picture in hand_tiled_lab's layout, one after another.
std::string hand_tiles_pixels(int count)
{
    std::string pixels;
    for (int tile = 0; tile < count; ++tile)
        for (int i = 0; i < int(hand_tiled_lab::tile_bytes); ++i)
            pixels.push_back(char((tile * 29 + i * 7 + i / 48 * 5) & 0xFF));
    return pixels;
}

} // namespace

// FillOrder 2 tiles whose table no encoder writes load as their FillOrder 1 twins, in about their twin's processor
// time: of the tiles' bytes, those libtiff reads are put in the usual order of bits, each once however many tiles name
// it. Where a tile's bytes hold the directory's picture height, in the usual order they give another picture, which is
// not read in its stead: such a file is refused as damaged.
TEST(tiff_layout, reversed_bit_order_tiles_naming_the_same_bytes_load_as_their_twins)
{
    QTemporaryDir dir;
    struct naming_case
    {
        const char* name;
        hand_tiled_lab layout;
        std::string pixels;
        // Whether the twin loads, and whether the reversed file may be refused as damaged where the twin loads.
        bool twin_loads, may_be_refused;
    };
    std::vector<naming_case> cases;
    {
        // Tiles 1 and 4 share their bytes, which is allowed.
        hand_tiled_lab shared{width, height, std::vector<std::uint32_t>(6),
                              std::vector<std::uint32_t>(6, hand_tiled_lab::tile_bytes)};
        for (std::uint32_t tile = 0; tile < 6; ++tile)
            shared.offsets[tile] = shared.pixels_at() + hand_tiled_lab::tile_bytes * (tile == 4 ? 1 : tile);
        cases.push_back({"two tiles sharing their bytes", shared, hand_tiles_pixels(6), true, false});
    }
    {
        // 8,192 tiles of 768 bytes each naming the same 4 MB, which libtiff refuses at once: putting each tile's bytes
        // in order as the table states them would take 32 GB of work.
        constexpr std::uint32_t tiles = 128 * 64, bytes = 4000000;
        hand_tiled_lab one_range{2048, 1024, std::vector<std::uint32_t>(tiles),
                                 std::vector<std::uint32_t>(tiles, bytes)};
        std::fill(one_range.offsets.begin(), one_range.offsets.end(), one_range.pixels_at());
        cases.push_back({"every tile of 2,048 x 1,024 pixels naming one 4 MB range", one_range,
                         std::string(bytes, '\x5C'), false, false});
    }
    {
        // Tile 2 starts at the value of ImageLength, the directory's last entry: 23 in the usual order of bits is 232.
        hand_tiled_lab over{width, height, std::vector<std::uint32_t>(6),
                            std::vector<std::uint32_t>(6, hand_tiled_lab::tile_bytes), true};
        for (std::uint32_t tile = 0; tile < 6; ++tile)
            over.offsets[tile] =
                tile == 2 ? over.height_value_at() : over.pixels_at() + hand_tiled_lab::tile_bytes * tile;
        cases.push_back({"a tile over the directory's picture height", over, hand_tiles_pixels(6), true, true});
    }
    // Each row on its own: a row that fails leaves the others to run.
    const auto check = [&](const naming_case& c) {
        const QString twin_path = dir.filePath("twin.tif"), path = dir.filePath("reversed.tif");
        write_file(twin_path, c.layout.file(FILLORDER_MSB2LSB, c.pixels));
        write_file(path, c.layout.file(FILLORDER_LSB2MSB, c.pixels));
        const double before = children_processor_seconds();
        const load_result twin = load_quietly(twin_path);
        const double twin_seconds = children_processor_seconds() - before;
        const load_result reversed = load_quietly(path);
        const double reversed_seconds = children_processor_seconds() - before - twin_seconds;
        EXPECT_EQ(twin.read, c.twin_loads) << twin.loaded.image.load_error();
        // A margin far above what a busy machine adds to the same work.
        EXPECT_LT(reversed_seconds, twin_seconds + 3.0) << "the twin took " << twin_seconds << " s";
        if (c.may_be_refused && !reversed.read) {
            EXPECT_TRUE(reversed.loaded.image.load_error().startsWith("The TIFF file is truncated or damaged: "))
                << reversed.loaded.image.load_error();
            return;
        }
        EXPECT_EQ(load_differences(reversed, twin), "");
    };
    for (const naming_case& c : cases) {
        SCOPED_TRACE(c.name);
        check(c);
    }
}

// The colours libtiff's RGBA read converts (8-bit CIE L*a*b* through FreeImage, 16-bit through the decoder's own
// read, YCbCr) are turned by their Orientation once, as their RGB twins are: the read answers the picture as stored,
// and the program turns it. Each pixel of a turned picture is the one of the upright picture that its RGB twin shows
// there (told by its red, which the column of the picture sets, and its green, which the row sets).
TEST(tiff_layout, converted_colours_are_turned_by_their_orientation_once)
{
    QTemporaryDir dir;
    write_file(dir.filePath("rgb.pam"), pam({red, green, blue}, "RGB"));
    const char* const orientations[] = {"TopLeft", "TopRight", "BottomRight", "BottomLeft",
                                        "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
    const auto write = [&](const QStringList& colours, int orientation, const QString& name) {
        const QString path = dir.filePath(name + QString::number(orientation) + ".tif");
        const std::string failure = convert(QStringList{"%rgb.pam", "-orient", orientations[orientation - 1]} +
                                            colours + QStringList{"-compress", "None"})(dir, path);
        EXPECT_EQ(failure, "");
        return path;
    };
    struct turn_case
    {
        const char* name;
        QStringList colours;
    };
    const turn_case cases[] = {
        {"8-bit CIE L*a*b*", {"-colorspace", "Lab", "-depth", "8"}},
        {"16-bit CIE L*a*b*", {"-colorspace", "Lab", "-depth", "16"}},
        {"YCbCr", {"-colorspace", "YCbCr", "-depth", "8"}},
    };
    const QStringList rgb = {"-depth", "8"};

    // The upright RGB picture's columns by their red, and rows by their green.
    const load_result upright_rgb = load_quietly(write(rgb, 1, "rgb-"), true);
    ASSERT_TRUE(upright_rgb.read) << upright_rgb.loaded.image.load_error();
    ASSERT_EQ(upright_rgb.loaded.width(), width);
    ASSERT_EQ(upright_rgb.loaded.height(), height);
    ASSERT_EQ(upright_rgb.loaded.image.bytes_per_pixel(), 4);
    std::vector<int> column_of(256, -1), row_of(256, -1);
    for (int x = 0; x < width; ++x)
        column_of[upright_rgb.loaded.image.data_row(0)[4 * x + FI_RGBA_RED]] = x;
    for (int y = 0; y < height; ++y)
        row_of[upright_rgb.loaded.image.data_row(y)[FI_RGBA_GREEN]] = y;
    ASSERT_EQ(std::count(column_of.begin(), column_of.end(), -1), 256 - width);
    ASSERT_EQ(std::count(row_of.begin(), row_of.end(), -1), 256 - height);
    // Each case's upright picture.
    std::vector<load_result> uprights;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        uprights.push_back(load_quietly(write(cases[i].colours, 1, QString("case%1-").arg(i)), true));
        ASSERT_TRUE(uprights.back().read)
            << cases[i].name << ": " << uprights.back().loaded.image.load_error().toStdString();
        ASSERT_EQ(uprights.back().loaded.image.bytes_per_pixel(), 4);
    }

    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const load_result turned_rgb = load_quietly(write(rgb, orientation, "rgb-"), true);
        ASSERT_TRUE(turned_rgb.read) << turned_rgb.loaded.image.load_error();
        const int turned_width = turned_rgb.loaded.width(), turned_height = turned_rgb.loaded.height();
        ASSERT_EQ(turned_width, orientation >= 5 ? height : width);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].name);
            const load_result& upright = uprights[i];
            const load_result turned =
                load_quietly(write(cases[i].colours, orientation, QString("case%1-").arg(i)), true);
            ASSERT_TRUE(turned.read) << turned.loaded.image.load_error();
            ASSERT_EQ(turned.loaded.image.bytes_per_pixel(), 4);
            ASSERT_EQ(turned.loaded.width(), turned_width);
            ASSERT_EQ(turned.loaded.height(), turned_height);
            int unlike = 0;
            std::string first;
            for (int y = 0; y < turned_height; ++y)
                for (int x = 0; x < turned_width; ++x) {
                    const unsigned char* shown = turned_rgb.loaded.image.data_row(y) + 4 * x;
                    const int from_x = column_of[shown[FI_RGBA_RED]], from_y = row_of[shown[FI_RGBA_GREEN]];
                    ASSERT_GE(from_x, 0);
                    ASSERT_GE(from_y, 0);
                    if (std::memcmp(turned.loaded.image.data_row(y) + 4 * x,
                                    upright.loaded.image.data_row(from_y) + 4 * from_x, 4) != 0 &&
                        unlike++ == 0)
                        first = "at " + std::to_string(x) + ", " + std::to_string(y) + " (upright " +
                                std::to_string(from_x) + ", " + std::to_string(from_y) + ")";
                }
            EXPECT_EQ(unlike, 0) << "pixels unlike the upright picture's where the RGB twin has them, first " << first;
        }
    }
}
