#include "engine/calc_before_after_lut_1_changed_colors.h"

#include "lv/foundation/parallel_bands.h"
#include "lv/lut/color_space.h"

#include <lcms2.h>
#include <smmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <mutex>

namespace {

using image_type = lv::image_unified<lv::image_freeimage>;

constexpr int grid = 32;
constexpr int grid_cells = grid * grid * grid;

bool usable(const image_type* image, int min_size)
{
    return image && image->image && image->image.bytes_per_pixel() == 4 && image->width() >= min_size &&
           image->height() >= min_size;
}

// The 8-bit colour of a grid index 0..31, truncated: 0, 8, 16, ..., 255.
int grid_colour(int index)
{
    return index * 255 / 31;
}

int clamp_byte(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// A relative coordinate times an image side, truncated and held within 0..limit; values that are
// not numbers (a damaged setting) count as 0.
int scaled_clamped(double relative, int side, int limit)
{
    const double v = relative * side;
    if (!(v > 0.0))
        return 0;
    if (v >= limit)
        return limit;
    return static_cast<int>(v);
}

// Reads pixels of a 32-bit view clamped into it, optionally through the Log Conversion LUT.
struct sampler
{
    lv::image_access_argb32 view;
    const lv::lut_rgba_variable* general_lut = nullptr;

    void read(int column, int row, int rgb[3]) const
    {
        column = std::clamp(column, 0, view.width - 1);
        row = std::clamp(row, 0, view.height - 1);
        const lv::pixel_argb p = view.at(column, row);
        if (!general_lut) {
            rgb[0] = p.r;
            rgb[1] = p.g;
            rgb[2] = p.b;
            return;
        }
        const lv::lut_rgba_variable::entry v = general_lut->interpolate(p.r / 255.0f, p.g / 255.0f, p.b / 255.0f);
        rgb[0] = static_cast<int>(v.red * 255.0f / 65535.0f);
        rgb[1] = static_cast<int>(v.green * 255.0f / 65535.0f);
        rgb[2] = static_cast<int>(v.blue * 255.0f / 65535.0f);
    }

    // Mean of the side x side box whose top left is (c0, r0); border pixels repeat.
    void box_average(int c0, int r0, int side, int rgb[3]) const
    {
        float sum[3] = {0.0f, 0.0f, 0.0f};
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                int v[3];
                read(c0 + x, r0 + y, v);
                sum[0] += static_cast<float>(v[0]);
                sum[1] += static_cast<float>(v[1]);
                sum[2] += static_cast<float>(v[2]);
            }
        const float area = static_cast<float>(side) * static_cast<float>(side);
        for (int c = 0; c < 3; ++c)
            rgb[c] = static_cast<int>(sum[c] / area);
    }
};

// Box side of a radius; a radius that is negative or not a number gives a one-pixel box.
int box_side(float radius)
{
    if (!(radius > 0.0f))
        return 1;
    return std::max(1, static_cast<int>(2.0f * radius + 1.0f));
}

float sane_radius(float radius)
{
    return radius > 0.0f ? radius : 0.0f;
}

int truncate_float(float v)
{
    if (!std::isfinite(v) || v >= 2147483520.0f || v <= -2147483520.0f)
        return 0;
    return static_cast<int>(v);
}

void neutralize_rgb(int rgb[3])
{
    const int grey = static_cast<int>(lroundf(static_cast<float>(rgb[0] + rgb[1] + rgb[2]) / 3.0f));
    rgb[0] = rgb[1] = rgb[2] = grey;
}

void transform_rgb8(void* transform, int rgb[3])
{
    if (!transform)
        return;
    unsigned char in[3] = {static_cast<unsigned char>(rgb[0]), static_cast<unsigned char>(rgb[1]),
                           static_cast<unsigned char>(rgb[2])};
    unsigned char out[3];
    cmsDoTransform(transform, in, out, 1);
    rgb[0] = out[0];
    rgb[1] = out[1];
    rgb[2] = out[2];
}

lv::changed_color make_pair(const int before[3], const int after[3], bool neutral)
{
    lv::changed_color c;
    c.before = {static_cast<float>(before[2]), static_cast<float>(before[1]), static_cast<float>(before[0])};
    c.after = {static_cast<float>(after[2]), static_cast<float>(after[1]), static_cast<float>(after[0])};
    c.weight = 1.0f;
    c.neutral = neutral;
    return c;
}

// Takes the Reference colour into the working space, applies the point's factors, writes both
// colours back into the point for the overlays and returns the pair.
template <typename Point>
lv::changed_color finish_point(Point& point, const int t[3], int target[3], void* rgb_transform, bool neutralize,
                               bool free_point_form)
{
    transform_rgb8(rgb_transform, target);
    int adjusted[3];
    hcl_adjust(t, target, point.factor_hue, point.factor_saturation, point.factor_brightness, free_point_form,
               adjusted);
    if (neutralize && point.white_balance)
        neutralize_rgb(adjusted);
    for (int c = 0; c < 3; ++c) {
        point.color_before[std::size_t(c)] = static_cast<unsigned char>(t[c]);
        point.color_after[std::size_t(c)] = static_cast<unsigned char>(adjusted[c]);
    }
    return make_pair(t, adjusted, point.white_balance);
}

struct alignas(16) narrow_cell
{
    std::int32_t sum[3];
    std::int32_t count;
};

// Sums the differences of the region (inclusive corners) into a fresh table. Every band counts
// into 32-bit tables of its own and adds them into the 64-bit total under a lock, before a cell
// could overflow and once at its end; integer sums make the total independent of the bands.
pixel_difference_sums collect_differences(lv::image_access_argb32 view, lv::image_access_argb32 reference, int x0,
                                          int y0, int x1, int y1)
{
    pixel_difference_sums total(grid_cells);
    if (x1 < x0 || y1 < y0)
        return total;
    const int rows = y1 - y0 + 1;
    const int columns = x1 - x0 + 1;
    // Row slices handed to the band workers.
    const int slices = std::min(rows, 64);
    const std::int64_t flush_pixels = 8000000;
    std::mutex total_mutex;
    lv::parallel_bands(slices, [&](int first, int last) {
        // Two interleaved tables (even and odd columns): neighbouring pixels mostly fall into one
        // cell, and alternating tables lets their read-add-write steps overlap.
        std::vector<narrow_cell> cells(2 * std::size_t(grid_cells));
        std::int64_t pending = 0;
        auto flush = [&] {
            std::lock_guard<std::mutex> guard(total_mutex);
            for (std::size_t c = 0; c < 2 * std::size_t(grid_cells); ++c) {
                narrow_cell& n = cells[c];
                if (!n.count)
                    continue;
                pixel_difference_cell& d = total[c % std::size_t(grid_cells)];
                d.sum[0] += n.sum[0];
                d.sum[1] += n.sum[1];
                d.sum[2] += n.sum[2];
                d.count += n.count;
                n = narrow_cell{{0, 0, 0}, 0};
            }
            pending = 0;
        };
        const int row_begin = y0 + static_cast<int>(std::int64_t(rows) * first / slices);
        const int row_end = y0 + static_cast<int>(std::int64_t(rows) * last / slices);
        const __m128i one_count = _mm_set_epi32(1, 0, 0, 0);
        for (int y = row_begin; y < row_end; ++y) {
            if (pending + columns > flush_pixels)
                flush();
            const std::uint32_t* v = reinterpret_cast<const std::uint32_t*>(view.row(y)) + x0;
            const std::uint32_t* p = reinterpret_cast<const std::uint32_t*>(reference.row(y)) + x0;
            narrow_cell* const even = cells.data();
            narrow_cell* const odd = cells.data() + grid_cells;
            // Lanes blue, green, red differences and the count 1, added to the cell at once.
            const auto add_pixel = [one_count](narrow_cell* table, std::uint32_t a, std::uint32_t b) {
                const std::uint32_t cell = ((a >> 9) & 0x7c00u) | ((a >> 6) & 0x3e0u) | ((a >> 3) & 0x1fu);
                const __m128i difference = _mm_sub_epi32(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(b))),
                                                         _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(a))));
                const __m128i add = _mm_blend_epi16(difference, one_count, 0xc0);
                __m128i* n = reinterpret_cast<__m128i*>(&table[cell]);
                _mm_storeu_si128(n, _mm_add_epi32(_mm_loadu_si128(n), add));
            };
            int x = 0;
            for (; x + 1 < columns; x += 2) {
                add_pixel(even, v[x], p[x]);
                add_pixel(odd, v[x + 1], p[x + 1]);
            }
            if (x < columns)
                add_pixel(even, v[x], p[x]);
            pending += columns;
        }
        flush();
    });
    return total;
}

