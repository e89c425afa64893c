/*
 * Checks the gamma and black-and-white adjustments of four-byte images against plain per-byte
 * reference calculations. Each test builds an image from seeded pixel data, runs the operation
 * with stdout captured, then compares the pixels read back with the expected ones. Both tests run
 * under two worker counts, so the result must not depend on how many workers are set.
 */
#include "lv/image/image_simple.h"
#include "lv/image/operation_test_kinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace operation_test;

// Channel bytes 0 to 2 through the function, byte 3 (alpha) kept.
template <typename F> plain map_colour_bytes(plain p, F f)
{
    // The modulo relies on four bytes per pixel. The parameter is a copy, so the caller's source
    // stays usable for the next pass.
    for (std::size_t i = 0; i < p.bytes.size(); ++i)
        if (i % 4 != 3)
            p.bytes[i] = static_cast<unsigned char>(f(p.bytes[i]));
    return p;
}

// The black and white points of a stretch by the colour sums' 765 bins.
std::pair<float, float> reference_points(const plain& p, float percent)
{
    // A white pixel sums to 765 and shares the last bin, 764.
    std::vector<long long> bins(765, 0);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            ++bins[std::size_t(std::min(p.at(x, y)[0] + p.at(x, y)[1] + p.at(x, y)[2], 764))];
    // Truncates: 10 percent of 437 pixels gives 43, so the 44th darkest pixel sets black.
    const long long c = (long long)(percent / 100.0f * float(p.w * p.h));
    float black = 764.0f / 3.0f;
    long long count = 0;
    for (int f = 0; f < 765; ++f)
        if ((count += bins[std::size_t(f)]) > c) {
            black = f == 0 ? 0.0f : float(f - 1) / 3.0f;
            break;
        }
    // If no bin passes the count, as at 100 percent, white becomes 0 while black keeps 764/3.
    int e = -1;
    count = 0;
    for (int k = 764; k >= 0; --k)
        if ((count += bins[std::size_t(k)]) > c) {
            e = k;
            break;
        }
    return {black, e == 764 ? 764.0f / 3.0f : float(e + 1) / 3.0f};
}

class tone_bodies : public testing::TestWithParam<int>
{
protected:
    void SetUp() override { set_workers(GetParam()); }
    // Keeps a test's worker count from carrying over into later tests.
    void TearDown() override { set_workers(0); }
};

TEST_P(tone_bodies, gamma_on_four_byte_simple_images)
{
    const plain source = random_plain(37, 11, 4, 12);
    for (float exponent : {1.0f, 0.45454544f, 2.2f}) {
        simple_4 image = make<simple_4>(source);
        testing::internal::CaptureStdout();
        image.gamma(exponent);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("<- gamma"), std::string::npos);
        EXPECT_EQ(read(image), map_colour_bytes(source,
                                                [&](int v) {
                                                    // Rounds to nearest: 128 at exponent 2.2 gives about
                                                    // 55.98, hence 56.
                                                    const float t =
                                                        std::round(std::pow(float(v) / 255.0f, exponent) * 255.0f);
                                                    return int(std::clamp(t, 0.0f, 255.0f));
                                                }))
            << exponent;
    }
}

TEST_P(tone_bodies, black_and_white_on_four_byte_simple_images)
{
    const plain source = random_plain(23, 19, 4, 13);
    for (float percent : {0.0f, 0.5f, 10.0f, 40.0f}) {
        simple_4 image = make<simple_4>(source);
        testing::internal::CaptureStdout();
        image.adjust_black_white(percent);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("<- adjust_black_white"), std::string::npos);
        const auto [black, white] = reference_points(source, percent);
        const float factor = 255.0f / (white - black);
        EXPECT_EQ(read(image), map_colour_bytes(source,
                                                [&](int v) {
                                                    const float t = (float(v) - black) * factor;
                                                    // Truncates, unlike the gamma reference.
                                                    return t >= 255.0f ? 255 : (t <= 0.0f ? 0 : int(t));
                                                }))
            << percent;
    }
    // With white at or below black there is no range to stretch: the image stays.
    for (float percent : {60.0f, 100.0f}) {
        // At 60 percent the count is 262 of 437, so black comes from the 263rd darkest pixel and
        // white from the 175th darkest.
        simple_4 image = make<simple_4>(source);
        testing::internal::CaptureStdout();
        image.adjust_black_white(percent);
        // The text is dropped, but the call must stay: it ends the capture, and GoogleTest allows
        // only one at a time.
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(read(image), source) << percent;
    }
}

INSTANTIATE_TEST_SUITE_P(workers, tone_bodies, testing::Values(1, 3));

} // namespace
