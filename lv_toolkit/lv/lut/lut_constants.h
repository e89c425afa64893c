#pragma once

#include <array>
#include <cstddef>

namespace lv::lut_constants {

// First column of the .mga rows of the 32-point grid: for the row of grid indices (r, g, b), row
// number 1024 r + 32 g + b, the entry is 3 * (1024 b + 32 g + r) mod 65536, three times the row's
// position in red-fastest order.
constexpr std::size_t mga_row_count = 32768;
extern const std::array<int, mga_row_count> mga_values;

} // namespace lv::lut_constants
