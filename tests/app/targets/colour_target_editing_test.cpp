#include "targets/colour_target_editing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr float step = 1.0f / 2048.0f;

// A 1000 x 800 To Match image and a 500 x 400 Reference image, viewed unscaled unless a test zooms.
struct editing : ::testing::Test
{
    colour_target_values values;
    colour_target_values& targets = values;
    colour_target_view view;

    editing()
    {
        view.to_match_size = QSize(1000, 800);
        view.reference_size = QSize(500, 400);
        view.chart_point_radius = 10.0f;
        view.free_point_radius = 10.0f;
    }

    static colour_target_mouse event(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                                     Qt::MouseButton button = Qt::LeftButton)
    {
        colour_target_mouse m;
        m.position = at;
        m.button = button;
        m.buttons = button;
        m.modifiers = modifiers;
        m.keyboard_modifiers = modifiers;
        m.mouse_buttons = button;
        m.cursor = at.toPoint();
        return m;
    }

    colour_target_effect press(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                               Qt::MouseButton button = Qt::LeftButton)
    {
        return color_target_press(targets, view, event(at, modifiers, button));
    }
    colour_target_effect move(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                              Qt::MouseButton held = Qt::LeftButton)
    {
        colour_target_mouse m = event(at, modifiers, Qt::NoButton);
        m.buttons = m.mouse_buttons = held;
        return color_target_move(targets, view, m);
    }
    colour_target_effect release(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        colour_target_mouse m = event(at, modifiers, Qt::LeftButton);
        m.buttons = m.mouse_buttons = Qt::NoButton;
        return color_target_release(targets, view, m);
    }

    // Chart points at relative chart positions (image positions on the default square:
    // 250 + 500 u, 200 + 400 v).
    void chart_points(std::initializer_list<QPointF> uv)
    {
        for (const QPointF& p : uv)
            values.color_chart_points.push_back(new_chart_point(float(p.x()), float(p.y()), false));
    }
};

TEST_F(editing, corner_drag_in_each_view_is_clamped_to_the_image)
{
    struct row
    {
        bool reference_tab;
        QPointF corner;
        QPointF to;
        QPointF expected;
    };
    const row rows[] = {
        {false, {250, 200}, {-40, 900}, {0.0, 1.0}},
        {false, {750, 600}, {100, 80}, {0.1, 0.1}},
        {true, {125, 100}, {250, 300}, {0.5, 0.75}},
        {true, {375, 300}, {700, -3}, {1.0, 0.0}},
    };
    for (const row& r : rows) {
        values = colour_target_values();
        view.tab_to_match = !r.reference_tab;
        view.tab_reference = r.reference_tab;
        colour_target_effect e = press(r.corner + QPointF(3, -2));
        EXPECT_TRUE(e.repaint);
        EXPECT_FALSE(e.recompute);
        const int corner = values.chart_corner_dragged;
        ASSERT_GE(corner, 0);
        e = move(r.to);
        EXPECT_TRUE(e.recompute);
        EXPECT_FALSE(e.pass_to_view);
        const QPolygonF& moved = r.reference_tab ? values.polygon_color_chart_after : values.polygon_color_chart_before;
        const QPolygonF& other = r.reference_tab ? values.polygon_color_chart_before : values.polygon_color_chart_after;
        EXPECT_EQ(moved[corner], r.expected);
        EXPECT_EQ(other, default_chart_quadrilateral());
        release(r.to);
        // The corner stays picked (drawn enlarged) after the release.
        EXPECT_EQ(values.chart_corner_dragged, corner);
    }
}

TEST_F(editing, corner_hit_radius_follows_zoom)
{
    // At zoom 2 a corner is hit within 7 view pixels, 3.5 image pixels.
    view.viewport_transform = QTransform::fromScale(2, 2);
    press(QPointF(506, 400)); // image (253, 200): 3 pixels off corner 0
    EXPECT_EQ(values.chart_corner_dragged, 0);
    // The picked corner is easier to hit: 11 view pixels.
    press(QPointF(510, 400)); // 5 pixels off
    EXPECT_EQ(values.chart_corner_dragged, 0);
    press(QPointF(512, 400)); // 6 pixels off: no corner
    EXPECT_EQ(values.chart_corner_dragged, -1);
    press(QPointF(510, 400));
    EXPECT_EQ(values.chart_corner_dragged, -1);
}

