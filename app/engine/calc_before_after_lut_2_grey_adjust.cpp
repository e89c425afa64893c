/*
 * Turns the neutral colour pairs into three 256-entry tone curves, one per channel. The pairs are
 * collected, optionally pinned at black and white, and sorted from dark to bright; each of the 256
 * levels is then interpolated between neighbouring pairs, and limit_steepness tames the steps.
 * Filtering has to come before sorting, because before[n] and after[n] belong together only until
 * then. The output vectors are written last, so the early return leaves them untouched.
 */
#include "engine/calc_before_after_lut_2_grey_adjust.h"

#include "engine/log_conversion_lut.h"

#include "lv/foundation/timer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using colour = std::array<float, 4>; // blue, green, red, weight

// Sort key for the greys; the weight in c[3] stays out of it.
float level_sum(const colour& c)
{
    return c[2] + c[1] + c[0];
}

// Limits the steps of a curve to 1 - limit .. limit + 1 levels, once upward and once downward,
// and blends the two passes: the upward one dominates at the dark end.
void limit_steepness(std::array<int, 256>& curve, int limit)
{
    // A limit of 0 gives the range 1..1, so each step is exactly one level; a limit of 2 allows
    // -1..3.
    const int lower = 1 - limit, upper = limit + 1;
    auto step = [lower, upper](int d) { return d < lower ? lower : (d < upper ? d : upper); };
    std::array<int, 256> up{}, down{};
    // The upward pass starts at the curve's own first value, the downward pass at its last, and
    // each follows the curve as closely as the step range allows.
    up[0] = curve[0];
    for (int i = 1; i < 256; ++i)
        up[std::size_t(i)] = up[std::size_t(i - 1)] + step(curve[std::size_t(i)] - up[std::size_t(i - 1)]);
    down[255] = curve[255];
    for (int i = 254; i >= 0; --i)
        down[std::size_t(i)] = down[std::size_t(i + 1)] - step(down[std::size_t(i + 1)] - curve[std::size_t(i)]);
    for (int i = 0; i < 256; ++i) {
        // Entry 0 comes purely from the upward pass and entry 255 purely from the downward one, so
        // both end values of the curve survive the limiting.
        const float v = static_cast<float>(i * down[std::size_t(i)]) / 255.0f +
                        static_cast<float>((255 - i) * up[std::size_t(i)]) / 255.0f;
        curve[std::size_t(i)] = std::clamp(static_cast<int>(v), 0, 255);
    }
}

} // namespace

