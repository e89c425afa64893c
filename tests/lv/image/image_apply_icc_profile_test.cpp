/*
 * Checks that applying a colour transform to a four-channel image gives the same bytes as one
 * direct lcms2 call over all its pixels. The images come from a fixed byte pattern, so a second
 * call to the same helper supplies the untouched original to compare with. Empty images and a null
 * transform must change nothing.
 */
#include "lv/image/image_simple.h"

#include <lcms2.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <type_traits>

namespace {

using simple_4 = lv::image_unified<lv::image_simple<4, unsigned char>>;

struct profile_closer
{
    // unique_ptr skips the deleter for null, so a failed creation closes nothing.
    void operator()(void* p) const { cmsCloseProfile(p); }
};
struct transform_closer
{
    void operator()(void* t) const { cmsDeleteTransform(t); }
};
using profile = std::unique_ptr<std::remove_pointer_t<cmsHPROFILE>, profile_closer>;
using transform = std::unique_ptr<std::remove_pointer_t<cmsHTRANSFORM>, transform_closer>;

// sRGB to linear sRGB: a transform that moves every colour between black and white.
transform srgb_to_linear()
{
    const profile srgb(cmsCreate_sRGBProfile());
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    const profile target(cmsCreateRGBProfile(&white, &primaries, curves));
    // Freed once, though the array names the same curve three times; the profile keeps its own
    // copy.
    cmsFreeToneCurve(linear);
    return transform(
        cmsCreateTransform(srgb.get(), TYPE_BGRA_8, target.get(), TYPE_BGRA_8, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA));
}

simple_4 pattern(int w, int h)
{
    simple_4 image(w, h, false);
    // The cast wraps modulo 256: byte 7 is 7 * 37 + 11 = 270, stored as 14. As 37 is odd, 256
    // consecutive bytes all differ.
    for (int i = 0; i < w * h * 4; ++i)
        image.image.data[i] = static_cast<unsigned char>(i * 37 + 11);
    return image;
}

TEST(image_apply_icc_profile, every_pixel_of_every_band_goes_through_the_transform)
{
    const transform t = srgb_to_linear();
    ASSERT_TRUE(t);
    // More rows than bands, a remainder for the last band.
    simple_4 image = pattern(7, 13);
    simple_4 expected = pattern(7, 13);
    // The reference result: 91 pixels in place, in a single call without bands.
    cmsDoTransform(t.get(), expected.image.data, expected.image.data, 7 * 13);
    image.apply_icc_profile(t.get());
    EXPECT_EQ(std::memcmp(image.image.data, expected.image.data, 7 * 13 * 4), 0);
    // Without this, a transform that changed nothing would pass the comparison above.
    EXPECT_NE(std::memcmp(image.image.data, pattern(7, 13).image.data, 7 * 13 * 4), 0);

    // An empty image is left alone.
    simple_4 empty;
    empty.apply_icc_profile(t.get());
    EXPECT_EQ(empty.image.data, nullptr);
}

TEST(image_apply_icc_profile, without_a_transform_a_line_and_no_change)
{
    simple_4 image = pattern(3, 2);
    testing::internal::CaptureStderr();
    image.apply_icc_profile(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "apply_icc_profile No icc_profile_transform\n");
    // The temporary pattern lives until the full expression ends, so its data stays valid during
    // memcmp.
    EXPECT_EQ(std::memcmp(image.image.data, pattern(3, 2).image.data, 3 * 2 * 4), 0);
}

} // namespace