TEST_F(editing, click_selection_with_and_without_modifier)
{
    chart_points({{0.5, 0.5}, {0.52, 0.5}, {0.2, 0.2}});
    const QPointF p0(500, 400), p1(510, 400), p2(350, 280);

    // Exactly on point 1 wins although point 0 is also within reach.
    colour_target_effect e = press(p1);
    EXPECT_EQ(values.color_chart_points_selected, std::vector<int>{1});
    EXPECT_EQ(values.color_chart_point_dragged, 1);
    EXPECT_FALSE(e.recompute);
    press(p0);
    EXPECT_EQ(values.color_chart_points_selected, std::vector<int>{0});

    // With a band armed (a release without modifier left it), Control adds and removes.
    values.selection_origin = QPoint(1, 1);
    press(p2, Qt::ControlModifier);
    EXPECT_EQ(values.color_chart_points_selected, (std::vector<int>{0, 2}));
    press(p0, Qt::ControlModifier);
    EXPECT_EQ(values.color_chart_points_selected, std::vector<int>{2});

    // A press on empty image area without a tool clears the selection and adds nothing.
    press(QPointF(900, 100));
    EXPECT_TRUE(values.color_chart_points_selected.empty());
    EXPECT_EQ(values.color_chart_points.size(), 3u);
}

TEST_F(editing, shift_click_toggles_points_within_ten_view_pixels)
{
    chart_points({{0.5, 0.5}, {0.52, 0.5}, {0.6, 0.5}});
    // Points at x 500, 510, 550 on row 400; viewed at zoom 2 with an offset, so 10 view pixels are 5
    // image pixels.
    view.viewport_transform = QTransform(2, 0, 0, 2, -600, -500);
    const QPointF click(404, 300); // image (502, 400)
    colour_target_effect e = press(click, Qt::ShiftModifier);
    EXPECT_EQ(values.selection_origin, QPoint(404, 300));
    EXPECT_TRUE(values.color_chart_points_selected.empty());
    e = release(click, Qt::ShiftModifier);
    EXPECT_TRUE(e.repaint);
    EXPECT_FALSE(e.recompute);
    EXPECT_TRUE(values.selection_origin.isNull());
    EXPECT_EQ(values.color_chart_points_selected, std::vector<int>{0});

    // A band over all three toggles: 0 off, 1 and 2 on.
    press(QPointF(390, 290), Qt::ShiftModifier);
    release(QPointF(500, 310), Qt::ShiftModifier);
    EXPECT_EQ(values.color_chart_points_selected, (std::vector<int>{1, 2}));

    // A release without modifier keeps the band armed; a left drag without modifier drops it.
    press(QPointF(390, 290), Qt::ShiftModifier);
    release(QPointF(390, 290));
    EXPECT_FALSE(values.selection_origin.isNull());
    move(QPointF(395, 295));
    EXPECT_TRUE(values.selection_origin.isNull());
}

TEST_F(editing, free_point_hit_radius_is_the_point_radius_plus_twenty_view_pixels)
{
    // Zoom 4, radius 10: within 10 + 20 / 4 = 15 image pixels of the point.
    view.mode = 2;
    view.viewport_transform = QTransform::fromScale(4, 4);
    values.free_color_points.push_back(new_free_point(0.5f, 0.5f, false)); // image (500, 400)
    struct row
    {
        float distance;
        bool selected;
    };
    const row rows[] = {{12.0f, true}, {14.5f, true}, {16.0f, false}, {25.0f, false}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.distance);
        values.free_color_points_selected.clear();
        values.free_color_point_dragged = -1;
        press(QPointF((500.0 + r.distance) * 4.0, 400.0 * 4.0));
        EXPECT_EQ(values.free_color_points_selected, r.selected ? std::vector<int>{0} : std::vector<int>{});
        EXPECT_EQ(values.free_color_points.size(), 1u) << "no tool: nothing added";
    }
}

