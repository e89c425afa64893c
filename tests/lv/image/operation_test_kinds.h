#pragma once

// Shared by the tests of the image operations: every image kind built from and read back into
// a plain block of bytes, so that each operation can be compared with a scalar reference.

#include "lv/foundation/global_storage.h"
#include "lv/image/image_simple.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace operation_test {

using freeimage = lv::image_unified<lv::image_freeimage>;
using crossbreed = lv::image_unified<lv::image_crossbreed>;
using simple_1 = lv::image_unified<lv::image_simple<1, unsigned char>>;
using simple_3 = lv::image_unified<lv::image_simple<3, unsigned char>>;
using simple_4 = lv::image_unified<lv::image_simple<4, unsigned char>>;

// Tightly packed rows of bpp bytes per pixel, row 0 first.
struct plain
{
    int w = 0;
    int h = 0;
    int bpp = 4;
    std::vector<unsigned char> bytes;

    unsigned char* at(int x, int y) { return bytes.data() + (std::size_t(y) * w + x) * bpp; }
    const unsigned char* at(int x, int y) const { return bytes.data() + (std::size_t(y) * w + x) * bpp; }
    bool operator==(const plain& o) const { return w == o.w && h == o.h && bpp == o.bpp && bytes == o.bytes; }
};

inline plain random_plain(int w, int h, int bpp, unsigned seed)
{
    plain p{w, h, bpp, std::vector<unsigned char>(std::size_t(w) * h * bpp)};
    std::mt19937 engine(seed);
    for (unsigned char& b : p.bytes)
        b = static_cast<unsigned char>(engine() & 0xFF);
    return p;
}

// The number of bytes per pixel of a kind in these tests (the FreeImage kind: 4 unless made
// with 1).
template <typename Image> constexpr int kind_bpp()
{
    if constexpr (std::is_same_v<Image, simple_1>)
        return 1;
    else if constexpr (std::is_same_v<Image, simple_3>)
        return 3;
    else
        return 4;
}

template <typename Image> Image make(const plain& p)
{
    Image image(p.w, p.h, false);
    if constexpr (std::is_same_v<Image, freeimage>)
        if (p.bpp == 1)
            image.image = lv::image_freeimage(p.w, p.h, lv::pixel<1, unsigned char>(0));
    if constexpr (std::is_same_v<Image, crossbreed>)
        if (!image.image.isNull())
            image.image.QImage::bits();
    const lv::detail::pixel_rows rows = lv::detail::rows_of(image.image);
    for (int y = 0; y < rows.height; ++y)
        std::memcpy(rows.first + y * rows.stride, p.at(0, y), std::size_t(p.w) * p.bpp);
    return image;
}

template <typename Image> plain read(const Image& image)
{
    plain p{image.width(), image.height(), image.bytes_per_pixel(), {}};
    if (p.bpp == 0)
        p.bpp = 4;
    p.bytes.resize(std::size_t(p.w) * p.h * p.bpp);
    const lv::detail::pixel_rows rows = lv::detail::rows_of(image.image);
    for (int y = 0; y < rows.height; ++y)
        std::memcpy(p.at(0, y), rows.first + y * rows.stride, std::size_t(p.w) * p.bpp);
    return p;
}

// Pins the number of bands so that results do not depend on the machine; 0 restores the
// hardware default.
inline void set_workers(int n)
{
    lv::global_storage<std::string, int>::remove("custom_core_count");
    if (n != 0)
        lv::global_storage<std::string, int>::set("custom_core_count", n);
}

// Typed tests run with three bands, whatever the machine.
template <typename Image> class pinned_bands : public testing::Test
{
protected:
    void SetUp() override { set_workers(3); }
    void TearDown() override { set_workers(0); }
};

// The colour of a kind from four bytes (the first bytes of the pixel).
template <typename Image> typename Image::pixel_type colour(std::uint32_t bytes)
{
    typename Image::pixel_type c;
    static_assert(sizeof(c) <= 4, "pixels of at most four bytes");
    std::memcpy(static_cast<void*>(&c), &bytes, sizeof(c));
    return c;
}

// A freshly made image carries no tags, no file-kind flags and (FreeImage kind) no profile.
template <typename Image> void expect_new_image(const Image& image)
{
    EXPECT_TRUE(image.exif.empty());
    EXPECT_FALSE(image.is_jpeg);
    EXPECT_FALSE(image.is_tiff);
    EXPECT_FALSE(image.is_raw);
    if constexpr (std::is_same_v<Image, freeimage>) {
        EXPECT_EQ(image.image.get_icc_profile_handle(), nullptr);
    }
}

// Tags, flags and a profile, as a loaded JPEG would carry them.
template <typename Image> void give_metadata(Image& image)
{
    image.exif[QStringLiteral("Exif.Image.Make")] = QStringLiteral("Maker");
    image.is_jpeg = true;
    image.is_raw = true;
    if constexpr (std::is_same_v<Image, freeimage>) {
        lv::image_freeimage::profile_ptr srgb = lv::create_srgb_profile();
        image.image.set_icc_profile(srgb.get());
    }
}

using four_byte_kinds = testing::Types<freeimage, crossbreed, simple_4>;
using all_kinds = testing::Types<freeimage, crossbreed, simple_1, simple_3, simple_4>;
using scaling_kinds = testing::Types<freeimage, crossbreed, simple_1, simple_4>;

} // namespace operation_test