std::vector<lv::changed_color> pixel_difference(const changed_colors_input& input, void* float_transform,
                                                bool* size_mismatch, pixel_difference_sums* sums_out)
{
    std::vector<lv::changed_color> result;
    const lv::image_access_argb32 view = input.to_match_view;
    const bool view_present = view.data && view.width > 0 && view.height > 0;
    const image_type* reference = input.reference;
    const bool reference_valid = usable(reference, 1);
    if (!view_present || !reference_valid)
        return result;
    if (view.width != reference->width() || view.height != reference->height()) {
        if (size_mismatch)
            *size_mismatch = true;
        return result;
    }

    // The region comes from stored settings: hold it inside both images.
    const int w = view.width, h = view.height;
    const QRectF& region = input.region;
    const int x0 = scaled_clamped(region.x(), w, w - 1);
    const int y0 = scaled_clamped(region.y(), h, h - 1);
    const int x1 = std::min(x0 + scaled_clamped(region.width(), w, w) - 1, w - 1);
    const int y1 = std::min(y0 + scaled_clamped(region.height(), h, h) - 1, h - 1);

    pixel_difference_sums summed;
    const pixel_difference_sums* sums = input.sums;
    if (!sums || sums->size() != std::size_t(grid_cells)) {
        summed = collect_differences(view, reference->image.to_image_access_argb32(), x0, y0, x1, y1);
        sums = &summed;
    }
    const pixel_difference_sums& cells = *sums;

    const pixel_difference_factors& f = input.factors;
    struct cell_pair
    {
        int i, j, k;
        float after[3]; // red, green, blue
    };
    std::vector<cell_pair> pairs;
    for (int i = 0; i < grid; ++i)
        for (int j = 0; j < grid; ++j)
            for (int k = 0; k < grid; ++k) {
                const pixel_difference_cell& c = cells[std::size_t((i * grid + j) * grid + k)];
                if (c.count <= 0)
                    continue;
                const float count = static_cast<float>(c.count);
                const int gi = grid_colour(i), gj = grid_colour(j), gk = grid_colour(k);
                cell_pair p{i, j, k, {}};
                p.after[0] = std::clamp(static_cast<float>(c.sum[2]) / count + static_cast<float>(gi), 0.0f, 255.0f);
                p.after[1] = std::clamp(static_cast<float>(c.sum[1]) / count + static_cast<float>(gj), 0.0f, 255.0f);
                p.after[2] = std::clamp(static_cast<float>(c.sum[0]) / count + static_cast<float>(gk), 0.0f, 255.0f);
                pairs.push_back(p);
            }

    if (float_transform && !pairs.empty()) {
        // One call for all cells: the transform has no cache, so each colour is independent.
        std::vector<float> bgra(pairs.size() * 4);
        for (std::size_t n = 0; n < pairs.size(); ++n) {
            bgra[n * 4 + 0] = pairs[n].after[2] / 255.0f;
            bgra[n * 4 + 1] = pairs[n].after[1] / 255.0f;
            bgra[n * 4 + 2] = pairs[n].after[0] / 255.0f;
            bgra[n * 4 + 3] = 1.0f / 255.0f;
        }
        cmsDoTransform(float_transform, bgra.data(), bgra.data(), static_cast<cmsUInt32Number>(pairs.size()));
        for (std::size_t n = 0; n < pairs.size(); ++n) {
            pairs[n].after[2] = std::max(bgra[n * 4 + 0] * 255.0f, 0.0f);
            pairs[n].after[1] = std::max(bgra[n * 4 + 1] * 255.0f, 0.0f);
            pairs[n].after[0] = std::max(bgra[n * 4 + 2] * 255.0f, 0.0f);
        }
    }

    result.reserve(pairs.size());
    for (const cell_pair& p : pairs) {
        const int gi = grid_colour(p.i), gj = grid_colour(p.j), gk = grid_colour(p.k);
        float before[3] = {static_cast<float>(gi), static_cast<float>(gj), static_cast<float>(gk)};
        if (input.use_general_lut && input.general_lut) {
            const lv::lut_rgba_variable::entry v =
                input.general_lut->interpolate(gi / 255.0f, gj / 255.0f, gk / 255.0f);
            before[0] = v.red / 65535.0f * 255.0f;
            before[1] = v.green / 65535.0f * 255.0f;
            before[2] = v.blue / 65535.0f * 255.0f;
        }
        int t[3], target[3], adjusted[3];
        for (int c = 0; c < 3; ++c) {
            t[c] = static_cast<int>(lroundf(before[c]));
            target[c] = static_cast<int>(lroundf(std::clamp(p.after[c], 0.0f, 255.0f)));
        }
        hcl_adjust(t, target, f.hue, f.saturation, f.brightness, false, adjusted);
        lv::changed_color pair;
        pair.before = {before[2], before[1], before[0]};
        pair.after = {static_cast<float>(adjusted[2]), static_cast<float>(adjusted[1]),
                      static_cast<float>(adjusted[0])};
        pair.weight = 1.0f;
        pair.neutral = false;
        result.push_back(pair);
    }
    if (sums_out)
        *sums_out = sums == &summed ? std::move(summed) : *sums;
    return result;
}

