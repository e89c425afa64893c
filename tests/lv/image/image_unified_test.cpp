/*
 * Checks image_unified over its FreeImage, QImage and image_simple kinds: orientation, gamma,
 * black and white stretch, fast scaling, fill, construction and conversion. Many tests start from
 * numbered images, whose pixel values hold their own coordinates, so a moved pixel tells where it
 * came from. Expected values are worked out by hand or, for orientation, looked up through a
 * separate mapping and compared as raw bytes, which serves every pixel depth. Operations that
 * print timings run inside a stdout capture. Tests that change the worker count drop the setting
 * at the end, because it is global.
 */
#include "lv/foundation/exception.h"
#include "lv/image/image_simple.h"

#include <FreeImage.h>
#include <lcms2.h>

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using lv::image_crossbreed;
using lv::image_freeimage;
using lv::image_unified;
using lv::pixel_argb;
using simple_1 = lv::image_simple<1, unsigned char>;
using simple_3 = lv::image_simple<3, unsigned char>;
using simple_4 = lv::image_simple<4, unsigned char>;

// Sets the global worker count entry; 0 only removes it, so later tests find no custom count.
void set_core_count(int n)
{
    lv::global_storage<std::string, int>::remove("custom_core_count");
    if (n != 0)
        lv::global_storage<std::string, int>::set("custom_core_count", n);
}

// Pixel (x, y) of the numbered images holds red x, green y, blue 7, alpha 200.
std::uint32_t numbered(int x, int y)
{
    // Coordinates must stay below 256, or x would run into alpha and y into red. numbered(2, 0) is
    // 0xC8020007.
    return 0xC8000007u | (std::uint32_t(x) << 16) | (std::uint32_t(y) << 8);
}

image_unified<image_freeimage> numbered_freeimage(int w, int h)
{
    image_unified<image_freeimage> image(w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.image.get(x, y) = pixel_argb(numbered(x, y));
    return image;
}

// The pixel at (x, y) of any kind as bytes.
template <typename Impl> std::vector<unsigned char> pixel_bytes(const image_unified<Impl>& image, int x, int y)
{
    // rows_of gives the first row and the stride, so the lookup is the same for each kind. The
    // 64-bit products keep y * stride from overflowing int in large images.
    const lv::detail::pixel_rows rows = lv::detail::rows_of(image.image);
    const int bpp = image.bytes_per_pixel();
    const unsigned char* p = rows.first + std::int64_t(y) * rows.stride + std::int64_t(x) * bpp;
    return std::vector<unsigned char>(p, p + bpp);
}

// Where the result pixel (x, y) of an orientation code comes from in a W x H source.
QPoint orientation_source(int code, int x, int y, int W, int H)
{
    // Codes 5 to 8 swap the axes, so x then runs along the source's height. In a 3 x 2 source,
    // code 6 fills result (0, 0) from (2, 0) and result (1, 2) from (0, 1); code 8 fills (0, 0)
    // from (0, 1). Codes outside 2 to 8 leave each pixel in place.
    switch (code) {
    case 2:
        return {W - 1 - x, y};
    case 3:
        return {W - 1 - x, H - 1 - y};
    case 4:
        return {x, H - 1 - y};
    case 5:
        return {y, x};
    case 6:
        return {W - 1 - y, x};
    case 7:
        return {W - 1 - y, H - 1 - x};
    case 8:
        return {y, H - 1 - x};
    }
    return {x, y};
}

template <typename Impl> void expect_oriented(const image_unified<Impl>& source, int code)
{
    image_unified<Impl> turned = source;
    turned.correct_orientation(code);
    const int W = source.width();
    const int H = source.height();
    const bool swapped = code >= 5 && code <= 8;
    // A failed ASSERT leaves only this helper, not the calling test. It stops here because with a
    // wrong size the pixel loop could read source positions outside the image.
    ASSERT_EQ(turned.width(), swapped ? H : W) << code;
    ASSERT_EQ(turned.height(), swapped ? W : H) << code;
    for (int y = 0; y < turned.height(); ++y)
        for (int x = 0; x < turned.width(); ++x) {
            const QPoint from = orientation_source(code, x, y, W, H);
            ASSERT_EQ(pixel_bytes(turned, x, y), pixel_bytes(source, from.x(), from.y()))
                << "code " << code << " at " << x << "," << y;
        }
}

} // namespace

