/*
 * Checks how pairs of before and after colours become a 32 x 32 x 32 grid of colour differences,
 * and how that grid becomes the final lookup table. The first stage puts each pair in its nearest
 * cell, fills the empty cells from the nearest occupied ones and smooths them; the second blurs
 * the differences and adds them to the identity colours. Both are compared with slow, plain
 * versions written here, and with small cases whose values can be worked out by hand. Grid indices
 * run red, green, blue, while colours and entries are stored blue first.
 */
#include "lv/foundation/toolkit_assert.h"
#include "lv/lut/before_after_lut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>

namespace {

using entry = lv::lut_rgba_variable::entry;
// 32 grid points span the levels 0 to 255 in 31 steps of about 8.226.
constexpr int edge = 32;

std::vector<unsigned char> identity_curve()
{
    std::vector<unsigned char> curve(256);
    for (int i = 0; i < 256; ++i)
        curve[std::size_t(i)] = static_cast<unsigned char>(i);
    return curve;
}

// Arguments come in the order red, green, blue and are stored as blue, green, red. The last three
// colour arguments are changes, added to the before colour to give the after colour.
lv::changed_color pair(float red, float green, float blue, float d_red, float d_green, float d_blue,
                       float weight = 1.0f)
{
    lv::changed_color c;
    c.before = {blue, green, red};
    c.after = {blue + d_blue, green + d_green, red + d_red};
    c.weight = weight;
    return c;
}

// A level that lands in the cell of the index: the first level at or above its grid point.
float at_cell(int index)
{
    // For index 3 the grid point is 24.68 and the level 25. Rounding up moves a level by less than
    // 1, well under half a step, so the same grid point stays the nearest.
    return std::ceil(index * 255.0f / 31.0f);
}

// The index of the grid point i x 255 / 31 nearest to a level.
int nearest_cell(double level)
{
    // The strict comparison keeps the lower index on a tie. Whole levels never tie, because the
    // midpoints are odd multiples of 255 / 62 and so never whole numbers.
    int best = 0;
    for (int i = 1; i < edge; ++i)
        if (std::abs(level - i * 255.0 / 31.0) < std::abs(level - best * 255.0 / 31.0))
            best = i;
    return best;
}

lv::lut_rgba_variable run(const std::vector<lv::changed_color>& colors, bool keep_black_white = false,
                          bool keep_grey = false)
{
    // With identity curves and matching switched on, the result depends only on the pairs and the
    // two keep flags.
    const lv::lut_rgba_variable pre(edge, true);
    return lv::before_after_lut(colors, identity_curve(), identity_curve(), identity_curve(), pre, true, false,
                                keep_black_white, keep_grey);
}

// The difference grid as the plain definition reads: a serial fill over the occupied cells,
// normalisation, and the smoothing mean summed cell by cell.
std::vector<entry> reference_grid(const std::vector<lv::changed_color>& colors)
{
    const int cells = edge * edge * edge;
    std::vector<entry> grid(cells);
    for (const lv::changed_color& c : colors) {
        // Written as a negated comparison so that a NaN weight is skipped along with zero and
        // negative ones.
        if (!(c.weight > 0.0f))
            continue;
        // Red picks the slowest index and blue the fastest. A later pair in the same cell
        // overwrites the earlier one.
        const int i = nearest_cell(c.before[2]), j = nearest_cell(c.before[1]), k = nearest_cell(c.before[0]);
        grid[std::size_t((i * edge + j) * edge + k)] = {c.after[0] - c.before[0], c.after[1] - c.before[1],
                                                        c.after[2] - c.before[2], c.weight};
    }
    std::vector<entry> filled(grid);
    // 1000 exceeds the largest possible distance, 31, so the first occupied cell met always
    // replaces the start value.
    std::vector<int> distance(cells, 1000);
    for (int x = 0; x < cells; ++x)
        if (grid[std::size_t(x)].alpha > 0.0f)
            distance[std::size_t(x)] = 0;
    for (int o = 0; o < cells; ++o) {
        if (!(grid[std::size_t(o)].alpha > 0.0f))
            continue;
        // Splits the flat index again: 4012 gives 4012 / 1024 = 3, 4012 / 32 % 32 = 29 and 4012 %
        // 32 = 12.
        const int oi = o / 1024, oj = o / 32 % 32, ok = o % 32;
        for (int x = 0; x < cells; ++x) {
            if (grid[std::size_t(x)].alpha > 0.0f)
                continue;
            // The distance is the largest of the three index differences, so cells equally far
            // away form the surface of a cube.
            const int d = std::max({std::abs(x / 1024 - oi), std::abs(x / 32 % 32 - oj), std::abs(x % 32 - ok)});
            entry& f = filled[std::size_t(x)];
            const entry& g = grid[std::size_t(o)];
            // A nearer cell discards what was gathered so far, while one equally near is added to
            // it, weight included. After the outer loop each empty cell holds the sum over its
            // nearest occupied cells only.
            if (d < distance[std::size_t(x)]) {
                distance[std::size_t(x)] = d;
                f = g;
            } else if (d == distance[std::size_t(x)]) {
                f = {f.blue + g.blue, f.green + g.green, f.red + g.red, f.alpha + g.alpha};
            }
        }
    }
    for (entry& e : filled) {
        // The divisor is the summed weight but at least 1. Two tied pairs of weight 1 with changes
        // 10 and 30 give 40 / 2 = 20, while a lone pair of weight 0.5 keeps its change undivided.
        const float w = std::max(e.alpha, 1.0f);
        e = {e.blue / w, e.green / w, e.red / w, e.alpha};
    }
    std::vector<entry> result(cells);
    for (int x = 0; x < cells; ++x) {
        // Occupied cells are copied as they are. Any other cell takes the mean over a cube
        // reaching as far as its nearest occupied cell, read from the filled grid and not from the
        // result, so the order of the cells does not matter.
        const int d = distance[std::size_t(x)];
        if (d == 0) {
            result[std::size_t(x)] = filled[std::size_t(x)];
            continue;
        }
        const int i = x / 1024, j = x / 32 % 32, k = x % 32;
        double sum[3] = {0, 0, 0};
        // Only cells inside the grid are counted. Around (0, 0, 2) with distance 2 the cube is cut
        // to 3 x 3 x 5 = 45 cells.
        int n = 0;
        for (int a = std::max(0, i - d); a <= std::min(31, i + d); ++a)
            for (int b = std::max(0, j - d); b <= std::min(31, j + d); ++b)
                for (int c = std::max(0, k - d); c <= std::min(31, k + d); ++c) {
                    const entry& f = filled[std::size_t((a * edge + b) * edge + c)];
                    sum[0] += f.blue;
                    sum[1] += f.green;
                    sum[2] += f.red;
                    ++n;
                }
        result[std::size_t(x)] = {float(sum[0] / n), float(sum[1] / n), float(sum[2] / n), 255.0f};
    }
    return result;
}

// No change means zero differences with a fourth component of 1, unlike the 255 that filled cells
// carry.
void expect_no_change(const lv::lut_rgba_variable& lut)
{
    for (std::size_t x = 0; x < lut.entry_count(); ++x) {
        const entry& e = lut.entries()[x];
        ASSERT_EQ(e.blue, 0.0f);
        ASSERT_EQ(e.green, 0.0f);
        ASSERT_EQ(e.red, 0.0f);
        ASSERT_EQ(e.alpha, 1.0f);
    }
}

TEST(before_after_lut, nothing_to_match_gives_no_change_and_the_identity_after_smoothing)
{
    const lv::lut_rgba_variable pre(edge, true);
    const std::vector<lv::changed_color> some = {pair(100, 50, 20, 10, 0, -5)};
    struct
    {
        const char* name;
        std::vector<lv::changed_color> colors;
        bool color_matching;
    } cases[] = {
        {"matching off", some, false},
        {"no pairs", {}, true},
        {"only weightless pairs", {pair(100, 50, 20, 10, 0, -5, 0.0f), pair(10, 50, 20, 10, 0, -5, -1.0f)}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both keep flags are on, yet the black, white and grey cells must hold zero too, where
        // anchors_and_curves expects k / 31.
        const lv::lut_rgba_variable differences = lv::before_after_lut(
            c.colors, identity_curve(), identity_curve(), identity_curve(), pre, c.color_matching, true, true, true);
        expect_no_change(differences);
        for (float radius : {0.0f, 1.0f, 5.0f}) {
            const lv::lut_rgba_variable final_lut = lv::update_lut_before_after_blurred(differences, radius);
            // Steps of 5 and 3 sample the table to save time, while the blue index is checked in
            // full.
            for (unsigned i = 0; i < edge; i += 5)
                for (unsigned j = 0; j < edge; j += 3)
                    for (unsigned k = 0; k < edge; ++k) {
                        const entry& e = final_lut.at(i, j, k);
                        // With no differences a cell holds its own grid colour whatever the
                        // radius. The minimum stops rounding from pushing the last point above
                        // 255.
                        ASSERT_FLOAT_EQ(e.blue, std::min(k * (255.0f / 31.0f), 255.0f));
                        ASSERT_FLOAT_EQ(e.green, std::min(j * (255.0f / 31.0f), 255.0f));
                        ASSERT_FLOAT_EQ(e.red, std::min(i * (255.0f / 31.0f), 255.0f));
                        ASSERT_EQ(e.alpha, 255.0f);
                    }
        }
    }
}

TEST(before_after_lut, a_single_pair_fills_the_whole_grid)
{
    // The pair's levels are 25, 239 and 99. With one occupied cell the fill gives every cell the
    // same difference, so the smoothing mean cannot alter it.
    const lv::lut_rgba_variable lut = run({pair(at_cell(3), at_cell(29), at_cell(12), 12.5f, -7.0f, 3.0f)});
    for (std::size_t x = 0; x < lut.entry_count(); ++x) {
        const entry& e = lut.entries()[x];
        ASSERT_NEAR(e.red, 12.5f, 1e-4f);
        ASSERT_NEAR(e.green, -7.0f, 1e-4f);
        ASSERT_NEAR(e.blue, 3.0f, 1e-4f);
    }
    // The pair's own cell keeps the weight 1 as its fourth component; a filled cell is marked with
    // 255.
    EXPECT_EQ(lut.at(3, 29, 12).alpha, 1.0f);
    EXPECT_EQ(lut.at(0, 0, 0).alpha, 255.0f);
}

TEST(before_after_lut, equally_near_pairs_give_their_mean_and_a_later_pair_in_a_cell_wins)
{
    // Cells (0, 0, 0) and (0, 0, 4) are both at distance 2 from (0, 0, 2); the grid is symmetric
    // about that plane, so the smoothing keeps the mean there.
    const lv::lut_rgba_variable ties = run(
        {pair(at_cell(0), at_cell(0), at_cell(0), 10, 20, 30), pair(at_cell(0), at_cell(0), at_cell(4), 30, 0, -10)});
    // The means are (10 + 30) / 2 = 20 for red, (20 + 0) / 2 = 10 for green and (30 - 10) / 2 = 10
    // for blue.
    EXPECT_NEAR(ties.at(0, 0, 2).red, 20.0f, 1e-4f);
    EXPECT_NEAR(ties.at(0, 0, 2).green, 10.0f, 1e-4f);
    EXPECT_NEAR(ties.at(0, 0, 2).blue, 10.0f, 1e-4f);

    // The red levels 42 and 43 both lie nearest to grid point 5 at 41.13, so the second pair
    // replaces the first, and the fill carries its -4 to distant cells as well.
    const lv::lut_rgba_variable later = run({pair(at_cell(5), at_cell(5), at_cell(5), 10, 10, 10),
                                             pair(at_cell(5) + 1.0f, at_cell(5), at_cell(5), -4, -4, -4)});
    EXPECT_NEAR(later.at(5, 5, 5).red, -4.0f, 1e-5f);
    EXPECT_NEAR(later.at(20, 1, 30).green, -4.0f, 1e-4f);
}

TEST(before_after_lut, matches_the_plain_definition_for_few_and_many_pairs)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> colour(0.0f, 255.0f), change(-40.0f, 40.0f);
    for (int count : {2, 24, 1000, 5000}) {
        SCOPED_TRACE(count);
        std::vector<lv::changed_color> colors;
        // Rounding down gives whole levels, which have no ties between grid points. The order in
        // which the arguments draw their numbers is up to the compiler, but both sides get the
        // same list.
        for (int n = 0; n < count; ++n)
            colors.push_back(pair(std::floor(colour(random)), std::floor(colour(random)), std::floor(colour(random)),
                                  change(random), change(random), change(random)));
        const lv::lut_rgba_variable lut = run(colors);
        const std::vector<entry> expected = reference_grid(colors);
        for (std::size_t x = 0; x < expected.size(); ++x) {
            const entry& e = lut.entries()[x];
            ASSERT_NEAR(e.blue, expected[x].blue, 1e-3f) << x;
            ASSERT_NEAR(e.green, expected[x].green, 1e-3f) << x;
            ASSERT_NEAR(e.red, expected[x].red, 1e-3f) << x;
            // The fourth component is compared exactly: it is either the pair's weight or 255,
            // never a computed mean.
            ASSERT_EQ(e.alpha, expected[x].alpha) << x;
        }
    }
}

TEST(before_after_lut, anchors_and_curves)
{
    // Protect Neutrals: every grey cell keeps its colour to within k/31 of a level.
    const lv::lut_rgba_variable grey = run({pair(at_cell(10), at_cell(10), at_cell(10), 30, 30, 30)}, false, true);
    for (int k = 0; k < edge; ++k) {
        // The factor is 1 / 31. Cell 10 holds the pair with a change of 30, yet must end at about
        // 0.32, so the anchors win over the pairs.
        const float g = std::min(k * 0.032258064f, 1.0f);
        EXPECT_EQ(grey.at(k, k, k).red, g) << k;
        EXPECT_EQ(grey.at(k, k, k).blue, g) << k;
    }
    // Here only the two ends of the grey diagonal are anchored, to 0 and to 1.
    const lv::lut_rgba_variable black_white = run({pair(at_cell(10), at_cell(20), at_cell(5), 30, 30, 30)}, true);
    EXPECT_EQ(black_white.at(0, 0, 0).red, 0.0f);
    EXPECT_EQ(black_white.at(31, 31, 31).red, 1.0f);

    // A short curve counts as the identity; a curve the grey stage cannot have made fails.
    const lv::lut_rgba_variable pre(edge, true);
    const std::vector<lv::changed_color> one = {pair(at_cell(8), at_cell(8), at_cell(8), 5, 5, 5)};
    // The 100 entries are all zero, but cell 8 must still show the pair's plain change of 5.
    const lv::lut_rgba_variable short_curve = lv::before_after_lut(
        one, std::vector<unsigned char>(100, 0), identity_curve(), identity_curve(), pre, true, false, false, false);
    EXPECT_NEAR(short_curve.at(8, 8, 8).red, 5.0f, 1e-5f);
    // The message quotes the failed condition, which shows that it was the red curve's length that
    // was refused.
    try {
        lv::before_after_lut(one, std::vector<unsigned char>(300, 0), identity_curve(), identity_curve(), pre, true,
                             false, false, false);
        FAIL() << "no assertion";
    } catch (const lv::assertion_failure& failure) {
        const std::string text = failure.what();
        EXPECT_NE(text.find("grey_adjust_red_before.size()==256"), std::string::npos) << text;
    }
}

// The cone blur summed offset by offset, in double precision.
lv::lut_rgba_variable reference_blur(const lv::lut_rgba_variable& in, float radius)
{
    lv::lut_rgba_variable out(edge, false);
    // Offsets beyond the rounded-up radius are at least radius + 1 away and would weigh nothing.
    // For radius 2.5 the window reaches 3, where a cell straight along an axis still weighs 0.5.
    const int w = static_cast<int>(lroundf(ceilf(radius)));
    auto clamp = [](int v) { return std::clamp(v, 0, edge - 1); };
    for (int i = 0; i < edge; ++i)
        for (int j = 0; j < edge; ++j)
            for (int k = 0; k < edge; ++k) {
                double sum[3] = {0, 0, 0}, weights = 0;
                for (int a = -w; a <= w; ++a)
                    for (int b = -w; b <= w; ++b)
                        for (int c = -w; c <= w; ++c) {
                            const double weight =
                                std::max(0.0f, radius + 1.0f - sqrtf(static_cast<float>(a * a + b * b + c * c)));
                            // Indices outside the grid repeat the border cell, so the weights add
                            // up to the same total for each cell.
                            const entry& e = in.at(clamp(i + a), clamp(j + b), clamp(k + c));
                            sum[0] += weight * e.blue;
                            sum[1] += weight * e.green;
                            sum[2] += weight * e.red;
                            weights += weight;
                        }
                entry& e = out.at(i, j, k);
                e = {float(sum[0] / weights), float(sum[1] / weights), float(sum[2] / weights), 255.0f};
            }
    return out;
}

TEST(update_lut_before_after_blurred, cone_kernel_and_clamped_result)
{
    // A single difference of 100 in the middle shows the kernel of radius 0.5.
    lv::lut_rgba_variable delta(edge, false);
    delta.at(16, 16, 16).red = 100.0f;
    const lv::lut_rgba_variable blurred = lv::update_lut_before_after_blurred(delta, 0.5f);
    // At radius 0.5 the centre weighs 1.5, the 6 face neighbours 0.5 each and the 12 edge
    // neighbours 1.5 - 1.414 = 0.086 each. The 8 corners, at distance 1.732, weigh nothing. The
    // total is about 5.53, so the centre keeps about 27.1 of the 100.
    const float edge_weight = 1.5f - std::sqrt(2.0f);
    const float total = 1.5f + 6 * 0.5f + 12 * edge_weight;
    struct
    {
        int di, dj, dk;
        float weight;
    } cases[] = {{0, 0, 0, 1.5f},         {1, 0, 0, 0.5f}, {0, 0, -1, 0.5f},
                 {1, -1, 0, edge_weight}, {1, 1, 1, 0.0f}, {2, 0, 0, 0.0f}};
    for (const auto& c : cases) {
        const entry& e = blurred.at(16 + c.di, 16 + c.dj, 16 + c.dk);
        // Subtracting the cell's own grid level leaves just the blurred difference.
        EXPECT_NEAR(e.red - (16 + c.di) * (255.0f / 31.0f), 100.0f * c.weight / total, 1e-4f) << c.di << c.dj << c.dk;
    }
    // Radius 0 leaves the centre as the only cell with weight, so the full 100 arrives: 131.6 +
    // 100 = 231.6.
    const lv::lut_rgba_variable unblurred = lv::update_lut_before_after_blurred(delta, 0.0f);
    EXPECT_FLOAT_EQ(unblurred.at(16, 16, 16).red, 16 * (255.0f / 31.0f) + 100.0f);

    lv::lut_rgba_variable corners(edge, false);
    corners.at(31, 31, 31) = {40, 40, 40, 1};
    corners.at(0, 0, 0) = {-40, -40, -40, 1};
    // Without blur the corners would come to 255 + 40 and 0 - 40, which are cut to 255 and 0.
    const lv::lut_rgba_variable clamped = lv::update_lut_before_after_blurred(corners, 0.0f);
    EXPECT_EQ(clamped.at(31, 31, 31).blue, 255.0f);
    EXPECT_EQ(clamped.at(0, 0, 0).red, 0.0f);
}

TEST(update_lut_before_after_blurred, matches_the_plain_weighted_mean)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> change(-60.0f, 60.0f);
    lv::lut_rgba_variable differences(edge, false);
    for (std::size_t x = 0; x < differences.entry_count(); ++x)
        differences.entries()[x] = {change(random), change(random), change(random), 1.0f};
    // Whole and fractional radii are both covered; the largest sums 21 x 21 x 21 offsets for each
    // cell.
    for (float radius : {0.5f, 1.0f, 2.5f, 5.0f, 10.0f}) {
        SCOPED_TRACE(radius);
        // Differences around mid-grey stay clear of the final clamp.
        lv::lut_rgba_variable expected = reference_blur(differences, radius);
        const lv::lut_rgba_variable actual = lv::update_lut_before_after_blurred(differences, radius);
        for (unsigned i = 0; i < edge; ++i)
            for (unsigned j = 0; j < edge; ++j)
                for (unsigned k = 0; k < edge; ++k) {
                    const entry& e = expected.at(i, j, k);
                    const entry& a = actual.at(i, j, k);
                    const float step = 255.0f / 31.0f;
                    // The reference holds blurred differences only, so the grid level is added and
                    // the sum clamped here. Cells near black or white may therefore compare equal
                    // at a limit.
                    ASSERT_NEAR(a.blue, std::clamp(k * step + e.blue, 0.0f, 255.0f), 1e-3f);
                    ASSERT_NEAR(a.green, std::clamp(j * step + e.green, 0.0f, 255.0f), 1e-3f);
                    ASSERT_NEAR(a.red, std::clamp(i * step + e.red, 0.0f, 255.0f), 1e-3f);
                }
    }
}

