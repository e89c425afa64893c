/*
 * Exercises the grid layout that places widgets by a moving cursor and sizes them from properties
 * passed to add(). Each add() fills a cell, applies its properties and records widget and cell in
 * the static map widgets_in_cells, which where() uses to look positions up. A geometry pass then
 * divides the parent's size among fixed and automatic rows and columns and places each widget by
 * its margins, padding and fixed size. The parents stay hidden, so tests start the passes
 * themselves. Map and current_cell are shared by all layouts, so deleted widgets must leave the
 * map.
 */
#include "lv/widgets/layout.h"

#include "lv/foundation/exception.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace p = lv::qt::property;
using lv::qt::layout;

namespace {

struct position
{
    int column;
    int row;
    bool operator==(const position& o) const { return column == o.column && row == o.row; }
};

// Gives {-1, -1} for a widget that has no entry in the map.
position where(const QWidget* widget)
{
    auto it = layout::widgets_in_cells.find(const_cast<QWidget*>(widget));
    if (it == layout::widgets_in_cells.end())
        return {-1, -1};
    return {it->second->column, it->second->row};
}

// Runs one geometry pass at the given parent size.
void lay_out(QWidget& parent, layout& grid, int width, int height)
{
    // The parent must be resized first, because the pass takes its room from the parent's size;
    // the repeat guard test passes an empty rectangle and still gets full-size widgets.
    parent.resize(width, height);
    grid.setGeometry(QRect(0, 0, width, height));
}

} // namespace

TEST(layout, cursor_wrap_and_vertical_fill_positions)
{
    struct case_t
    {
        int wrap_count;
        bool vertical;
        std::vector<position> expected;
    };
    // The wrap count limits the columns of a row, or the rows of a column when filling vertically.
    // With 0 the cursor never wraps, so five cells end in column 4.
    const case_t cases[] = {
        {2, false, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}}},
        {2, true, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}}},
        {0, false, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
    };
    for (const auto& c : cases) {
        QWidget parent;
        auto* grid = new layout(&parent, c.wrap_count, c.vertical);
        std::vector<QLabel*> labels;
        for (int i = 0; i < 5; ++i)
            labels.push_back(grid->add(new QLabel));
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(where(labels[i]), c.expected[i])
                << "wrap " << c.wrap_count << " vertical " << c.vertical << " cell " << i;
    }
}

TEST(layout, newline_moves_the_next_cell_to_the_next_row)
{
    QWidget parent;
    auto* grid = new layout(&parent, 0, false);
    auto* a = grid->add(new QLabel);
    // The newline takes effect after its own cell: b stays in row 0 and c begins row 1.
    auto* b = grid->add(new QLabel, p::newline);
    auto* c = grid->add(new QLabel);
    EXPECT_EQ(where(a), (position{0, 0}));
    EXPECT_EQ(where(b), (position{1, 0}));
    EXPECT_EQ(where(c), (position{0, 1}));
}

TEST(layout, column_span_writes_a_placeholder_and_takes_both_columns)
{
    QWidget parent;
    auto* grid = new layout(&parent, 2, false);
    auto* wide = grid->add(new QLabel, p::column_span = 2);
    auto* next = grid->add(new QLabel);
    EXPECT_EQ(where(next), (position{0, 1}));
    ASSERT_NE(grid->cell_at(1, 0), nullptr);
    EXPECT_TRUE(grid->cell_at(1, 0)->span_placeholder);
    // The placeholder counts as an item, so two widgets give three.
    EXPECT_EQ(grid->count(), 3);
    lay_out(parent, *grid, 300, 100);
    // Both rows are automatic and get 50 of the 100 pixels. The wide label covers two columns of
    // 150, the next one a single column.
    EXPECT_EQ(wide->geometry(), QRect(0, 0, 300, 50));
    EXPECT_EQ(next->geometry(), QRect(0, 50, 150, 50));
}

TEST(layout, fixed_and_automatic_columns_share_the_width)
{
    struct case_t
    {
        int first_width;
        int expected_second_x;
        int expected_second_width;
    };
    // Automatic columns share what fixed ones leave: 300 - 100 gives 200 for the second, while two
    // automatic columns get 150 each.
    for (const auto& c : {case_t{100, 100, 200}, case_t{0, 150, 150}}) {
        QWidget parent;
        auto* grid = new layout(&parent, 2, false);
        if (c.first_width > 0)
            grid->add(new QLabel, p::column_width = c.first_width);
        else
            grid->add(new QLabel);
        auto* second = grid->add(new QLabel);
        lay_out(parent, *grid, 300, 40);
        EXPECT_EQ(second->x(), c.expected_second_x);
        EXPECT_EQ(second->width(), c.expected_second_width);
    }
}

