#include "engine/colour_match.h"

#include "engine/calc_before_after_lut_2_grey_adjust.h"
#include "engine/calc_before_after_lut_3_calculate_saturation_factor.h"

#include "lv/foundation/timer.h"
#include "lv/lut/before_after_lut.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <utility>

namespace {

std::uint64_t timer_bytes(const colour_match_state& state)
{
    std::uint64_t bytes = std::uint64_t(std::max(state.input.to_match_view.width, 0)) *
                          std::uint64_t(std::max(state.input.to_match_view.height, 0)) * 4u;
    if (state.input.reference && state.input.reference->image)
        bytes += std::uint64_t(state.input.reference->width()) * std::uint64_t(state.input.reference->height()) *
                 std::uint64_t(state.input.reference->bytes_per_pixel());
    return bytes;
}

// Writes the finished line on every way out, after the stopwatch report.
struct finished_line
{
    ~finished_line() { std::cout << "Finished calculating before after LUT" << std::endl; }
};

float clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

} // namespace

void calc_colour_match(const colour_match_options& options, colour_match_state& state, lv::lut_rgba_variable& output)
{
    std::cout << "Calculating before after LUT..." << std::endl;
    finished_line finished;
    state.size_mismatch = false;
    lv::timer timer("before after LUT", true, timer_bytes(state));

    output.set_identity(255.0f);
    state.saturation_blend_lut->set_identity(1.0f);
    *state.red_curve = lv::identity_curve();
    *state.green_curve = lv::identity_curve();
    *state.blue_curve = lv::identity_curve();
    timer.add_step("init");

    changed_colors_input input = state.input;
    input.pixel_difference = options.mode == 0;
    input.color_chart = options.mode == 1;
    input.saved_colors_checked = options.saved_colors_checked;
    input.neutralize = options.neutralize;
    input.use_general_lut = options.log_conversion_on;
    input.factors = options.factors;
    bool mismatch = false;
    // Pixel Difference measures the images once for both passes; the point modes read their boxes again.
    const bool one_measure = options.mode == 0 && options.log_conversion_on;
    std::vector<lv::changed_color> raw_pass;
    std::vector<lv::changed_color> list_a =
        calc_before_after_lut_1_changed_colors(input, &mismatch, one_measure ? &raw_pass : nullptr);
    if (options.log_conversion_on && !one_measure) {
        input.use_general_lut = false;
        raw_pass = calc_before_after_lut_1_changed_colors(input, nullptr);
    } else {
        // The second pass's progress line: its pairs came with the first pass, or without the Log Conversion
        // they are list_a's.
        print_changed_colors_progress();
    }
    state.size_mismatch = mismatch;
    timer.add_step("calc_before_after_lut_1_changed_colors");
    const std::vector<lv::changed_color>& list_b = options.log_conversion_on ? raw_pass : list_a;
    if (list_a.empty() || list_b.empty())
        return;

    const bool pixel_difference = options.mode == 0;
    const changed_colors_input& in = state.input;
    bool grey_stage = options.match_grey_axis && options.grey_keep_exists && !pixel_difference && in.to_match &&
                      in.to_match->image && in.to_match->width() >= 2 && in.to_match->height() >= 2 && in.reference &&
                      in.reference->image && in.reference->width() >= 2 && in.reference->height() >= 2;
    if (options.mode == 2)
        grey_stage = grey_stage && in.free_points && !in.free_points->empty();
    if (options.mode == 1)
        grey_stage = grey_stage && in.chart_points && !in.chart_points->empty();
    if (grey_stage && state.inverse_general_lut) {
        calc_before_after_lut_2_grey_adjust(list_b, *state.inverse_general_lut, options.log_conversion_on,
                                            options.neutralize, options.grey_keep_black_white, *state.red_curve,
                                            *state.green_curve, *state.blue_curve, options.allowed_grey_adjust_diff);
        timer.add_step("calc_before_after_lut_2_grey_adjust");
    }

    if (options.harmonize_saturation && state.saturation_lut) {
        calc_before_after_lut_3_calculate_saturation_factor(list_a, *state.saturation_lut, options.stage3_fader,
                                                            *state.red_curve, *state.green_curve, *state.blue_curve,
                                                            *state.saturation_factor);
        timer.add_step("calc_before_after_lut_3_calculate_saturation_factor");
    }

    const float f = *state.saturation_factor;
    if (f != 0.0f && state.saturation_lut) {
        lv::lut_rgba_variable& blend = *state.saturation_blend_lut;
        const unsigned n = blend.edge_length();
        const float last = static_cast<float>(n - 1);
        for (unsigned r = 0; r < n; ++r)
            for (unsigned g = 0; g < n; ++g)
                for (unsigned b = 0; b < n; ++b) {
                    const float rf = static_cast<float>(r) / last, gf = static_cast<float>(g) / last,
                                bf = static_cast<float>(b) / last;
                    const lv::lut_rgba_variable::entry v = state.saturation_lut->interpolate(rf, gf, bf);
                    blend.at(r, g, b) = {clamp01(bf * (1.0f - f) + v.blue * f), clamp01(gf * (1.0f - f) + v.green * f),
                                         clamp01(rf * (1.0f - f) + v.red * f), 0.0f};
                }
    }
    timer.add_step("Applying LUT factor");

    const bool anchors = !pixel_difference;
    *state.difference_lut =
        lv::before_after_lut(std::move(list_a), *state.red_curve, *state.green_curve, *state.blue_curve,
                             *state.saturation_blend_lut, options.color_matching, options.harmonize_saturation,
                             anchors && options.keep_white_black, anchors && options.keep_grey);
    timer.add_step("lut_before_after_differential");

    output = lv::update_lut_before_after_blurred(*state.difference_lut, options.smoothing_radius);
}
