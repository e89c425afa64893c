/*
 * Tests the colour table lut_rgba_variable: its layout, its interpolated lookups and its copy and
 * move behaviour. The core is a plain scalar reference that picks a cell, takes the fractions and
 * blends eight corners; lookups through the SSE4.1, AVX2 and AVX-512 paths must match it bit for
 * bit, apart from NaN payloads. A fixture selects the path through switches that belong to the
 * class, not to one table, so it has to put them back after each test. Other tests pin down entry
 * order, out-of-range input, the optional full table and storage ownership.
 */
#include "lv/lut/lut_rgba_variable.h"

#include "lv/foundation/exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using entry = lv::lut_rgba_variable::entry;

// The interpolation written out plainly, one component at a time, as the arithmetic is defined:
// red first, then green, then blue; lower corner weighted in double, upper product in single.
float step(float lower, float upper, float f)
{
    // For finite values, f = 0 gives lower and f = 1 gives upper, which is why lookups at grid
    // points can be compared with the entries themselves. The inner cast rounds the upper product
    // to single before the sum; the sum is rounded once, at the end. Changing either rounding
    // breaks the bit comparisons.
    return static_cast<float>(static_cast<double>(lower) * (1.0 - static_cast<double>(f)) +
                              static_cast<double>(static_cast<float>(upper * f)));
}

// The index follows the field order of entry, so that reference_lookup can return its four results
// in the same order.
float component(const entry& e, int i)
{
    const float c[4] = {e.blue, e.green, e.red, e.alpha};
    return c[i];
}

// Trilinear blend of the cell whose lower corner is (cr, cg, cb). The corners at + 1 are read too,
// so each cell index must be at most edge length - 2. Eight corners become four along red, two
// along green and one along blue; another order of axes would round differently.
entry reference_lookup(const lv::lut_rgba_variable& lut, unsigned cr, unsigned cg, unsigned cb, float fr, float fg,
                       float fb)
{
    float out[4];
    for (int i = 0; i < 4; ++i) {
        // r, g and b are 0 or 1 here and choose the lower or upper corner on each axis.
        auto c = [&](unsigned r, unsigned g, unsigned b) { return component(lut.at(cr + r, cg + g, cb + b), i); };
        const float g0b0 = step(c(0, 0, 0), c(1, 0, 0), fr);
        const float g0b1 = step(c(0, 0, 1), c(1, 0, 1), fr);
        const float g1b0 = step(c(0, 1, 0), c(1, 1, 0), fr);
        const float g1b1 = step(c(0, 1, 1), c(1, 1, 1), fr);
        const float b0 = step(g0b0, g1b0, fg);
        const float b1 = step(g0b1, g1b1, fg);
        out[i] = step(b0, b1, fb);
    }
    return {out[0], out[1], out[2], out[3]};
}

// Truncated toward zero, where NaN and positions beyond int's range give INT_MIN as the processor's
// conversion does; then limited to the last cell by an unsigned comparison.
unsigned reference_cell(float position, unsigned n)
{
    // Tested before the cast because converting NaN or an out-of-range float to int is undefined
    // in C++. NaN fails both comparisons.
    const bool representable = position >= -2147483648.0f && position < 2147483648.0f;
    const auto cell = representable ? static_cast<unsigned>(static_cast<int>(position)) : 0x80000000u;
    // For n = 17 the last cell is 15. Position 16 becomes cell 15, leaving a fraction of 1; -0.5
    // truncates to cell 0; -5 turns into a huge unsigned number and so lands in cell 15 as well. n
    // must be at least 2, or n - 2 wraps around.
    return cell > n - 2 ? n - 2 : cell;
}

// Scales each coordinate by n - 1 and keeps what lies beyond the cell as the fraction, without
// clamping it. For n = 17, 0.5 gives position 8, cell 8, fraction 0; 1.02 gives position 16.32,
// cell 15, fraction 1.32, so the last cell extrapolates.
entry reference_interpolate(const lv::lut_rgba_variable& lut, float r, float g, float b)
{
    const unsigned n = lut.edge_length();
    const float s = static_cast<float>(n - 1);
    const float tr = r * s, tg = g * s, tb = b * s;
    const unsigned cr = reference_cell(tr, n), cg = reference_cell(tg, n), cb = reference_cell(tb, n);
    return reference_lookup(lut, cr, cg, cb, tr - static_cast<float>(cr), tg - static_cast<float>(cg),
                            tb - static_cast<float>(cb));
}

