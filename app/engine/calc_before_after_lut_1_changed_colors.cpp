#include "engine/calc_before_after_lut_1_changed_colors.h"

#include "engine/log_conversion_lut.h"

#include "lv/foundation/band_pool.h"
#include "lv/foundation/parallel_bands.h"
#include "lv/foundation/simd_availability.h"
#include "lv/lut/color_space.h"

#include <immintrin.h>
#include <lcms2.h>

#include <algorithm>
#include <atomic>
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
        // Rounded, as the grid colours of Pixel Difference are: truncation read a level low wherever the table
        // lies a hair under the identity.
        rgb[0] = log_conversion_level(v.red);
        rgb[1] = log_conversion_level(v.green);
        rgb[2] = log_conversion_level(v.blue);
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

// The index of the grid colour nearest to an 8-bit value: round(v x 31 / 255). The pair of a cell is placed at
// that grid colour, so a pixel belongs to the cell whose grid colour is nearest to it.
constexpr std::uint32_t nearest_index(std::uint32_t v)
{
    return (v * 31u + 127u) / 255u;
}

// The cell of a pixel: the nearest grid indices of red, green and blue.
inline std::uint32_t cell_of(std::uint32_t pixel)
{
    return nearest_index((pixel >> 16) & 0xffu) << 10 | nearest_index((pixel >> 8) & 0xffu) << 5 |
           nearest_index(pixel & 0xffu);
}

// Lanes blue, green, red differences and the count 1, added to the cell at once.
inline void add_pixel(narrow_cell* table, std::uint32_t a, std::uint32_t b)
{
    const __m128i difference = _mm_sub_epi32(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(b))),
                                             _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(a))));
    const __m128i add = _mm_blend_epi16(difference, _mm_set_epi32(1, 0, 0, 0), 0xc0);
    __m128i* n = reinterpret_cast<__m128i*>(&table[cell_of(a)]);
    _mm_storeu_si128(n, _mm_add_epi32(_mm_loadu_si128(n), add));
}

// Tables interleaved by column (x mod 4): neighbouring pixels mostly fall into one cell, and alternating tables lets
// their read-add-write steps overlap.
constexpr std::size_t tables = 4;

void add_row(narrow_cell* cells, const std::uint32_t* v, const std::uint32_t* p, int columns)
{
    for (int x = 0; x < columns; ++x)
        add_pixel(cells + std::size_t(x & 3) * grid_cells, v[x], p[x]);
}

// nearest_index of eight values 0..255: (v x 31 + 127) x 0x8081 >> 23 is the division by 255 for these sums.
__attribute__((target("avx2"))) inline __m256i nearest_index_avx2(__m256i v)
{
    const __m256i sum = _mm256_add_epi32(_mm256_mullo_epi32(v, _mm256_set1_epi32(31)), _mm256_set1_epi32(127));
    return _mm256_srli_epi32(_mm256_mullo_epi32(sum, _mm256_set1_epi32(0x8081)), 23);
}

// The same sums with the cells and differences of eight pixels formed at once; the adds stay one pixel at a time,
// into the same tables.
__attribute__((target("avx2"))) void add_row_avx2(narrow_cell* cells, const std::uint32_t* v, const std::uint32_t* p,
                                                  int columns)
{
    const __m256i byte = _mm256_set1_epi32(0xff);
    const __m256i colour = _mm256_set1_epi32(0x00ffffff);
    // Alpha 1 in the Reference and 0 in To Match: the alpha difference is the count.
    const __m256i alpha_one = _mm256_set1_epi32(0x01000000);
    alignas(32) std::uint32_t indices[8];
    alignas(32) std::int16_t differences[32];
    int x = 0;
    for (; x + 8 <= columns; x += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + x));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x));
        const __m256i red = nearest_index_avx2(_mm256_and_si256(_mm256_srli_epi32(a, 16), byte));
        const __m256i green = nearest_index_avx2(_mm256_and_si256(_mm256_srli_epi32(a, 8), byte));
        const __m256i blue = nearest_index_avx2(_mm256_and_si256(a, byte));
        const __m256i cell =
            _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(red, 10), _mm256_slli_epi32(green, 5)), blue);
        _mm256_store_si256(reinterpret_cast<__m256i*>(indices), cell);
        const __m256i from = _mm256_and_si256(a, colour);
        const __m256i to = _mm256_or_si256(_mm256_and_si256(b, colour), alpha_one);
        const __m256i low = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(to)),
                                             _mm256_cvtepu8_epi16(_mm256_castsi256_si128(from)));
        const __m256i high = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(to, 1)),
                                              _mm256_cvtepu8_epi16(_mm256_extracti128_si256(from, 1)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(differences), low);
        _mm256_store_si256(reinterpret_cast<__m256i*>(differences + 16), high);
        for (int k = 0; k < 8; ++k) {
            const __m128i add =
                _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(differences + 4 * k)));
            __m128i* n = reinterpret_cast<__m128i*>(cells + std::size_t(k & 3) * grid_cells + indices[k]);
            _mm_storeu_si128(n, _mm_add_epi32(_mm_loadu_si128(n), add));
        }
    }
    add_row(cells, v + x, p + x, columns - x);
}

} // namespace

