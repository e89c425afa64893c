/*
 * Checks translated and fill on the image kinds, the shifts against a reference that looks up each
 * destination pixel on its own. The typed tests shift or fill random pixels and compare the bytes
 * read back, also with different worker counts, and check which metadata a result carries. The
 * untyped tests cover an 8-bit FreeImage bitmap, which both operations refuse, and a QImage buffer
 * with a second owner.
 */
#include "lv/foundation/exception.h"
#include "lv/image/image_simple.h"
#include "lv/image/operation_test_kinds.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace operation_test;

template <typename Image> using translation = pinned_bands<Image>;
TYPED_TEST_SUITE(translation, all_kinds);

// Destination (x, y) takes source (x + dx, y - dy) when inside, the fill value otherwise.
plain reference_translated(const plain& source, long long dx, long long dy, const unsigned char* fill)
{
    plain result = source;
    for (int y = 0; y < source.h; ++y)
        for (int x = 0; x < source.w; ++x) {
            // 64 bits wide, since x + dx and y - dy would overflow int for the INT_MAX and INT_MIN
            // shifts.
            const long long sx = x + dx;
            const long long sy = y - dy;
            const bool inside = sx >= 0 && sx < source.w && sy >= 0 && sy < source.h;
            std::memcpy(result.at(x, y), inside ? source.at(int(sx), int(sy)) : fill, std::size_t(source.bpp));
        }
    return result;
}

TYPED_TEST(translation, shifts_match_the_reference)
{
    constexpr int bpp = kind_bpp<TypeParam>();
    const int w = 7;
    const int h = 5;
    const plain source = random_plain(w, h, bpp, 11);
    // The reference copies the first bpp bytes in memory order, so on a little-endian machine a
    // one-byte kind is filled with 0xF0.
    const std::uint32_t fill_bytes = 0x80C0E0F0u;
    const auto fill = colour<TypeParam>(fill_bytes);
    struct Case
    {
        int dx, dy;
    };
    // A shift of w or h moves everything out and leaves only fill. {6, -4} keeps one pixel:
    // destination (0, 0) takes source (6, 4), the last of the 7 x 5 pixels.
    const Case cases[] = {{1, 0},  {0, 1}, {-2, -3}, {3, 2},       {w, 0},       {0, -h},
                          {-w, 0}, {0, h}, {6, -4},  {INT_MIN, 0}, {0, INT_MAX}, {INT_MAX, INT_MIN}};
    const TypeParam image = make<TypeParam>(source);
    for (const Case& c : cases) {
        const TypeParam result = image.translated(c.dx, c.dy, fill);
        EXPECT_EQ(read(result),
                  reference_translated(source, c.dx, c.dy, reinterpret_cast<const unsigned char*>(&fill_bytes)))
            << c.dx << "," << c.dy;
        expect_new_image(result);
    }
    EXPECT_EQ(read(image), source);
}

TYPED_TEST(translation, bands_do_not_change_the_result)
{
    // 29 rows divide evenly by neither 4 nor 7, so the bands cannot all have the same height.
    const plain source = random_plain(13, 29, kind_bpp<TypeParam>(), 5);
    const TypeParam image = make<TypeParam>(source);
    std::vector<plain> results;
    for (int workers : {1, 4, 7}) {
        set_workers(workers);
        results.push_back(read(image.translated(-3, 5, colour<TypeParam>(0x01020304))));
    }
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(results[2], results[0]);
}

TYPED_TEST(translation, no_shift_is_a_copy_with_its_metadata)
{
    TypeParam image = make<TypeParam>(random_plain(4, 3, kind_bpp<TypeParam>(), 2));
    give_metadata(image);
    // A shift by (0, 0) keeps exif, flags and, for FreeImage, the ICC profile; the shift by (1, 0)
    // below is checked as a new image instead.
    const TypeParam same = image.translated(0, 0, colour<TypeParam>(0));
    EXPECT_EQ(read(same), read(image));
    EXPECT_EQ(same.exif, image.exif);
    EXPECT_TRUE(same.is_jpeg);
    EXPECT_TRUE(same.is_raw);
    if constexpr (std::is_same_v<TypeParam, freeimage>) {
        EXPECT_NE(same.image.get_icc_profile_handle(), nullptr);
    }
    expect_new_image(image.translated(1, 0, colour<TypeParam>(0)));

    const TypeParam empty;
    const TypeParam shifted = empty.translated(2, 1, colour<TypeParam>(0));
    EXPECT_EQ(shifted.width(), 0);
    EXPECT_EQ(shifted.height(), 0);
}

TYPED_TEST(translation, fill_writes_every_byte)
{
    constexpr int bpp = kind_bpp<TypeParam>();
    TypeParam image = make<TypeParam>(random_plain(9, 7, bpp, 4));
    const std::uint32_t bytes = 0x00A1B2C3u; // alpha 0 over random alpha
    // fill replaces bytes instead of blending: with alpha 0 a blend would leave the old pixels.
    image.fill(colour<TypeParam>(bytes));
    const plain result = read(image);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(std::memcmp(result.at(x, y), &bytes, bpp), 0) << x << "," << y;
    TypeParam empty;
    empty.fill(colour<TypeParam>(bytes));
    EXPECT_EQ(empty.width(), 0);
}

TEST(translation_refusals, freeimage_needs_32_bits)
{
    freeimage grey = make<freeimage>(random_plain(4, 4, 1, 8));
    const plain before = read(grey);
    testing::internal::CaptureStderr();
    EXPECT_THROW(grey.fill(lv::pixel_argb(0xFFFFFFFF)), lv::exception);
    EXPECT_THROW(grey.translated(1, 1, lv::pixel_argb(0)), lv::exception);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(read(grey), before);
}

TEST(translation_sharing, fill_detaches_a_shared_qimage)
{
    crossbreed image = make<crossbreed>(random_plain(3, 3, 4, 1));
    // QImage copies share one buffer until a write, so fill has to detach first; before is a deep
    // copy that cannot change along with shared.
    const QImage shared = image.image;
    const QImage before = shared.copy();
    image.fill(lv::pixel_argb(0xFF00FF00));
    EXPECT_EQ(shared, before);
    EXPECT_EQ(image.image.pixel(2, 2), 0xFF00FF00u);
}

} // namespace
