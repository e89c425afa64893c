/*
 * Checks image_freeimage: clamped pixel access, depth conversions, ICC profiles, colour
 * transforms, generation numbers and the exchange with QImage. Many tests take numbered_image(),
 * whose pixels encode their own position, and give it a profile with attach_record(), which also
 * builds a forward and a reverse transform; transformed() then shows where a transform leads. A
 * transform fits one pixel format only, so a depth change drops it while the profile record stays,
 * and create_transform() has to be called again. Profile handles a test opens through Little CMS
 * remain its own to close.
 */
#include "lv/foundation/toolkit_assert.h"
#include "lv/image/icc_numbers.h"
#include "lv/image/image_simple.h"
#include "lv/image/monitor_profile_helper.h"

#include "icc_test_support.h"

#include <FreeImage.h>
#include <lcms2.h>

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using lv::image_freeimage;
using lv::pixel_argb;

// A w x h 32-bit image whose pixel (x, y) holds 0xFF000000 + x * 256 + y.
image_freeimage numbered_image(int w, int h)
{
    // x lands in the green byte and y in the blue one, so (3, 2) holds 0xFF000302. Sizes up to 256
    // each way keep all pixels distinct.
    image_freeimage image(w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.get(x, y) = pixel_argb(0xFF000000u + std::uint32_t(x) * 256u + std::uint32_t(y));
    return image;
}

void attach_record(image_freeimage& image, std::vector<unsigned char>& bytes)
{
    // The record is a local that points at the caller's bytes, so the image has to take what it
    // needs before this function returns.
    FIICCPROFILE record{};
    record.data = bytes.data();
    record.size = static_cast<DWORD>(bytes.size());
    image.set_icc_profile(&record);
}

// The transform's output for one BGRA pixel.
pixel_argb transformed(void* transform, pixel_argb in)
{
    // The output starts with a recognisable value, so a channel the transform does not write shows
    // up, for instance alpha as 0x12. Only transforms with 4-byte pixels on both sides may be
    // passed; the count of 1 is in pixels.
    pixel_argb out(0x12345678);
    cmsDoTransform(transform, &in, &out, 1);
    return out;
}

std::string thrown_text(const std::function<void()>& call)
{
    // Only assertion failures become text; other exceptions pass through. Without a failure the
    // result is empty, no search text is found in it, and the caller's check fails as it should.
    try {
        call();
    } catch (const lv::assertion_failure& failure) {
        return failure.what();
    }
    return {};
}

} // namespace

TEST(image_freeimage, clamped_access_lands_on_the_nearest_edge_pixel)
{
    const image_freeimage image = numbered_image(4, 3);
    struct Case
    {
        int x, y, expected_x, expected_y;
    };
    // Each coordinate is clamped by itself: in a 4 x 3 image (14, 13) becomes (3, 2), while (-5,
    // 1) keeps its row and becomes (0, 1).
    const Case cases[] = {{-5, 3, 0, 2}, {-5, 1, 0, 1}, {14, 13, 3, 2}, {2, -1, 2, 0}, {1, 1, 1, 1}, {3, 2, 3, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(image.get(c.x, c.y).value(), 0xFF000000u + std::uint32_t(c.expected_x) * 256u + c.expected_y)
            << c.x << "," << c.y;

    const image_freeimage grey(5, 3, lv::pixel_w(7));
    // Writing is clamped in the same way and works through a const image: (9, -2) lands on (4, 0)
    // of the 5 x 3 image.
    grey.get_8bit(9, -2) = 9;
    EXPECT_EQ(grey.get_8bit(4, 0), 9);
}

TEST(image_freeimage, fill_constructors_and_state)
{
    const image_freeimage grey(5, 3, lv::pixel<1, unsigned char>(7));
    ASSERT_EQ(grey.bytes_per_pixel(), 1);
    // FreeImage aligns rows to 4 bytes, so 5 one-byte pixels take 8. Filling 15 bytes in one run
    // would miss part of the later rows.
    EXPECT_GT(grey.bytes_per_line(), 5); // padded rows are filled one by one
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(grey.get_8bit(x, y), 7);
    EXPECT_TRUE(grey);

    // With true as the third argument the pixels start as zero, alpha included; with a pixel there
    // they start as that pixel.
    const image_freeimage zero(3, 2, true);
    const image_freeimage red(3, 2, pixel_argb(0xFFFF0000));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(zero.get(x, y).value(), 0u);
            EXPECT_EQ(red.get(x, y).value(), 0xFFFF0000u);
        }
    // 3 x 2 pixels of 4 bytes make 24. Rows are 12 bytes apart and row 0 comes first, so here the
    // pixels lie in memory without gaps.
    EXPECT_EQ(red.size(), 24);
    EXPECT_EQ(red.data(), red.data_row(0));
    EXPECT_EQ(red.data_row(1) - red.data_row(0), 12);

    const image_freeimage empty;
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.width(), 0);
    // A zero width gives an empty image that tests as false, not an error.
    EXPECT_FALSE(image_freeimage(0, 5, true));
}