TEST(layout, fixed_height_is_aligned_by_the_margins_that_are_set)
{
    struct case_t
    {
        lv::property_vector margins;
        int expected_top;
    };
    // The 400 high widget leaves 100 of 500 free. With no margin set it is centred at 50, and a
    // bottom margin of 10 puts it at 500 - 400 - 10 = 90. A top margin of 0 still counts as set,
    // so unset and zero must stay distinct.
    const case_t cases[] = {
        {(p::margin_top = 0), 0},
        {lv::make_property_vector(), 50},
        {(p::margin_bottom = 10), 90},
        {(p::margin_top = 7, (p::margin_bottom = 10)), 0}, // both set: neither applies
    };
    for (const auto& c : cases) {
        QWidget parent;
        auto* grid = new layout(&parent, 1, false);
        auto* widget = grid->add(new QLabel, p::height = 400, c.margins);
        lay_out(parent, *grid, 100, 500);
        EXPECT_EQ(widget->y(), c.expected_top);
        EXPECT_EQ(widget->height(), 400);
    }
}

TEST(layout, fixed_width_with_both_margins_sits_at_the_left_edge)
{
    QWidget parent;
    auto* grid = new layout(&parent, 1, false);
    auto* widget = grid->add(new QLabel, p::width = 40, p::margin_left = 5, p::margin_right = 5);
    lay_out(parent, *grid, 100, 20);
    EXPECT_EQ(widget->x(), 0);
    EXPECT_EQ(widget->width(), 40);
}

TEST(layout, stretched_widget_with_margins_and_padding_and_its_background)
{
    QWidget parent;
    auto* grid = new layout(&parent, 1, false);
    auto* widget = grid->add(new QLabel, p::margin(5), p::padding_left = 3);
    lay_out(parent, *grid, 100, 40);
    // Margins of 5 leave 90 by 30 at (5, 5), which the background fills. The left padding then
    // moves only the widget, to x 8 and width 87.
    EXPECT_EQ(widget->geometry(), QRect(8, 5, 87, 30));
    EXPECT_EQ(grid->cell_at(0, 0)->background()->geometry(), QRect(5, 5, 90, 30));
    EXPECT_EQ(grid->cell_at(0, 0)->background()->parentWidget(), &parent);
}

TEST(layout, hidden_widget_keeps_its_room)
{
    QWidget parent;
    auto* grid = new layout(&parent, 2, false);
    auto* hidden = grid->add(new QLabel, p::hide);
    auto* next = grid->add(new QLabel);
    lay_out(parent, *grid, 200, 20);
    EXPECT_TRUE(hidden->isHidden());
    // The hidden label still gets its geometry, so the next one does not move into its column.
    EXPECT_EQ(hidden->geometry(), QRect(0, 0, 100, 20));
    EXPECT_EQ(next->x(), 100);
}

TEST(layout, multi_valued_properties_repeat_the_last_value)
{
    struct case_t
    {
        lv::property_vector properties;
        float top, right, bottom, left;
    };
    // The order is top, right, bottom, left. Missing values repeat the last one given, and a fifth
    // is ignored. The comma joins properties into one vector that is applied in order, so the
    // later margin_top overrides the 9.
    const case_t cases[] = {
        {p::margin(1, 2), 1, 2, 2, 2},
        {p::margin(5), 5, 5, 5, 5},
        {p::margin(1, 2, 3, 4, 5), 1, 2, 3, 4},
        {(p::margin(9), (p::margin_top = 1)), 1, 9, 9, 9},
    };
    for (const auto& c : cases) {
        lv::qt::cell cell;
        cell.apply_properties(c.properties);
        EXPECT_EQ(cell.margin_top, c.top);
        EXPECT_EQ(cell.margin_right, c.right);
        EXPECT_EQ(cell.margin_bottom, c.bottom);
        EXPECT_EQ(cell.margin_left, c.left);
        // This cell belongs to no layout or parent widget, so the test deletes the background
        // itself.
        delete cell.background();
    }
}

TEST(layout, a_vector_keeps_its_value_when_the_descriptor_is_reassigned)
{
    const lv::property_vector first = (p::row_height = 20);
    const lv::property_vector second = p::margin(3);
    // The descriptors are shared objects. An assignment must return a vector with its own copy of
    // the value, or this 99 would show up in first.
    p::row_height = 99;
    p::margin(7);
    lv::qt::cell cell;
    cell.apply_properties(first, second);
    EXPECT_EQ(cell.row_height, 20);
    EXPECT_EQ(cell.margin_left, 3);
    EXPECT_TRUE(first[0] == p::row_height); // recognised by id
    delete cell.background();
}

TEST(layout, size_fixes_the_widget_before_the_first_pass)
{
    QWidget parent;
    auto* grid = new layout(&parent, 1, false);
    auto* widget = grid->add(new QLabel, p::size(20, 30));
    // Equal minimum and maximum sizes mean the widget is fixed as soon as it is added, without a
    // geometry pass.
    EXPECT_EQ(widget->minimumSize(), QSize(20, 30));
    EXPECT_EQ(widget->maximumSize(), QSize(20, 30));
}