// The cell comes from multiplying by step_factor but the fraction from dividing by spacing. The
// two can round differently, so both must be kept as they are for the bits to match.
entry reference_grid(const lv::lut_rgba_variable& lut, int r, int g, int b, float step_factor, float spacing)
{
    const unsigned n = lut.edge_length();
    const float xr = static_cast<float>(r), xg = static_cast<float>(g), xb = static_cast<float>(b);
    const unsigned cr = reference_cell(xr * step_factor, n), cg = reference_cell(xg * step_factor, n),
                   cb = reference_cell(xb * step_factor, n);
    return reference_lookup(lut, cr, cg, cb, xr / spacing - static_cast<float>(cr),
                            xg / spacing - static_cast<float>(cg), xb / spacing - static_cast<float>(cb));
}

bool bit_equal(const entry& a, const entry& b)
{
    // Stricter than ==: 0.0 and -0.0 differ here, while a NaN equals a NaN with the same bits.
    return std::memcmp(&a, &b, sizeof(entry)) == 0;
}

::testing::AssertionResult same_bits(const entry& actual, const entry& expected)
{
    if (bit_equal(actual, expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hexfloat << "got (" << actual.blue << ", " << actual.green << ", "
                                         << actual.red << ", " << actual.alpha << ") expected (" << expected.blue
                                         << ", " << expected.green << ", " << expected.red << ", " << expected.alpha
                                         << ")";
}

// Entries of widely different magnitudes so that the rounding of every step shows.
lv::lut_rgba_variable random_lut(unsigned n, unsigned seed)
{
    // The tests compare against the reference run on this same table, so they need varied values
    // but no particular ones.
    lv::lut_rgba_variable lut(n);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-20, 16);
    for (std::size_t i = 0; i < lut.entry_count(); ++i) {
        entry& e = lut.entries()[i];
        e.blue = std::ldexp(value(rng), exponent(rng));
        e.green = std::ldexp(value(rng), exponent(rng));
        e.red = std::ldexp(value(rng), exponent(rng));
        e.alpha = std::ldexp(value(rng), exponent(rng));
    }
    return lut;
}

TEST(lut_rgba_variable, edge_length_below_two_is_rejected)
{
    for (unsigned n : {0u, 1u}) {
        try {
            lv::lut_rgba_variable lut(n, true);
            // Reached only if the constructor did not throw; FAIL records the failure and leaves
            // the test.
            FAIL() << "edge " << n << " accepted";
        } catch (const lv::exception& e) {
            EXPECT_STREQ(e.what(), "Edge length must be at least 2");
        }
    }
    const lv::lut_rgba_variable smallest(2);
    EXPECT_EQ(smallest.edge_length(), 2u);
    EXPECT_EQ(smallest.entry_count(), 8u);
    EXPECT_FALSE(smallest.has_full_table());
    EXPECT_TRUE(smallest.title().empty());
    // Without the identity flag the entries start out equal to entry{}.
    for (std::size_t i = 0; i < smallest.entry_count(); ++i)
        EXPECT_TRUE(bit_equal(smallest.entries()[i], entry{}));
}

TEST(lut_rgba_variable, entry_order_has_blue_fastest_and_red_slowest)
{
    // The index is (red * 3 + green) * 3 + blue, so one step along blue, green or red moves 1, 3
    // or 9 entries.
    lv::lut_rgba_variable lut(3);
    lut.at(0, 0, 1).blue = 1.0f;
    lut.at(0, 1, 0).blue = 2.0f;
    lut.at(1, 0, 0).blue = 3.0f;
    EXPECT_EQ(lut.entries()[1].blue, 1.0f);
    EXPECT_EQ(lut.entries()[3].blue, 2.0f);
    EXPECT_EQ(lut.entries()[9].blue, 3.0f);
}

TEST(lut_rgba_variable, scaled_identity_at_grid_points_and_between)
{
    struct identity_case
    {
        unsigned n;
        float scale;
    };
    const identity_case cases[] = {{2, 1.0f}, {17, 1.0f}, {32, 1.0f}, {32, 255.0f}, {32, 65535.0f}, {33, 255.0f}};
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coordinate(0.0f, 1.0f);
    for (const identity_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "edge " << c.n << " scale " << c.scale);
        lv::lut_rgba_variable lut(c.n);
        lut.set_identity(c.scale);
        const float last = static_cast<float>(c.n - 1);
        // Green runs against red and blue, so an exchange with either of them shows. For edge 2
        // the last two positions coincide, which does no harm.
        for (unsigned i : {0u, 1u, c.n / 2, c.n - 1}) {
            const entry& e = lut.at(i, c.n - 1 - i, i);
            // Compared exactly, so set_identity has to divide before it multiplies by the scale,
            // as written here.
            EXPECT_EQ(e.blue, static_cast<float>(i) / last * c.scale);
            EXPECT_EQ(e.green, static_cast<float>(c.n - 1 - i) / last * c.scale);
            EXPECT_EQ(e.red, static_cast<float>(i) / last * c.scale);
            EXPECT_EQ(e.alpha, 1.0f);
        }
        EXPECT_TRUE(same_bits(lut.interpolate(0, 0, 0), entry{0, 0, 0, 1}));
        EXPECT_TRUE(same_bits(lut.interpolate(1, 1, 1), entry{c.scale, c.scale, c.scale, 1}));
        // The arguments are red, green, blue, but an entry lists blue first, so full red appears
        // as the third field.
        EXPECT_TRUE(same_bits(lut.interpolate(1, 0, 0), entry{0, 0, c.scale, 1}));
        EXPECT_TRUE(same_bits(lut.interpolate(0, 0, 1), entry{c.scale, 0, 0, 1}));
        for (int k = 0; k < 200; ++k) {
            const float r = coordinate(rng), g = coordinate(rng), b = coordinate(rng);
            const entry e = lut.interpolate(r, g, b);
            // Rounding errors grow with the values, so the tolerance follows the scale: about
            // 0.001 at 255 and 0.26 at 65535.
            const float tolerance = 4e-6f * c.scale;
            EXPECT_NEAR(e.blue, b * c.scale, tolerance);
            EXPECT_NEAR(e.green, g * c.scale, tolerance);
            EXPECT_NEAR(e.red, r * c.scale, tolerance);
            EXPECT_EQ(e.alpha, 1.0f);
        }
    }
    // Constructing with identity is the unscaled identity.
    const lv::lut_rgba_variable constructed(17, true);
    lv::lut_rgba_variable set(17);
    set.set_identity();
    EXPECT_EQ(std::memcmp(constructed.entries(), set.entries(), set.entry_count() * sizeof(entry)), 0);
}