TEST(image_freeimage, depth_assertions_name_the_expression)
{
    const image_freeimage grey(2, 2, lv::pixel_w(1));
    // The quoted condition tells which check failed: get() needs 4-byte pixels and this image has
    // 1 byte each.
    EXPECT_NE(thrown_text([&] { grey.get(0, 0); }).find("assert \"bpp_==4\" failed at "), std::string::npos);
    EXPECT_NE(thrown_text([&] { grey.to_image_access_argb32(); }).find("\"bytes_per_pixel()==4\""), std::string::npos);
    image_freeimage wide(2, 2, true);
    // Three bytes per pixel are a depth an image may have, but convert_to_8_bits() starts only
    // from 4 or 8.
    wide.set_bytes_per_pixel(3);
    EXPECT_NE(thrown_text([&] { wide.convert_to_8_bits(); }).find("\"bpp==4||bpp==8\""), std::string::npos);

    // An empty image does not run into the depth assertion; it gives a null view of size 0, which
    // callers must be ready for.
    const lv::image_access_argb32 none = image_freeimage().to_image_access_argb32();
    EXPECT_EQ(none.data, nullptr);
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);
    const image_freeimage image = numbered_image(3, 2);
    const lv::image_access_argb32 view = image.to_image_access_argb32();
    EXPECT_EQ(view.width, 3);
    EXPECT_EQ(view.height, 2);
    EXPECT_EQ(view.extra, 0);
    EXPECT_EQ(view.at(2, 1).value(), image.get(2, 1).value());
}

TEST(image_freeimage, depth_changes)
{
    struct Case
    {
        int n, expected_bytes;
    };
    // 5 and 0 are no usable pixel sizes; both end as 4 bytes, and the call still returns true.
    const Case cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {6, 6}, {8, 8}, {5, 4}, {0, 4}};
    for (const Case& c : cases) {
        image_freeimage image = numbered_image(5, 3);
        EXPECT_TRUE(image.set_bytes_per_pixel(c.n));
        EXPECT_EQ(image.bytes_per_pixel(), c.expected_bytes) << c.n;
        EXPECT_EQ(image.width(), 5);
        EXPECT_EQ(image.height(), 3);
    }

    // 32 -> 64 -> 32 keeps the bytes (FreeImage takes the high byte going down).
    image_freeimage image = numbered_image(4, 3);
    ASSERT_TRUE(image.convert_to_64_bits());
    ASSERT_EQ(image.bytes_per_pixel(), 8);
    // At 16 bits per channel FreeImage stores red first, unlike the blue-first 32-bit pixels.
    // Index 3 * 4 is therefore the red word of pixel x = 3, and the high byte of each word holds
    // the former 8-bit value.
    const auto* words = reinterpret_cast<const std::uint16_t*>(image.data_row(2));
    EXPECT_EQ(words[3 * 4 + 0] >> 8, 0);   // red
    EXPECT_EQ(words[3 * 4 + 1] >> 8, 3);   // green: x
    EXPECT_EQ(words[3 * 4 + 2] >> 8, 2);   // blue: y
    EXPECT_EQ(words[3 * 4 + 3] >> 8, 255); // alpha
    ASSERT_TRUE(image.convert_to_32_bits());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(image.get(x, y).value(), 0xFF000000u + std::uint32_t(x) * 256u + std::uint32_t(y));

    // Grey: (b + g + r) / 3 at 32 bits, (r + g + b) / 768 at 64 bits.
    image_freeimage colour(1, 1, pixel_argb(0xFF0A1430)); // r 10, g 20, b 48
    // Copied before either conversion, so that both depths start from the same colour.
    image_freeimage colour64 = colour;
    ASSERT_TRUE(colour64.convert_to_64_bits());
    ASSERT_TRUE(colour.convert_to_8_bits());
    ASSERT_TRUE(colour64.convert_to_8_bits());
    // Both ways give 26: (48 + 20 + 10) / 3 = 26 exactly, and (2570 + 5140 + 12336) / 768 = 26.1,
    // cut off. Widening repeats each byte, 0x0A becoming 0x0A0A, which is why the divisor is 3 *
    // 256.
    EXPECT_EQ(colour.get_8bit(0, 0), 26);
    EXPECT_EQ(colour64.get_8bit(0, 0), (0x0A0A + 0x1414 + 0x3030) / 768);
}

TEST(image_freeimage, a_conversion_freeimage_cannot_make_keeps_the_image)
{
    image_freeimage image = numbered_image(4, 3);
    ASSERT_TRUE(image.set_bytes_per_pixel(2)); // 16-bit grey, which FreeImage does not take to 32 bits
    testing::internal::CaptureStderr();
    // Failure shows as a false return and a message naming the function, not as an exception. The
    // image must stay usable at its old depth, as the checks below ask.
    EXPECT_FALSE(image.convert_to_32_bits());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("convert_to_32_bits"), std::string::npos);
    EXPECT_TRUE(image);
    EXPECT_EQ(image.bytes_per_pixel(), 2);
    EXPECT_EQ(image.width(), 4);
}

