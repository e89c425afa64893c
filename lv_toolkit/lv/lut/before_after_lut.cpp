/*
 * Builds a 32 x 32 x 32 table of colour differences from pairs of before and after colours, and
 * turns such a table into a colour look-up table. before_after_lut puts each weighted pair into
 * its nearest cell, fills the empty cells from the closest occupied ones and averages them over a
 * cube that widens with that distance. update_lut_before_after_blurred takes differences of that
 * kind, blurs them with a cone-shaped kernel and adds the identity, which gives colours in 0..255.
 * Both keep static working tables between calls, so neither may overlap with itself; inside,
 * ranges of red indices go to parallel_bands.
 */
#include "lv/lut/before_after_lut.h"

#include "lv/foundation/parallel_bands.h"
#include "lv/foundation/toolkit_assert.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace lv {

namespace {

// The 31 in cell_of_colour and the 0.032258064 (1 / 31) of the grey diagonal are written out as
// numbers and must change together with this edge.
constexpr int edge = 32;
constexpr int cell_count = edge * edge * edge;

// Blue varies fastest, so a row along blue is contiguous: (1, 2, 3) gives (1 x 32 + 2) x 32 + 3 =
// 1091. The row pointers in blur_slab spell out the same layout by hand.
int cell_index(int red, int green, int blue)
{
    return (red * edge + green) * edge + blue;
}

// Holding an index at the border is what makes the blur repeat the outer cells: three steps below
// index 1 reads cell 0.
int clamp_index(int v)
{
    return v < 0 ? 0 : (v > edge - 1 ? edge - 1 : v);
}

// Inclusive prefix sums over the grid with a zero border, so that any box clipped to the grid
// is summed with eight lookups.
template <typename T, int C> class summed_volume
{
public:
    // One more than the grid in each direction: index 0 is the zero border, and the sum up to cell
    // i sits at i + 1. build never writes to the border, so it stays zero however often the table
    // is rebuilt.
    static constexpr int n = edge + 1;

    summed_volume() : sums_(std::size_t(n) * n * n) {}

    // Each sum uses only border entries and sums that this pass has already rewritten, so what an
    // earlier build left behind needs no clearing. The loops must keep their ascending order for
    // that.
    template <typename Value> void build(Value value)
    {
        for (int i = 0; i < edge; ++i)
            for (int j = 0; j < edge; ++j)
                for (int k = 0; k < edge; ++k) {
                    const std::array<T, C> v = value(cell_index(i, j, k));
                    auto& s = sums_[at(i + 1, j + 1, k + 1)];
                    const auto& a = sums_[at(i, j + 1, k + 1)];
                    const auto& b = sums_[at(i + 1, j, k + 1)];
                    const auto& c = sums_[at(i + 1, j + 1, k)];
                    const auto& ab = sums_[at(i, j, k + 1)];
                    const auto& ac = sums_[at(i, j + 1, k)];
                    const auto& bc = sums_[at(i + 1, j, k)];
                    const auto& abc = sums_[at(i, j, k)];
                    // The three neighbouring boxes overlap: cells in two of them were added twice,
                    // so the pairwise sums come off, and the box common to all three, then
                    // missing, goes back on.
                    for (int ch = 0; ch < C; ++ch)
                        s[ch] = v[ch] + a[ch] + b[ch] + c[ch] - ab[ch] - ac[ch] - bc[ch] + abc[ch];
                }
    }

    // Sum over the cube of the given radius around (i, j, k), clipped to the grid.
    std::array<T, C> cube(int i, int j, int k, int radius) const
    {
        // The upper bounds lie one past the box, because the sum up to a cell is stored one index
        // higher: i = 1 with radius 3 gives i0 = 0 and i1 = 5, which covers cells 0 to 4. Radius 0
        // gives the cell alone.
        const int i0 = std::max(i - radius, 0), i1 = std::min(i + radius, edge - 1) + 1;
        const int j0 = std::max(j - radius, 0), j1 = std::min(j + radius, edge - 1) + 1;
        const int k0 = std::max(k - radius, 0), k1 = std::min(k + radius, edge - 1) + 1;
        std::array<T, C> r;
        const auto& s111 = sums_[at(i1, j1, k1)];
        const auto& s011 = sums_[at(i0, j1, k1)];
        const auto& s101 = sums_[at(i1, j0, k1)];
        const auto& s110 = sums_[at(i1, j1, k0)];
        const auto& s001 = sums_[at(i0, j0, k1)];
        const auto& s010 = sums_[at(i0, j1, k0)];
        const auto& s100 = sums_[at(i1, j0, k0)];
        const auto& s000 = sums_[at(i0, j0, k0)];
        for (int ch = 0; ch < C; ++ch)
            r[ch] = s111[ch] - s011[ch] - s101[ch] - s110[ch] + s001[ch] + s010[ch] + s100[ch] - s000[ch];
        return r;
    }

private:
    static std::size_t at(int i, int j, int k) { return (std::size_t(i) * n + j) * n + k; }
    std::vector<std::array<T, C>> sums_;
};

// Number of grid cells in the cube of the given radius around (i, j, k).
int clipped_volume(int i, int j, int k, int radius)
{
    // Clips exactly as summed_volume::cube does, so the result is the right divisor for a mean
    // over that cube: at radius 1 a corner has 2 x 2 x 2 = 8 cells and an inner cell 27.
    auto extent = [radius](int v) { return std::min(v + radius, edge - 1) - std::max(v - radius, 0) + 1; };
    return extent(i) * extent(j) * extent(k);
}

int chebyshev(int di, int dj, int dk)
{
    return std::max(std::abs(di), std::max(std::abs(dj), std::abs(dk)));
}

// The grid index nearest to a colour in 0..255, held within the grid.
int cell_of_colour(float v)
{
    const float index = v * 31.0f / 255.0f;
    // The negated test also sends a NaN to cell 0. The upper limit is applied before rounding,
    // since converting a huge or infinite value to an integer would have no defined result.
    if (!(index > 0.0f))
        return 0;
    return clamp_index(static_cast<int>(lroundf(std::min(index, float(edge - 1)))));
}

// An empty or short curve thus stands for no adjustment. A longer one passes through unchanged and
// then meets the checks for exactly 256 entries in before_after_lut.
void fill_identity_curve(std::vector<unsigned char>& curve)
{
    if (curve.size() < 256)
        curve = identity_curve();
}

// Rounds to the nearest entry and holds the index in range, so 255.6 reads entry 255 and not one
// past the end. The curve must have its 256 entries by now.
unsigned char curve_at(const std::vector<unsigned char>& curve, float v)
{
    long index = lroundf(v);
    index = index < 0 ? 0 : (index > 255 ? 255 : index);
    return curve[std::size_t(index)];
}

// grid holds the cells as entered, filled the same cells with the gaps closed, and distance the
// steps from each cell to the nearest occupied one, 0 for an occupied cell. before_after_lut
// resets or rebuilds every table before reading it, so nothing carries over from the previous
// call.
struct scratch_tables
{
    std::vector<lut_rgba_variable::entry> grid = std::vector<lut_rgba_variable::entry>(cell_count);
    std::vector<lut_rgba_variable::entry> filled = std::vector<lut_rgba_variable::entry>(cell_count);
    std::vector<std::int32_t> distance = std::vector<std::int32_t>(cell_count);
    summed_volume<int, 1> counts;
    summed_volume<double, 3> sums;
};

// The entries are zero differences, not an identity table; update_lut_before_after_blurred makes
// the identity of them by adding the grid colours.
lut_rgba_variable no_change_lut()
{
    lut_rgba_variable result(edge, false);
    lut_rgba_variable::entry* e = result.entries();
    for (int i = 0; i < cell_count; ++i)
        e[i] = {0.0f, 0.0f, 0.0f, 1.0f};
    return result;
}

} // namespace

