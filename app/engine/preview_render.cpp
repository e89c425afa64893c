#include "engine/preview_render.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include <smmintrin.h>

namespace {

// Pixels handed to each LUT in one call.
constexpr int run_length = 128;

// Byte value / 255 in single precision, as the pipeline forms it, without a division per pixel.
struct unit_table
{
    float v[256];
    unit_table()
    {
        for (int i = 0; i < 256; ++i)
            v[i] = static_cast<float>(i) / 255.0f;
    }
};

const unit_table& unit()
{
    static const unit_table table;
    return table;
}

// trunc(c x 255) limited to 0..255; NaN gives 0.
inline unsigned char to_byte(float c)
{
    const float v = c * 255.0f;
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return static_cast<unsigned char>(static_cast<int>(v));
}

struct colour
{
    float r;
    float g;
    float b;
};

// The hatching of clipped pixels: stripes three pixels wide along the diagonal (k = (x + y) / 3).
// Returns whether the colour changed.
inline bool hatch(colour& c, int k)
{
    const float high = 0.999f;
    const float low = 0.001f;
    if (c.r >= high && c.g >= high && c.b >= high) {
        if (k % 2 != 0)
            return false;
        c = {1.0f, 0.0f, 0.0f};
        return true;
    }
    if (c.r <= low && c.g <= low && c.b <= low) {
        if (k % 2 != 0)
            return false;
        c = {0.5f, 0.0f, 0.0f};
        return true;
    }
    const float smallest = std::min(c.r, std::min(c.g, c.b));
    const float largest = std::max(c.r, std::max(c.g, c.b));
    if (!(smallest <= low || largest >= high))
        return false;
    const int stripe = k % 3;
    auto tint = [](float channel, double towards) {
        return static_cast<float>(0.25 * static_cast<double>(channel) + 0.75 * towards);
    };
    c = {tint(c.r, stripe == 0 ? 1.0 : 0.0), tint(c.g, stripe == 1 ? 1.0 : 0.0), tint(c.b, stripe == 2 ? 1.0 : 0.0)};
    return true;
}

// c x 255 of four values with NaN and values up to 0 made 0 and values from 255 on 255, so that a
// truncation is in range.
inline __m128 scaled_to_byte_range(__m128 c)
{
    const __m128 v = _mm_mul_ps(c, _mm_set1_ps(255.0f));
    return _mm_min_ps(_mm_and_ps(v, _mm_cmpgt_ps(v, _mm_setzero_ps())), _mm_set1_ps(255.0f));
}

// The curve entries of four values: clamp(lround(c x 255), 0, 255), halves rounding away from zero
// (the fraction is v - trunc(v) in single precision); NaN gives 0.
inline __m128i curve_indices(__m128 c)
{
    const __m128 limited = scaled_to_byte_range(c);
    const __m128i t = _mm_cvttps_epi32(limited);
    const __m128 half_up = _mm_cmpge_ps(_mm_sub_ps(limited, _mm_cvtepi32_ps(t)), _mm_set1_ps(0.5f));
    return _mm_sub_epi32(t, _mm_castps_si128(half_up));
}

// to_byte on four values.
inline __m128i to_bytes(__m128 c)
{
    return _mm_cvttps_epi32(scaled_to_byte_range(c));
}

// One run of up to run_length pixels of one target row. The colours are held as planes so that each
// step works on four pixels at once; the planes are padded to a multiple of four.
class row_renderer
{
public:
    row_renderer(lv::image_access_argb32 source, const QRect& readable, const preview_render_mapping& mapping,
                 const preview_render_switches& switches, const preview_render_tables& tables)
        : source_(source), readable_(readable), mapping_(mapping), switches_(switches), tables_(tables),
          changes_colour_(switches.log_conversion || (switches.match && switches.strength_d < 1024)),
          display_entries_(switches.display_correction ? tables.display->entries() : nullptr)
    {
        if (switches.match)
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < 256; ++i)
                    curve_units_[c][i] = unit().v[tables.curves[c][i]];
    }

    void render(std::uint32_t* out, int y, int x0, int count)
    {
        gather(y, x0, count);
        if (changes_colour_)
            transform(count);
        write(out, y, x0, count);
    }

private:
    static constexpr int padded(int count) { return (count + 3) & ~3; }