TEST(image_freeimage, transforms_follow_the_pixel_format_and_depth_changes_drop_them)
{
    std::vector<unsigned char> bytes = srgb_profile_bytes();
    image_freeimage image = numbered_image(2, 2);
    attach_record(image, bytes);
    // Attaching the record has already built both transforms; no create_transform() call is needed
    // at this point.
    ASSERT_NE(image.get_icc_profile_transform(), nullptr);
    EXPECT_EQ(cmsGetTransformInputFormat(image.get_icc_profile_transform()), cmsUInt32Number(TYPE_BGRA_8));
    // Little CMS marks the output format as optimised.
    EXPECT_EQ(cmsGetTransformOutputFormat(image.get_icc_profile_transform_reverse()) & ~OPTIMIZED_SH(1),
              cmsUInt32Number(TYPE_BGRA_8));

    void* const transform = image.get_icc_profile_transform();
    EXPECT_TRUE(image.convert_to_32_bits()); // already 32 bits: nothing changes
    // The same pointer shows that the transform was neither dropped nor built again.
    EXPECT_EQ(image.get_icc_profile_transform(), transform);

    ASSERT_TRUE(image.convert_to_64_bits());
    // A transform for 4-byte BGRA pixels would misread 8-byte ones, so both directions have to go
    // with the old depth.
    EXPECT_EQ(image.get_icc_profile_transform(), nullptr);
    EXPECT_EQ(image.get_icc_profile_transform_reverse(), nullptr);
    ASSERT_NE(image.get_icc_profile(), nullptr);
    EXPECT_EQ(image.get_icc_profile()->size, bytes.size()); // the record travels with the pixels
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // With one argument the transform leads from the image's own profile to the given one, now in
    // the red-first 16-bit format. The image does not take over the handle: it is used again below
    // and closed at the end.
    image.create_transform(srgb);
    EXPECT_EQ(cmsGetTransformInputFormat(image.get_icc_profile_transform()), cmsUInt32Number(TYPE_RGBA_16));

    ASSERT_TRUE(image.convert_to_32_bits());
    EXPECT_EQ(image.get_icc_profile_transform(), nullptr);
    image.create_transform(srgb);
    EXPECT_EQ(cmsGetTransformInputFormat(image.get_icc_profile_transform()), cmsUInt32Number(TYPE_BGRA_8));
    ASSERT_TRUE(image.set_bytes_per_pixel(3));
    EXPECT_EQ(image.get_icc_profile_transform(), nullptr);
    cmsCloseProfile(srgb);
}

