#include "targets/colour_targets.h"

#include "engine/calc_before_after_lut_1_changed_colors.h"
#include "targets/colour_target_editing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr float step = 1.0f / 2048.0f;

struct model : ::testing::Test
{
    colour_target_values values;
    colour_target_values& targets = values;
    colour_target_view view;

    model()
    {
        view.to_match_size = QSize(1000, 800);
        view.reference_size = QSize(600, 400);
    }
};

bool odd_multiple_of_step(double v)
{
    const double n = v * 2048.0;
    return n == std::floor(n) && std::fmod(n, 2.0) == 1.0;
}

TEST_F(model, relative_to_image_uses_the_viewed_quadrilateral_and_its_image)
{
    values.polygon_color_chart_after = QPolygonF({QPointF(0, 0), QPointF(1, 0), QPointF(1, 0.5), QPointF(0, 0.5)});
    struct row
    {
        bool reference_tab;
        bool in_pixels;
        float u, v;
        QPointF expected;
    };
    const row rows[] = {
        {false, true, 0.5f, 0.5f, {500, 400}},   {false, true, 0.0f, 0.0f, {250, 200}},
        {false, true, 1.0f, 1.0f, {750, 600}},   {false, true, 1.0f, 0.0f, {750, 200}},
        {true, true, 0.5f, 0.5f, {300, 100}},    {true, true, 1.0f, 1.0f, {600, 200}},
        {false, false, 0.5f, 1.0f, {0.5, 0.5}}, // relative, always the Reference quadrilateral
        {true, false, 0.25f, 0.0f, {0.25, 0.0}},
    };
    for (const row& r : rows) {
        view.tab_to_match = !r.reference_tab;
        view.tab_reference = r.reference_tab;
        EXPECT_EQ(chart_relative_to_image(targets, view, r.in_pixels, r.u, r.v), r.expected)
            << r.reference_tab << r.in_pixels << " " << r.u << "," << r.v;
    }
}

TEST_F(model, image_to_relative_examples)
{
    // Corners map back to the nearest grid position inside, never onto the corner; the exact
    // centre ties four ways and the first candidate wins.
    EXPECT_EQ(chart_image_to_relative(targets, view, 250, 200), QPointF(step, step));
    EXPECT_EQ(chart_image_to_relative(targets, view, 750, 600), QPointF(2047 * step, 2047 * step));
    EXPECT_EQ(chart_image_to_relative(targets, view, 500, 400), QPointF(1023 * step, 1023 * step));
    // A target far outside still lands inside.
    EXPECT_EQ(chart_image_to_relative(targets, view, -5000, 9000), QPointF(step, 2047 * step));
    // The Reference tab searches the Reference quadrilateral on the Reference image.
    view.tab_to_match = false;
    view.tab_reference = true;
    EXPECT_EQ(chart_image_to_relative(targets, view, 150, 100), QPointF(step, step));
}

TEST_F(model, image_to_relative_inverts_the_mapping_over_a_grid)
{
    const QPolygonF quadrilaterals[] = {
        default_chart_quadrilateral(),
        QPolygonF({QPointF(0.1, 0.2), QPointF(0.8, 0.1), QPointF(0.9, 0.7), QPointF(0.2, 0.9)}),
        // Rotated corner order: (0, 0) maps to the former corner 1.
        QPolygonF({QPointF(0.75, 0.25), QPointF(0.75, 0.75), QPointF(0.25, 0.75), QPointF(0.25, 0.25)}),
    };
    for (const QPolygonF& q : quadrilaterals) {
        values.polygon_color_chart_before = q;
        float worst = 0.0f;
        for (int i = 0; i <= 20; ++i)
            for (int j = 0; j <= 20; ++j) {
                const float u = i / 20.0f, v = j / 20.0f;
                const QPointF p = chart_relative_to_image(targets, view, true, u, v);
                const QPointF uv = chart_image_to_relative(targets, view, float(p.x()), float(p.y()));
                ASSERT_TRUE(odd_multiple_of_step(uv.x()) && odd_multiple_of_step(uv.y())) << uv.x() << "," << uv.y();
                const QPointF back = chart_relative_to_image(targets, view, true, float(uv.x()), float(uv.y()));
                worst = std::max(worst, float(std::hypot(back.x() - p.x(), back.y() - p.y())));
            }
        // Ten halvings leave a grid of 1/2048 of the chart: well under a pixel on this image.
        EXPECT_LT(worst, 1.0f) << q[0].x();
    }
}