std::vector<lv::changed_color> color_chart(const changed_colors_input& input, void* rgb_transform)
{
    std::vector<lv::changed_color> result;
    if (!usable(input.to_match, 2) || !input.chart_points)
        return result;
    std::vector<color_chart_point_new>& points = *input.chart_points;
    const bool saved = input.saved_colors_checked;
    if (saved && (!input.saved_colors || points.size() != input.saved_colors->size()))
        return result;
    const float r1 = sane_radius(input.chart_radius ? input.chart_radius(1) : 1.0f);
    const float r2 = sane_radius(input.chart_radius ? input.chart_radius(2) : 1.0f);
    const int s1 = box_side(r1), s2 = box_side(r2);
    if (points.empty() || input.chart_before.size() < 4 || input.chart_after.size() < 4)
        return result;

    const sampler to_match{input.to_match_view, input.use_general_lut ? input.general_lut : nullptr};
    if (!to_match.view.data || to_match.view.width <= 0 || to_match.view.height <= 0)
        return result;
    const bool reference_valid = usable(input.reference, 1);
    sampler reference{};
    if (reference_valid)
        reference.view = input.reference->image.to_image_access_argb32();

    auto bilinear = [](const QPolygonF& q, double x, double y) {
        return (1.0 - y) * ((1.0 - x) * q[0] + x * q[1]) + y * (x * q[2] + (1.0 - x) * q[3]);
    };
    const float w = static_cast<float>(to_match.view.width), h = static_cast<float>(to_match.view.height);
    for (std::size_t n = 0; n < points.size(); ++n) {
        color_chart_point_new& point = points[n];
        const QPointF p = bilinear(input.chart_before, point.x, point.y);
        int t[3];
        to_match.box_average(truncate_float(w * static_cast<float>(p.x()) - r1),
                             truncate_float(h * static_cast<float>(p.y()) - r1), s1, t);

        int target[3] = {0, 0, 0};
        if (saved) {
            const lv::pixel<4, unsigned char>& c = (*input.saved_colors)[n];
            target[0] = c.c[2];
            target[1] = c.c[1];
            target[2] = c.c[0];
        } else if (reference_valid) {
            const QPointF q = bilinear(input.chart_after, point.x, point.y);
            const float w2 = static_cast<float>(reference.view.width), h2 = static_cast<float>(reference.view.height);
            reference.box_average(truncate_float(w2 * static_cast<float>(q.x()) - r2),
                                  truncate_float(h2 * static_cast<float>(q.y()) - r2), s2, target);
        }
        result.push_back(finish_point(point, t, target, rgb_transform, input.neutralize, false));
    }
    return result;
}