TEST(image_unified, orientation_codes_on_every_kind_and_depth)
{
    const image_unified<image_freeimage> bitmap = numbered_freeimage(3, 2);
    image_unified<image_freeimage> wide = bitmap;
    ASSERT_TRUE(wide.image.convert_to_64_bits());
    const image_unified<image_crossbreed> crossbreed = bitmap.image.to_crossbreed();
    image_unified<simple_4> simple4;
    simple4.image = simple_4(bitmap.image);
    image_unified<simple_1> simple1;
    simple1.image = simple_1(bitmap.image);
    image_freeimage rgb = bitmap.image;
    // simple_3 throws for a 4-byte bitmap, so the copy is brought down to 3 bytes per pixel first.
    rgb.set_bytes_per_pixel(3);
    image_unified<simple_3> simple3;
    simple3.image = simple_3(rgb);

    // 0, 1 and 9 are outside the turning codes and must leave size and pixels alone.
    for (int code = 0; code <= 9; ++code) {
        expect_oriented(bitmap, code);
        expect_oriented(wide, code);
        expect_oriented(crossbreed, code);
        expect_oriented(simple4, code);
        expect_oriented(simple3, code);
        expect_oriented(simple1, code);
    }
    // Sizes that end inside the turning passes' tiles, on several workers and on one.
    for (const int workers : {0, 1, 3}) {
        set_core_count(workers);
        const image_unified<image_freeimage> large = numbered_freeimage(75, 41);
        image_unified<image_freeimage> large_wide = large;
        ASSERT_TRUE(large_wide.image.convert_to_64_bits());
        for (int code = 2; code <= 8; ++code) {
            expect_oriented(large, code);
            expect_oriented(large_wide, code);
        }
    }
    set_core_count(0);
    // The examples: the top-right pixel moves to the top left with code 6, the bottom left with 8.
    image_unified<image_freeimage> six = bitmap;
    six.correct_orientation(6);
    EXPECT_EQ(six.image.get(0, 0).value(), numbered(2, 0));
    image_unified<image_freeimage> eight = bitmap;
    eight.correct_orientation(8);
    EXPECT_EQ(eight.image.get(0, 0).value(), numbered(0, 1));
}

TEST(image_unified, orientation_keeps_tags_flags_and_profile)
{
    image_unified<image_freeimage> image = numbered_freeimage(4, 3);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    image.image.set_icc_profile(srgb);
    void* adobe = lv::load_adobe_rgb_profile();
    image.image.create_transform(adobe);
    // Little CMS keeps what it needs in the transform, so the profile can be closed as soon as the
    // transform exists.
    cmsCloseProfile(adobe);
    image.exif["Orientation"] = "Rotate 90 CW";
    image.is_jpeg = true;
    image.is_raw = true;
    const unsigned record_size = image.image.get_icc_profile()->size;

    // Codes that turn nothing must leave the bitmap's transform object itself in place, not
    // replace it by an equal one.
    void* const transform = image.image.get_icc_profile_transform();
    for (int code : {0, 1, 9, -3}) {
        image.correct_orientation(code);
        EXPECT_EQ(image.image.get_icc_profile_transform(), transform);
    }
    image.correct_orientation(7);
    EXPECT_EQ(image.width(), 3);
    // The tag is carried over as it is; turning the pixels does not rewrite it.
    EXPECT_EQ(image.exif.at("Orientation"), "Rotate 90 CW");
    EXPECT_TRUE(image.is_jpeg && image.is_raw && !image.is_tiff);
    ASSERT_NE(image.image.get_icc_profile(), nullptr);
    EXPECT_EQ(image.image.get_icc_profile()->size, record_size);
    ASSERT_NE(image.image.get_icc_profile_transform(), nullptr);
    pixel_argb red(0xFFFF0000);
    pixel_argb out;
    cmsDoTransform(image.image.get_icc_profile_transform(), &red, &out, 1);
    // Pure red converted from sRGB to Adobe RGB would come out near 219; 255 tells that the
    // transform does not run that way.
    EXPECT_EQ(out.r, 255); // towards sRGB again
    cmsCloseProfile(srgb);
}