std::vector<unsigned char> identity_curve()
{
    std::vector<unsigned char> curve(256);
    for (int i = 0; i < 256; ++i)
        curve[std::size_t(i)] = static_cast<unsigned char>(i);
    return curve;
}

// Returns differences on the 0..255 scale, not colours: after minus before, where before has first
// gone through the curves and, on request, through pre_lut. The pairs hold their channels in the
// order blue, green, red, while the grid is indexed red first. Without color_matching, or without
// a pair of positive weight, all differences are zero, whatever the two keep flags say.
lut_rgba_variable before_after_lut(std::vector<changed_color> colors, std::vector<unsigned char> grey_adjust_red_before,
                                   std::vector<unsigned char> grey_adjust_green_before,
                                   std::vector<unsigned char> grey_adjust_blue_before, const lut_rgba_variable& pre_lut,
                                   bool color_matching, bool apply_pre_lut, bool keep_black_white, bool keep_grey)
{
    fill_identity_curve(grey_adjust_red_before);
    fill_identity_curve(grey_adjust_green_before);
    fill_identity_curve(grey_adjust_blue_before);

    if (!color_matching)
        return no_change_lut();

    toolkit_assert(grey_adjust_red_before.size() == 256, __FILE__, __LINE__, __PRETTY_FUNCTION__,
                   "grey_adjust_red_before.size()==256");
    toolkit_assert(grey_adjust_green_before.size() == 256, __FILE__, __LINE__, __PRETTY_FUNCTION__,
                   "grey_adjust_green_before.size()==256");
    toolkit_assert(grey_adjust_blue_before.size() == 256, __FILE__, __LINE__, __PRETTY_FUNCTION__,
                   "grey_adjust_blue_before.size()==256");

    // The working tables are kept from call to call: fresh pages for them on every fader move
    // would cost more than the computation. Calls must therefore not overlap.
    static scratch_tables tables;
    // Cell grid: differences blue, green, red and the weight; occupied when the weight is > 0.
    std::vector<lut_rgba_variable::entry>& grid = tables.grid;
    std::fill(grid.begin(), grid.end(), lut_rgba_variable::entry{});
    int used = 0;
    for (const changed_color& c : colors) {
        // Skips NaN weights along with zero and negative ones, so that an alpha above 0 can serve
        // as the mark of an occupied cell.
        if (!(c.weight > 0.0f))
            continue;
        float red = curve_at(grey_adjust_red_before, c.before[2]);
        float green = curve_at(grey_adjust_green_before, c.before[1]);
        float blue = curve_at(grey_adjust_blue_before, c.before[0]);
        if (apply_pre_lut) {
            const lut_rgba_variable::entry v = pre_lut.interpolate(red / 255.0f, green / 255.0f, blue / 255.0f);
            red = v.red * 255.0f;
            green = v.green * 255.0f;
            blue = v.blue * 255.0f;
        }
        // The cell of the nearest grid point: a pair taken at the grid colour i x 255 / 31 (truncated) lies
        // up to 0.12 cells below i. A pre-LUT that leaves 0..1 must not move a pair outside the grid.
        const int ci = cell_of_colour(red);
        const int cj = cell_of_colour(green);
        const int ck = cell_of_colour(blue);
        // The weight is stored beside the difference, not multiplied into it, and a later pair in
        // the same cell replaces an earlier one. With an identity curve and no pre-LUT, a blue of
        // 100 that became 110 stores 10 at blue index 12 (100 x 31 / 255 = 12.16).
        grid[std::size_t(cell_index(ci, cj, ck))] = {c.after[0] - blue, c.after[1] - green, c.after[2] - red, c.weight};
        ++used;
    }
    // The radius search further down relies on at least one occupied cell, which this return
    // guarantees.
    if (used == 0)
        return no_change_lut();

    if (keep_black_white) {
        grid[std::size_t(cell_index(0, 0, 0))] = {0.0f, 0.0f, 0.0f, 1.0f};
        grid[std::size_t(cell_index(edge - 1, edge - 1, edge - 1))] = {1.0f, 1.0f, 1.0f, 1.0f};
    }
    if (keep_grey) {
        for (int k = 0; k < edge; ++k) {
            const float g = std::min(static_cast<float>(k) * 0.032258064f, 1.0f);
            grid[std::size_t(cell_index(k, k, k))] = {g, g, g, 1.0f};
        }
    }

    // Occupied cells in cell order; the fill sums them in this order, as a serial pass over the
    // occupied cells would.
    struct occupied_cell
    {
        int i, j, k;
    };
    std::vector<occupied_cell> occupied;
    // used counts pairs, so it is an upper bound for their cells; the 34 covers the 2 cells of
    // black and white and the 32 of the grey diagonal.
    occupied.reserve(std::size_t(used) + 34);
    for (int i = 0; i < edge; ++i)
        for (int j = 0; j < edge; ++j)
            for (int k = 0; k < edge; ++k)
                if (grid[std::size_t(cell_index(i, j, k))].alpha > 0.0f)
                    occupied.push_back({i, j, k});
    summed_volume<int, 1>& counts = tables.counts;
    counts.build([&grid](int index) { return std::array<int, 1>{grid[std::size_t(index)].alpha > 0.0f ? 1 : 0}; });

    std::vector<lut_rgba_variable::entry>& filled = tables.filled;
    // Occupied cells keep their own values. The fill reads grid and writes filled, so a cell
    // filled by one band never feeds another, and the result does not depend on how the bands are
    // scheduled.
    filled = grid;
    std::vector<std::int32_t>& distance = tables.distance;
    std::fill(distance.begin(), distance.end(), 0);

    // Fill: every empty cell gets the sum of the occupied cells on the nearest non-empty shell.
    const int occupied_count = static_cast<int>(occupied.size());
    parallel_bands(edge, [&](int first, int last) {
        for (int i = first; i < last; ++i)
            for (int j = 0; j < edge; ++j)
                for (int k = 0; k < edge; ++k) {
                    const int index = cell_index(i, j, k);
                    if (grid[std::size_t(index)].alpha > 0.0f)
                        continue;
                    // Smallest radius whose cube holds an occupied cell (the count grows with it).
                    int low = 1, high = edge - 1;
                    // The cell itself is empty, which rules out radius 0, and radius 31 covers the
                    // grid from any cell, so the answer lies in 1..31 and takes at most five
                    // probes. With the nearest occupied cell three steps away they are 16, 8, 4, 2
                    // and 3.
                    while (low < high) {
                        const int mid = (low + high) / 2;
                        if (counts.cube(i, j, k, mid)[0] > 0)
                            high = mid;
                        else
                            low = mid + 1;
                    }
                    const int d = high;
                    distance[std::size_t(index)] = d;
                    // The occupied cells at exactly distance d. Knowing their number lets both
                    // walks below stop early.
                    const int on_shell = counts.cube(i, j, k, d)[0] - counts.cube(i, j, k, d - 1)[0];
                    float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                    auto add = [&](int oi, int oj, int ok) {
                        const lut_rgba_variable::entry& o = grid[std::size_t(cell_index(oi, oj, ok))];
                        sum[0] += o.blue;
                        sum[1] += o.green;
                        sum[2] += o.red;
                        sum[3] += o.alpha;
                    };
                    const int shell_area = clipped_volume(i, j, k, d) - clipped_volume(i, j, k, d - 1);
                    int found = 0;
                    // Takes the walk with fewer cells to test: around an inner cell at d = 1 the
                    // shell has 27 - 1 = 26 cells, so up to 26 occupied cells are scanned from the
                    // list instead. Both walks go in cell order, so the float sums agree whichever
                    // is chosen.
                    if (occupied_count <= shell_area) {
                        for (const occupied_cell& o : occupied) {
                            if (chebyshev(o.i - i, o.j - j, o.k - k) != d)
                                continue;
                            add(o.i, o.j, o.k);
                            if (++found == on_shell)
                                break;
                        }
                    } else {
                        const int i0 = std::max(i - d, 0), i1 = std::min(i + d, edge - 1);
                        const int j0 = std::max(j - d, 0), j1 = std::min(j + d, edge - 1);
                        const int k0 = std::max(k - d, 0), k1 = std::min(k + d, edge - 1);
                        for (int oi = i0; oi <= i1 && found < on_shell; ++oi)
                            for (int oj = j0; oj <= j1 && found < on_shell; ++oj) {
                                // A row whose red or green index is already d away lies on the
                                // shell as a whole; of any other row only the ends k - d and k + d
                                // do.
                                const bool face = std::abs(oi - i) == d || std::abs(oj - j) == d;
                                for (int ok = k0; ok <= k1; ++ok) {
                                    // With k = 10 and d = 3, ok = 8 is set to 12 here and the
                                    // loop's increment makes it 13, the far end. Where that end
                                    // lies outside the grid, the loop simply finishes.
                                    if (!face && std::abs(ok - k) != d) {
                                        // Skip the interior of the row.
                                        ok = std::max(ok, k + d - 1);
                                        continue;
                                    }
                                    if (grid[std::size_t(cell_index(oi, oj, ok))].alpha > 0.0f) {
                                        add(oi, oj, ok);
                                        ++found;
                                    }
                                }
                            }
                    }
                    // alpha receives the sum of the weights, which the next pass needs as its
                    // divisor.
                    filled[std::size_t(index)] = {sum[0], sum[1], sum[2], sum[3]};
                }
    });

    for (lut_rgba_variable::entry& e : filled) {
        // Three shell cells of weight 1 are divided by 3, which gives their mean. The floor of 1
        // leaves a sum undivided when its weights add up to less than that.
        const float divisor = std::max(e.alpha, 1.0f);
        e.blue /= divisor;
        e.green /= divisor;
        e.red /= divisor;
    }

    // Distance-adaptive smoothing: the mean over the cube as wide as the distance from real data.
    summed_volume<double, 3>& sums = tables.sums;
    // This must follow the division, as it sums the normalised values. Doubles are used because
    // cube subtracts large running sums from one another, where floats would lose digits of a
    // small result.
    sums.build([&filled](int index) {
        const lut_rgba_variable::entry& e = filled[std::size_t(index)];
        return std::array<double, 3>{e.blue, e.green, e.red};
    });
    lut_rgba_variable result(edge, false);
    lut_rgba_variable::entry* out = result.entries();
    parallel_bands(edge, [&](int first, int last) {
        for (int i = first; i < last; ++i)
            for (int j = 0; j < edge; ++j)
                for (int k = 0; k < edge; ++k) {
                    const int index = cell_index(i, j, k);
                    const int d = distance[std::size_t(index)];
                    // An occupied cell skips the smoothing, so its difference is not diluted by
                    // its neighbours; its alpha stays the weight, while smoothed cells get 255.
                    if (d == 0) {
                        out[index] = filled[std::size_t(index)];
                        continue;
                    }
                    // A cell next to real data averages at most 27 cells, one further away a
                    // broader region. The fill is smoothed from filled, not from results already
                    // written, so the order of cells does not matter.
                    const std::array<double, 3> s = sums.cube(i, j, k, d);
                    const double n = clipped_volume(i, j, k, d);
                    out[index] = {static_cast<float>(s[0] / n), static_cast<float>(s[1] / n),
                                  static_cast<float>(s[2] / n), 255.0f};
                }
    });
    return result;
}

