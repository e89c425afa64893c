#pragma once

#include "lv/lut/changed_color.h"
#include "lv/lut/lut_rgba_variable.h"

#include <vector>

// Matches the grey axis: from the neutral pairs builds one 256-entry tone curve per channel that
// carries the To Match greys onto the Reference greys, limited in steepness by
// allowed_grey_adjust_diff (levels per step; negative values count as 0). Without neutral pairs
// the curves are left as they are. Curves always stay within 0..255.
void calc_before_after_lut_2_grey_adjust(const std::vector<lv::changed_color>& colors,
                                         const lv::lut_rgba_variable& inverse_general_lut, bool use_general_lut,
                                         bool neutralize, bool keep_black_white, std::vector<unsigned char>& red_curve,
                                         std::vector<unsigned char>& green_curve,
                                         std::vector<unsigned char>& blue_curve, int allowed_grey_adjust_diff);