TEST(image_unified, results_do_not_depend_on_the_worker_count)
{
    image_unified<image_freeimage> source = numbered_freeimage(37, 23);
    // Blue varies instead of being 7 everywhere, which spreads the channel sums that
    // adjust_black_white works from.
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            source.image.get(x, y).b = static_cast<unsigned char>((x * 7 + y * 13) % 256);
    image_unified<image_freeimage> wide = source;
    ASSERT_TRUE(wide.image.convert_to_64_bits());

    // Runs the same chains with a given worker count and returns the bytes of all three results: a
    // in 32 bits, b in 64 bits and c scaled from a. Gamma and the stretch both round, so their
    // order is part of the result and must stay the same in each run.
    auto run = [&](int workers) {
        set_core_count(workers);
        image_unified<image_freeimage> a = source;
        a.correct_orientation(6);
        a.gamma(0.45454544f);
        a.adjust_black_white(0.1f);
        image_unified<image_freeimage> b = wide;
        b.adjust_black_white(5.0f);
        b.correct_orientation(7);
        const image_unified<image_freeimage> c = a.scaled_fast(11, 9);
        std::vector<unsigned char> bytes;
        for (const image_unified<image_freeimage>* image :
             std::initializer_list<const image_unified<image_freeimage>*>{&a, &b, &c})
            for (int y = 0; y < image->height(); ++y)
                bytes.insert(bytes.end(), image->image.data_row(y),
                             image->image.data_row(y) + image->width() * image->bytes_per_pixel());
        return bytes;
    };
    testing::internal::CaptureStdout();
    const std::vector<unsigned char> one = run(1);
    EXPECT_EQ(run(2), one);
    EXPECT_EQ(run(3), one);
    testing::internal::GetCapturedStdout();
    set_core_count(0);
}

TEST(image_unified, gamma_values)
{
    image_unified<image_freeimage> image(3, 1, false);
    image.image.get(0, 0) = pixel_argb(0x10000000); // alpha 16, black
    image.image.get(1, 0) = pixel_argb(0x80808080);
    image.image.get(2, 0) = pixel_argb(0xFFFFFFFF);
    image_unified<image_freeimage> same = image;

    testing::internal::CaptureStdout();
    same.gamma(1.0f);
    image.gamma(0.45454544f);
    const std::string report = testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("<- gamma"), std::string::npos);
    EXPECT_NE(report.find("<- 0 calc gamma lut 8bit"), std::string::npos);
    EXPECT_NE(report.find("<- 1 apply lut"), std::string::npos);
    EXPECT_EQ(same.image.get(1, 0).value(), 0x80808080u);
    // 0 and 1 raised to a positive exponent stay as they are, so black and white do not move.
    EXPECT_EQ(image.image.get(0, 0).value(), 0x10000000u);
    EXPECT_EQ(image.image.get(1, 0).value(), 0x80BABABAu); // 128 -> 186, alpha kept
    EXPECT_EQ(image.image.get(2, 0).value(), 0xFFFFFFFFu);

    image_unified<image_freeimage> wide(1, 1, false);
    wide.image.get(0, 0) = pixel_argb(0x80808080);
    ASSERT_TRUE(wide.image.convert_to_64_bits());
    // The pointer is taken before gamma and read after it, so the table has to be applied in
    // place. Each pixel is four 16-bit values with alpha last.
    auto* words = reinterpret_cast<std::uint16_t*>(wide.image.data_row(0));
    words[0] = 32768;
    words[3] = 0x1234;
    testing::internal::CaptureStdout();
    wide.gamma(0.45454544f);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("calc gamma lut 16bit"), std::string::npos);
    // 65535 * (32768 / 65535)^0.45454544 comes to about 47823.85, which is rounded to nearest.
    EXPECT_EQ(words[0], 47824);
    EXPECT_EQ(words[3], 0x1234); // alpha

    image_unified<image_crossbreed> crossbreed(1, 1, false);
    crossbreed.image.get(0, 0) = pixel_argb(0x80808080);
    // This copy is made before gamma runs. If the two still share a QImage buffer, gamma has to
    // detach before writing, or the copy would change too.
    const image_unified<image_crossbreed> shared = crossbreed;
    testing::internal::CaptureStdout();
    crossbreed.gamma(0.45454544f);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(crossbreed.image.get(0, 0).value(), 0x80BABABAu);
    EXPECT_EQ(shared.image.pixel(0, 0), 0x80808080u);
}