// Every vector path gives the same bits as the plain arithmetic (each where the processor has it).
enum class lookup_path
{
    sse41,
    avx2,
    avx512
};

class lut_lookup_path : public ::testing::TestWithParam<lookup_path>
{
protected:
    // The switches return the state actually in force, so a result that differs from the request
    // means the processor lacks the instructions. The SSE4.1 case turns both off; the AVX-512 case
    // leaves AVX2 on.
    void SetUp() override
    {
        const bool avx2 = GetParam() != lookup_path::sse41;
        const bool avx512 = GetParam() == lookup_path::avx512;
        if (lv::lut_rgba_variable::use_avx2(avx2) != avx2)
            GTEST_SKIP() << "no AVX2 on this processor";
        if (lv::lut_rgba_variable::use_avx512(avx512) != avx512)
            GTEST_SKIP() << "no AVX-512 (F, DQ, VL) on this processor";
    }
    // The switches are static and would carry over into later tests. GoogleTest calls this even
    // when SetUp skipped the test.
    void TearDown() override
    {
        lv::lut_rgba_variable::use_avx2(true);
        lv::lut_rgba_variable::use_avx512(true);
    }
};

// Supplies the suffix of each test name, for which GoogleTest accepts only letters, digits and
// underscores. The final return covers a value outside the enumeration.
std::string path_name(const ::testing::TestParamInfo<lookup_path>& info)
{
    switch (info.param) {
    case lookup_path::sse41:
        return "sse41";
    case lookup_path::avx2:
        return "avx2";
    case lookup_path::avx512:
        return "avx512";
    }
    return "unknown";
}

INSTANTIATE_TEST_SUITE_P(lut_rgba_variable, lut_lookup_path,
                         ::testing::Values(lookup_path::sse41, lookup_path::avx2, lookup_path::avx512), path_name);