TEST(image_freeimage, create_transform_reports_missing_profiles)
{
    image_freeimage image = numbered_image(2, 2);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    struct Case
    {
        void* from;
        void* to;
        const char* message;
    };
    const Case cases[] = {{nullptr, srgb, "create_transform from_profile is nullptr. Can't create transform!\n"},
                          {srgb, nullptr, "create_transform to_profile is nullptr. Can't create transform!\n"}};
    for (const Case& c : cases) {
        // Valid transforms come first, so that the null checks below prove that a failed call
        // removes the old pair instead of leaving it in place.
        image.create_transform(srgb, srgb, 0);
        ASSERT_NE(image.get_icc_profile_transform(), nullptr);
        testing::internal::CaptureStderr();
        image.create_transform(c.from, c.to, 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(image.get_icc_profile_transform(), nullptr);
        EXPECT_EQ(image.get_icc_profile_transform_reverse(), nullptr);
    }
    cmsCloseProfile(srgb);
}

TEST(image_freeimage, transforms_carry_alpha_and_the_dummy_passes_pixels)
{
    std::vector<unsigned char> bytes = srgb_profile_bytes();
    image_freeimage image = numbered_image(2, 2);
    attach_record(image, bytes);
    void* adobe = lv::load_adobe_rgb_profile();
    ASSERT_NE(adobe, nullptr);
    image.create_transform(adobe);
    // Little CMS leaves the alpha channel alone unless it is told to copy it. In that case
    // transformed() would return its starting alpha of 0x12 here, not 0x40.
    const pixel_argb red = transformed(image.get_icc_profile_transform(), pixel_argb(0x40FF0000));
    EXPECT_EQ(red.a, 0x40);
    EXPECT_LT(red.r, 255); // sRGB red lies inside Adobe RGB
    // The dummy replaces the Adobe RGB transform and hands each channel through, alpha included.
    image.create_dummy_transform();
    EXPECT_EQ(transformed(image.get_icc_profile_transform(), pixel_argb(0x40123456)).value(), 0x40123456u);
    cmsCloseProfile(adobe);
}

TEST(image_freeimage, copies_lead_to_srgb_and_moves_hand_everything_over)
{
    std::vector<unsigned char> bytes = srgb_profile_bytes();
    image_freeimage image = numbered_image(3, 2);
    attach_record(image, bytes);
    void* adobe = lv::load_adobe_rgb_profile();
    image.create_transform(adobe);
    // A finished transform no longer needs the profiles it was built from, so the handle can be
    // closed this early.
    cmsCloseProfile(adobe);

    const image_freeimage copy(image);
    ASSERT_NE(copy.get_icc_profile_handle(), nullptr);
    // Separate handles let either image give up its profile without pulling it away from the
    // other.
    EXPECT_NE(copy.get_icc_profile_handle(), image.get_icc_profile_handle());
    // Pixel (2, 1) is 0xFF000201; the check against zero rules out that two blank images pass as
    // equal.
    EXPECT_NE(copy.get(2, 1).value(), 0u);
    EXPECT_EQ(copy.get(2, 1).value(), image.get(2, 1).value());
    // sRGB to sRGB leaves saturated red saturated; the original still leads to Adobe RGB.
    EXPECT_EQ(transformed(copy.get_icc_profile_transform(), pixel_argb(0xFFFF0000)).r, 255);
    EXPECT_LT(transformed(image.get_icc_profile_transform(), pixel_argb(0xFFFF0000)).r, 255);

    image_freeimage assigned;
    // Assignment acts like the copy constructor: the profile comes along, but the transform is
    // built towards sRGB and not towards the source's Adobe RGB.
    assigned = image;
    EXPECT_EQ(transformed(assigned.get_icc_profile_transform(), pixel_argb(0xFFFF0000)).r, 255);

    // A source without profile leaves neither profile nor transforms behind.
    assigned = numbered_image(1, 1);
    EXPECT_EQ(assigned.get_icc_profile_handle(), nullptr);
    EXPECT_EQ(assigned.get_icc_profile_transform(), nullptr);
    EXPECT_EQ(image_freeimage(numbered_image(1, 1)).get_icc_profile_transform(), nullptr);

    void* const transform = image.get_icc_profile_transform();
    // A move hands over the very same transform, so its Adobe RGB target survives, unlike in a
    // copy. The source is read afterwards on purpose: it must be an empty image without handle or
    // transforms.
    image_freeimage moved(std::move(image));
    EXPECT_EQ(moved.get_icc_profile_transform(), transform);
    EXPECT_FALSE(image);
    EXPECT_EQ(image.get_icc_profile_transform(), nullptr);
    EXPECT_EQ(image.get_icc_profile_handle(), nullptr);
}

TEST(image_freeimage, set_icc_profile_forms)
{
    image_freeimage image = numbered_image(2, 2);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // From an open handle the image makes a handle of its own, a byte record in the bitmap and the
    // transforms, so the caller can close its handle afterwards.
    image.set_icc_profile(srgb);
    ASSERT_NE(image.get_icc_profile_handle(), nullptr);
    EXPECT_NE(image.get_icc_profile_handle(), srgb); // its own handle
    ASSERT_NE(image.get_icc_profile(), nullptr);
    EXPECT_GT(image.get_icc_profile()->size, 0u);
    EXPECT_NE(image.get_icc_profile_transform(), nullptr);
    cmsCloseProfile(srgb);

    // The image's own record given back replaces it safely.
    image.set_icc_profile(image.get_icc_profile());
    EXPECT_TRUE(image.profile_is_d50());

    // The cast picks the form that takes a handle, as a bare nullptr would fit the record form
    // equally well. After removal get_icc_profile() still returns a record, of size 0, so testing
    // the pointer alone does not tell whether there is a profile.
    image.set_icc_profile(static_cast<void*>(nullptr));
    EXPECT_EQ(image.get_icc_profile_handle(), nullptr);
    EXPECT_EQ(image.get_icc_profile()->size, 0u);
    EXPECT_EQ(image_freeimage(image).get_icc_profile_handle(), nullptr);

    image_freeimage target = numbered_image(1, 1);
    std::vector<unsigned char> bytes = srgb_profile_bytes();
    attach_record(image, bytes);
    // The two images differ in size, which does not matter for handing over the profile.
    target.copy_impl_details(image);
    EXPECT_NE(target.get_icc_profile_handle(), nullptr);
    EXPECT_EQ(target.get_icc_profile()->size, bytes.size());
}

TEST(image_freeimage, copies_of_one_profile_share_their_transforms)
{
    // Two saved copies of the built-in sRGB made at different times differ only in date and profile ID.
    std::vector<unsigned char> first = srgb_profile_bytes();
    std::vector<unsigned char> later = first;
    // Exclusive or with a non-zero value changes the byte whatever it holds. In an ICC header
    // bytes 24 to 35 are the creation date and 84 to 99 the profile ID, the fields this comparison
    // has to skip.
    later[30] ^= 0x11; // the creation date
    later[90] ^= 0x22; // the profile ID
    std::vector<unsigned char> other = first;
    other[other.size() - 10] ^= 0x01; // a byte of the tag data
    image_freeimage a = numbered_image(2, 2), b = numbered_image(2, 2), c = numbered_image(2, 2);
    attach_record(a, first);
    attach_record(b, later);
    attach_record(c, other);
    EXPECT_TRUE(lv::same_profile_content(a.get_icc_profile(), b.get_icc_profile()));
    EXPECT_FALSE(lv::same_profile_content(a.get_icc_profile(), c.get_icc_profile()));
    // Neither a null pointer nor the record of an image without a profile counts as equal to a
    // real profile.
    EXPECT_FALSE(lv::same_profile_content(a.get_icc_profile(), nullptr));
    EXPECT_FALSE(lv::same_profile_content(a.get_icc_profile(), numbered_image(1, 1).get_icc_profile()));

    void* const forward = a.get_icc_profile_transform();
    void* const reverse = a.get_icc_profile_transform_reverse();
    ASSERT_NE(forward, nullptr);
    // Adopting moves the pair: b ends up with the pointers a had, and a with none, so the
    // transforms are not owned twice.
    ASSERT_TRUE(b.adopt_transforms(a));
    EXPECT_EQ(b.get_icc_profile_transform(), forward);
    EXPECT_EQ(b.get_icc_profile_transform_reverse(), reverse);
    EXPECT_EQ(a.get_icc_profile_transform(), nullptr);
    // Nothing to take, or transforms of another pixel size: refused, both images as they were.
    EXPECT_FALSE(c.adopt_transforms(a));
    EXPECT_NE(c.get_icc_profile_transform(), nullptr);
    // The conversion leaves c with 8-byte pixels and no transforms, while those of b are built for
    // 4-byte pixels. The refusal must leave b in possession of its pair.
    ASSERT_TRUE(c.convert_to_64_bits());
    EXPECT_FALSE(c.adopt_transforms(b));
    EXPECT_EQ(b.get_icc_profile_transform(), forward);
}

TEST(image_freeimage, profile_is_d50_checks_the_header_illuminant_exactly)
{
    std::vector<unsigned char> d50 = srgb_profile_bytes();
    std::vector<unsigned char> d65 = d50;
    const unsigned char d65_illuminant[12] = {0, 0, 0xF3, 0x51, 0, 1, 0, 0, 0, 1, 0x16, 0xCC};
    // The ICC header keeps the illuminant in bytes 68 to 79, as three 4-byte fixed-point numbers
    // in big-endian order.
    std::memcpy(d65.data() + 68, d65_illuminant, 12);
    std::vector<unsigned char> near = d50;
    // Byte 79 is the lowest byte of Z. Flipping its last bit moves Z by 1/65536, and even that
    // must not pass as D50.
    near[79] ^= 1;

    struct Case
    {
        std::vector<unsigned char>* bytes;
        bool expected;
    };
    const Case cases[] = {{&d50, true}, {&d65, false}, {&near, false}};
    for (const Case& c : cases) {
        image_freeimage image = numbered_image(1, 1);
        attach_record(image, *c.bytes);
        EXPECT_EQ(image.profile_is_d50(), c.expected);
    }
    image_freeimage no_record = numbered_image(1, 1);
    attach_record(no_record, d50);
    // The record goes while the opened handle stays, which shows that profile_is_d50() judges the
    // record and not the handle.
    FreeImage_DestroyICCProfile(no_record.get_bitmap());
    EXPECT_NE(no_record.get_icc_profile_handle(), nullptr);
    EXPECT_FALSE(no_record.profile_is_d50());
    EXPECT_FALSE(numbered_image(1, 1).profile_is_d50());

    // 0.9642 * 65536 = 63189.8, rounded to 63190 = 0xF6D6; cutting off would give 0xF6D5.
    EXPECT_EQ(lv::cmsDoubleTo15Fixed16(0.9642), 0xF6D6);
    EXPECT_EQ(lv::cmsAdjustEndianess32(0x11223344u), 0x44332211u);
    // -0x18000 is -98304, and -98304 / 65536 = -1.5, so the sign survives.
    EXPECT_DOUBLE_EQ(lv::cms15Fixed16toDouble(-0x18000), -1.5);
}

// Sound profiles open, whatever their colour space. Bytes whose layout does not hold together do not, nor (unless the
// caller builds its own transform next) those from which no transform can be built.
TEST(image_freeimage, open_sound_profile_judges_the_layout_and_a_transform)
{
    // A grey profile shows that RGB is not required. The curve can be freed once the profile is
    // built, because the profile keeps its own copy.
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE grey = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    const std::vector<unsigned char> grey_bytes = profile_bytes(grey);
    cmsCloseProfile(grey);
    const std::vector<unsigned char> adobe = adobe_rgb_bytes();
    // The fill below writes bytes 128 to 131. They follow the 128-byte header and hold the tag
    // count, so a shorter profile would be overrun.
    ASSERT_GT(adobe.size(), 132u);
    std::vector<unsigned char> countless = adobe;
    std::fill(countless.begin() + 128, countless.begin() + 132, 0xFF);
    // One set of bytes with the verdict expected from each of the two checks. The transform check
    // includes the layout check, so no case has transform true and layout false.
    struct sound_case
    {
        std::string what;
        std::vector<unsigned char> bytes;
        bool layout;
        bool transform;
    };
    std::vector<sound_case> cases = {{"sRGB", srgb_profile_bytes(), true, true},
                                     {"Adobe RGB", adobe, true, true},
                                     {"grey", grey_bytes, true, true},
                                     {"no bytes", {}, false, false},
                                     {"the header alone", {adobe.begin(), adobe.begin() + 128}, false, false},
                                     {"a tag count past the end", countless, false, false}};
    for (const damaged_profile& d : damaged_adobe_rgb_profiles())
        cases.push_back({d.what, d.bytes, d.sound_layout, false});
    for (const sound_case& c : cases) {
        // data() of an empty vector need not be null, so null is passed explicitly along with the
        // length 0.
        const void* data = c.bytes.empty() ? nullptr : c.bytes.data();
        EXPECT_EQ(lv::open_sound_profile(data, c.bytes.size(), lv::profile_check::layout) != nullptr, c.layout)
            << c.what;
        EXPECT_EQ(lv::open_sound_profile(data, c.bytes.size(), lv::profile_check::layout_and_transform) != nullptr,
                  c.transform)
            << c.what;
    }
}

TEST(image_freeimage, non_d50_profiles_fall_back_to_the_chosen_profile)
{
    std::vector<unsigned char> d65 = srgb_profile_bytes();
    const unsigned char d65_illuminant[12] = {0, 0, 0xF3, 0x51, 0, 1, 0, 0, 0, 1, 0x16, 0xCC};
    std::memcpy(d65.data() + 68, d65_illuminant, 12);
    struct Case
    {
        int fallback;
        const char* out;
        const char* err;
        const char* description;
    };
    // 1 selects Adobe RGB and 0 sRGB. An unknown value such as 7 is reported on stderr and ends as
    // sRGB; stdout then carries only the first half of the message, without the target.
    const Case cases[] = {
        {1, "Profile does NOT have a D50 illuminant. Converting to AdobeRGB.\n", "", "Adobe RGB (1998) compatible"},
        {0, "Profile does NOT have a D50 illuminant. Converting to sRGB.\n", "", "sRGB built-in"},
        {7, "Profile does NOT have a D50 illuminant. ", "Unknown fallback profile selected. Fallback to sRGB!!!\n",
         "sRGB built-in"}};
    for (const Case& c : cases) {
        image_freeimage image(2, 1, pixel_argb(0xFF808080));
        attach_record(image, d65);
        // The choice can follow the attaching, because attaching does not convert by itself; the
        // captured messages come from apply_non_d50_fallback().
        image.non_d50.fallback = c.fallback;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        image.apply_non_d50_fallback();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out);
        EXPECT_EQ(lv::monitor_profile_helper::get_profile_description(image.get_icc_profile_handle()), c.description);
        EXPECT_TRUE(image.profile_is_d50()); // the record now holds the fallback profile
        // Converting the pixels to the fallback profile must leave alpha as it was.
        EXPECT_EQ(image.get(1, 0).a, 0xFF);
    }

    image_freeimage kept(1, 1, pixel_argb(0xFF808080));
    // With ignore set the D65 record has to survive the call, so the profile still fails the D50
    // check.
    kept.non_d50.ignore = true;
    attach_record(kept, d65);
    kept.apply_non_d50_fallback();
    EXPECT_FALSE(kept.profile_is_d50());
}

