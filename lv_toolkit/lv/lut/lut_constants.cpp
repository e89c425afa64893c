/*
 * Computes the table at compile time by exchanging the weights of red and blue in the row number:
 * row 1 (b = 1) holds 3 * 1024 = 3072.
 */
#include "lv/lut/lut_constants.h"

namespace lv::lut_constants {

namespace {

constexpr std::array<int, mga_row_count> make_mga_values()
{
    std::array<int, mga_row_count> values{};
    for (int r = 0; r < 32; ++r)
        for (int g = 0; g < 32; ++g)
            for (int b = 0; b < 32; ++b)
                values[std::size_t(1024 * r + 32 * g + b)] = (3 * (1024 * b + 32 * g + r)) % 65536;
    return values;
}

} // namespace

// The extern declaration in the header gives this constexpr object external linkage.
constexpr std::array<int, mga_row_count> mga_values = make_mga_values();

} // namespace lv::lut_constants