TEST_F(editing, a_selection_band_selects_the_same_points_in_every_drag_direction)
{
    chart_points({{0.5, 0.5}, {0.52, 0.5}, {0.6, 0.5}, {0.5, 0.9}});
    // Points at (500, 400), (510, 400), (550, 400), (500, 560): the band from (490, 390) to (520, 410)
    // holds the first two.
    const QPointF top_left(490, 390), bottom_right(520, 410), top_right(520, 390), bottom_left(490, 410);
    const std::pair<QPointF, QPointF> drags[] = {
        {top_left, bottom_right}, {bottom_right, top_left}, {top_right, bottom_left}, {bottom_left, top_right}};
    for (const auto& [from, to] : drags) {
        SCOPED_TRACE(testing::Message() << from.x() << "," << from.y() << " -> " << to.x() << "," << to.y());
        values.color_chart_points_selected.clear();
        press(from, Qt::ShiftModifier);
        release(to, Qt::ShiftModifier);
        std::vector<int> selected = values.color_chart_points_selected;
        std::sort(selected.begin(), selected.end());
        EXPECT_EQ(selected, (std::vector<int>{0, 1}));
    }
}

TEST_F(editing, adding_points_in_both_modes)
{
    view.add_grey_points = true;
    // Outside the quadrilateral: the point lands on its border.
    colour_target_effect e = press(QPointF(100, 700));
    EXPECT_TRUE(e.recompute);
    ASSERT_EQ(values.color_chart_points.size(), 1u);
    EXPECT_EQ(values.color_chart_points[0].x, step);
    EXPECT_EQ(values.color_chart_points[0].y, 2047 * step);
    EXPECT_TRUE(values.color_chart_points[0].white_balance);
    // The colour tool wins over the grey one; only the left button adds.
    view.add_color_points = true;
    press(QPointF(600, 300));
    press(QPointF(700, 300), Qt::NoModifier, Qt::RightButton);
    ASSERT_EQ(values.color_chart_points.size(), 2u);
    EXPECT_FALSE(values.color_chart_points[1].white_balance);
    EXPECT_TRUE(values.color_chart_points_selected.empty());

    // Free Point mode: the same relative position in both images.
    view.mode = 2;
    view.add_color_points = false;
    e = press(QPointF(250, 600));
    EXPECT_TRUE(e.recompute);
    ASSERT_EQ(values.free_color_points.size(), 1u);
    const free_color_point_new& p = values.free_color_points[0];
    EXPECT_EQ(p.x_before, 0.25f);
    EXPECT_EQ(p.y_before, 0.75f);
    EXPECT_EQ(p.x_after, 0.25f);
    EXPECT_EQ(p.y_after, 0.75f);
    EXPECT_TRUE(p.white_balance);
}

TEST_F(editing, dragging_points_moves_one_image_only_and_stays_inside)
{
    chart_points({{0.5, 0.5}});
    press(QPointF(500, 400));
    ASSERT_EQ(values.color_chart_point_dragged, 0);
    move(QPointF(2000, -100));
    EXPECT_EQ(values.color_chart_points[0].x, 2047 * step);
    EXPECT_EQ(values.color_chart_points[0].y, step);

    view.mode = 2;
    values.free_color_points.push_back(new_free_point(0.5f, 0.5f, false));
    view.tab_to_match = false;
    view.tab_reference = true;
    press(QPointF(250, 200));
    ASSERT_EQ(values.free_color_points_selected, std::vector<int>{0});
    colour_target_effect e = move(QPointF(600, 100));
    EXPECT_TRUE(e.recompute);
    EXPECT_FALSE(e.pass_to_view);
    const free_color_point_new& p = values.free_color_points[0];
    EXPECT_EQ(p.x_after, 1.0f);
    EXPECT_EQ(p.y_after, 0.25f);
    EXPECT_EQ(p.x_before, 0.5f);
    EXPECT_EQ(p.y_before, 0.5f);

    // A move without the left button drags nothing and lets the view pan.
    e = move(QPointF(100, 100), Qt::NoModifier, Qt::NoButton);
    EXPECT_FALSE(e.recompute);
    EXPECT_TRUE(e.pass_to_view);
    EXPECT_EQ(p.x_after, 1.0f);
}