TEST(image_freeimage, the_adobe_rgb_profile_has_the_published_colorants)
{
    cmsHPROFILE adobe = lv::load_adobe_rgb_profile();
    ASSERT_NE(adobe, nullptr);
    struct Case
    {
        cmsTagSignature tag;
        double x, y, z;
    };
    // The primaries adapted to D50 (Bradford).
    const Case cases[] = {{cmsSigRedColorantTag, 0.6097, 0.3111, 0.0195},
                          {cmsSigGreenColorantTag, 0.2053, 0.6257, 0.0609},
                          {cmsSigBlueColorantTag, 0.1492, 0.0632, 0.7446}};
    // Each column of the table adds up to the D50 white, a quick test after any edit: X 0.6097 +
    // 0.2053 + 0.1492 = 0.9642, Y 1.0000, Z 0.8250.
    for (const Case& c : cases) {
        // The tag data belongs to the profile, so the profile must stay open until the last tag
        // has been read.
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(adobe, c.tag));
        ASSERT_NE(xyz, nullptr);
        EXPECT_NEAR(xyz->X, c.x, 2e-4);
        EXPECT_NEAR(xyz->Y, c.y, 2e-4);
        EXPECT_NEAR(xyz->Z, c.z, 2e-4);
    }
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(adobe, cmsSigRedTRCTag));
    ASSERT_NE(curve, nullptr);
    // 563 / 256 = 2.19921875 is the exponent of Adobe RGB. The tolerance of 0.01 leaves room
    // because the gamma is estimated from the curve.
    EXPECT_NEAR(cmsEstimateGamma(curve, 0.001), 563.0 / 256.0, 0.01);
    EXPECT_EQ(lv::monitor_profile_helper::get_profile_copyright(adobe), "No copyright, use freely");
    // A null profile gives an empty text, so callers need no check of their own.
    EXPECT_EQ(lv::monitor_profile_helper::get_profile_model(nullptr), "");
    cmsCloseProfile(adobe);
}