TEST_F(model, degenerate_and_damaged_quadrilaterals_give_finite_positions)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QPolygonF cases[] = {
        QPolygonF({QPointF(0.5, 0.5), QPointF(0.5, 0.5), QPointF(0.5, 0.5), QPointF(0.5, 0.5)}), // one point
        QPolygonF({QPointF(0.1, 0.1), QPointF(0.5, 0.5), QPointF(0.9, 0.9), QPointF(0.3, 0.3)}), // one line
        QPolygonF({QPointF(0.1, 0.1), QPointF(0.9, 0.1), QPointF(0.9, 0.9)}),                    // three corners
        QPolygonF(),
        QPolygonF({QPointF(nan, 0.1), QPointF(0.9, 0.1), QPointF(0.9, 0.9), QPointF(0.1, 0.9)}),
        QPolygonF({QPointF(1e300, 0.1), QPointF(0.9, 0.1), QPointF(0.9, 0.9), QPointF(0.1, 0.9)}),
    };
    const QSize sizes[] = {QSize(1000, 800), QSize(0, 0)};
    for (const QPolygonF& q : cases)
        for (const QSize& size : sizes) {
            values.polygon_color_chart_before = q;
            view.to_match_size = size;
            for (const QPointF target : {QPointF(500, 400), QPointF(-1e30, 1e30), QPointF(0, 0)}) {
                const QPointF uv = chart_image_to_relative(targets, view, float(target.x()), float(target.y()));
                EXPECT_TRUE(odd_multiple_of_step(uv.x()) && odd_multiple_of_step(uv.y()));
                const QPointF p = chart_relative_to_image(targets, view, true, float(uv.x()), float(uv.y()));
                EXPECT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
            }
        }
    EXPECT_FALSE(valid_chart_quadrilateral(cases[2]));
    EXPECT_FALSE(valid_chart_quadrilateral(cases[4]));
    EXPECT_FALSE(valid_chart_quadrilateral(cases[5]));
    EXPECT_TRUE(valid_chart_quadrilateral(cases[0]));
    EXPECT_EQ(checked_chart_quadrilateral(cases[4]), default_chart_quadrilateral());
}

TEST(colour_target_points, new_points_are_clamped_black_and_unscaled)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const color_chart_point_new chart = new_chart_point(-0.5f, 1.5f, true);
    EXPECT_EQ(chart.version, 1);
    EXPECT_EQ(chart.x, 0.0f);
    EXPECT_EQ(chart.y, 1.0f);
    EXPECT_TRUE(chart.white_balance);
    EXPECT_EQ(chart.color_before, (std::array<unsigned char, 3>{0, 0, 0}));
    EXPECT_EQ(chart.factor_hue * chart.factor_saturation * chart.factor_brightness, 1.0f);
    const free_color_point_new free = new_free_point(0.25f, nan, false);
    EXPECT_FALSE(free.white_balance);
    EXPECT_EQ(free.x_before, 0.25f);
    EXPECT_EQ(free.x_after, 0.25f);
    EXPECT_EQ(free.y_before, 0.0f);
    EXPECT_EQ(free.y_after, 0.0f);
    EXPECT_EQ(free.color_after, (std::array<unsigned char, 3>{0, 0, 0}));
}

TEST_F(model, current_point_factors_prefer_chart_points_and_skip_stale_indices)
{
    EXPECT_FALSE(current_point_factors(targets));
    values.color_chart_points.resize(3);
    values.color_chart_points[2].factor_hue = 0.5f;
    values.color_chart_points[2].factor_brightness = 1.5f;
    values.free_color_points.resize(2);
    values.free_color_points[1].factor_saturation = 0.25f;

    values.free_color_points_selected = {1};
    ASSERT_TRUE(current_point_factors(targets));
    EXPECT_EQ(current_point_factors(targets)->saturation, 25.0f);

    values.color_chart_points_selected = {0, 2};
    const std::optional<point_factors> chart = current_point_factors(targets);
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->hue, 50.0f);
    EXPECT_EQ(chart->saturation, 100.0f);
    EXPECT_EQ(chart->brightness, 150.0f);

    // Indices that outlived their points.
    values.color_chart_points_selected = {7};
    EXPECT_FALSE(current_point_factors(targets));
    values.color_chart_points_selected = {-1};
    EXPECT_FALSE(current_point_factors(targets));
    values.color_chart_points_selected.clear();
    values.free_color_points_selected = {2};
    EXPECT_FALSE(current_point_factors(targets));
}

