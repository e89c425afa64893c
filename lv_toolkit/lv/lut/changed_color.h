#pragma once

#include <array>

namespace lv {

// One colour correspondence of the colour match: the To Match colour ("before") and the colour it
// must become ("after"), both blue, green, red in 0..255. The spare zero after the before colour
// lets the two colours be read as four-float groups.
struct alignas(16) changed_color
{
    std::array<float, 3> before{0.0f, 0.0f, 0.0f};
    float spare = 0.0f;
    std::array<float, 3> after{0.0f, 0.0f, 0.0f};
    // Pairs with a weight of 0 or less are ignored.
    float weight = 1.0f;
    // A neutral (grey) correspondence.
    bool neutral = false;
};

} // namespace lv