TEST(image_freeimage, crossbreed_conversions_copy_the_bytes)
{
    const image_freeimage image = numbered_image(3, 2);
    const lv::image_unified<lv::image_crossbreed> crossbreed = image.to_crossbreed();
    ASSERT_EQ(crossbreed.image.format(), QImage::Format_ARGB32);
    ASSERT_EQ(crossbreed.image.width(), 3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(crossbreed.image.pixel(x, y), image.get(x, y).value());

    image_freeimage wide = image;
    ASSERT_TRUE(wide.convert_to_64_bits());
    // The 8-byte pixels are brought down to 32 bits on the way, which gives back the numbers from
    // before the widening.
    EXPECT_EQ(wide.to_crossbreed().image.pixel(2, 1), image.get(2, 1).value());
    EXPECT_EQ(wide.bytes_per_pixel(), 8); // the source stays as it is
    EXPECT_TRUE(image_freeimage().to_crossbreed().image.isNull());

    // Any QImage format, rows with padding included (RGB888 rows of 5 pixels are 16 bytes).
    QImage rgb(5, 2, QImage::Format_RGB888);
    rgb.fill(QColor(10, 20, 30));
    rgb.setPixel(4, 1, qRgb(200, 100, 50));
    // Two colours fit a palette exactly, and opaque pixels lose nothing when premultiplied, so the
    // three formats have to give the same values.
    QImage indexed = rgb.convertToFormat(QImage::Format_Indexed8);
    for (const QImage& q : {rgb, indexed, rgb.convertToFormat(QImage::Format_ARGB32_Premultiplied)}) {
        const lv::image_unified<image_freeimage> f = lv::to_image_unified_freeimage(q);
        ASSERT_EQ(f.image.width(), 5);
        ASSERT_EQ(f.image.bytes_per_pixel(), 4);
        // 10, 20, 30 are 0x0A, 0x14, 0x1E, and 200, 100, 50 below are 0xC8, 0x64, 0x32. Alpha is
        // 0xFF although RGB888 has none.
        EXPECT_EQ(f.image.get(0, 0).value(), 0xFF0A141Eu);
        EXPECT_EQ(f.image.get(4, 1).value(), 0xFFC86432u);
        EXPECT_EQ(f.image.get_icc_profile_handle(), nullptr);
        EXPECT_TRUE(f.exif.empty());
    }
    EXPECT_FALSE(lv::to_image_unified_freeimage(QImage()).image);
}

TEST(image_freeimage, libtiff_messages_go_through_the_freeimage_handler)
{
    const char* sample = "/usr/share/gocode/src/golang.org/x/image/testdata/video-001.tiff";
    QFile file(sample);
    // The sample belongs to a system package, so its absence skips the test instead of failing it.
    if (!file.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "the TIFF samples of golang-golang-x-image-dev are not installed";
    QByteArray bytes = file.readAll();
    // Called before the first load, so that what it sets up applies to both loads below.
    image_freeimage::init();

    // FreeImage asks libtiff for every EXIF tag; the complaints about unknown ones are dropped.
    testing::internal::CaptureStderr();
    // FreeImage reads from the given buffer without copying it, so bytes has to outlive the memory
    // handle.
    FIMEMORY* memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(bytes.data()), DWORD(bytes.size()));
    FIBITMAP* bitmap = FreeImage_LoadFromMemory(FIF_TIFF, memory, 0);
    FreeImage_CloseMemory(memory);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(bitmap, nullptr);
    FreeImage_Unload(bitmap);

    // A real error arrives in FreeImage's form.
    QByteArray broken = bytes.left(4) + QByteArray("\x08\x00\x00\x00\xff\xff", 6);
    testing::internal::CaptureStderr();
    memory = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(broken.data()), DWORD(broken.size()));
    EXPECT_EQ(FreeImage_LoadFromMemory(FIF_TIFF, memory, 0), nullptr);
    FreeImage_CloseMemory(memory);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("\nFreeImage Error (fif=18, format=TIFF Format): 'TIFF"), std::string::npos) << err;
}