TEST(image_unified, unsupported_depths_are_reported_and_left_alone)
{
    image_unified<image_freeimage> rgb = numbered_freeimage(2, 2);
    rgb.image.set_bytes_per_pixel(3);
    const std::vector<unsigned char> before = pixel_bytes(rgb, 1, 1);
    image_unified<simple_1> grey(2, 2, true);
    struct Case
    {
        std::function<void()> call;
        const char* message;
    };
    // An unsupported depth is reported on standard output and does not throw, so the calls run
    // without a try block. The lambdas hold references to the images above.
    const Case cases[] = {
        {[&] { rgb.gamma(0.5f); },
         "gamma does not support images with 3 bytes per pixel. Only 4 or 8 bytes per pixel are supported.\n"},
        {[&] { rgb.adjust_black_white(0.1f); },
         "adjust_black_white does not support images with 3 bytes per pixel. Only 4 or 8 bytes per pixel are "
         "supported.\n"},
        {[&] { grey.gamma(0.5f); },
         "gamma does not support images with 1 bytes per pixel. Only 4 or 8 bytes per pixel are supported.\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        c.call();
        const std::string out = testing::internal::GetCapturedStdout();
        // Compared as a prefix, so further output after the message, such as a timing line, does
        // not matter.
        EXPECT_EQ(out.substr(0, std::strlen(c.message)), c.message);
    }
    EXPECT_EQ(pixel_bytes(rgb, 1, 1), before);
}

TEST(image_unified, black_and_white_stretch)
{
    struct Case
    {
        std::uint32_t pixel; // every pixel of a uniform 4 x 4 image
        std::uint32_t expected;
    };
    // Levels are channel sums divided by 3: in the first case bins 59 and 61 give 19.67 and 20.33.
    // Red 10 lies below and becomes 0, blue 30 lies above and becomes 255, and green 20 becomes a
    // third times 382.5 = 127.5, cut to 127 (0x7F). Alpha 0x40 is kept.
    const Case cases[] = {
        // Sum 60: black bin 59, white bin 61, scale 255 / (2/3).
        {0x400A141E, 0x40007FFF},
        {0xFF000000, 0xFF000000}, // bin 0 keeps black at 0
        {0xFFFFFFFF, 0xFFFFFFFF}, // top bin keeps white at the top
    };
    for (const Case& c : cases) {
        image_unified<image_freeimage> image(4, 4, true);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                image.image.get(x, y) = pixel_argb(c.pixel);
        testing::internal::CaptureStdout();
        image.adjust_black_white(0.1f);
        const std::string report = testing::internal::GetCapturedStdout();
        EXPECT_NE(report.find("<- 2 adjust image"), std::string::npos);
        EXPECT_EQ(image.image.get(3, 3).value(), c.expected) << std::hex << c.pixel;
    }

    // A grey ramp with 8 pixels per level; 2 per cent (40 pixels) clip at each end: the black
    // level lies between 4 and 5, the white level between 250 and 251.
    image_unified<image_freeimage> ramp(256, 8, true);
    // 256 * 8 = 2048 pixels, of which 2 per cent is 40.96, cut to 40: five levels of 8 pixels at
    // each end, 0 to 4 and 251 to 255.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 256; ++x)
            ramp.image.get(x, y) = pixel_argb(0x7F000000u | std::uint32_t(x) * 0x010101u);
    image_unified<image_freeimage> wide_ramp = ramp;
    ASSERT_TRUE(wide_ramp.image.convert_to_64_bits());
    const std::uint16_t wide_alpha = reinterpret_cast<const std::uint16_t*>(wide_ramp.image.data_row(0))[3];
    testing::internal::CaptureStdout();
    ramp.adjust_black_white(2.0f);
    wide_ramp.adjust_black_white(2.0f);
    testing::internal::GetCapturedStdout();
    // Levels up to 4 are clipped to 0 and those from 251 on to 255; 250 falls just short and gives
    // 254, and the middle of the ramp, 128, stays at 128.
    EXPECT_EQ(ramp.image.get(4, 0).value(), 0x7F000000u);
    EXPECT_EQ(ramp.image.get(251, 7).value(), 0x7FFFFFFFu);
    EXPECT_EQ(ramp.image.get(250, 7).r, 254);
    EXPECT_EQ(ramp.image.get(128, 3).r, 128);
    const auto* first = reinterpret_cast<const std::uint16_t*>(wide_ramp.image.data_row(0));
    // The index counts 16-bit values, four per pixel: 4 * 4 is the first channel of pixel 4.
    EXPECT_EQ(first[4 * 4], 0);
    EXPECT_EQ(first[252 * 4], 65535);
    EXPECT_EQ(first[252 * 4 + 3], wide_alpha);

    // 64-bit white only: counted in the top bin, so white stays white.
    image_unified<image_freeimage> white(3, 3, true);
    ASSERT_TRUE(white.image.convert_to_64_bits());
    for (int y = 0; y < 3; ++y)
        std::fill_n(reinterpret_cast<std::uint16_t*>(white.image.data_row(y)), 12, std::uint16_t(65535));
    testing::internal::CaptureStdout();
    white.adjust_black_white(0.1f);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(reinterpret_cast<const std::uint16_t*>(white.image.data_row(2))[8], 65535);
}

TEST(image_unified, scaled_fast_sampling)
{
    // 32 bits: 10-bit fixed point with 1.5 steps added.
    const image_unified<image_freeimage> source = numbered_freeimage(4, 4);
    const image_unified<image_freeimage> half = source.scaled_fast(2, 2);
    ASSERT_EQ(half.width(), 2);
    // Going from 4 to 2 takes source columns and rows 1 and 3; the QImage kind further down takes
    // 0 and 2 for the same sizes.
    EXPECT_EQ(half.image.get(0, 0).value(), numbered(1, 1));
    EXPECT_EQ(half.image.get(1, 0).value(), numbered(3, 1));
    EXPECT_EQ(half.image.get(0, 1).value(), numbered(1, 3));
    EXPECT_EQ(half.image.get(1, 1).value(), numbered(3, 3));

    image_unified<image_freeimage> tagged = numbered_freeimage(100, 100);
    tagged.exif["Make"] = "x";
    tagged.is_tiff = true;
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    tagged.image.set_icc_profile(srgb);
    cmsCloseProfile(srgb);
    // Targets of 0 and -4 give 10 x 10 here instead of an empty image, and the pixels come without
    // tags, flags or profile.
    const image_unified<image_freeimage> small = tagged.scaled_fast(0, -4);
    EXPECT_EQ(small.width(), 10);
    EXPECT_EQ(small.height(), 10);
    EXPECT_TRUE(small.exif.empty());
    EXPECT_FALSE(small.is_tiff);
    EXPECT_EQ(small.image.get_icc_profile_handle(), nullptr);
    // A 2 x 50 source asked for 7 x 7, wider than itself, keeps both its sizes.
    const image_unified<image_freeimage> narrow = numbered_freeimage(2, 50).scaled_fast(7, 7);
    EXPECT_EQ(narrow.width(), 2);
    EXPECT_EQ(narrow.height(), 50);

    // 8 bits: rounded single-precision steps; source 5 wide to 2: columns 0 and 3.
    image_unified<image_freeimage> grey;
    grey.image = image_freeimage(5, 5, lv::pixel_w(0));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            grey.image.get_8bit(x, y) = static_cast<unsigned char>(x * 10 + y);
    const image_unified<image_freeimage> grey_small = grey.scaled_fast(2, 2);
    ASSERT_EQ(grey_small.image.bytes_per_pixel(), 1);
    // The step is 5 / 2 = 2.5, so index 1 rounds to 3. Pixels hold x * 10 + y: column 3 of row 0
    // is 30, and column 3 of row 3 is 33.
    EXPECT_EQ(grey_small.image.get_8bit(1, 0), 30);
    EXPECT_EQ(grey_small.image.get_8bit(1, 1), 33);

    // A 64-bit source is resized with the same steps instead of failing on a worker.
    image_unified<image_freeimage> wide = source;
    ASSERT_TRUE(wide.image.convert_to_64_bits());
    image_unified<image_freeimage> wide_half = wide.scaled_fast(2, 2);
    ASSERT_EQ(wide_half.image.bytes_per_pixel(), 8);
    ASSERT_TRUE(wide_half.image.convert_to_32_bits());
    EXPECT_EQ(wide_half.image.get(1, 0).value(), numbered(3, 1));

    // The QImage-backed kind truncates single-precision steps.
    const image_unified<image_crossbreed> crossbreed = source.image.to_crossbreed();
    // Here a height of 0 becomes 1, where the FreeImage kind above gave 10.
    const image_unified<image_crossbreed> one = crossbreed.scaled_fast(1, 0);
    ASSERT_EQ(one.image.width(), 1);
    ASSERT_EQ(one.image.height(), 1);
    EXPECT_EQ(one.image.pixel(0, 0), numbered(0, 0));
    const image_unified<image_crossbreed> quarter = crossbreed.scaled_fast(2, 2);
    EXPECT_EQ(quarter.image.pixel(1, 1), numbered(2, 2));
    EXPECT_TRUE(image_unified<image_crossbreed>().scaled_fast(5, 5).image.isNull());
}

TEST(image_unified, fill_writes_own_pixels)
{
    image_unified<image_crossbreed> image(3, 2, true);
    const image_unified<image_crossbreed> other = image;
    image_unified<image_crossbreed> shared;
    // Assigning only the inner QImage makes both objects refer to one buffer. fill must detach
    // before writing, or image would turn to 0x11223344 as well.
    shared.image = image.image;
    shared.fill(pixel_argb(0x11223344));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(shared.image.pixel(x, y), 0x11223344u);
            EXPECT_EQ(image.image.pixel(x, y), 0xFF000000u);
        }
    EXPECT_EQ(other.image.pixel(0, 0), 0xFF000000u);
}