TEST_P(lut_lookup_path, lookups_follow_the_exact_arithmetic)
{
    for (unsigned n : {2u, 17u, 32u}) {
        SCOPED_TRACE(::testing::Message() << "edge " << n);
        const lv::lut_rgba_variable lut = random_lut(n, n);
        // The upper corner of the top cell is reached exactly.
        EXPECT_TRUE(same_bits(lut.interpolate(1, 1, 1), lut.at(n - 1, n - 1, n - 1)));
        EXPECT_TRUE(same_bits(lut.interpolate(0, 0, 0), lut.at(0, 0, 0)));

        std::mt19937 rng(n * 31);
        // Slightly outside 0..1 too: the border cells extrapolate.
        std::uniform_real_distribution<float> coordinate(-0.02f, 1.02f);
        std::vector<entry> run;
        std::vector<entry> expected;
        for (int k = 0; k < 2000; ++k) {
            const float r = coordinate(rng), g = coordinate(rng), b = coordinate(rng);
            ASSERT_TRUE(same_bits(lut.interpolate(r, g, b), reference_interpolate(lut, r, g, b)))
                << "at " << r << ", " << g << ", " << b;
            // The run form: coordinates in the red, green and blue fields, any alpha.
            run.push_back(entry{b, g, r, k % 2 ? std::numeric_limits<float>::quiet_NaN() : 7.0f});
            expected.push_back(reference_interpolate(lut, r, g, b));
        }
        // Works in place: each entry goes in as coordinates and comes out as a colour. That is why
        // the expected values were collected beforehand, and why the alternating NaN and 7 in
        // alpha must leave no trace in the result.
        lut.interpolate_run(run.data(), run.size());
        for (std::size_t k = 0; k < run.size(); ++k)
            ASSERT_TRUE(same_bits(run[k], expected[k])) << "run entry " << k;
        // spacing8 is computed by its own division rather than as 1 / step8, whose rounding could
        // differ in the last bit.
        const float step8 = static_cast<float>(n - 1) / 255.0f, spacing8 = 255.0f / static_cast<float>(n - 1);
        // Steps of 3 still reach 255 = 85 * 3, so both ends of the range are covered.
        for (int x = 0; x < 256; x += 3) {
            const int y = 255 - x, z = (x * 7) % 256;
            ASSERT_TRUE(same_bits(lut.interpolate_8bit(x, y, z), reference_grid(lut, x, y, z, step8, spacing8)))
                << "at " << x << ", " << y << ", " << z;
        }
        // Maps 0..16 onto the edge: for n = 32 a step is 0.0625 * 31 = 1.9375 cells. For n = 17
        // step and spacing are both 1, so the entries are met exactly.
        const float step17 = 0.0625f * static_cast<float>(n - 1), spacing17 = 16.0f / static_cast<float>(n - 1);
        for (int x = 0; x <= 16; ++x) {
            const int y = 16 - x, z = (x * 5) % 17;
            ASSERT_TRUE(same_bits(lut.value_at_grid17(x, y, z), reference_grid(lut, x, y, z, step17, spacing17)))
                << "at " << x << ", " << y << ", " << z;
        }
    }
}

// Equal bits, where a NaN matches any NaN: which NaN comes out of an operation on two NaNs depends on
// operand order, which the compiler may swap; nothing reads NaN payloads.
::testing::AssertionResult same_value(const entry& actual, const entry& expected, bool with_alpha = true)
{
    // Without alpha only blue, green and red are compared, as needed for the planes form, which
    // has no alpha plane.
    for (int i = 0; i < (with_alpha ? 4 : 3); ++i) {
        const float a = component(actual, i), e = component(expected, i);
        if (std::memcmp(&a, &e, sizeof a) != 0 && !(std::isnan(a) && std::isnan(e)))
            return ::testing::AssertionFailure() << "component " << i << ": " << same_bits(actual, expected).message();
    }
    return ::testing::AssertionSuccess();
}

