#pragma once

#include "lv/lut/lut_rgba_variable.h"

// Positions of the Log Conversion panel. The defaults are neutral (the identity).
struct log_conversion_settings
{
    float black_point = 0.0f;   // 0..254
    float white_point = 255.0f; // 1..255
    bool invert_black_point = false;
    bool invert_white_point = false;
    float contrast = 0.0f;  // -1000..1000
    float chroma = 0.0f;    // -1000..1000
    float luminance = 0.0f; // -12500..12500
    float gamma = 500.0f;   // 0..1000
    bool multiply_contrast = false;
    bool multiply_chroma = false;
    bool multiply_luminance = false;
    bool multiply_gamma = false;
};

// Every field equal (a NaN field never is).
bool operator==(const log_conversion_settings& a, const log_conversion_settings& b);

// The exponent the gamma fader stands for: 1.5..0.5, or 4..0.0625 with its "x8" box.
float log_conversion_gamma_exponent(float gamma, bool multiply);

// A Log Conversion LUT value (0..65535) as the nearest 8-bit level. Both match stages read the table so: truncation
// would read a level low wherever the table lies a hair under the identity, and the table the window starts with
// (the identity) and the one its panel builds at the same positions differ by such hairs.
int log_conversion_level(float value);

// Rebuilds the Log Conversion LUT and its approximate inverse (values 0..65535, alpha 1) in place,
// both at their own edge length (the two must agree). Every value that the formulas cannot
// represent (not finite, or outside the 32-bit range) becomes 0 before the clamp to 0..65535.
void calc_log_conversion_luts(const log_conversion_settings& settings, lv::lut_rgba_variable& general,
                              lv::lut_rgba_variable& inverse);