TEST(image_unified, construction_of_every_kind)
{
    EXPECT_EQ(image_unified<image_freeimage>(2, 2, true).image.get(1, 1).value(), 0xFF000000u);
    EXPECT_EQ(image_unified<image_freeimage>(2, 2, false).image.get(1, 1).value(), 0u);
    EXPECT_EQ(image_unified<image_crossbreed>(2, 2, true).image.pixel(1, 1), 0xFF000000u);
    EXPECT_EQ(image_unified<image_crossbreed>(2, 2, false).image.format(), QImage::Format_ARGB32);
    const image_unified<simple_4> four(3, 3, true);
    EXPECT_EQ(reinterpret_cast<const pixel_argb*>(four.image.data)[8].value(), 0xFF000000u);
    const image_unified<simple_1> one(3, 3, true);
    EXPECT_EQ(one.image.data[8], 0);
    for (int w : {0, 5}) {
        const image_unified<simple_4> empty(w, 0, true);
        EXPECT_EQ(empty.image.memory, nullptr);
        EXPECT_EQ(empty.image.pixel_count, 0);
    }

    // The block: 16-byte aligned data 1 to 16 bytes into it.
    for (int w = 1; w < 20; ++w) {
        const image_unified<simple_3> image(w, 1, false);
        // data sits at a multiple of 16 and never at the block's own address: a block address
        // ending in hex 8 gives a lead of 8, one ending in 0 a full 16.
        const std::ptrdiff_t lead = image.image.data - static_cast<unsigned char*>(image.image.memory);
        EXPECT_GE(lead, 1);
        EXPECT_LE(lead, 16);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image.image.data) % 16, 0u);
    }

    // QImage kinds keep their format; a move keeps the source's pixels but takes its tags.
    QImage rgb32(2, 2, QImage::Format_RGB32);
    rgb32.fill(0xFF102030);
    image_unified<image_crossbreed> from_rgb32(rgb32);
    EXPECT_EQ(from_rgb32.image.format(), QImage::Format_RGB32);
    EXPECT_EQ(image_unified<image_crossbreed>(QImage(3, 3, QImage::Format_Indexed8)).image.format(),
              QImage::Format_Indexed8);
    from_rgb32.exif["Model"] = "m";
    from_rgb32.is_jpeg = true;
    image_unified<image_crossbreed> moved(std::move(from_rgb32));
    EXPECT_TRUE(from_rgb32.exif.empty());
    EXPECT_EQ(from_rgb32.image.pixel(1, 1), 0xFF102030u);
    EXPECT_EQ(moved.exif.at("Model"), "m");
    EXPECT_TRUE(moved.is_jpeg);
    image_unified<image_crossbreed> copy = moved;
    copy.image.get(0, 0) = pixel_argb(0xFFFFFFFF);
    EXPECT_EQ(moved.image.pixel(0, 0), 0xFF102030u);
    // Coordinates outside the image are clamped per axis: in the 2 x 2 image x = -4 becomes 0 and
    // y = 9 becomes 1.
    EXPECT_EQ(copy.image.get(-4, 9).value(), copy.image.pixel(0, 1));
}

