/*
 * Measures how much of the saturation LUT's chroma change is needed to reach the targets. One loop
 * sums three chromas per weighted pair: the source after the tone curves, the same colour after
 * the LUT, and the target. The ratio of their mean differences, scaled by the fader, is the
 * result.
 */
#include "engine/calc_before_after_lut_3_calculate_saturation_factor.h"

#include "lv/lut/color_space.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

// Rounds and clamps the index. A curve too short for it passes the level through, so an empty
// curve acts as the identity.
unsigned char curved(const std::vector<unsigned char>& curve, float v)
{
    long index = lroundf(v);
    index = index < 0 ? 0 : (index > 255 ? 255 : index);
    return static_cast<std::size_t>(index) < curve.size() ? curve[std::size_t(index)]
                                                          : static_cast<unsigned char>(index);
}

// Cuts the fraction off instead of rounding: 200.9 becomes 200.
unsigned char to_byte(float v)
{
    const float clamped = std::clamp(v, 0.0f, 255.0f);
    return static_cast<unsigned char>(static_cast<int>(clamped));
}

int chroma(unsigned char red, unsigned char green, unsigned char blue)
{
    int h, c, l;
    lv::rgb_to_hcl(red, green, blue, h, c, l);
    return c;
}

} // namespace

void calc_before_after_lut_3_calculate_saturation_factor(const std::vector<lv::changed_color>& colors,
                                                         const lv::lut_rgba_variable& saturation_lut, float fader_value,
                                                         const std::vector<unsigned char>& red_curve,
                                                         const std::vector<unsigned char>& green_curve,
                                                         const std::vector<unsigned char>& blue_curve, float& factor)
{
    std::cout << "Calculating Saturation LUT Factor..." << std::endl;
    factor = 0.0f;

    double sum0 = 0.0, sum1 = 0.0, sum2 = 0.0;
    int counted = 0;
    for (const lv::changed_color& c : colors) {
        // The weight only decides whether a pair takes part; those that do count equally.
        if (!(c.weight > 0.0f))
            continue;
        ++counted;
        const unsigned char r = curved(red_curve, c.before[2]);
        const unsigned char g = curved(green_curve, c.before[1]);
        const unsigned char b = curved(blue_curve, c.before[0]);
        sum0 += chroma(r, g, b);
        const lv::lut_rgba_variable::entry v = saturation_lut.interpolate_8bit(r, g, b);
        sum1 += chroma(to_byte(v.red * 255.0f), to_byte(v.green * 255.0f), to_byte(v.blue * 255.0f));
        sum2 += chroma(to_byte(c.after[2]), to_byte(c.after[1]), to_byte(c.after[0]));
    }
    // At least 1, so that having no weighted pair gives means of 0 and a factor of 0, not a
    // division by zero.
    const double d = std::max(counted, 1);
    const int m0 = static_cast<int>(sum0 / d);
    const int m1 = static_cast<int>(sum1 / d);
    const int m2 = static_cast<int>(sum2 / d);

    // Grey To Match colours, or a LUT that adds no chroma to them, leave nothing to harmonise.
    if (m0 != 0 && m1 != m0) {
        // Means of 20, 40 and target 30 give 10 / 20 = 0.5. A LUT that lowers chroma works too, as
        // both differences are then negative.
        factor = static_cast<float>(m2 - m0) / static_cast<float>(m1 - m0);
        if (factor > 1.0f)
            factor = 1.0f;
        if (factor < 0.0f)
            factor = 0.0f;
    }
    // Scaled after the clamp, so a fader above 1000 can lift the result past 1: 0.5 at 4000 gives
    // 2.
    factor = fader_value / 1000.0f * factor;
    std::cout << "Harmonize Saturation factor is: " << factor << std::endl;
}