TEST_F(model, delete_all_points_acts_only_when_confirmed)
{
    struct row
    {
        int mode;
        bool confirmed;
        bool acts;
    };
    const row rows[] = {
        {1, true, true}, {2, true, true}, {0, true, true}, {1, false, false}, {2, false, false}, {0, false, false},
    };
    const QPolygonF moved({QPointF(0.1, 0.1), QPointF(0.9, 0.1), QPointF(0.9, 0.9), QPointF(0.1, 0.9)});
    for (const row& r : rows) {
        values = colour_target_values();
        values.polygon_color_chart_before = values.polygon_color_chart_after = moved;
        values.color_chart_points.resize(4);
        values.free_color_points.resize(3);
        values.color_chart_points_selected = {1};
        values.free_color_points_selected = {2};
        values.chart_corner_dragged = 2;
        int asked = 0;
        EXPECT_EQ(delete_all_color_points(targets, r.mode,
                                          [&] {
                                              ++asked;
                                              return r.confirmed;
                                          }),
                  r.acts);
        EXPECT_EQ(asked, 1);
        const bool chart_cleared = r.acts && r.mode == 1;
        const bool free_cleared = r.acts && r.mode == 2;
        EXPECT_EQ(values.color_chart_points.size(), chart_cleared ? 0u : 4u) << r.mode << " " << r.confirmed;
        EXPECT_EQ(values.polygon_color_chart_before, chart_cleared ? default_chart_quadrilateral() : moved);
        EXPECT_EQ(values.polygon_color_chart_after, chart_cleared ? default_chart_quadrilateral() : moved);
        EXPECT_EQ(values.free_color_points.size(), free_cleared ? 0u : 3u);
        EXPECT_EQ(values.color_chart_points_selected.empty(), r.acts);
        EXPECT_EQ(values.free_color_points_selected.empty(), r.acts);
        EXPECT_EQ(values.chart_corner_dragged, r.acts ? -1 : 2);
    }
}

using image = lv::image_unified<lv::image_freeimage>;

// A chart of 4 x 2 patches drawn into the quadrilateral area [x0, x1) x [y0, y1) of an image.
image chart_image(int w, int h, double x0, double y0, double x1, double y1, int shift)
{
    image result(w, h, true);
    const lv::image_access_argb32 pixels = result.image.to_image_access_argb32();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int column = static_cast<int>(std::floor((x + 0.5 - x0) / (x1 - x0) * 4));
            const int row = static_cast<int>(std::floor((y + 0.5 - y0) / (y1 - y0) * 2));
            std::uint32_t rgb = 0x808080;
            if (column >= 0 && column < 4 && row >= 0 && row < 2)
                rgb = std::uint32_t(40 + 50 * column + shift) << 16 | std::uint32_t(60 + 100 * row) << 8 |
                      std::uint32_t(200 - shift);
            pixels.at(x, y) = lv::pixel_argb(0xff000000u | rgb);
        }
    return result;
}

TEST_F(model, clicked_points_take_their_colours_from_both_images)
{
    // The chart fills most of the To Match image and the lower right quarter of the Reference image.
    const image to_match = chart_image(200, 100, 20, 10, 180, 90, 0);
    const image reference = chart_image(100, 50, 50, 25, 100, 50, 30);
    values.polygon_color_chart_before =
        QPolygonF({QPointF(0.1, 0.1), QPointF(0.9, 0.1), QPointF(0.9, 0.9), QPointF(0.1, 0.9)});
    values.polygon_color_chart_after = QPolygonF({QPointF(0.5, 0.5), QPointF(1, 0.5), QPointF(1, 1), QPointF(0.5, 1)});
    view.to_match_size = QSize(200, 100);
    view.reference_size = QSize(100, 50);
    view.add_color_points = true;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 4; ++column) {
            colour_target_mouse click;
            click.position = QPointF(40 + 40 * column, 30 + 40 * row);
            click.button = Qt::LeftButton;
            click.buttons = Qt::LeftButton;
            EXPECT_TRUE(color_target_press(targets, view, click).recompute);
        }
    ASSERT_EQ(values.color_chart_points.size(), 8u);

    changed_colors_input input;
    input.pixel_difference = false;
    input.color_chart = true;
    input.to_match = &to_match;
    input.reference = &reference;
    input.to_match_view = to_match.image.to_image_access_argb32();
    input.chart_points = &values.color_chart_points;
    input.free_points = &values.free_color_points;
    input.chart_radius = [](int) { return 2.0f; };
    input.chart_before = values.polygon_color_chart_before;
    input.chart_after = values.polygon_color_chart_after;
    ASSERT_EQ(calc_before_after_lut_1_changed_colors(input).size(), 8u);
    for (int n = 0; n < 8; ++n) {
        const color_chart_point_new& point = values.color_chart_points[std::size_t(n)];
        const int column = n % 4, row = n / 4;
        EXPECT_EQ(point.color_before, (std::array<unsigned char, 3>{static_cast<unsigned char>(40 + 50 * column),
                                                                    static_cast<unsigned char>(60 + 100 * row), 200}))
            << n;
        // The Reference colours pass the conversion into the To Match profile.
        EXPECT_NEAR(point.color_after[0], 70 + 50 * column, 3) << n;
        EXPECT_NEAR(point.color_after[1], 60 + 100 * row, 3) << n;
        EXPECT_NEAR(point.color_after[2], 170, 3) << n;
    }
}

} // namespace