TEST(image_unified, simple_kinds_from_images_and_files)
{
    const image_freeimage bitmap(2, 1, pixel_argb(0xFF0A141E)); // r 10, g 20, b 30
    image_freeimage rgb = bitmap;
    ASSERT_TRUE(rgb.set_bytes_per_pixel(3));
    const simple_3 from_bitmap(rgb);
    // From a bitmap the bytes are in the order blue, green, red; from a file, below, the same
    // colour comes as red, green, blue.
    EXPECT_EQ((std::vector<unsigned char>(from_bitmap.data, from_bitmap.data + 3)),
              (std::vector<unsigned char>{30, 20, 10}));
    EXPECT_EQ(simple_1(bitmap).data[1], 20);
    EXPECT_EQ(reinterpret_cast<const pixel_argb*>(simple_4(bitmap).data)[1].value(), 0xFF0A141Eu);
    // The failure is the exception's to report: nothing is printed when it is made.
    testing::internal::CaptureStderr();
    try {
        // The braces matter: simple_3(bitmap); would declare a new variable named bitmap instead
        // of converting the existing one. The bitmap has 4 bytes per pixel, which simple_3
        // refuses.
        simple_3{bitmap};
        ADD_FAILURE() << "no exception";
    } catch (const lv::exception& e) {
        EXPECT_STREQ(e.what(), "ERROR: unsupported image conversion.");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // The directory is deleted with its contents when dir goes out of scope, so it has to outlive
    // the reads.
    QTemporaryDir dir;
    const QString path = dir.filePath("pixels.png");
    QImage png(2, 1, QImage::Format_ARGB32);
    png.fill(0xFF0A141E);
    ASSERT_TRUE(png.save(path));
    // Blanks around the path are dropped before the file is opened.
    const simple_3 from_file(" " + path + " ");
    EXPECT_EQ((std::vector<unsigned char>(from_file.data, from_file.data + 3)),
              (std::vector<unsigned char>{10, 20, 30}));
    EXPECT_EQ(simple_1(path).data[0], 20);
    // A file that does not exist gives an empty image and no exception.
    EXPECT_EQ(simple_4(dir.filePath("missing.png")).width, 0);
    const image_unified<image_crossbreed> crossbreed = simple_4(path).to_crossbreed();
    EXPECT_EQ(crossbreed.image.pixel(1, 0), 0xFF0A141Eu);
    EXPECT_EQ(image_crossbreed(path).pixel(0, 0), 0xFF0A141Eu);
    EXPECT_TRUE(image_crossbreed(dir.filePath("missing.png")).isNull());
}
