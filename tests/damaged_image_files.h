#pragma once

// Small damaged image files, each made by hand to break one reader the way a file found in the wild did.

#include "freeimage_encode.h"
#include "tiff_builder.h"

#include <FreeImage.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace damaged_image {

inline QByteArray to_bytes_of(const std::string& text)
{
    return QByteArray(text.data(), int(text.size()));
}

using entry = tiff_entry;
constexpr std::int64_t data_at = 0xDA7A;

// A tiled RGB TIFF whose pixels have 2 samples: FreeImage's tile reader copies 3 bytes a pixel out of 2, and the
// decoder refuses it.
inline QByteArray tiled_tiff_of_two_samples()
{
    std::string pixels;
    for (int i = 0; i < 512; ++i)
        pixels.push_back(char(i));
    return to_bytes_of(tiff_file({{256, entry::short_, {16}},
                                  {257, entry::short_, {16}},
                                  {258, entry::short_, {8, 8}},
                                  {259, entry::short_, {1}},
                                  {262, entry::short_, {2}},
                                  {277, entry::short_, {2}},
                                  {284, entry::short_, {1}},
                                  {322, entry::short_, {16}},
                                  {323, entry::short_, {16}},
                                  {324, entry::long_, {data_at}},
                                  {325, entry::long_, {512}}},
                                 pixels));
}

// A 1-bit TIFF of 32 samples a pixel: FreeImage asserts that no pixel is that wide, and the decoder refuses it.
inline QByteArray one_bit_tiff_of_32_samples()
{
    return to_bytes_of(tiff_file({{256, entry::short_, {8}},
                                  {257, entry::short_, {8}},
                                  {258, entry::short_, std::vector<std::int64_t>(32, 1)},
                                  {259, entry::short_, {1}},
                                  {262, entry::short_, {1}},
                                  {273, entry::long_, {data_at}},
                                  {277, entry::short_, {32}},
                                  {278, entry::short_, {8}},
                                  {279, entry::long_, {256}},
                                  {284, entry::short_, {1}}},
                                 std::string(256, '\x55')));
}

// A CMYK TIFF of a kilobyte declaring 2^28 x 16 pixels (17 GB at 4 bytes each).
inline QByteArray tiff_declaring_2_28_by_16()
{
    return to_bytes_of(tiff_file({{256, entry::long_, {1 << 28}},
                                  {257, entry::short_, {16}},
                                  {258, entry::short_, {8, 8, 8, 8}},
                                  {259, entry::short_, {1}},
                                  {262, entry::short_, {5}},
                                  {273, entry::long_, {data_at}},
                                  {277, entry::short_, {4}},
                                  {278, entry::short_, {16}},
                                  {279, entry::long_, {1024}},
                                  {284, entry::short_, {1}}},
                                 std::string(1024, '\x10')));
}

// A 16 x 16 tiled TIFF whose tiles are 2^32 - 1 pixels wide: FreeImage asks for 200 GB for one tile.
inline QByteArray tiff_of_endless_tiles()
{
    return to_bytes_of(tiff_file({{256, entry::short_, {16}},
                                  {257, entry::short_, {16}},
                                  {258, entry::short_, {8, 8, 8}},
                                  {259, entry::short_, {1}},
                                  {262, entry::short_, {2}},
                                  {277, entry::short_, {3}},
                                  {284, entry::short_, {1}},
                                  {322, entry::long_, {0xFFFFFFFF}},
                                  {323, entry::short_, {16}},
                                  {324, entry::long_, {data_at}},
                                  {325, entry::long_, {768}}},
                                 std::string(768, '\x20')));
}

// The same tiles of grey and alpha, which FreeImage reads by strips: the decoder puts a strip together from one tile
// of 137 GB.
inline QByteArray grey_alpha_tiff_of_endless_tiles()
{
    return to_bytes_of(tiff_file({{256, entry::short_, {16}},
                                  {257, entry::short_, {16}},
                                  {258, entry::short_, {8, 8}},
                                  {259, entry::short_, {1}},
                                  {262, entry::short_, {1}},
                                  {277, entry::short_, {2}},
                                  {284, entry::short_, {1}},
                                  {322, entry::long_, {0xFFFFFFFF}},
                                  {323, entry::short_, {16}},
                                  {324, entry::long_, {data_at}},
                                  {325, entry::long_, {512}},
                                  {338, entry::short_, {2}}},
                                 std::string(512, '\x20')));
}

