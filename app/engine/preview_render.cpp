#include "engine/preview_render.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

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

// clamp(lround(c x 255), 0, 255): halves round away from zero; NaN gives 0.
inline unsigned curve_index(float c)
{
    const float v = c * 255.0f;
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    const int t = static_cast<int>(v);
    return static_cast<unsigned>(t + (v - static_cast<float>(t) >= 0.5f ? 1 : 0));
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

// One run of up to run_length pixels of one target row.
class row_renderer
{
public:
    row_renderer(lv::image_access_argb32 source, const QRect& readable, const preview_render_mapping& mapping,
                 const preview_render_switches& switches, const preview_render_tables& tables)
        : source_(source), readable_(readable), mapping_(mapping), switches_(switches), tables_(tables),
          changes_colour_(switches.log_conversion || (switches.match && switches.strength_d < 1024))
    {
    }

    void render(std::uint32_t* out, int y, int x0, int count)
    {
        gather(y, x0, count);
        if (changes_colour_)
            transform(count);
        write(out, y, x0, count);
    }

private:
    void gather(int y, int x0, int count)
    {
        const unit_table& u = unit();
        const float sy = static_cast<float>(y) * mapping_.scale + mapping_.offset_y;
        // The comparisons come before the truncation, so that no position out of int's range is converted.
        const bool row_inside = sy > -1.0f && sy < static_cast<float>(readable_.bottom()) + 1.0f;
        const int row = row_inside ? static_cast<int>(sy) : -1;
        const bool row_ok = row_inside && row >= readable_.top();
        const lv::pixel_argb* source_row = row_ok ? source_.row(row) : nullptr;
        const float right_limit = static_cast<float>(readable_.right()) + 1.0f;
        for (int i = 0; i < count; ++i) {
            const float sx = static_cast<float>(x0 + i) * mapping_.scale + mapping_.offset_x;
            inside_[i] = false;
            if (source_row && sx > -1.0f && sx < right_limit) {
                const int column = static_cast<int>(sx);
                if (column >= readable_.left()) {
                    inside_[i] = true;
                    const lv::pixel_argb p = source_row[column];
                    source_pixels_[i] = p;
                    working_[i] = {u.v[p.b], u.v[p.g], u.v[p.r], 0.0f};
                    continue;
                }
            }
            working_[i] = {};
        }
    }

    void transform(int count)
    {
        const std::size_t n = static_cast<std::size_t>(count);
        if (switches_.log_conversion) {
            tables_.general->interpolate_run(working_, n);
            for (int i = 0; i < count; ++i) {
                working_[i].red /= 65535.0f;
                working_[i].green /= 65535.0f;
                working_[i].blue /= 65535.0f;
            }
        }
        if (!switches_.match || switches_.strength_d >= 1024)
            return;
        for (int i = 0; i < count; ++i) {
            const lv::lut_rgba_variable::entry& p = working_[i];
            matched_[i] = {unit().v[tables_.curves[2][curve_index(p.blue)]],
                           unit().v[tables_.curves[1][curve_index(p.green)]],
                           unit().v[tables_.curves[0][curve_index(p.red)]], 0.0f};
        }
        if (switches_.harmonize)
            tables_.saturation_blend->interpolate_run(matched_, n);
        tables_.before_after->interpolate_run(matched_, n);
        const float d = static_cast<float>(switches_.strength_d);
        const float e = static_cast<float>(1024 - switches_.strength_d);
        const float inverse = 1.0f / 1024.0f;
        for (int i = 0; i < count; ++i) {
            lv::lut_rgba_variable::entry& p = working_[i];
            const lv::lut_rgba_variable::entry& m = matched_[i];
            p.red = ((m.red / 255.0f) * e + p.red * d) * inverse;
            p.green = ((m.green / 255.0f) * e + p.green * d) * inverse;
            p.blue = ((m.blue / 255.0f) * e + p.blue * d) * inverse;
        }
    }

    void write(std::uint32_t* out, int y, int x0, int count) const
    {
        for (int i = 0; i < count; ++i) {
            if (!inside_[i]) {
                out[i] = preview_background;
                continue;
            }
            const lv::pixel_argb s = source_pixels_[i];
            unsigned char r = s.r;
            unsigned char g = s.g;
            unsigned char b = s.b;
            colour c{working_[i].red, working_[i].green, working_[i].blue};
            const bool hatched = switches_.hatching && hatch(c, (x0 + i + y) / 3);
            // An unchanged colour keeps its exact bytes.
            if (changes_colour_ || hatched) {
                r = to_byte(c.r);
                g = to_byte(c.g);
                b = to_byte(c.b);
            }
            if (switches_.display_correction) {
                const lv::pixel_argb t = tables_.display_table[std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b];
                r = t.r;
                g = t.g;
                b = t.b;
            }
            out[i] = std::uint32_t(s.a) << 24 | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b;
        }
    }

    lv::image_access_argb32 source_;
    QRect readable_;
    const preview_render_mapping& mapping_;
    const preview_render_switches& switches_;
    const preview_render_tables& tables_;
    const bool changes_colour_;
    bool inside_[run_length];
    lv::pixel_argb source_pixels_[run_length];
    lv::lut_rgba_variable::entry working_[run_length];
    lv::lut_rgba_variable::entry matched_[run_length];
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
    effective.display_correction = switches.display_correction && tables.display_table;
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