std::vector<lv::changed_color> free_point(const changed_colors_input& input, void* rgb_transform)
{
    std::vector<lv::changed_color> result;
    if (!usable(input.to_match, 2) || !usable(input.reference, 2) || !input.free_points)
        return result;
    std::vector<free_color_point_new>& points = *input.free_points;
    const float r1 = sane_radius(input.free_radius ? input.free_radius(1) : 1.0f);
    const float r2 = sane_radius(input.free_radius ? input.free_radius(2) : 1.0f);
    const int s1 = box_side(r1), s2 = box_side(r2);
    if (points.empty())
        return result;

    const sampler to_match{input.to_match_view, input.use_general_lut ? input.general_lut : nullptr};
    if (!to_match.view.data || to_match.view.width <= 0 || to_match.view.height <= 0)
        return result;
    const sampler reference{input.reference->image.to_image_access_argb32(), nullptr};
    const float w = static_cast<float>(to_match.view.width), h = static_cast<float>(to_match.view.height);
    const float w2 = static_cast<float>(reference.view.width), h2 = static_cast<float>(reference.view.height);
    for (free_color_point_new& point : points) {
        int t[3];
        to_match.box_average(truncate_float(static_cast<float>(truncate_float(w * point.x_before)) - r1),
                             truncate_float(static_cast<float>(truncate_float(h * point.y_before)) - r1), s1, t);
        int target[3];
        reference.box_average(truncate_float(static_cast<float>(truncate_float(point.x_after * w2)) - r2),
                              truncate_float(static_cast<float>(truncate_float(point.y_after * h2)) - r2), s2, target);
        result.push_back(finish_point(point, t, target, rgb_transform, input.neutralize, true));
    }
    return result;
}

} // namespace