// The run forms over coordinates that reach every branch of the cell choice: the ends, grid points,
// just beside them, extrapolation on both sides, far outside, infinities and NaN; in runs of every
// length modulo eight, so that the partial groups at the end are covered too.
TEST_P(lut_lookup_path, run_forms_follow_the_exact_arithmetic_everywhere)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (unsigned n : {2u, 3u, 17u, 32u, 33u, 64u}) {
        SCOPED_TRACE(::testing::Message() << "edge " << n);
        const lv::lut_rgba_variable lut = random_lut(n, n + 100);
        const float last = static_cast<float>(n - 1);
        std::vector<float> special = {0.0f,         -0.0f,  1.0f,   0.5f,  std::nextafter(1.0f, 0.0f),
                                      1.0f + 1e-7f, 1e-30f, -1e-7f, -0.3f, -1.0f,
                                      -5.0f,        1.5f,   7.5f,   1e10f, -1e10f,
                                      3e38f,        -3e38f, inf,    -inf,  std::numeric_limits<float>::quiet_NaN()};
        // Small tables use every grid point, larger ones every seventh. The neighbouring floats on
        // either side of a grid point test whether truncation picks the right cell.
        for (unsigned k = 0; k < n; k += (n > 8 ? 7 : 1)) {
            const float grid = static_cast<float>(k) / last;
            special.insert(special.end(), {grid, std::nextafter(grid, -1.0f), std::nextafter(grid, 2.0f)});
            // For k = 0 this lies just below position -1, where truncation stops giving 0 and the
            // cell jumps from the first to the last. For larger k it lies a little below grid
            // point k - 1.
            special.push_back((static_cast<float>(k) - 1.0f) / last - 1e-4f);
        }
        std::mt19937 rng(n);
        std::uniform_real_distribution<float> inside(-0.1f, 1.1f);
        // Both bounds of this distribution are inclusive, hence size() - 1.
        std::uniform_int_distribution<std::size_t> pick(0, special.size() - 1);
        std::vector<float> red, green, blue;
        for (int k = 0; k < 3000; ++k) {
            // Mostly ordinary colours, with special values mixed into one, two or all three coordinates.
            float c[3] = {inside(rng), inside(rng), inside(rng)};
            for (float& v : c)
                if (rng() % 3 == 0)
                    v = special[pick(rng)];
            red.push_back(c[0]);
            green.push_back(c[1]);
            blue.push_back(c[2]);
        }
        for (std::size_t count : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(4), std::size_t(5),
                                  std::size_t(7), std::size_t(8), std::size_t(9), std::size_t(12), std::size_t(13),
                                  std::size_t(15), std::size_t(16), std::size_t(130), std::size_t(2999), red.size()}) {
            // Fresh copies for each count, because the planes form overwrites its inputs with the
            // results. The reference below reads the untouched red, green and blue.
            std::vector<float> r(red.begin(), red.begin() + count), g(green.begin(), green.begin() + count),
                b(blue.begin(), blue.begin() + count);
            std::vector<entry> run;
            for (std::size_t k = 0; k < count; ++k)
                run.push_back(entry{b[k], g[k], r[k], 3.0f});
            lut.interpolate_planes(r.data(), g.data(), b.data(), count);
            lut.interpolate_run(run.data(), count);
            for (std::size_t k = 0; k < count; ++k) {
                // Infinite or very large coordinates can make the reference itself produce NaN,
                // through infinity minus infinity or zero times infinity, so the results go
                // through same_value rather than same_bits.
                const entry expected = reference_interpolate(lut, red[k], green[k], blue[k]);
                ASSERT_TRUE(same_value(entry{b[k], g[k], r[k], 0.0f}, expected, false))
                    << "planes, " << count << " colours, colour " << k << " at " << red[k] << ", " << green[k] << ", "
                    << blue[k];
                ASSERT_TRUE(same_value(run[k], expected)) << "run, " << count << " colours, colour " << k << " at "
                                                          << red[k] << ", " << green[k] << ", " << blue[k];
                ASSERT_TRUE(same_value(lut.interpolate(red[k], green[k], blue[k]), expected)) << "single, colour " << k;
            }
        }
    }
}

