#pragma once

#include "lv/foundation/parallel_bands.h"
#include "lv/lut/changed_color.h"
#include "lv/lut/lut_rgba_variable.h"

#include <vector>

namespace lv {

// The identity grey-axis curve: 256 entries, entry i holding i.
std::vector<unsigned char> identity_curve();

// The colour-match difference grid: every usable pair's difference (after minus the curved,
// optionally pre-LUT mapped before colour) is placed into a 32 x 32 x 32 grid, empty cells are
// filled from their nearest occupied cells (Chebyshev distance; ties are summed, then averaged by
// weight) and smoothed over a cube as wide as their distance from real data. The result holds
// differences in 0..255 units (blue, green, red) and in the fourth component the cell's weight
// (occupied cells) or 255. Curves shorter than 256 entries count as the identity; a longer one
// fails the toolkit assertion. With colour matching off, or without a usable pair, every entry is
// (0, 0, 0, 1).
lut_rgba_variable before_after_lut(std::vector<changed_color> colors, std::vector<unsigned char> grey_adjust_red_before,
                                   std::vector<unsigned char> grey_adjust_green_before,
                                   std::vector<unsigned char> grey_adjust_blue_before, const lut_rgba_variable& pre_lut,
                                   bool color_matching, bool apply_pre_lut, bool keep_black_white, bool keep_grey);

// Blurs a difference grid with a cone kernel of the given radius (cells; 0 or less: no blur),
// sampling clamped at the border, and adds it to the identity: absolute values 0..255, alpha 255.
lut_rgba_variable update_lut_before_after_blurred(const lut_rgba_variable& differences, float radius);

} // namespace lv