TEST(layout, style_sheet_property_merges_by_key)
{
    QWidget parent;
    auto* grid = new layout(&parent, 1, false);
    auto* label = new QLabel;
    label->setStyleSheet("font-size:12px;color:red;");
    grid->add(label, p::style_sheet = "font-size:14px;");
    // The new font size replaces the old one, the colour survives, and the keys come out sorted.
    EXPECT_EQ(label->styleSheet(), "color:red;font-size:14px;");
}

TEST(layout, repeat_guard_allows_five_passes_at_one_size)
{
    QWidget parent;
    auto* grid = new layout(&parent, 1, false);
    auto* widget = grid->add(new QLabel);
    parent.resize(50, 50);
    int passes = 0;
    for (int i = 0; i < 6; ++i) {
        // Shrinking the widget makes a pass visible: only one that really runs brings the width
        // back to 50. The sixth is skipped, and a new parent size allows passes again.
        widget->setFixedSize(1, 1);
        grid->setGeometry(QRect());
        passes += widget->width() == 50;
    }
    EXPECT_EQ(passes, 5);
    parent.resize(60, 50);
    grid->setGeometry(QRect());
    EXPECT_EQ(widget->width(), 60);
}

TEST(layout, size_hints_count_automatic_entries_as_twenty)
{
    layout grid(2, false);
    grid.column_widths = {0, 50};
    grid.row_heights = {20, 0};
    // An entry of 0 is automatic. The size hint counts it as 20, giving 20 + 50 by 20 + 20, while
    // the minimum size counts it as nothing.
    EXPECT_EQ(grid.sizeHint(), QSize(70, 40));
    EXPECT_EQ(grid.minimumSize(), QSize(50, 20));
}

TEST(layout, add_widget_through_qt_throws)
{
    QWidget parent;
    auto* grid = new layout(&parent, 1, false);
    // Declared after the parent and so destroyed before it; a parent that had adopted this stack
    // object would otherwise try to delete it.
    QLabel label;
    try {
        grid->addWidget(&label);
        FAIL() << "addWidget did not throw";
    } catch (const lv::exception& e) {
        EXPECT_STREQ(e.what(), "This layout works different. Use add() instead.");
    }
    EXPECT_EQ(grid->itemAt(-1), nullptr);
    EXPECT_EQ(grid->itemAt(0), nullptr);
    EXPECT_EQ(grid->takeAt(0), nullptr);
}

TEST(layout, resize_row_column_with_an_unchanged_width_changes_nothing)
{
    QWidget parent;
    auto* grid = new layout(&parent, 1, false);
    auto* label = grid->add(new QLabel, p::column_width = 40, p::row_height = 10);
    lv::qt::cell* cell = layout::widgets_in_cells.at(label);
    // The width is already 40, so the call stops there and the new height 25 is not applied
    // either. With 60 both are.
    cell->resize_row_column(40, 25);
    EXPECT_EQ(grid->row_heights[0], 10);
    cell->resize_row_column(60, 25);
    EXPECT_EQ(grid->row_heights[0], 25);
    EXPECT_EQ(grid->column_widths[0], 60);
}

TEST(layout, click_function_sees_its_cell)
{
    QWidget parent;
    auto* grid = new layout(&parent, 2, false);
    grid->add(new QLabel);
    int clicks = 0;
    // A callable after the widget is connected to its click, and current_cell then names the cell
    // that was clicked.
    auto* button = grid->add(
        new QPushButton("x"), [&clicks] { ++clicks; }, p::row_height = 12);
    button->click();
    EXPECT_EQ(clicks, 1);
    ASSERT_NE(layout::current_cell, nullptr);
    EXPECT_EQ(layout::current_cell->column, 1);
    EXPECT_EQ(layout::current_cell->widget(), button);
}

TEST(layout, deleted_widgets_and_layouts_leave_no_dangling_entries)
{
    auto parent = std::make_unique<QWidget>();
    auto* grid = new layout(parent.get(), 2, false);
    auto* gone = grid->add(new QLabel);
    auto* kept = grid->add(new QLabel);
    delete gone;
    // The pointer serves only as a map key here and is not dereferenced.
    EXPECT_EQ(layout::widgets_in_cells.count(gone), 0u);
    EXPECT_EQ(grid->cell_at(0, 0)->widget(), nullptr);
    EXPECT_EQ(grid->count(), 1);
    lay_out(*parent, *grid, 100, 20); // must not touch the deleted widget
    // The emptied cell keeps its column, so the remaining label still gets half of 100.
    EXPECT_EQ(kept->width(), 50);
    parent.reset();
    EXPECT_EQ(layout::widgets_in_cells.count(kept), 0u);
}