// A 40 x 6 grey TIFF of samples bits-bit samples a pixel in tiles tile_width pixels wide (libtiff reads any width,
// with a warning). FreeImage's reader of tiles copies the columns of tiles a tile's row of bytes apart, where its
// bitmap packs 8 / bits pixels a byte: from tiles narrower than a byte, it writes past the end of its bitmap.
inline QByteArray narrow_tiled_tiff(int bits, int samples, int tile_width)
{
    const tiff_picture picture = sub_byte_picture(bits, samples, 40, 6, tile_width, 16);
    return to_bytes_of(tiff_file(picture.entries, picture.data));
}

// The picture with the thumbnail in a sub-directory of its directory, as vips writes one.
inline QByteArray tiff_with_thumbnail(tiff_picture picture, tiff_picture thumbnail)
{
    // The picture's pixels, the thumbnail's, then the thumbnail's directory, each at a word.
    std::string data = picture.data;
    data.resize(data.size() + data.size() % 2);
    const std::size_t thumbnail_at = data.size();
    data += thumbnail.data;
    data.resize(data.size() + data.size() % 2);
    const std::size_t directory_at = data.size();
    picture.entries.push_back({330, entry::long_, {data_at + std::int64_t(directory_at)}});
    const std::uint64_t data_offset = 8 + tiff_directory(picture.entries, 8).size();
    tiff_place_data(thumbnail.entries, data_offset + thumbnail_at);
    thumbnail.entries.push_back({254, entry::long_, {1}});
    data += tiff_directory(thumbnail.entries, data_offset + directory_at);
    return to_bytes_of(tiff_file(picture.entries, data));
}

// A width x height uncompressed 12-bit Bayer DNG (an EOS 400D's colour matrix) with the given black and white
// levels.
inline QByteArray bayer_dng(int width, int height, int black, int white)
{
    std::string pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int v = (x * 97 + y * 31) % 4096;
            pixels.push_back(char(v & 0xFF));
            pixels.push_back(char(v >> 8));
        }
    const std::string model = std::string("Canon EOS 400D DIGITAL") + '\0';
    return to_bytes_of(tiff_file({{254, entry::long_, {0}},
                                  {256, entry::short_, {width}},
                                  {257, entry::short_, {height}},
                                  {258, entry::short_, {16}},
                                  {259, entry::short_, {1}},
                                  {262, entry::short_, {32803}},
                                  {271, entry::ascii, {}, std::string("Canon") + '\0'},
                                  {272, entry::ascii, {}, model},
                                  {273, entry::long_, {data_at}},
                                  {277, entry::short_, {1}},
                                  {278, entry::short_, {height}},
                                  {279, entry::long_, {std::int64_t(pixels.size())}},
                                  {284, entry::short_, {1}},
                                  {0x828D, entry::short_, {2, 2}},
                                  {0x828E, entry::byte, {0, 1, 1, 2}},
                                  {0xC612, entry::byte, {1, 4, 0, 0}},
                                  {0xC614, entry::ascii, {}, model},
                                  {0xC61A, entry::short_, {black}},
                                  {0xC61D, entry::short_, {white}},
                                  {0xC621, entry::srational, {1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1}},
                                  {0xC628, entry::rational, {1, 2, 1, 1, 1, 2}},
                                  {0xC65A, entry::short_, {21}}},
                                 pixels));
}

// A 32 x 32 DNG whose black level equals its white level: LibRaw's wavelet denoise never ends on it.
inline QByteArray dng_of_equal_black_and_white()
{
    return bayer_dng(32, 32, 4095, 4095);
}

inline const QString canon_cr2 = "/usr/share/doc/rawtran/IMG_5952.CR2";

// A CR2 cut down to its first rows sensor rows: the lossless JPEG frame of its raw data (IFD3) declares that many rows
// and the file ends a little after their data, so LibRaw decodes a strip of the real file, in a small part of the time
// the whole picture takes. Empty when the bytes are no CR2 with a raw strip.
inline QByteArray cr2_strip(QByteArray file, unsigned rows = 16)
{
    const auto le16 = [&](std::size_t o) {
        return unsigned(std::uint8_t(file[int(o)])) | unsigned(std::uint8_t(file[int(o + 1)])) << 8;
    };
    const auto le32 = [&](std::size_t o) { return le16(o) | le16(o + 2) << 16; };
    const std::size_t size = std::size_t(file.size());
    if (size < 16 || file.mid(8, 2) != "CR")
        return {};
    const std::size_t raw_ifd = le32(12);
    if (raw_ifd + 2 > size)
        return {};
    std::size_t strip = 0, strip_bytes = 0;
    for (unsigned i = 0, count = le16(raw_ifd); i < count && raw_ifd + 14 + 12 * i <= size; ++i) {
        const std::size_t entry = raw_ifd + 2 + 12 * i;
        if (le16(entry) == 0x111)
            strip = le32(entry + 8);
        else if (le16(entry) == 0x117)
            strip_bytes = le32(entry + 8);
    }
    const int frame = file.indexOf("\xFF\xC3", int(strip));
    if (strip == 0 || frame < 0 || std::size_t(frame) + 7 > size)
        return {};
    const unsigned height = unsigned(std::uint8_t(file[frame + 5])) << 8 | std::uint8_t(file[frame + 6]);
    if (height == 0)
        return {};
    file[frame + 5] = char(rows >> 8);
    file[frame + 6] = char(rows & 0xFF);
    file.truncate(int(std::min<std::size_t>(size, strip + strip_bytes * rows * 2 / height)));
    return file;
}

