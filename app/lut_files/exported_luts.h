#pragma once

#include "lv/lut/lut_rgba_variable.h"

#include <vector>

// What the match of an exported LUT reads: the grey-axis curves, the saturation blend LUT (only
// while Harmonize Saturation is on), the colour-match LUT (0..255) and the LUT Strength (0..100).
struct exported_match_inputs
{
    const std::vector<unsigned char>* red_curve = nullptr;
    const std::vector<unsigned char>* green_curve = nullptr;
    const std::vector<unsigned char>* blue_curve = nullptr;
    const lv::lut_rgba_variable* saturation_blend = nullptr; // null: Harmonize Saturation off
    const lv::lut_rgba_variable* colour_match = nullptr;
    float strength = 100.0f;
};

// The strength weight u of the match: 0 at strength 100 (the full match), 1024 at strength 0.
int exported_strength_weight(float strength);

// The "Color Match LUT": the identity of the given edge with the match applied (values 0..1).
lv::lut_rgba_variable calc_color_match_lut(const exported_match_inputs& match, unsigned edge);

// The "Combined LUT": every entry of the general LUT (0..65535), scaled to 0..1 and capped at 1 while
// the Log Conversion is shown (else the identity), then matched while Target Matching is shown.
lv::lut_rgba_variable calc_combined_lut(const lv::lut_rgba_variable& general, const exported_match_inputs& match,
                                        bool log_conversion_shown, bool target_matching_shown);

// The "Log Conversion LUT": the general LUT scaled to 0..1, without a cap.
lv::lut_rgba_variable calc_log_conversion_lut(const lv::lut_rgba_variable& general);