void calc_before_after_lut_2_grey_adjust(const std::vector<lv::changed_color>& colors,
                                         const lv::lut_rgba_variable& inverse_general_lut, bool use_general_lut,
                                         bool neutralize, bool keep_black_white, std::vector<unsigned char>& red_curve,
                                         std::vector<unsigned char>& green_curve,
                                         std::vector<unsigned char>& blue_curve, int allowed_grey_adjust_diff)
{
    lv::timer timer("calc_lut_alignment", true, 0);

    std::vector<colour> before, after;
    for (const lv::changed_color& c : colors) {
        if (!c.neutral)
            continue;
        colour a{c.after[0], c.after[1], c.after[2], c.weight};
        if (neutralize) {
            // The target becomes the rounded mean of its channels: 10, 20, 31 gives 20 in all
            // three.
            const float grey = static_cast<float>(lroundf((a[0] + (a[1] + a[2])) / 3.0f));
            a[0] = a[1] = a[2] = grey;
        }
        before.push_back({c.before[0], c.before[1], c.before[2], 0.0f});
        after.push_back(a);
    }
    // Pairs starting at exact black or white are replaced by 0 to 0 and 255 to 255. These two
    // anchors also mean that the lists cannot be empty afterwards, even without a neutral pair.
    if (keep_black_white) {
        std::vector<colour> kept_before, kept_after;
        for (std::size_t n = 0; n < before.size(); ++n) {
            const colour& b = before[n];
            const bool black = b[0] == 0.0f && b[1] == 0.0f && b[2] == 0.0f;
            const bool white = b[0] == 255.0f && b[1] == 255.0f && b[2] == 255.0f;
            if (black || white)
                continue;
            kept_before.push_back(b);
            kept_after.push_back(after[n]);
        }
        kept_before.push_back({0.0f, 0.0f, 0.0f, 0.0f});
        kept_after.push_back({0.0f, 0.0f, 0.0f, 0.0f});
        kept_before.push_back({255.0f, 255.0f, 255.0f, 0.0f});
        kept_after.push_back({255.0f, 255.0f, 255.0f, 0.0f});
        before.swap(kept_before);
        after.swap(kept_after);
    }
    if (before.empty())
        return;

    // The two lists are sorted independently, so the darkest source meets the darkest target
    // whatever pair they came from: sums 30 to 90 and 60 to 45 become 30 to 45 and 60 to 90.
    auto by_sum = [](const colour& a, const colour& b) { return level_sum(a) < level_sum(b); };
    std::stable_sort(before.begin(), before.end(), by_sum);
    std::stable_sort(after.begin(), after.end(), by_sum);

    const std::size_t n = before.size();
    std::array<std::array<int, 256>, 3> curves{}; // red, green, blue
    for (int i = 0; i < 256; ++i) {
        lv::lut_rgba_variable::entry inverse{};
        if (use_general_lut)
            inverse = inverse_general_lut.interpolate_8bit(i, i, i);
        for (int channel = 0; channel < 3; ++channel) {
            const int component = 2 - channel; // blue, green, red order of the records
            // Both branches yield the 0..65535 scale that log_conversion_level is given; without
            // the table, level i becomes exactly i * 257.
            const float raw = use_general_lut ? (channel == 0   ? inverse.red
                                                 : channel == 1 ? inverse.green
                                                                : inverse.blue)
                                              : static_cast<float>(i * 65535 / 255);
            // The nearest level, as stage 1 reads the forward table: a table a hair off the identity reads as it.
            const float v = static_cast<float>(log_conversion_level(raw));
            auto b = [&](std::size_t k) { return before[k][std::size_t(component)]; };
            auto a = [&](std::size_t k) { return after[k][std::size_t(component)]; };
            int value;
            // Up to the first pair the curve is shifted by that pair's offset: with 20 to 26,
            // level 5 becomes 11. From the last pair upwards the same is done with the last
            // offset.
            if (!(v > b(0))) {
                value = static_cast<int>(std::max(0.0f, v + a(0) - b(0)));
            } else if (!(v < b(n - 1))) {
                value = static_cast<int>(std::min(255.0f, v + a(n - 1) - b(n - 1)));
            } else {
                value = static_cast<int>(lroundf(a(0)));
                // The order follows the channel sum, so a single channel may fall between
                // neighbours and several spans can hold v; the first one from the dark end wins.
                // With 100 to 110 and 200 to 190, level 125 gives 80 * 0.25 + 110 = 130.
                for (std::size_t k = 1; k < n; ++k) {
                    if (b(k - 1) <= v && v <= b(k)) {
                        const float span = b(k) - b(k - 1);
                        // Equal neighbours bracket v only when v equals them: take the lower target.
                        value = span == 0.0f
                                    ? static_cast<int>(lroundf(a(k - 1)))
                                    : static_cast<int>(lroundf((a(k) - a(k - 1)) * ((v - b(k - 1)) / span) + a(k - 1)));
                        break;
                    }
                }
            }
            curves[std::size_t(channel)][std::size_t(i)] = std::clamp(value, 0, 255);
        }
    }

    // Steps never exceed 510 levels, so larger limits change nothing (and cannot overflow).
    const int limit = std::clamp(allowed_grey_adjust_diff, 0, 1000);
    // Same order as the first index of curves; swapping entries would exchange channels.
    std::vector<unsigned char>* outputs[3] = {&red_curve, &green_curve, &blue_curve};
    for (int channel = 0; channel < 3; ++channel) {
        limit_steepness(curves[std::size_t(channel)], limit);
        std::vector<unsigned char>& out = *outputs[channel];
        out.resize(256);
        for (int i = 0; i < 256; ++i)
            out[std::size_t(i)] = static_cast<unsigned char>(curves[std::size_t(channel)][std::size_t(i)]);
    }
}