TEST_F(editing, deleting_points)
{
    view.delete_points = true;
    // A point on corner 0: deletion is tried before the corners.
    chart_points({{0.0, 0.0}, {0.5, 0.5}, {1.0, 1.0}});
    values.color_chart_points_selected = {2};
    colour_target_effect e = press(QPointF(250, 200), Qt::NoModifier, Qt::RightButton);
    EXPECT_TRUE(e.recompute);
    EXPECT_EQ(values.color_chart_points.size(), 2u);
    EXPECT_EQ(values.chart_corner_dragged, -1);
    EXPECT_TRUE(values.color_chart_points_selected.empty());
    EXPECT_TRUE(values.color_chart_deleted_points.empty());

    // With saved chart colours: the colours at the index go too and the index is recorded; a colour
    // list shorter than the points (read from settings) is left alone where it has no entry.
    view.saved_colors = true;
    values.color_chart_colors.resize(2);
    values.color_chart_colors[0].c[0] = 7;
    values.color_chart_colors_not_white_balanced.resize(1);
    press(QPointF(750, 600));
    EXPECT_EQ(values.color_chart_points.size(), 1u);
    ASSERT_EQ(values.color_chart_colors.size(), 1u);
    EXPECT_EQ(values.color_chart_colors[0].c[0], 7);
    EXPECT_EQ(values.color_chart_colors_not_white_balanced.size(), 1u);
    EXPECT_EQ(values.color_chart_deleted_points, std::vector<std::size_t>{1});
    press(QPointF(500, 400));
    EXPECT_TRUE(values.color_chart_points.empty());
    EXPECT_TRUE(values.color_chart_colors.empty());
    EXPECT_TRUE(values.color_chart_colors_not_white_balanced.empty());
    EXPECT_EQ(values.color_chart_deleted_points, (std::vector<std::size_t>{1, 0}));

    view.mode = 2;
    values.free_color_points = {new_free_point(0.1f, 0.1f, false), new_free_point(0.5f, 0.5f, true)};
    values.free_color_points_selected = {1};
    e = press(QPointF(505, 395));
    EXPECT_TRUE(e.recompute);
    ASSERT_EQ(values.free_color_points.size(), 1u);
    EXPECT_EQ(values.free_color_points[0].x_before, 0.1f);
    EXPECT_TRUE(values.free_color_points_selected.empty());
}

TEST_F(editing, ignored_presses_and_stale_state)
{
    chart_points({{0.5, 0.5}});
    view.add_color_points = true;
    // Nothing loaded: nothing changes.
    view.to_match_size = QSize(0, 0);
    colour_target_effect e = press(QPointF(500, 400));
    EXPECT_FALSE(e.recompute || e.repaint);
    EXPECT_EQ(values.color_chart_points.size(), 1u);
    e = move(QPointF(10, 10));
    EXPECT_FALSE(e.recompute);
    EXPECT_TRUE(e.pass_to_view);
    view.to_match_size = QSize(1000, 800);

    // Markers hidden or another view tab: no editing.
    view.show_markers = false;
    press(QPointF(600, 300));
    view.show_markers = true;
    view.tab_to_match = false;
    press(QPointF(600, 300));
    // The Reference tab while saved colours stand in: no chart editing there.
    view.tab_reference = true;
    view.saved_colors = true;
    press(QPointF(300, 150));
    EXPECT_EQ(values.color_chart_points.size(), 1u);
    view.tab_reference = false;
    view.tab_to_match = true;
    view.saved_colors = false;

    // Drag indices that outlived their points, corners beyond a short quadrilateral.
    values.color_chart_points_selected = {5};
    values.color_chart_point_dragged = 5;
    e = move(QPointF(100, 100));
    EXPECT_FALSE(e.recompute);
    values.chart_corner_dragged = 6;
    e = move(QPointF(100, 100));
    EXPECT_FALSE(e.recompute);
    EXPECT_EQ(values.polygon_color_chart_before, default_chart_quadrilateral());

    // A quadrilateral read back with three corners: points are neither hit nor added, nothing is NaN.
    values.polygon_color_chart_before.removeLast();
    values.chart_corner_dragged = -1;
    values.color_chart_points_selected.clear();
    press(QPointF(500, 400));
    EXPECT_EQ(values.color_chart_points.size(), 1u);
    EXPECT_TRUE(values.color_chart_points_selected.empty());

    // A damaged corner is never picked; the others still are.
    values.polygon_color_chart_before = default_chart_quadrilateral();
    values.polygon_color_chart_before[0] = QPointF(std::nan(""), 1e300);
    press(QPointF(250, 200));
    EXPECT_EQ(values.chart_corner_dragged, -1);
    press(QPointF(750, 200));
    EXPECT_EQ(values.chart_corner_dragged, 1);
}

