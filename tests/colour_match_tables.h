#pragma once

// The colour match's tables held by value, as the main window holds them: for the tests and benchmarks that run
// the match without a window.

#include "engine/colour_match.h"
#include "lut_files/lut_cube.h"

#include "lv/lut/lut_rgba_variable.h"

#include <QString>

#include <vector>

struct colour_match_tables
{
    lv::lut_rgba_variable general{32, false}, inverse{32, false}, saturation{32, false};
    lv::lut_rgba_variable blend{32, true}, difference{32, false}, output{32, false};
    std::vector<unsigned char> red, green, blue;
    float saturation_factor = 1.0f;

    // Log Conversion off (its LUT and the inverse at the identity) and the program's saturation LUT.
    colour_match_tables()
    {
        general.set_identity(65535.0f);
        inverse.set_identity(65535.0f);
        read_cube_lut(saturation, QStringLiteral(":/images/lut_saturation.cube"));
    }

    // One run over these tables, once the caller has set the first stage's images, region, points and radii.
    void run(const colour_match_options& options, colour_match_state& state)
    {
        state.input.general_lut = &general;
        state.inverse_general_lut = &inverse;
        state.saturation_lut = &saturation;
        state.red_curve = &red;
        state.green_curve = &green;
        state.blue_curve = &blue;
        state.saturation_factor = &saturation_factor;
        state.saturation_blend_lut = &blend;
        state.difference_lut = &difference;
        calc_colour_match(options, state, output);
    }
};