TEST(image_freeimage, sixty_four_to_thirty_two_bits_equals_freeimages_conversion)
{
    // Every 16-bit value in every channel (256 x 256 pixels), odd row counts per worker included.
    for (const int workers : {0, 1, 3}) {
        // The storage is global and keeps its value between rounds. Removing the entry first lets
        // the round with 0 run without any setting.
        lv::global_storage<std::string, int>::remove("custom_core_count");
        if (workers)
            lv::global_storage<std::string, int>::set("custom_core_count", workers);
        lv::image_unified<lv::image_freeimage> holder(256, 256, false);
        ASSERT_TRUE(holder.image.convert_to_64_bits());
        FIBITMAP* wide = holder.image.get_bitmap();
        for (int y = 0; y < 256; ++y) {
            auto* row = reinterpret_cast<FIRGBA16*>(FreeImage_GetScanLine(wide, y));
            for (int x = 0; x < 256; ++x) {
                // v runs through 0 to 65535 once. Subtracting from 65535, multiplying by an odd
                // number modulo 65536 and exclusive or each only reorder these values, so all four
                // channels see every 16-bit value exactly once, in different combinations.
                const unsigned v = unsigned(y) * 256 + unsigned(x);
                row[x] = FIRGBA16{WORD(v), WORD(65535 - v), WORD(v * 7919u), WORD(v ^ 0x5A5Au)};
            }
        }
        // The two axes get different resolutions, so that a swap would show as well as a loss.
        FreeImage_SetDotsPerMeterX(wide, 2835);
        FreeImage_SetDotsPerMeterY(wide, 3937);
        // Has to be made before convert_to_32_bits(), which replaces the holder's bitmap; wide
        // must not be used after that. The reference belongs to the test and is unloaded in each
        // round.
        FIBITMAP* reference = FreeImage_ConvertTo32Bits(wide);
        ASSERT_NE(reference, nullptr);
        ASSERT_TRUE(holder.image.convert_to_32_bits());
        ASSERT_EQ(holder.image.bytes_per_pixel(), 4);
        for (int y = 0; y < 256; ++y)
            ASSERT_EQ(std::memcmp(holder.image.data_row(y), FreeImage_GetScanLine(reference, y), 256 * 4), 0)
                << "row " << y << ", workers " << workers;
        EXPECT_EQ(FreeImage_GetDotsPerMeterX(holder.image.get_bitmap()), FreeImage_GetDotsPerMeterX(reference));
        EXPECT_EQ(FreeImage_GetDotsPerMeterY(holder.image.get_bitmap()), FreeImage_GetDotsPerMeterY(reference));
        FreeImage_Unload(reference);
    }
    lv::global_storage<std::string, int>::remove("custom_core_count");
}