TEST_F(editing, difference_rect_edges)
{
    view.mode = 0;
    values.rect_before_after = QRectF(0.2, 0.25, 0.6, 0.5); // pixels 200..800 x 200..600
    struct row
    {
        QPointF press;
        QPointF to;
        QRectF expected;
        Qt::CursorShape cursor;
    };
    const row rows[] = {
        {{805, 400}, {905, 380}, {0.2, 0.25, 0.7, 0.5}, Qt::SizeHorCursor},   // right edge out
        {{195, 400}, {95, 380}, {0.1, 0.25, 0.7, 0.5}, Qt::SizeHorCursor},    // left edge, right fixed
        {{500, 205}, {500, 5}, {0.2, 0.0, 0.6, 0.75}, Qt::SizeVerCursor},     // top past the image
        {{500, 598}, {500, 1000}, {0.2, 0.25, 0.6, 0.75}, Qt::SizeVerCursor}, // bottom, clamped
        {{805, 205}, {905, 405}, {0.2, 0.5, 0.7, 0.25}, Qt::SizeBDiagCursor}, // top right corner
        {{805, 400}, {105, 400}, {0.1, 0.25, 0.1, 0.5}, Qt::SizeHorCursor},   // right past left
        {{500, 205}, {500, 705}, {0.2, 0.75, 0.6, 0.125}, Qt::SizeVerCursor}, // top past bottom
    };
    for (const row& r : rows) {
        values.rect_before_after = QRectF(0.2, 0.25, 0.6, 0.5);
        press(r.press);
        colour_target_effect e = move(r.to);
        EXPECT_TRUE(e.recompute) << r.press.x() << "," << r.press.y();
        EXPECT_FALSE(e.pass_to_view);
        EXPECT_EQ(e.cursor, std::optional<Qt::CursorShape>(r.cursor));
        const QRectF& got = values.rect_before_after;
        EXPECT_NEAR(got.x(), r.expected.x(), 1e-6) << r.press.x() << "," << r.press.y();
        EXPECT_NEAR(got.y(), r.expected.y(), 1e-6);
        EXPECT_NEAR(got.width(), r.expected.width(), 1e-6);
        EXPECT_NEAR(got.height(), r.expected.height(), 1e-6);
        // A move without the button releases the edges.
        e = move(r.to, Qt::NoModifier, Qt::NoButton);
        EXPECT_FALSE(values.rect_grab_left || values.rect_grab_right || values.rect_grab_top ||
                     values.rect_grab_bottom);
    }
}

TEST_F(editing, difference_rect_hover_and_arming)
{
    view.mode = 0;
    values.rect_before_after = QRectF(0.2, 0.25, 0.6, 0.5);
    struct row
    {
        QPointF at;
        std::optional<Qt::CursorShape> cursor;
    };
    const row rows[] = {
        {{200, 200}, Qt::SizeFDiagCursor}, {{800, 600}, Qt::SizeFDiagCursor}, {{800, 200}, Qt::SizeBDiagCursor},
        {{200, 600}, Qt::SizeBDiagCursor}, {{500, 609}, Qt::SizeVerCursor},   {{191, 300}, Qt::SizeHorCursor},
        {{500, 400}, std::nullopt},        {{500, 611}, std::nullopt},
    };
    for (const row& r : rows) {
        const colour_target_effect e = move(r.at, Qt::NoModifier, Qt::NoButton);
        EXPECT_EQ(e.cursor, r.cursor) << r.at.x() << "," << r.at.y();
        EXPECT_EQ(e.pass_to_view, !r.cursor);
        EXPECT_EQ(e.unset_cursor, !r.cursor);
    }

    // Edges are armed only in Pixel Difference mode: elsewhere the view keeps panning.
    view.mode = 1;
    press(QPointF(805, 400));
    EXPECT_FALSE(values.rect_grab_right);
    colour_target_effect e = move(QPointF(900, 400));
    EXPECT_TRUE(e.pass_to_view);
    EXPECT_EQ(values.rect_before_after, QRectF(0.2, 0.25, 0.6, 0.5));

    // A damaged rectangle (read back from settings) is treated as the whole image.
    view.mode = 0;
    values.rect_before_after = QRectF(std::nan(""), 0, 1, 1);
    press(QPointF(995, 400));
    EXPECT_TRUE(values.rect_grab_right);
    move(QPointF(895, 400));
    EXPECT_NEAR(values.rect_before_after.width(), 0.9, 1e-6);
    EXPECT_TRUE(std::isfinite(values.rect_before_after.x()));
}

} // namespace
