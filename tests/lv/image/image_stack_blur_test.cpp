/*
 * Compares the blur operation of the four-byte image kinds, byte for byte, with a plain reference
 * that keeps its running sums in wide integers. The typed tests make pixels as a plain, copy them
 * into the image kind under test, blur it and read the pixels back. Exact equality means the
 * operation has to truncate after the row pass and again after the column pass, as the reference
 * does. The untyped tests cover refused pixel sizes and a QImage whose buffer has a second owner.
 */
#include "lv/foundation/exception.h"
#include "lv/image/image_simple.h"
#include "lv/image/operation_test_kinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace operation_test;

// The stack blur as its definition reads: per channel a ring of 2r + 1 values, a weighted sum,
// an in-sum and an out-sum, rows into int buffers, then columns back into the pixels.
plain reference_blur(const plain& source, int r)
{
    const int w = source.w;
    const int h = source.h;
    // The weights r + 1 - |i| over the window add up to (r + 1)^2: for r = 1 they are 1, 2, 1 and
    // the divisor is 4. For radius 2900 it is 8415801, and 255 times that is 2146029255, just
    // below the 32-bit signed limit.
    const long long divisor = (long long)(r + 1) * (r + 1);
    std::vector<std::array<int, 4>> between(std::size_t(w) * h);
    plain result = source;
    // The lambda sees only lines and positions, so one body serves rows and columns. Both calls
    // read one buffer and write another, so means already written never feed later reads.
    auto pass = [&](int lines, int length, auto read, auto write) {
        std::vector<std::array<int, 4>> stack(std::size_t(2 * r + 1));
        for (int line = 0; line < lines; ++line) {
            std::array<long long, 4> sum{}, in{}, out{};
            for (int i = -r; i <= r; ++i) {
                const std::array<int, 4> v = read(line, std::min(length - 1, std::max(i, 0)));
                stack[std::size_t(i + r)] = v;
                for (int c = 0; c < 4; ++c) {
                    sum[c] += (long long)v[c] * (r + 1 - std::abs(i));
                    (i > 0 ? in : out)[c] += v[c];
                }
            }
            // sp is the ring index of the window's centre. For r = 1 and a line of 0, 90, 0 the
            // weighted sum starts at 90, then becomes 180 and 90, so the means over 4 are 22, 45
            // and 22.
            int sp = r;
            for (int p = 0; p < length; ++p) {
                std::array<int, 4> mean;
                for (int c = 0; c < 4; ++c)
                    mean[c] = int(sum[c] / divisor);
                write(line, p, mean);
                for (int c = 0; c < 4; ++c)
                    sum[c] -= out[c];
                // The slot after the window's right end, wrapping round, is its left end: at first
                // (r + r + 1) % (2r + 1) = 0. Its value must leave the out-sum before the next
                // value of the line overwrites it.
                std::array<int, 4>& oldest = stack[std::size_t((sp + r + 1) % (2 * r + 1))];
                for (int c = 0; c < 4; ++c)
                    out[c] -= oldest[c];
                oldest = read(line, std::min(p + r + 1, length - 1));
                for (int c = 0; c < 4; ++c) {
                    in[c] += oldest[c];
                    sum[c] += in[c];
                }
                // The new centre moves from the in-sum to the out-sum, so the in-sum holds just
                // the values right of the centre.
                sp = (sp + 1) % (2 * r + 1);
                for (int c = 0; c < 4; ++c) {
                    out[c] += stack[std::size_t(sp)][c];
                    in[c] -= stack[std::size_t(sp)][c];
                }
            }
        }
    };
    pass(
        h, w,
        [&](int y, int x) {
            const unsigned char* p = source.at(x, y);
            return std::array<int, 4>{p[0], p[1], p[2], p[3]};
        },
        [&](int y, int x, const std::array<int, 4>& v) { between[std::size_t(y) * w + x] = v; });
    pass(
        w, h, [&](int x, int y) { return between[std::size_t(y) * w + x]; },
        [&](int x, int y, const std::array<int, 4>& v) {
            for (int c = 0; c < 4; ++c)
                result.at(x, y)[c] = static_cast<unsigned char>(v[c]);
        });
    return result;
}

template <typename Image> using stack_blur = pinned_bands<Image>;
TYPED_TEST_SUITE(stack_blur, four_byte_kinds);

// Blurs quietly (the operation reports its time on standard output).
template <typename Image> void blur(Image& image, int r)
{
    // GoogleTest allows one stdout capture at a time, so this helper must not be called while a
    // test is capturing by itself.
    testing::internal::CaptureStdout();
    image.blur(r);
    testing::internal::GetCapturedStdout();
}