    void gather(int y, int x0, int count)
    {
        const float sy = static_cast<float>(y) * mapping_.scale + mapping_.offset_y;
        // The comparisons come before the truncation, so that no position out of int's range is converted.
        const bool row_inside = sy > -1.0f && sy < static_cast<float>(readable_.bottom()) + 1.0f;
        const int row = row_inside ? static_cast<int>(sy) : -1;
        const bool row_ok = row_inside && row >= readable_.top();
        const lv::pixel_argb* source_row = row_ok ? source_.row(row) : nullptr;
        const float right_limit = static_cast<float>(readable_.right()) + 1.0f;
        const int left = readable_.left();
        const float scale = mapping_.scale;
        const float offset_x = mapping_.offset_x;
        const unit_table& u = unit();
        // Zoomed out, the run's pixels lie far apart in a row no earlier run touched: start the reads of
        // all its cache lines at once rather than miss on each in turn.
        if (source_row && count > 0) {
            const float first = std::max(static_cast<float>(x0) * scale + offset_x, static_cast<float>(left));
            const float last = std::min(static_cast<float>(x0 + count - 1) * scale + offset_x, right_limit - 1.0f);
            if (first <= last) {
                const auto begin =
                    reinterpret_cast<std::uintptr_t>(source_row + static_cast<int>(first)) & ~std::uintptr_t(63);
                const auto end = reinterpret_cast<std::uintptr_t>(source_row + static_cast<int>(last));
                for (std::uintptr_t line = begin; line <= end; line += 64)
                    _mm_prefetch(reinterpret_cast<const char*>(line), _MM_HINT_T0);
            }
        }
        // Pixels outside the source (and the padding) read as black.
        for (int i = 0; i < padded(count); ++i) {
            const float sx = static_cast<float>(x0 + i) * scale + offset_x;
            bool inside = false;
            lv::pixel_argb p;
            if (i < count && source_row && sx > -1.0f && sx < right_limit) {
                const int column = static_cast<int>(sx);
                if (column >= left) {
                    inside = true;
                    p = source_row[column];
                }
            }
            inside_[i] = inside ? ~0u : 0u;
            source_pixels_[i] = p;
            red_[i] = u.v[p.r];
            green_[i] = u.v[p.g];
            blue_[i] = u.v[p.b];
        }
    }

    void transform(int count)
    {
        const int n = padded(count);
        if (switches_.log_conversion) {
            tables_.general->interpolate_planes(red_, green_, blue_, std::size_t(n));
            const __m128 full_scale = _mm_set1_ps(65535.0f);
            for (float* plane : {red_, green_, blue_})
                for (int i = 0; i < n; i += 4)
                    _mm_store_ps(plane + i, _mm_div_ps(_mm_load_ps(plane + i), full_scale));
        }
        if (!switches_.match || switches_.strength_d >= 1024)
            return;
        float* const working[3] = {red_, green_, blue_};
        float* matched[3] = {matched_red_, matched_green_, matched_blue_};
        for (int c = 0; c < 3; ++c) {
            for (int i = 0; i < n; i += 4) {
                alignas(16) std::uint32_t index[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(index), curve_indices(_mm_load_ps(working[c] + i)));
                for (int k = 0; k < 4; ++k)
                    matched[c][i + k] = curve_units_[c][index[k]];
            }
        }
        if (switches_.harmonize)
            tables_.saturation_blend->interpolate_planes(matched_red_, matched_green_, matched_blue_, std::size_t(n));
        tables_.before_after->interpolate_planes(matched_red_, matched_green_, matched_blue_, std::size_t(n));
        const __m128 d = _mm_set1_ps(static_cast<float>(switches_.strength_d));
        const __m128 e = _mm_set1_ps(static_cast<float>(1024 - switches_.strength_d));
        const __m128 inverse = _mm_set1_ps(1.0f / 1024.0f);
        const __m128 byte_scale = _mm_set1_ps(255.0f);
        for (int c = 0; c < 3; ++c) {
            float* p = working[c];
            for (int i = 0; i < n; i += 4) {
                const __m128 m = _mm_div_ps(_mm_load_ps(matched[c] + i), byte_scale);
                const __m128 mixed = _mm_add_ps(_mm_mul_ps(m, e), _mm_mul_ps(_mm_load_ps(p + i), d));
                _mm_store_ps(p + i, _mm_mul_ps(mixed, inverse));
            }
        }
    }