namespace {

// The cone kernel of one radius, one octant: weights[(a * (w + 1) + b) * (w + 1) + c] for the
// offsets (+-a, +-b, +-c), and per (a, b) row the last c with a weight above 0 (-1: none).
struct cone_kernel
{
    // The radius rounded up, which is the largest offset along an axis that still has a weight
    // above 0.
    int w = 0;
    std::vector<float> weights;
    std::vector<int> last_column;
    double total = 0.0;

    // A radius of 1.5 gives w = 2, a weight of 2.5 at the centre, 0.5 at (2, 0, 0) and 0 at (2, 2,
    // 0), so the row (2, 2) keeps its -1. Weights fall as c grows, so every column up to the last
    // one recorded is above 0.
    explicit cone_kernel(float radius) : w(static_cast<int>(lroundf(ceilf(radius))))
    {
        const int m = w + 1;
        weights.assign(std::size_t(m) * m * m, 0.0f);
        last_column.assign(std::size_t(m) * m, -1);
        for (int a = 0; a <= w; ++a)
            for (int b = 0; b <= w; ++b)
                for (int c = 0; c <= w; ++c) {
                    const float weight =
                        std::max(0.0f, radius + 1.0f - sqrtf(static_cast<float>(a * a + b * b + c * c)));
                    weights[(std::size_t(a) * m + b) * m + c] = weight;
                    if (weight > 0.0f)
                        last_column[std::size_t(a) * m + b] = c;
                    // Only one octant is stored, so each weight counts once per mirror image:
                    // offset (1, 0, 2) stands for four cells of the full kernel.
                    total += double(weight) * (a ? 2 : 1) * (b ? 2 : 1) * (c ? 2 : 1);
                }
    }
};

// One red slab of the blur: planes holds the three difference planes (blue, green, red) of the
// grid, out receives the three 32 x 32 slab sums. The sums are built in three short stages (along
// blue, over green rows, over red slabs) so that no running float sum gets long.
__attribute__((target_clones("avx2", "default"))) void blur_slab(const cone_kernel& kernel, const float* planes, int i,
                                                                 float* out, float* row_sum, float* slab)
{
    const int w = kernel.w;
    const int m = w + 1;
    const int padded = edge + 2 * w;
    const std::size_t plane = std::size_t(cell_count);
    std::fill(out, out + 3 * edge * edge, 0.0f);
    for (int a = 0; a <= w; ++a) {
        std::fill(slab, slab + 3 * edge * edge, 0.0f);
        // Past the border an index sticks to the outer slab, so every cell gathers the full kernel
        // weight and one total fits all of them. For i = 0 and a = 2 the slabs are 2 and 0.
        const int ia = clamp_index(i + a), ib = clamp_index(i - a);
        for (int b = 0; b <= w; ++b) {
            const int last = kernel.last_column[std::size_t(a) * m + b];
            if (last < 0)
                continue;
            const float* weight = &kernel.weights[(std::size_t(a) * m + b) * m];
            for (int j = 0; j < edge; ++j) {
                const int ja = clamp_index(j + b), jb = clamp_index(j - b);
                for (int ch = 0; ch < 3; ++ch) {
                    const float* p = planes + ch * plane;
                    const float* r0 = p + (std::size_t(ia) * edge + ja) * edge;
                    const float* r1 = p + (std::size_t(ib) * edge + ja) * edge;
                    const float* r2 = p + (std::size_t(ia) * edge + jb) * edge;
                    const float* r3 = p + (std::size_t(ib) * edge + jb) * edge;
                    // The rows at (+-a, +-b) share their weights: add them first, padded by
                    // repeating the border cells along blue.
                    float* rs = row_sum;
                    for (int kk = 0; kk < padded; ++kk) {
                        const int k = clamp_index(kk - w);
                        float v = r0[k];
                        // At a = 0 or b = 0 the mirrored rows are one and the same, and adding
                        // both would count it twice; kernel.total weighs the offsets in the same
                        // way.
                        if (a)
                            v += r1[k];
                        if (b) {
                            v += r2[k];
                            if (a)
                                v += r3[k];
                        }
                        rs[kk] = v;
                    }
                    // rs[k + w] is cell k itself. The padding of w on both sides lets k - c and k
                    // + c be read for every c without a bounds test in the inner loops.
                    float acc[edge];
                    const float w0 = weight[0];
                    for (int k = 0; k < edge; ++k)
                        acc[k] = w0 * rs[k + w];
                    for (int c = 1; c <= last; ++c) {
                        const float wc = weight[c];
                        const float* up = rs + w + c;
                        const float* down = rs + w - c;
                        for (int k = 0; k < edge; ++k)
                            acc[k] += wc * (up[k] + down[k]);
                    }
                    float* s = slab + (std::size_t(ch) * edge + j) * edge;
                    for (int k = 0; k < edge; ++k)
                        s[k] += acc[k];
                }
            }
        }
        for (int x = 0; x < 3 * edge * edge; ++x)
            out[x] += slab[x];
    }
}

} // namespace