TEST(image_freeimage, every_new_bitmap_or_profile_has_a_new_generation)
{
    lv::image_freeimage a(4, 3, lv::pixel_argb(0xFF102030));
    const std::uint64_t first = a.generation();
    EXPECT_NE(first, 0u);
    // Pixel writes through the rows keep it; reading keeps it.
    a.get(1, 1) = lv::pixel_argb(0xFF000000);
    EXPECT_EQ(a.width(), 4);
    EXPECT_EQ(a.generation(), first);

    lv::image_freeimage copy(a);
    EXPECT_NE(copy.generation(), first);
    EXPECT_EQ(a.generation(), first);
    lv::image_freeimage assigned(2, 2, lv::pixel_argb(0xFF000000));
    const std::uint64_t before_assignment = assigned.generation();
    assigned = a;
    // The target may neither keep its old number nor take over the source's: the two bitmaps can
    // be written separately, so one number must not stand for both.
    EXPECT_NE(assigned.generation(), before_assignment);
    EXPECT_NE(assigned.generation(), first);

    // A move hands the number over; the moved-from object gets a new one.
    lv::image_freeimage moved(std::move(copy));
    const std::uint64_t handed = moved.generation();
    EXPECT_NE(copy.generation(), handed);

    const std::uint64_t before_profile = moved.generation();
    const lv::image_freeimage::profile_ptr srgb = lv::create_srgb_profile();
    // The pixels stay the same, but a different profile changes the colours they mean, so the
    // number has to change too.
    moved.set_icc_profile(static_cast<void*>(srgb.get()));
    EXPECT_NE(moved.generation(), before_profile);

    lv::image_freeimage grey(4, 3, lv::pixel_w(0));
    const std::uint64_t before_conversion = grey.generation();
    ASSERT_TRUE(grey.convert_to_32_bits());
    EXPECT_NE(grey.generation(), before_conversion);

    // A new image in the storage of a destroyed one, with the same pixels: still another generation.
    std::optional<lv::image_freeimage> slot;
    // std::optional builds its value in place, so the second image gets the address of the first
    // as well as its pixels. Only the generation can tell them apart.
    slot.emplace(4, 3, lv::pixel_argb(0xFF102030));
    const std::uint64_t earlier = slot->generation();
    slot.reset();
    slot.emplace(4, 3, lv::pixel_argb(0xFF102030));
    EXPECT_NE(slot->generation(), earlier);
}