TEST(lut_rgba_variable, eight_bit_lookup_agrees_with_the_float_lookup)
{
    lv::lut_rgba_variable lut(32);
    lut.set_identity(255.0f);
    for (int x = 0; x < 256; ++x) {
        // 11 is odd, so x * 11 modulo 256 takes each value from 0 to 255 once, and green covers
        // its whole range in a scrambled order.
        const int y = (x * 11) % 256, z = 255 - x;
        const entry a = lut.interpolate_8bit(x, y, z);
        const entry b = lut.interpolate(x / 255.0f, y / 255.0f, z / 255.0f);
        EXPECT_NEAR(a.red, b.red, 1e-3f);
        EXPECT_NEAR(a.green, b.green, 1e-3f);
        EXPECT_NEAR(a.blue, b.blue, 1e-3f);
        // With an identity scaled to 255, an 8-bit input should come back as its own value.
        EXPECT_NEAR(a.red, x, 1e-3f);
        EXPECT_NEAR(a.blue, z, 1e-3f);
    }
    EXPECT_TRUE(same_bits(lut.interpolate_8bit(255, 255, 255), entry{255, 255, 255, 1}));
}

TEST(lut_rgba_variable, native_grids_are_read_without_interpolation)
{
    // At edge 17 the 17-step grid coincides with the table. Index 16 is read as the upper corner
    // of cell 15 with fraction 1, and must still give the entry bit for bit.
    const lv::lut_rgba_variable lut17 = random_lut(17, 3);
    for (int x = 0; x <= 16; ++x)
        EXPECT_TRUE(same_bits(lut17.value_at_grid17(x, 16 - x, (x * 3) % 17), lut17.at(x, 16 - x, (x * 3) % 17)));
}

TEST(lut_rgba_variable, coordinates_far_outside_stay_inside_the_table)
{
    // For edge 5 the cell is limited to 3, so the upper corner has index 4 at most. The results
    // are discarded because only the memory access matters here.
    const lv::lut_rgba_variable lut = random_lut(5, 11);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float huge = 1e30f;
    // Whatever they return, these lookups must not read outside the entries.
    for (float v : {-5.0f, -1.0f, 7.5f, huge, -huge, nan}) {
        (void)lut.interpolate(v, 0.5f, 0.5f);
        (void)lut.interpolate(0.5f, v, 1.0f);
        (void)lut.interpolate(0.0f, 0.5f, v);
    }
    // Integers below and above both 0..255 and 0..16, so each value of v is outside the range of
    // either call.
    for (int v : {-1000, -1, 256, 100000}) {
        (void)lut.interpolate_8bit(v, 10, 20);
        (void)lut.value_at_grid17(3, v, 7);
    }
    // Above 1 the last cell extrapolates linearly.
    lv::lut_rgba_variable identity(9);
    identity.set_identity();
    // Position 1.5 * 8 = 12 lies in cell 7 with fraction 5: 0.875 * (1 - 5) + 1 * 5 = 1.5.
    EXPECT_FLOAT_EQ(identity.interpolate(1.5f, 0, 0).red, 1.5f);
    // Position -0.4 truncates to cell 0 and keeps the fraction -0.4: 0.125 * -0.4 = -0.05.
    EXPECT_FLOAT_EQ(identity.interpolate(0, 0, -0.05f).blue, -0.05f);
}

TEST(lut_rgba_variable, copies_are_deep_and_assignment_replaces_the_whole_table)
{
    lv::lut_rgba_variable source = random_lut(4, 5);
    source.set_title("grade");
    source.allocate_full_table();
    ASSERT_EQ(source.full_table_cells(), lv::lut_rgba_variable::full_table_size);
    // Both the original and the copied full table must start on a 16-byte boundary, as aligned
    // 128-bit loads require.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(source.full_table()) % 16, 0u);
    source.full_table()[12345] = 77;

    const lv::lut_rgba_variable copy(source);
    EXPECT_EQ(copy.edge_length(), 4u);
    EXPECT_EQ(copy.title(), "grade");
    ASSERT_EQ(copy.full_table_cells(), source.full_table_cells());
    EXPECT_NE(copy.full_table(), source.full_table());
    EXPECT_NE(copy.entries(), source.entries());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(copy.full_table()) % 16, 0u);
    EXPECT_EQ(std::memcmp(copy.full_table(), source.full_table(), lv::lut_rgba_variable::full_table_size * 4), 0);
    EXPECT_EQ(std::memcmp(copy.entries(), source.entries(), source.entry_count() * sizeof(entry)), 0);

    // Changes entries, full table and title of the source after the copy; a part still shared
    // between the two would change in the copy as well.
    source.at(1, 2, 3).red = 1234.0f;
    source.full_table()[12345] = 1;
    source.set_title("changed");
    EXPECT_NE(copy.at(1, 2, 3).red, 1234.0f);
    EXPECT_EQ(copy.full_table()[12345], 77);
    EXPECT_EQ(copy.title(), "grade");

    // A reader replaces a table by building a new one and assigning it: edge and entries change together.
    lv::lut_rgba_variable target(32, true);
    target = copy;
    EXPECT_EQ(target.edge_length(), 4u);
    EXPECT_EQ(target.entry_count(), 64u);
    EXPECT_EQ(target.title(), "grade");
    EXPECT_TRUE(target.has_full_table());

    lv::lut_rgba_variable replacement(17, true);
    // The replacement has no full table, so the move must also drop the one target received from
    // the copy above.
    target = std::move(replacement);
    EXPECT_EQ(target.edge_length(), 17u);
    EXPECT_EQ(target.entry_count(), 17u * 17u * 17u);
    EXPECT_FALSE(target.has_full_table());
    EXPECT_TRUE(same_bits(target.interpolate(1, 1, 1), entry{1, 1, 1, 1}));
    // The moved-from table is still complete.
    EXPECT_EQ(replacement.entry_count(),
              std::size_t(replacement.edge_length()) * replacement.edge_length() * replacement.edge_length());
}