TYPED_TEST(stack_blur, matches_the_reference)
{
    struct Case
    {
        int w, h, r;
    };
    // Odd sizes, single rows and columns, radii beyond the image, the division without a table
    // (radius 200) and the largest radius.
    const Case cases[] = {{7, 5, 1},  {7, 5, 3},  {1, 6, 2},   {6, 1, 2},   {1, 1, 4},
                          {3, 3, 10}, {40, 9, 6}, {9, 40, 17}, {5, 4, 200}, {3, 2, 2900}};
    for (const Case& c : cases) {
        const plain source = random_plain(c.w, c.h, 4, unsigned(c.w * 100 + c.h * 10 + c.r));
        TypeParam image = make<TypeParam>(source);
        blur(image, c.r);
        EXPECT_EQ(read(image), reference_blur(source, c.r)) << c.w << "x" << c.h << " r " << c.r;
    }
}

TYPED_TEST(stack_blur, leaves_what_it_cannot_change)
{
    const plain source = random_plain(6, 4, 4, 7);
    for (int r : {0, -3}) {
        TypeParam image = make<TypeParam>(source);
        testing::internal::CaptureStdout();
        image.blur(r);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("<- blur"), std::string::npos);
        EXPECT_EQ(read(image), source);
    }
    // One colour, alpha included, stays for every radius; radii above the largest act as it.
    plain uniform{5, 3, 4, {}};
    for (int i = 0; i < 15; ++i)
        uniform.bytes.insert(uniform.bytes.end(), {17, 200, 3, 255});
    for (int r : {1, 5, 2900, 100000}) {
        TypeParam image = make<TypeParam>(uniform);
        blur(image, r);
        EXPECT_EQ(read(image), uniform) << r;
    }
    TypeParam huge = make<TypeParam>(source);
    // Squaring this radius plus one would overflow a 32-bit int; the result must equal that of
    // radius 2900.
    blur(huge, 1 << 30);
    EXPECT_EQ(read(huge), reference_blur(source, 2900));
    TypeParam empty;
    blur(empty, 5);
    EXPECT_EQ(empty.width(), 0);
}

TYPED_TEST(stack_blur, single_value_spreads_as_two_triangles)
{
    const int r = 3;
    const int v = 250;
    plain source{11, 11, 4, std::vector<unsigned char>(11 * 11 * 4, 0)};
    source.at(5, 5)[2] = static_cast<unsigned char>(v);
    TypeParam image = make<TypeParam>(source);
    blur(image, r);
    const plain result = read(image);
    const int d = (r + 1) * (r + 1);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x) {
            const int dx = std::abs(x - 5);
            const int dy = std::abs(y - 5);
            // The left-to-right integer divisions repeat the two truncating passes: at the centre
            // 250 * 4 / 16 = 62 after the rows, then 62 * 4 / 16 = 15 after the columns.
            const int expected = dx <= r && dy <= r ? v * (r + 1 - dx) / d * (r + 1 - dy) / d : 0;
            EXPECT_EQ(result.at(x, y)[2], expected) << x << "," << y;
            EXPECT_EQ(result.at(x, y)[0] + result.at(x, y)[1] + result.at(x, y)[3], 0);
        }
}

TYPED_TEST(stack_blur, bands_do_not_change_the_result)
{
    const plain source = random_plain(67, 45, 4, 3);
    std::vector<plain> results;
    for (int workers : {1, 2, 5}) {
        set_workers(workers);
        TypeParam image = make<TypeParam>(source);
        blur(image, 9);
        results.push_back(read(image));
    }
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(results[2], results[0]);
}

TEST(stack_blur_refusals, other_pixel_sizes_throw_and_stay_unchanged)
{
    set_workers(2);
    const std::string message = "ERROR: blur currently only available for a bpp of 4.";
    auto expect_refused = [&](auto& image) {
        const plain before = read(image);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        try {
            image.blur(2);
            ADD_FAILURE() << "no exception";
        } catch (const lv::exception& e) {
            EXPECT_EQ(e.what(), message);
        }
        testing::internal::GetCapturedStderr();
        // The timing line is expected even when the call ends in an exception.
        EXPECT_NE(testing::internal::GetCapturedStdout().find("<- blur"), std::string::npos);
        EXPECT_EQ(read(image), before);
    };
    simple_1 grey = make<simple_1>(random_plain(5, 5, 1, 1));
    expect_refused(grey);
    simple_3 rgb = make<simple_3>(random_plain(5, 5, 3, 2));
    expect_refused(rgb);
    freeimage eight = make<freeimage>(random_plain(5, 5, 1, 3));
    expect_refused(eight);
    set_workers(0);
}

TEST(stack_blur_sharing, a_shared_qimage_is_detached_first)
{
    crossbreed image = make<crossbreed>(random_plain(8, 8, 4, 9));
    const QImage shared = image.image;
    // A deep copy: comparing shared with another handle on the same buffer would pass even if blur
    // wrote into it.
    const QImage before = shared.copy();
    blur(image, 2);
    EXPECT_EQ(shared, before);
    EXPECT_NE(static_cast<const QImage&>(image.image), before);
}

} // namespace