pixel_difference_sums collect_differences(lv::image_access_argb32 view, lv::image_access_argb32 reference, int x0,
                                          int y0, int x1, int y1, bool allow_avx2)
{
    pixel_difference_sums total(grid_cells);
    if (x1 < x0 || y1 < y0)
        return total;
    const int rows = y1 - y0 + 1;
    const int columns = x1 - x0 + 1;
    const bool avx2 = allow_avx2 && simd_availability::instance().avx2;
    // Row slices, taken one after another by whichever band worker is free: how long a slice takes depends on
    // its colours.
    const int slices = std::min(rows, 64);
    std::atomic<int> next_slice{0};
    const std::int64_t flush_pixels = 8000000;
    std::mutex total_mutex;
    lv::parallel_bands(lv::band_worker_count(), [&](int, int) {
        // Every worker counts into 32-bit tables of its own and adds them into the 64-bit total under a lock,
        // before a cell could overflow and once at its end; integer sums make the total independent of the order.
        std::vector<narrow_cell> cells(tables * std::size_t(grid_cells));
        std::int64_t pending = 0;
        auto flush = [&] {
            std::lock_guard<std::mutex> guard(total_mutex);
            for (std::size_t c = 0; c < cells.size(); ++c) {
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
        for (int slice = next_slice++; slice < slices; slice = next_slice++) {
            const int row_begin = y0 + static_cast<int>(std::int64_t(rows) * slice / slices);
            const int row_end = y0 + static_cast<int>(std::int64_t(rows) * (slice + 1) / slices);
            for (int y = row_begin; y < row_end; ++y) {
                if (pending + columns > flush_pixels)
                    flush();
                const std::uint32_t* v = reinterpret_cast<const std::uint32_t*>(view.row(y)) + x0;
                const std::uint32_t* p = reinterpret_cast<const std::uint32_t*>(reference.row(y)) + x0;
                if (avx2)
                    add_row_avx2(cells.data(), v, p, columns);
                else
                    add_row(cells.data(), v, p, columns);
                pending += columns;
            }
        }
        flush();
    });
    return total;
}

namespace {

// A cell of the grid that holds pixels, with its mean Reference colour (red, green, blue).
struct cell_pair
{
    int i, j, k;
    float after[3];
};

// The pair of one cell: the grid colour (through the Log Conversion LUT when given) moved towards the cell's
// Reference colour by the factors.
lv::changed_color finish_cell(const cell_pair& p, const lv::lut_rgba_variable* general_lut,
                              const pixel_difference_factors& f)
{
    const int gi = grid_colour(p.i), gj = grid_colour(p.j), gk = grid_colour(p.k);
    float before[3] = {static_cast<float>(gi), static_cast<float>(gj), static_cast<float>(gk)};
    if (general_lut) {
        const lv::lut_rgba_variable::entry v = general_lut->interpolate(gi / 255.0f, gj / 255.0f, gk / 255.0f);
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
    pair.after = {static_cast<float>(adjusted[2]), static_cast<float>(adjusted[1]), static_cast<float>(adjusted[0])};
    pair.weight = 1.0f;
    pair.neutral = false;
    return pair;
}

std::vector<lv::changed_color> pixel_difference(const changed_colors_input& input, void* float_transform,
                                                bool* size_mismatch, std::vector<lv::changed_color>* without_general)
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
    const pixel_difference_sums cells =
        collect_differences(view, reference->image.to_image_access_argb32(), x0, y0, x1, y1, true);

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

    // Every cell on its own, on the band workers: the transform has no cache, so each colour is independent of the
    // others in its call.
    const lv::lut_rgba_variable* general_lut = input.use_general_lut ? input.general_lut : nullptr;
    result.resize(pairs.size());
    if (without_general)
        without_general->resize(pairs.size());
    lv::parallel_bands(static_cast<int>(pairs.size()), [&](int first, int last) {
        if (float_transform) {
            std::vector<float> bgra(std::size_t(last - first) * 4);
            for (int n = first; n < last; ++n) {
                float* c = &bgra[std::size_t(n - first) * 4];
                c[0] = pairs[std::size_t(n)].after[2] / 255.0f;
                c[1] = pairs[std::size_t(n)].after[1] / 255.0f;
                c[2] = pairs[std::size_t(n)].after[0] / 255.0f;
                c[3] = 1.0f / 255.0f;
            }
            cmsDoTransform(float_transform, bgra.data(), bgra.data(), static_cast<cmsUInt32Number>(last - first));
            for (int n = first; n < last; ++n) {
                const float* c = &bgra[std::size_t(n - first) * 4];
                pairs[std::size_t(n)].after[2] = std::max(c[0] * 255.0f, 0.0f);
                pairs[std::size_t(n)].after[1] = std::max(c[1] * 255.0f, 0.0f);
                pairs[std::size_t(n)].after[0] = std::max(c[2] * 255.0f, 0.0f);
            }
        }
        for (int n = first; n < last; ++n) {
            result[std::size_t(n)] = finish_cell(pairs[std::size_t(n)], general_lut, input.factors);
            if (without_general)
                (*without_general)[std::size_t(n)] = finish_cell(pairs[std::size_t(n)], nullptr, input.factors);
        }
    });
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
    // Hues in thousandths of a degree: whole degrees would move a colour by up to five levels even with every
    // factor 1.
    constexpr int full_turn = 360000, half_turn = 180000;
    h1 %= full_turn;
    h2 %= full_turn;
    int d = (h2 - h1) % full_turn;
    // The shorter way round: exactly 180 degrees becomes -180 and -180 becomes 180.
    d = d - full_turn * (d / half_turn);
    // Whole turns taken off first, so a stored factor however large cannot overflow; one that is not a number
    // leaves the hue.
    const double moved = std::fmod(static_cast<double>(d) * static_cast<double>(factor_hue), double(full_turn));
    long hue = h1 + (std::isfinite(moved) ? std::lround(moved) : 0L);
    hue %= full_turn;
    if (hue < 0)
        hue += full_turn;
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
    lv::hcl_to_rgb_8<int>(static_cast<int>(hue), chroma, lightness, result[0], result[1], result[2]);
}

void print_changed_colors_progress()
{
    std::cout << "Getting before and reference colors and putting them in the 32 difference LUT..." << std::endl;
}

std::vector<lv::changed_color> calc_before_after_lut_1_changed_colors(const changed_colors_input& input,
                                                                      bool* size_mismatch,
                                                                      std::vector<lv::changed_color>* without_general)
{
    if (size_mismatch)
        *size_mismatch = false;
    if (without_general)
        without_general->clear();

    // Transforms from the Reference profile into the To Match profile; without them the target
    // colours are taken as they are.
    lv::image_freeimage::transform_ptr rgb_transform;
    lv::image_freeimage::transform_ptr float_transform;
    void* from = input.reference && input.reference->image ? input.reference->image.get_icc_profile_handle() : nullptr;
    void* to = input.to_match && input.to_match->image ? input.to_match->image.get_icc_profile_handle() : nullptr;
    if (from && to) {
        // Only the one the mode uses: creating a transform costs about half a millisecond.
        const cmsUInt32Number flags = cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE;
        if (input.pixel_difference)
            float_transform.reset(cmsCreateTransform(from, TYPE_BGRA_FLT, to, TYPE_BGRA_FLT, INTENT_PERCEPTUAL, flags));
        else
            rgb_transform.reset(cmsCreateTransform(from, TYPE_RGB_8, to, TYPE_RGB_8, INTENT_PERCEPTUAL, flags));
    }

    print_changed_colors_progress();

    if (input.pixel_difference)
        return pixel_difference(input, float_transform.get(), size_mismatch, without_general);
    if (input.color_chart)
        return color_chart(input, rgb_transform.get());
    return free_point(input, rgb_transform.get());
}
