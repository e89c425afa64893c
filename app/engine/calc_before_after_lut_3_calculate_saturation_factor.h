#pragma once

#include "lv/lut/changed_color.h"
#include "lv/lut/lut_rgba_variable.h"

#include <vector>

// Harmonize Saturation: the share (0..1) of the saturation LUT's chroma gain that the targets ask
// for, compared over the curved To Match colours of the pairs, times fader_value / 1000 (the
// stage-3 fader, 100..4000). 0 when the To Match colours are grey or the LUT adds no chroma.
void calc_before_after_lut_3_calculate_saturation_factor(const std::vector<lv::changed_color>& colors,
                                                         const lv::lut_rgba_variable& saturation_lut, float fader_value,
                                                         const std::vector<unsigned char>& red_curve,
                                                         const std::vector<unsigned char>& green_curve,
                                                         const std::vector<unsigned char>& blue_curve, float& factor);