TEST(lut_rgba_variable, moving_into_a_new_table_takes_the_storage_without_copying)
{
    // std::vector moves its elements while growing only if the move cannot throw; otherwise it
    // copies a copyable type. The pointer check at the end of this test depends on this.
    static_assert(std::is_nothrow_move_constructible_v<lv::lut_rgba_variable>);
    lv::lut_rgba_variable source = random_lut(6, 3);
    source.set_title("moved");
    source.allocate_full_table();
    // The addresses are noted before the move. Finding the same ones afterwards proves that the
    // storage changed hands without being copied.
    const entry* entries = source.entries();
    const std::uint8_t* full = source.full_table();
    const entry sample = source.at(1, 4, 2);

    const lv::lut_rgba_variable moved(std::move(source));
    EXPECT_EQ(moved.entries(), entries);
    EXPECT_EQ(moved.full_table(), full);
    EXPECT_EQ(moved.edge_length(), 6u);
    EXPECT_EQ(moved.title(), "moved");
    EXPECT_TRUE(same_bits(moved.at(1, 4, 2), sample));
    // Move construction leaves the source with edge length 0, below the minimum of 2 for lookups,
    // so a new table has to be assigned to it before it is used again.
    EXPECT_EQ(source.edge_length(), 0u);
    EXPECT_EQ(source.entry_count(), 0u);

    // Growing a vector of tables moves them.
    std::vector<lv::lut_rgba_variable> tables;
    tables.emplace_back(33, true);
    const entry* first = tables.front().entries();
    for (int i = 0; i < 8; ++i)
        tables.emplace_back(2);
    // The entries of the first table stay at their address although the vector object holding them
    // may have been relocated.
    EXPECT_EQ(tables.front().entries(), first);
}

TEST(lut_rgba_variable, edge_256_reads_its_entries_and_identity_clears_the_full_table)
{
    // At edge 256 an 8-bit value is itself a grid index, so the lookup must return the stored
    // entry. The values above 1 and below 0 would reveal clamping.
    lv::lut_rgba_variable lut(256);
    lut.at(1, 2, 3) = entry{0.25f, 0.5f, 0.75f, 2.0f};
    lut.at(255, 0, 128) = entry{-1.0f, 3.0f, 7.0f, 0.0f};
    EXPECT_TRUE(same_bits(lut.interpolate_8bit(1, 2, 3), lut.at(1, 2, 3)));
    EXPECT_TRUE(same_bits(lut.interpolate_8bit(255, 0, 128), lut.at(255, 0, 128)));

    lut.allocate_full_table();
    std::memset(lut.full_table(), 0xAB, 64);
    // set_identity keeps the full table allocated but zeroes it; the loop looks at the 64 bytes
    // that were filled before.
    lut.set_identity();
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(lut.full_table()[i], 0);
    // The full table is now zero, so a correct identity colour shows that the lookup reads the
    // float entries. Red 10 appears in the third field.
    EXPECT_TRUE(same_bits(lut.interpolate_8bit(10, 20, 30), entry{30 / 255.0f, 20 / 255.0f, 10 / 255.0f, 1}));
}

} // namespace
