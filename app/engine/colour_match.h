#pragma once

#include "engine/calc_before_after_lut_1_changed_colors.h"

#include "lv/lut/lut_rgba_variable.h"

#include <vector>

// The options of one colour-match run, read from the main window's controls. A control that does
// not exist counts as unchecked.
struct colour_match_options
{
    int mode = 0; // 0 Pixel Difference, 1 Color Chart, 2 Free Point
    bool harmonize_saturation = true;
    bool log_conversion_on = false;
    bool color_matching = true;
    // "Match Grey Axis" exists and is checked; its "Keep 0/255" box exists, and is checked and enabled.
    bool match_grey_axis = true;
    bool grey_keep_exists = true;
    bool grey_keep_black_white = true;
    // "Multi Level WB" checked and enabled.
    bool neutralize = false;
    bool keep_white_black = false;
    bool keep_grey = false;
    bool saved_colors_checked = false;
    float stage3_fader = 1000.0f;
    // Smoothing radius in grid cells ("LUT Smoother" value / 100).
    float smoothing_radius = 0.0f;
    int allowed_grey_adjust_diff = 2;
    pixel_difference_factors factors;
};

// Everything a run reads besides the options, and what it writes.
struct colour_match_state
{
    // What the first stage reads: images, region, points and the Log Conversion LUT. The run sets its
    // mode, saved-colours, neutralize, Log Conversion and factor fields from the options.
    changed_colors_input input;
    const lv::lut_rgba_variable* inverse_general_lut = nullptr;
    const lv::lut_rgba_variable* saturation_lut = nullptr;

    // Written by the run.
    std::vector<unsigned char>* red_curve = nullptr;
    std::vector<unsigned char>* green_curve = nullptr;
    std::vector<unsigned char>* blue_curve = nullptr;
    float* saturation_factor = nullptr;
    lv::lut_rgba_variable* saturation_blend_lut = nullptr;
    lv::lut_rgba_variable* difference_lut = nullptr;
    // Set when Pixel Difference met images of different sizes.
    bool size_mismatch = false;
};

// One run of the colour match: the three stages, the saturation blend LUT, the difference grid and
// its smoothing into `output` (0..255). Prints its progress and timing lines. Every pointer of the
// state that is written must be set; the LUTs have edge 32. A failure inside a stage (running out of
// memory) throws; `output` then holds the identity.
void calc_colour_match(const colour_match_options& options, colour_match_state& state, lv::lut_rgba_variable& output);