TEST(before_after_lut, a_pair_lands_in_the_cell_of_the_nearest_grid_point)
{
    // Pixel Difference takes its pairs at the grid colours i x 255 / 31 in integer division (8 for cell 1, 16 for
    // cell 2): each must land in its own cell i, not in i - 1. Occupied cells keep their weight as the fourth
    // component; every other cell holds 255.
    using cell = std::array<int, 3>;
    // The weight 0.5 serves as a marker: it is exact in a float and differs from the 255 of filled
    // cells. Cells are listed in rising i, j, k order, so the expected lists must be in that order
    // too.
    auto occupied_cells = [](const std::vector<lv::changed_color>& pairs) {
        const lv::lut_rgba_variable lut = run(pairs);
        std::vector<cell> cells;
        for (int i = 0; i < edge; ++i)
            for (int j = 0; j < edge; ++j)
                for (int k = 0; k < edge; ++k)
                    if (lut.at(unsigned(i), unsigned(j), unsigned(k)).alpha == 0.5f)
                        cells.push_back({i, j, k});
        return cells;
    };
    std::vector<lv::changed_color> at_grid;
    std::vector<cell> grid_cells;
    for (int i = 0; i < edge; ++i) {
        // Integer division puts most levels just below their grid point, such as 8 below 8.226,
        // where rounding the index down would give cell 0. Green runs the other way, so that a
        // mix-up of the channels shows.
        const float grid = float(i * 255 / 31), other = float((31 - i) * 255 / 31);
        at_grid.push_back(pair(grid, other, grid, 4.0f, -3.0f, 2.0f, 0.5f));
        grid_cells.push_back({i, 31 - i, i});
    }
    EXPECT_EQ(occupied_cells(at_grid), grid_cells);

    // Every level between two grid points goes to the nearer one, in each channel.
    std::vector<lv::changed_color> levels;
    std::vector<cell> level_cells;
    for (int level = 0; level < 256; ++level) {
        levels.push_back(pair(float(level), float(255 - level), float(level / 2), 4.0f, -3.0f, 2.0f, 0.5f));
        level_cells.push_back({nearest_cell(level), nearest_cell(255 - level), nearest_cell(level / 2)});
    }
    // Neighbouring levels can share a cell, so the expected list is sorted and its duplicates
    // dropped to match the order of the scan.
    std::sort(level_cells.begin(), level_cells.end());
    level_cells.erase(std::unique(level_cells.begin(), level_cells.end()), level_cells.end());
    EXPECT_EQ(occupied_cells(levels), level_cells);

    // The difference is measured from the pair's own colour.
    const lv::lut_rgba_variable lut = run({pair(8.0f, 16.0f, 247.0f, 4.0f, -3.0f, 2.0f)});
    const entry& e = lut.at(1, 2, 30);
    EXPECT_EQ(e.red, 4.0f);
    EXPECT_EQ(e.green, -3.0f);
    EXPECT_EQ(e.blue, 2.0f);
    EXPECT_EQ(e.alpha, 1.0f);
}

} // namespace