// The Debian sample CR2 with the width of its raw data's slices (tag 0xC640) set to 0: LibRaw divides by it.
inline QByteArray cr2_of_zero_slice_width()
{
    QFile file(canon_cr2);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    const auto le16 = [&](int o) {
        return unsigned(std::uint8_t(bytes[o])) | unsigned(std::uint8_t(bytes[o + 1])) << 8;
    };
    const auto le32 = [&](int o) { return le16(o) | le16(o + 2) << 16; };
    const int raw_ifd = int(le32(12));
    for (unsigned i = 0, count = le16(raw_ifd); i < count; ++i) {
        const int at = raw_ifd + 2 + 12 * int(i);
        if (le16(at) == 0xC640) {
            const int slices = int(le32(at + 8));
            bytes[slices + 2] = 0;
            bytes[slices + 3] = 0;
            return bytes;
        }
    }
    return {};
}

// A small RGB float OpenEXR file cut to its first two thirds.
inline QByteArray truncated_exr()
{
    FIBITMAP* rgbf = FreeImage_AllocateT(FIT_RGBF, 24, 16);
    for (unsigned y = 0; y < 16; ++y) {
        auto* row = reinterpret_cast<FIRGBF*>(FreeImage_GetScanLine(rgbf, int(y)));
        for (unsigned x = 0; x < 24; ++x)
            row[x] = FIRGBF{x / 24.0f, y / 16.0f, 0.5f};
    }
    const QByteArray whole = to_bytes_of(freeimage_encode(rgbf, FIF_EXR, EXR_NONE));
    FreeImage_Unload(rgbf);
    return whole.left(whole.size() * 2 / 3);
}

// A 64 x 64 RGB TIFF whose directory comes first and whose eight strips end halfway through the fifth.
inline QByteArray tiff_cut_in_its_strips()
{
    std::string pixels;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64 * 3; ++x)
            pixels.push_back(char((x * 4 + y) & 0xFF));
    std::vector<std::int64_t> strips, strip_bytes(8, 64 * 3 * 8);
    for (int i = 0; i < 8; ++i)
        strips.push_back(data_at + i * 64 * 3 * 8);
    std::string file = tiff_file({{256, entry::short_, {64}},
                                  {257, entry::short_, {64}},
                                  {258, entry::short_, {8, 8, 8}},
                                  {259, entry::short_, {1}},
                                  {262, entry::short_, {2}},
                                  {273, entry::long_, strips},
                                  {277, entry::short_, {3}},
                                  {278, entry::short_, {8}},
                                  {279, entry::long_, strip_bytes},
                                  {284, entry::short_, {1}}},
                                 pixels);
    file.resize(file.size() - pixels.size() / 2);
    return to_bytes_of(file);
}

// The same cut in a grey TIFF with alpha, which the decoder reads itself as far as it goes (FreeImage's reader gave
// up the picture for a strip it could not read).
inline QByteArray grey_alpha_tiff_cut_in_its_strips()
{
    std::string pixels;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            pixels.push_back(char((x * 4 + y) & 0xFF));
            pixels.push_back(char(0xFF - x));
        }
    std::vector<std::int64_t> strips, strip_bytes(8, 64 * 2 * 8);
    for (int i = 0; i < 8; ++i)
        strips.push_back(data_at + i * 64 * 2 * 8);
    std::string file = tiff_file({{256, entry::short_, {64}},
                                  {257, entry::short_, {64}},
                                  {258, entry::short_, {8, 8}},
                                  {259, entry::short_, {1}},
                                  {262, entry::short_, {1}},
                                  {273, entry::long_, strips},
                                  {277, entry::short_, {2}},
                                  {278, entry::short_, {8}},
                                  {279, entry::long_, strip_bytes},
                                  {284, entry::short_, {1}},
                                  {338, entry::short_, {2}}},
                                 pixels);
    file.resize(file.size() - pixels.size() / 2);
    return to_bytes_of(file);
}

} // namespace damaged_image