void hcl_adjust(const int t[3], const int f[3], float factor_hue, float factor_saturation, float factor_brightness,
                bool free_point_form, int result[3])
{
    int h1, c1, l1, h2, c2, l2;
    lv::rgb_to_hcl(static_cast<unsigned char>(clamp_byte(t[0])), static_cast<unsigned char>(clamp_byte(t[1])),
                   static_cast<unsigned char>(clamp_byte(t[2])), h1, c1, l1);
    lv::rgb_to_hcl(static_cast<unsigned char>(clamp_byte(f[0])), static_cast<unsigned char>(clamp_byte(f[1])),
                   static_cast<unsigned char>(clamp_byte(f[2])), h2, c2, l2);
    const int hue1 = h1 / 1000, hue2 = h2 / 1000;
    int d = (hue2 - hue1) % 360;
    // The shorter way round: exactly 180 becomes -180 and -180 becomes 180.
    d = d - 360 * (d / 180);
    long hue = hue1 + lroundf(static_cast<float>(d) * factor_hue);
    hue %= 360;
    if (hue < 0)
        hue += 360;
    auto mix = [free_point_form](int a, int b, float factor) {
        long v = free_point_form ? lroundf(static_cast<float>(a) + static_cast<float>(b - a) * factor)
                                 : a + lroundf(static_cast<float>(b - a) * factor);
        if (v < 1)
            v = 0;
        if (v > 100000)
            v = 100000;
        return static_cast<int>(v);
    };
    const int chroma = mix(c1, c2, factor_saturation);
    const int lightness = mix(l1, l2, factor_brightness);
    lv::hcl_to_rgb_8<int>(static_cast<int>(hue) * 1000, chroma, lightness, result[0], result[1], result[2]);
}

void print_changed_colors_progress()
{
    std::cout << "Getting before and reference colors and putting them in the 32 difference LUT..." << std::endl;
}

std::vector<lv::changed_color> calc_before_after_lut_1_changed_colors(const changed_colors_input& input,
                                                                      bool* size_mismatch, pixel_difference_sums* sums)
{
    if (size_mismatch)
        *size_mismatch = false;

    // Transforms from the Reference profile into the To Match profile; without them the target
    // colours are taken as they are.
    lv::image_freeimage::transform_ptr rgb_transform;
    lv::image_freeimage::transform_ptr float_transform;
    void* from = input.reference && input.reference->image ? input.reference->image.get_icc_profile_handle() : nullptr;
    void* to = input.to_match && input.to_match->image ? input.to_match->image.get_icc_profile_handle() : nullptr;
    if (from && to) {
        const cmsUInt32Number flags = cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE;
        rgb_transform.reset(cmsCreateTransform(from, TYPE_RGB_8, to, TYPE_RGB_8, INTENT_PERCEPTUAL, flags));
        float_transform.reset(cmsCreateTransform(from, TYPE_BGRA_FLT, to, TYPE_BGRA_FLT, INTENT_PERCEPTUAL, flags));
    }

    print_changed_colors_progress();

    if (input.pixel_difference)
        return pixel_difference(input, float_transform.get(), size_mismatch, sums);
    if (input.color_chart)
        return color_chart(input, rgb_transform.get());
    return free_point(input, rgb_transform.get());
}