    void write(std::uint32_t* out, int y, int x0, int count)
    {
        // Each pixel's colour as red << 16 | green << 8 | blue; an unchanged colour keeps its exact bytes.
        for (int i = 0; i < padded(count); i += 4) {
            __m128i rgb;
            if (changes_colour_) {
                const __m128i r = to_bytes(_mm_load_ps(red_ + i));
                const __m128i g = to_bytes(_mm_load_ps(green_ + i));
                const __m128i b = to_bytes(_mm_load_ps(blue_ + i));
                rgb = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(r, 16), _mm_slli_epi32(g, 8)), b);
            } else {
                rgb = _mm_and_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(source_pixels_ + i)),
                                    _mm_set1_epi32(0xFFFFFF));
            }
            _mm_store_si128(reinterpret_cast<__m128i*>(colours_ + i), rgb);
            // The display table is far larger than the caches: start its reads early (a prefetch of a row not yet
            // filled is dropped, it never faults).
            if (switches_.display_correction)
                for (int k = 0; k < 4; ++k)
                    _mm_prefetch(reinterpret_cast<const char*>(display_entries_ + colours_[i + k]), _MM_HINT_NTA);
        }
        if (switches_.hatching) {
            for (int i = 0; i < count; ++i) {
                colour c{red_[i], green_[i], blue_[i]};
                if (inside_[i] != 0 && hatch(c, (x0 + i + y) / 3))
                    colours_[i] = std::uint32_t(to_byte(c.r)) << 16 | std::uint32_t(to_byte(c.g)) << 8 | to_byte(c.b);
            }
        }
        if (switches_.display_correction)
            tables_.display->look_up(colours_, count);
        // The source's alpha with the colour, or the background.
        const __m128i alpha_mask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        const __m128i background = _mm_set1_epi32(static_cast<int>(preview_background));
        int i = 0;
        for (; i + 4 <= count; i += 4) {
            const __m128i source = _mm_load_si128(reinterpret_cast<const __m128i*>(source_pixels_ + i));
            const __m128i colour = _mm_load_si128(reinterpret_cast<const __m128i*>(colours_ + i));
            const __m128i inside = _mm_load_si128(reinterpret_cast<const __m128i*>(inside_ + i));
            const __m128i pixel = _mm_or_si128(_mm_and_si128(source, alpha_mask), colour);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_blendv_epi8(background, pixel, inside));
        }
        for (; i < count; ++i)
            out[i] = inside_[i] != 0 ? std::uint32_t(source_pixels_[i].a) << 24 | colours_[i] : preview_background;
    }

    lv::image_access_argb32 source_;
    QRect readable_;
    const preview_render_mapping& mapping_;
    const preview_render_switches& switches_;
    const preview_render_tables& tables_;
    const bool changes_colour_;
    const lv::pixel_argb* const display_entries_;
    // Bytes / 255 of each curve's output.
    float curve_units_[3][256];
    // All bits set where the pixel lies inside the source.
    alignas(16) std::uint32_t inside_[run_length];
    alignas(16) lv::pixel_argb source_pixels_[run_length];
    alignas(16) float red_[run_length];
    alignas(16) float green_[run_length];
    alignas(16) float blue_[run_length];
    alignas(16) float matched_red_[run_length];
    alignas(16) float matched_green_[run_length];
    alignas(16) float matched_blue_[run_length];
    alignas(16) std::uint32_t colours_[run_length];
};

} // namespace

int strength_weight(float strength)
{
    const float d = strength / -100.0f * 1024.0f + 1024.0f;
    if (!(d > 0.0f))
        return 0;
    if (d >= 1024.0f)
        return 1024;
    return static_cast<int>(d);
}

void render_preview_rows(lv::image_access_argb32 source, lv::image_access_argb32 target, int first_row, int last_row,
                         const preview_render_mapping& mapping, const preview_render_switches& switches,
                         const preview_render_tables& tables)
{
    if (!std::isfinite(mapping.scale) || !target.data)
        return;
    first_row = std::max(first_row, 0);
    last_row = std::min(last_row, target.height - 1);
    // Never read outside the source, whatever rectangle the caller passes.
    QRect readable;
    if (source.data && source.width > 0 && source.height > 0)
        readable = mapping.source_rect.intersected(QRect(0, 0, source.width, source.height));
    preview_render_switches effective = switches;
    effective.log_conversion = switches.log_conversion && tables.general;
    effective.match = switches.match && tables.before_after && tables.curves[0] && tables.curves[1] &&
                      tables.curves[2] && (!switches.harmonize || tables.saturation_blend);
    effective.display_correction = switches.display_correction && tables.display && !tables.display->empty();
    auto renderer = std::make_unique<row_renderer>(source, readable, mapping, effective, tables);
    for (int y = first_row; y <= last_row; ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(target.row(y));
        if (readable.isEmpty()) {
            std::fill(out, out + target.width, preview_background);
            continue;
        }
        for (int x0 = 0; x0 < target.width; x0 += run_length)
            renderer->render(out + x0, y, x0, std::min(run_length, target.width - x0));
    }
}
