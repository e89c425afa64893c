#pragma once

#include "engine/display_table.h"
#include "lv/image/image_access.h"
#include "lv/lut/lut_rgba_variable.h"

#include <QRect>

// The per-pixel pipeline of the preview: Log Conversion LUT, grey curves, saturation blend and
// colour-match LUT, the strength mix, the hatching of clipped pixels and the display-correction
// table. Plain values only, so that the window, the tests and the benchmarks share it.

// Where each target pixel reads: source position (x * scale + offset_x, y * scale + offset_y),
// truncated toward zero; only pixels inside source_rect (corners inclusive) are read.
struct preview_render_mapping
{
    float offset_x = 0.0f;
    float offset_y = 0.0f;
    float scale = 1.0f;
    QRect source_rect;
};

// The switches of one render, taken from the controls on the GUI thread before the bands start.
struct preview_render_switches
{
    bool log_conversion = false;
    bool match = false;
    bool harmonize = false;
    bool hatching = false;
    bool display_correction = false;
    // Weight of the unmatched colour in 1024ths: LUT Strength 100 gives 0, 0 gives 1024.
    int strength_d = 0;
};

// The tables a render reads; each must be set when its switch is on.
struct preview_render_tables
{
    const lv::lut_rgba_variable* general = nullptr;               // values 0..65535
    const unsigned char* curves[3] = {nullptr, nullptr, nullptr}; // 256 entries for red, green, blue
    const lv::lut_rgba_variable* saturation_blend = nullptr;      // values 0..1
    const lv::lut_rgba_variable* before_after = nullptr;          // values 0..255
    const display_table* display = nullptr;                       // its rows filled by the render that reads them
};

// D of the strength mix for a LUT Strength fader value s (0..100): s / -100 x 1024 + 1024 in single
// precision, truncated toward zero; limited to 0..1024.
int strength_weight(float strength);

// The colour of target pixels outside the source: opaque (10, 10, 10).
constexpr std::uint32_t preview_background = 0xFF0A0A0Au;

// Renders target rows first_row..last_row (every column) from source. Pixels outside the
// mapping's source rectangle or outside the source get the background colour; the target's alpha
// is the source's. A mapping with a scale that is not finite renders nothing.
void render_preview_rows(lv::image_access_argb32 source, lv::image_access_argb32 target, int first_row, int last_row,
                         const preview_render_mapping& mapping, const preview_render_switches& switches,
                         const preview_render_tables& tables);
