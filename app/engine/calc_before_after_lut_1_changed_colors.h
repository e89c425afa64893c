#pragma once

#include "engine/color_chart_point_new.h"
#include "engine/free_color_point_new.h"

#include "lv/image/image_access.h"
#include "lv/image/image_freeimage.h"
#include "lv/image/image_unified.h"
#include "lv/image/pixel.h"
#include "lv/lut/changed_color.h"
#include "lv/lut/lut_rgba_variable.h"

#include <QPolygonF>
#include <QRectF>

#include <cstdint>
#include <functional>
#include <vector>

// Global hue, saturation and brightness factors of the Pixel Difference mode (1: the full change).
struct pixel_difference_factors
{
    float hue = 1.0f;
    float saturation = 1.0f;
    float brightness = 1.0f;
};

// Pixel Difference: the summed differences Reference minus To Match (blue, green, red) of one cell of
// the 32 x 32 x 32 grid of To Match colours, and its pixel count.
struct pixel_difference_cell
{
    std::int64_t sum[3] = {0, 0, 0};
    std::int64_t count = 0;
};

// The cells in red, green, blue index order (32768 of them).
using pixel_difference_sums = std::vector<pixel_difference_cell>;

// What the first stage of the colour match reads, as plain values. The point vectors are written:
// the stage stores the colours it measured in them.
struct changed_colors_input
{
    bool pixel_difference = true;
    // Both mode flags false: Free Point mode.
    bool color_chart = false;
    const lv::image_unified<lv::image_freeimage>* to_match = nullptr;
    const lv::image_unified<lv::image_freeimage>* reference = nullptr;
    // The 32-bit view of the To Match image.
    lv::image_access_argb32 to_match_view;
    // Relative 0..1; clamped to both images whatever it holds.
    QRectF region{0.0, 0.0, 1.0, 1.0};
    // The target colours of the chart come from the saved chart colours.
    bool saved_colors_checked = false;
    // "Multi Level WB" checked and enabled: neutral points become grey.
    bool neutralize = false;
    std::vector<color_chart_point_new>* chart_points = nullptr;
    // Bytes blue, green, red, alpha; one per chart point.
    const std::vector<lv::pixel<4, unsigned char>>* saved_colors = nullptr;
    std::vector<free_color_point_new>* free_points = nullptr;
    // Point radius in pixels for image 1 (To Match) or 2 (Reference).
    std::function<float(int)> chart_radius;
    std::function<float(int)> free_radius;
    QPolygonF chart_before;
    QPolygonF chart_after;
    // The Log Conversion LUT (0..65535) and whether the To Match colours pass through it.
    const lv::lut_rgba_variable* general_lut = nullptr;
    bool use_general_lut = false;
    pixel_difference_factors factors;
};

// The colour pairs of the current mode: Pixel Difference condenses the two images into the mean
// differences of a 32 x 32 x 32 grid, Color Chart and Free Point average boxes around their
// points. size_mismatch is set when Pixel Difference finds two images of different sizes. In Pixel
// Difference mode without_general, when given, receives the pairs this call gives with use_general_lut
// false, from the same measurement (the second pass of a colour match needs both); the other modes
// clear it. Running out of memory throws std::bad_alloc.
std::vector<lv::changed_color>
calc_before_after_lut_1_changed_colors(const changed_colors_input& input, bool* size_mismatch = nullptr,
                                       std::vector<lv::changed_color>* without_general = nullptr);

// The Pixel Difference sums of the region (inclusive corners) of two 32-bit views of one size, on the band workers;
// allow_avx2 false keeps to the plain loop even where the CPU has AVX2 (the sums are the same).
pixel_difference_sums collect_differences(lv::image_access_argb32 view, lv::image_access_argb32 reference, int x0,
                                          int y0, int x1, int y1, bool allow_avx2);

// The progress line the stage writes first.
void print_changed_colors_progress();

// Moves the To Match colour t towards f in 8-bit HCL by the given factors (1: all of the way,
// 0: none). The hue moves the shorter way round, to the nearest thousandth of a degree. Free Point
// rounds chroma and lightness after adding the change, the other modes before. Colours are red,
// green, blue.
void hcl_adjust(const int t[3], const int f[3], float factor_hue, float factor_saturation, float factor_brightness,
                bool free_point_form, int result[3]);