// Takes differences on the 0..255 scale and returns colours on it; the alpha of the input is
// ignored. Only tables with 32 points an edge are blurred, and others just get the identity added.
lut_rgba_variable update_lut_before_after_blurred(const lut_rgba_variable& differences, float radius)
{
    const unsigned n = differences.edge_length();
    lut_rgba_variable result(n, false);
    const lut_rgba_variable::entry* in = differences.entries();
    lut_rgba_variable::entry* out = result.entries();
    const std::size_t count = result.entry_count();
    // This copy is what remains when the blur is skipped; otherwise the blur overwrites its three
    // colour channels.
    for (std::size_t x = 0; x < count; ++x)
        out[x] = {in[x].blue, in[x].green, in[x].red, 255.0f};

    // The kernel spans the grid whatever the radius; a radius that is not a number blurs nothing.
    if (n == unsigned(edge) && radius > 0.0f && std::isfinite(radius)) {
        const cone_kernel kernel(radius);
        // Kept between calls for the same reason as the grid's tables.
        static std::vector<float> planes(3 * std::size_t(cell_count));
        // One plane per channel puts neighbours along blue next to each other as plain floats, the
        // layout blur_slab indexes. The order blue, green, red must match the offsets used when
        // the sums are read back.
        for (int x = 0; x < cell_count; ++x) {
            planes[std::size_t(x)] = in[x].blue;
            planes[std::size_t(cell_count + x)] = in[x].green;
            planes[std::size_t(2 * cell_count + x)] = in[x].red;
        }
        const float total = static_cast<float>(kernel.total);
        parallel_bands(edge, [&](int first, int last) {
            // Each band has its own buffers; bands share only the planes and the kernel, which
            // they read, and write to different red slabs of out.
            std::vector<float> row_sum(std::size_t(edge + 2 * kernel.w));
            std::vector<float> slab(3 * edge * edge);
            std::vector<float> sums(3 * edge * edge);
            for (int i = first; i < last; ++i) {
                blur_slab(kernel, planes.data(), i, sums.data(), row_sum.data(), slab.data());
                for (int j = 0; j < edge; ++j)
                    for (int k = 0; k < edge; ++k) {
                        lut_rgba_variable::entry& e = out[cell_index(i, j, k)];
                        const std::size_t s = std::size_t(j) * edge + k;
                        // Dividing by the kernel's whole weight keeps the level: a table with a
                        // difference of 10 everywhere comes back as 10, apart from rounding.
                        e.blue = sums[s] / total;
                        e.green = sums[std::size_t(edge * edge) + s] / total;
                        e.red = sums[std::size_t(2 * edge * edge) + s] / total;
                    }
            }
        });
    }

    // Differences plus the identity in 0..255, clamped.
    const float step = 255.0f / static_cast<float>(n - 1);
    for (unsigned i = 0; i < n; ++i)
        for (unsigned j = 0; j < n; ++j)
            for (unsigned k = 0; k < n; ++k) {
                lut_rgba_variable::entry& e = result.at(i, j, k);
                // The minimum catches a last index that rounds to just above 255. With 32 points
                // the step is about 8.226, so index 16 stands for 131.6, and a difference of -140
                // there ends at 0.
                auto grid = [step](unsigned index) { return std::min(static_cast<float>(index) * step, 255.0f); };
                e.blue = std::clamp(grid(k) + e.blue, 0.0f, 255.0f);
                e.green = std::clamp(grid(j) + e.green, 0.0f, 255.0f);
                e.red = std::clamp(grid(i) + e.red, 0.0f, 255.0f);
                e.alpha = 255.0f;
            }
    return result;
}

} // namespace lv
