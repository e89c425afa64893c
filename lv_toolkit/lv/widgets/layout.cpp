/*
 * Arranges widgets in a grid of cells addressed by column and row, with fixed or evenly shared
 * column and row sizes. add_ puts a cell at the cursor or at a given position, and
 * recalc_spannings marks the positions a spanning cell covers and fills gaps. setGeometry turns
 * the sizes, margins and paddings into widget and background rectangles, and parents the widgets
 * that are not yet children of the parent widget. A size of 0 in column_widths or row_heights
 * means automatic. The resize methods of a cell change those sizes and make the window lay itself
 * out again.
 */
#include "lv/widgets/layout.h"

#include "lv/foundation/exception.h"
#include "lv/widgets/stylesheet.h"

#include <algorithm>
#include <cmath>

namespace lv::qt {

// Shared by all layouts: finds the cell that holds a widget. The entries point into a layout's
// cells, so they have to go when the widget or the layout does.
std::map<QWidget*, cell*> layout::widgets_in_cells;
// Set by connect_click just before the click handler runs, so the handler can find the cell of its
// button.
cell* layout::current_cell = nullptr;

// Orders by row first, so walking through cells goes row by row: column 5 of row 0 comes before
// column 0 of row 1.
bool operator<(const cell_position& a, const cell_position& b)
{
    return a.row != b.row ? a.row < b.row : a.column < b.column;
}

// ---- cell ----

cell::cell() : background_(new QWidget) {}

cell::cell(QWidget* widget) : background_(new QWidget), widget_(widget) {}

void cell::margin(float value)
{
    margin_left = margin_right = margin_top = margin_bottom = value;
}

void cell::padding(float value)
{
    padding_left = padding_right = padding_top = padding_bottom = value;
}

// Applies the properties in the given order, so a later one overrides an earlier one that sets the
// same field; null entries are skipped. The parts that act on the widget do nothing in a cell
// without one.
void cell::apply_property_vector(const property_vector& properties)
{
    namespace p = lv::qt::property;
    for (lv::property* entry : properties) {
        if (!entry)
            continue;
        const int id = entry->id;
        // The id tells which type an entry really has; the casts are unchecked, so each branch has
        // to use the reader that matches its property.
        auto number = [entry] { return static_cast<property_type<int, 1>*>(entry)->value; };
        auto values = [entry] { return static_cast<property_type<int, 4>*>(entry)->value; };
        auto two = [entry] { return static_cast<property_type<int, 2>*>(entry)->value; };
        auto text = [entry] { return static_cast<property_type<QString, 1>*>(entry)->value; };
        // The four values come in the CSS order top, right, bottom, left: 1, 2, 3, 4 gives a left
        // margin of 4.
        if (id == p::margin.id) {
            const auto v = values();
            margin_top = v[0], margin_right = v[1], margin_bottom = v[2], margin_left = v[3];
        } else if (id == p::margin_top.id) {
            margin_top = number();
        } else if (id == p::margin_bottom.id) {
            margin_bottom = number();
        } else if (id == p::margin_left.id) {
            margin_left = number();
        } else if (id == p::margin_right.id) {
            margin_right = number();
        } else if (id == p::padding.id) {
            const auto v = values();
            padding_top = v[0], padding_right = v[1], padding_bottom = v[2], padding_left = v[3];
        } else if (id == p::padding_top.id) {
            padding_top = number();
        } else if (id == p::padding_bottom.id) {
            padding_bottom = number();
        } else if (id == p::padding_left.id) {
            padding_left = number();
        } else if (id == p::padding_right.id) {
            padding_right = number();
        } else if (id == p::width.id) {
            width = number();
        } else if (id == p::height.id) {
            height = number();
        } else if (id == p::size.id) {
            const auto v = two();
            width = v[0], height = v[1];
            if (widget_)
                widget_->setFixedSize(v[0], v[1]);
        } else if (id == p::style_sheet.id) {
            if (widget_)
                stylesheet(widget_->styleSheet() + text()).apply(widget_);
        } else if (id == p::background_style_sheet.id) {
            if (background_)
                background_->setStyleSheet(background_->styleSheet() + text());
        } else if (id == p::background_disable.id) {
            if (background_)
                background_->setStyleSheet(background_->styleSheet() + "background-color:none;background-image:none;");
        } else if (id == p::row_height.id) {
            row_height = number();
        } else if (id == p::row_span.id) {
            row_span = number();
        } else if (id == p::column_span.id) {
            column_span = number();
        } else if (id == p::column_width.id) {
            column_width = number();
        } else if (id == p::hide.id) {
            // Qt remembers an explicit hide, which lets adopt keep the widget hidden after
            // reparenting.
            if (widget_)
                widget_->setVisible(false);
        } else if (id == p::disable.id) {
            if (widget_)
                widget_->setEnabled(false);
        } else if (id == p::cell_column_width.id) {
            cell_column_width = number();
        } else if (id == p::newline.id) {
            newline = true;
        } else if (id == p::offset_x.id) {
            offset_x = number();
        } else if (id == p::offset_y.id) {
            offset_y = number();
        } else if (id == p::offset.id) {
            const auto v = two();
            offset_x = v[0], offset_y = v[1];
        } else if (id == p::widget_size.id) {
            // Takes the size the widget has now, so a size property has to come earlier in the
            // vector to count.
            if (widget_)
                width = widget_->width(), height = widget_->height();
        } else if (id == p::widget_size_as_cell_column_width.id) {
            if (widget_) {
                width = widget_->width(), height = widget_->height();
                cell_column_width = widget_->width();
            }
        }
    }
}

namespace {

// Lays the whole window out again by a resize there and back.
void relayout_window(layout* owner, bool repaint)
{
    if (!owner || !owner->parentWidget())
        return;
    QWidget* window = owner->parentWidget()->window();
    const QSize size = window->size();
    // setGeometry stops repeating itself for an unchanged parent size; the extra pixel of height
    // gives it a new size to work with, and the second resize restores the old one.
    window->resize(size.width(), size.height() + 1);
    window->resize(size);
    if (repaint)
        window->repaint();
}

} // namespace

// Sets the width of this cell's column, or of the layout's last used column if the cell's own
// column is negative. Columns added on the way get 0, the automatic width, and an unchanged width
// causes no relayout. The float argument is ignored.
void cell::resize_column(int new_width, float)
{
    if (!owner)
        return;
    const int index = column < 0 ? owner->last_column : column;
    if (static_cast<int>(owner->column_widths.size()) <= index)
        owner->column_widths.resize(index + 1, 0);
    if (owner->column_widths[index] == new_width)
        return;
    owner->column_widths[index] = new_width;
    relayout_window(owner, false);
}

void cell::resize_row(int new_height, float)
{
    if (!owner)
        return;
    const int index = row < 0 ? owner->last_row : row;
    if (static_cast<int>(owner->row_heights.size()) <= index)
        owner->row_heights.resize(index + 1, 0);
    if (owner->row_heights[index] == new_height)
        return;
    owner->row_heights[index] = new_height;
    relayout_window(owner, true);
}

void cell::resize_row_column(int new_width, int new_height, float)
{
    if (!owner)
        return;
    const int column_index = column < 0 ? owner->last_column : column;
    const int row_index = row < 0 ? owner->last_row : row;
    if (static_cast<int>(owner->column_widths.size()) <= column_index)
        owner->column_widths.resize(column_index + 1, 0);
    if (static_cast<int>(owner->row_heights.size()) <= row_index)
        owner->row_heights.resize(row_index + 1, 0);
    if (owner->column_widths[column_index] == new_width || owner->row_heights[row_index] == new_height)
        return;
    owner->column_widths[column_index] = new_width;
    owner->row_heights[row_index] = new_height;
    relayout_window(owner, false);
}

// ---- layout ----

layout::layout(QWidget* parent, int wrap_count_, bool vertical_)
    : QLayout(parent), vertical(vertical_), wrap_count(wrap_count_)
{
}

// Without a parent, added widgets are not reparented until the layout is installed on a widget and
// setGeometry adopts them. A wrap_count of 0 means the cursor does not wrap by itself.
layout::layout(int wrap_count_, bool vertical_) : QLayout(), vertical(vertical_), wrap_count(wrap_count_) {}

layout::~layout()
{
    // The static map and current_cell outlive this layout, so whatever points into its cells is
    // dropped before the cells are destroyed.
    for (auto it = widgets_in_cells.begin(); it != widgets_in_cells.end();) {
        if (it->second && it->second->owner == this)
            it = widgets_in_cells.erase(it);
        else
            ++it;
    }
    if (current_cell && current_cell->owner == this)
        current_cell = nullptr;
    // Backgrounds that never became children of the parent widget belong to nobody else.
    for (auto& [position, stored] : cells) {
        (void)position;
        if (stored.background_ && !stored.background_->parent())
            delete stored.background_.data();
    }
}

QWidget* layout::container_for(QLayout* inner_layout)
{
    auto* container = new QWidget;
    container->setLayout(inner_layout);
    return container;
}

// Binds the button to the last filled position, so call this right after adding the button and
// before adding anything else. The layout is the connection's context, so the stored pointer is
// not used after the layout is gone.
void layout::connect_click(QPushButton* button, std::function<void()> on_click)
{
    if (!on_click)
        return;
    cell* stored = cell_at(last_column, last_row);
    connect(button, &QPushButton::clicked, this, [stored, on_click] {
        current_cell = stored;
        on_click();
    });
}

cell* layout::cell_at(int column, int row)
{
    auto it = cells.find(cell_position{column, row});
    return it == cells.end() ? nullptr : &it->second;
}

// Counts along the row and wraps into the next one: with wrap_count 3, column 2 of row 0 is
// followed by column 0 of row 1. A vertical layout does the same with rows and columns exchanged.
void layout::advance_cursor()
{
    if (!vertical) {
        ++cursor_column;
        if (wrap_count != 0 && cursor_column >= wrap_count) {
            ++cursor_row;
            cursor_column = 0;
        }
    } else {
        ++cursor_row;
        if (wrap_count != 0 && cursor_row >= wrap_count) {
            ++cursor_column;
            cursor_row = 0;
        }
    }
}

void layout::new_line()
{
    if (!vertical) {
        ++cursor_row;
        cursor_column = 0;
    } else {
        ++cursor_column;
        cursor_row = 0;
    }
}

// A filler cell, with neither widget nor placeholder mark, counts as free, so a later add can take
// its position.
bool layout::occupied(int column, int row) const
{
    auto it = cells.find(cell_position{column, row});
    return it != cells.end() && (it->second.span_placeholder || it->second.widget_);
}

void layout::adopt(QWidget* widget) const
{
    QWidget* parent = parentWidget();
    if (!widget || !parent || widget->parentWidget() == parent)
        return;
    // A newly created widget is hidden as well, so the attribute is needed to recognise a
    // deliberate hide. setParent hides the widget, which is why it is shown again afterwards.
    const bool explicitly_hidden = widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
    widget->setParent(parent);
    if (!explicitly_hidden)
        widget->show();
}

void layout::store(const cell& new_cell, int column, int row)
{
    // A cell already at this position is overwritten in place rather than erased, which keeps
    // pointers to it valid.
    auto [it, inserted] = cells.try_emplace(cell_position{column, row}, new_cell);
    if (!inserted) {
        // The replaced cell's background is nobody's any more.
        if (it->second.background_ && it->second.background_ != new_cell.background_)
            delete it->second.background_.data();
        it->second = new_cell;
    }
    it->second.column = column;
    it->second.row = row;
    if (QWidget* widget = it->second.widget_) {
        // Connects only for a widget not yet in the map, or storing it again would add a second
        // handler.
        const bool known = widgets_in_cells.count(widget) != 0;
        widgets_in_cells[widget] = &it->second;
        if (!known) {
            // Forget the widget when it goes, so no entry ever points at a deleted widget.
            connect(widget, &QObject::destroyed, this, [widget] { widgets_in_cells.erase(widget); });
        }
    }
}

void layout::lengthen(int column, int row)
{
    if (static_cast<int>(column_widths.size()) < column + 1)
        column_widths.resize(column + 1, 0);
    if (static_cast<int>(row_heights.size()) < row + 1)
        row_heights.resize(row + 1, 0);
}

void layout::add_(cell new_cell)
{
    adopt(new_cell.widget_);
    new_cell.owner = this;
    // A positioned add may have taken the cursor's place since the last call.
    while (occupied(cursor_column, cursor_row))
        advance_cursor();
    const int column = cursor_column;
    const int row = cursor_row;
    store(new_cell, column, row);
    recalc_spannings();
    // Has to follow recalc_spannings, because storing placeholders and fillers also sets
    // last_column and last_row.
    last_column = cursor_column;
    last_row = cursor_row;
    lengthen(column, row);
    // A value of 0 or below leaves the size set by an earlier cell of the same column or row as it
    // is.
    if (new_cell.column_width > 0)
        column_widths[column] = new_cell.column_width;
    if (new_cell.row_height > 0)
        row_heights[row] = new_cell.row_height;
    if (new_cell.newline)
        new_line();
    else
        advance_cursor();
    while (occupied(cursor_column, cursor_row))
        advance_cursor();
}

// Stores at a fixed position and leaves the cursor alone. recalc_spannings itself adds cells
// through here with no_recalc set, or the two would call each other without end.
void layout::add_(cell new_cell, unsigned column, unsigned row, bool no_recalc)
{
    adopt(new_cell.widget_);
    new_cell.owner = this;
    store(new_cell, static_cast<int>(column), static_cast<int>(row));
    if (!no_recalc)
        recalc_spannings();
    lengthen(static_cast<int>(column), static_cast<int>(row));
    last_column = static_cast<int>(column);
    last_row = static_cast<int>(row);
}

// Puts a placeholder at each position a spanning cell covers besides its own: spans of 2 by 2 at
// column 1, row 0 mark column 2 of row 0 and columns 1 and 2 of row 1. A placeholder replaces
// whatever was stored there.
void layout::recalc_spannings()
{
    auto write_placeholders = [this] {
        // New cells go in during this walk, so cells must be a container whose iterators survive
        // insertion.
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            const cell& spanning = it->second;
            const int column = spanning.column, row = spanning.row;
            const int column_span = spanning.column_span, row_span = spanning.row_span;
            for (int c = 0; c < column_span; ++c) {
                for (int r = 0; r < row_span; ++r) {
                    if (c == 0 && r == 0)
                        continue;
                    cell placeholder;
                    placeholder.span_placeholder = true;
                    add_(placeholder, column + c, row + r, true);
                }
            }
        }
    };
    write_placeholders();
    bool filled = false;
    for (int i = 0; i < static_cast<int>(column_widths.size()); ++i) {
        for (int j = 0; j < static_cast<int>(row_heights.size()); ++j) {
            if (cells.count(cell_position{i, j}) == 0) {
                add_(cell(), i, j, true);
                filled = true;
            }
        }
    }
    if (filled)
        write_placeholders();
}

void layout::addItem(QLayoutItem* item)
{
    // Qt hands the item over (addWidget makes one just for this call): free it rather than leak it.
    delete item;
    throw lv::exception("This layout works different. Use add() instead.");
}

// Automatic columns and rows count as 0 here and as 20 px in sizeHint: widths of 100, 0 and 50
// give 150 and 170.
QSize layout::minimumSize() const
{
    int w = 0, h = 0;
    for (int c : column_widths)
        w += c;
    for (int r : row_heights)
        h += r;
    return QSize(w, h);
}

QSize layout::sizeHint() const
{
    int w = 0, h = 0;
    for (int c : column_widths)
        w += c == 0 ? 20 : c;
    for (int r : row_heights)
        h += r == 0 ? 20 : r;
    return QSize(w, h);
}

// Skips filler cells by the same test as count, so the indexes 0 to count() - 1 each find an item
// and the next one gives null.
QLayoutItem* layout::itemAt(int index) const
{
    if (index < 0)
        return nullptr;
    int i = 0;
    for (const auto& [position, stored] : cells) {
        (void)position;
        if (!stored.span_placeholder && !stored.widget_)
            continue;
        if (i == index)
            return const_cast<cell*>(&stored);
        ++i;
    }
    return nullptr;
}

// Cells live inside the layout's own storage, so none is handed out for a caller to delete.
QLayoutItem* layout::takeAt(int)
{
    return nullptr;
}

int layout::count() const
{
    int n = 0;
    for (const auto& [position, stored] : cells) {
        (void)position;
        if (stored.span_placeholder || stored.widget_)
            ++n;
    }
    return n;
}

void layout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    const int total_width = parent->width();
    const int total_height = parent->height();
    // Placing children can trigger further passes; after the first pass for a size, four more are
    // let through and the rest are dropped.
    if (total_width == last_width && total_height == last_height) {
        if (repeat_count > 3)
            return;
        ++repeat_count;
    } else {
        repeat_count = 0;
    }
    last_width = total_width;
    last_height = total_height;

    double fixed_width = 0, fixed_height = 0;
    int automatic_columns = 0, automatic_rows = 0;
    for (int c : column_widths) {
        fixed_width += c;
        automatic_columns += c == 0;
    }
    for (int r : row_heights) {
        fixed_height += r;
        automatic_rows += r == 0;
    }
    // What the fixed sizes leave over is shared evenly: 250 px with widths of 100, 0 and 0 gives
    // the two automatic columns 75 each.
    const double automatic_width = automatic_columns ? (total_width - fixed_width) / automatic_columns : 0.0;
    const double automatic_height = automatic_rows ? (total_height - fixed_height) / automatic_rows : 0.0;
    if (row_heights.empty())
        return;

    const int rows = static_cast<int>(row_heights.size());
    const int columns = static_cast<int>(column_widths.size());
    auto column_size = [&](int j) -> double {
        if (j < columns && column_widths[j] != 0)
            return column_widths[j];
        return automatic_width;
    };
    auto row_size = [&](int i) -> double {
        if (i < rows && row_heights[i] != 0)
            return row_heights[i];
        return automatic_height;
    };

    double y = 0;
    for (int i = 0; i < rows; ++i) {
        double x = 0;
        for (int j = 0; j < columns; ++j) {
            auto it = cells.find(cell_position{j, i});
            if (it == cells.end())
                continue;
            cell& c = it->second;
            double w = 0;
            if (c.column_span >= 1) {
                // cell_column_width replaces the width of the first column for this cell only; the
                // other spanned columns add their normal widths.
                w = c.cell_column_width > 0 ? c.cell_column_width : column_size(j);
                for (int k = 1; k < c.column_span; ++k)
                    w += column_size(j + k);
            }
            double h = 0;
            if (c.row_span >= 1)
                for (int k = 0; k < c.row_span; ++k)
                    h += row_size(i + k);

            const double ml = c.margin_left, mr = c.margin_right, pl = c.padding_left, pr = c.padding_right;
            double left = 0, widget_width = 0;
            // With a fixed width, negative margins choose the alignment: for 40 px in a 100 px
            // column at x = 0, two negative margins centre it at 30, a negative left one with 10
            // on the right gives 50, and 10 on the left with a negative right one gives 10.
            if (c.width > 0) {
                widget_width = c.width;
                if (ml < 0 && mr < 0)
                    left = x + (w * 0.5 - widget_width * 0.5);
                else if (ml < 0)
                    left = x + w - widget_width - mr;
                else if (mr < 0)
                    left = x + ml;
                else
                    left = x;
            } else {
                // Without a fixed width the widget fills the cell, less margins and paddings, and
                // negative margins count as 0.
                widget_width = w - std::max(ml, 0.0) - std::max(mr, 0.0) - (pl + pr);
                left = std::max(ml, 0.0) + x + pl;
            }
            const double mt = c.margin_top, mb = c.margin_bottom, pt = c.padding_top, pb = c.padding_bottom;
            double top = 0, widget_height = 0;
            if (c.height > 0) {
                widget_height = c.height;
                if (mt < 0 && mb < 0)
                    top = y + (h * 0.5 - widget_height * 0.5);
                else if (mt < 0)
                    top = y + h - widget_height - mb;
                else if (mb < 0)
                    top = y + mt;
                else
                    top = y;
            } else {
                widget_height = h - std::max(mt, 0.0) - std::max(mb, 0.0) - (pt + pb);
                top = std::max(mt, 0.0) + y + pt;
            }

            if (QWidget* widget = c.widget_) {
                // The offsets move the widget but not its background.
                widget->move(static_cast<int>(std::trunc(c.offset_x + left)),
                             static_cast<int>(std::trunc(c.offset_y + top)));
                widget->setFixedSize(static_cast<int>(std::max(0.0, widget_width)),
                                     static_cast<int>(std::max(0.0, widget_height)));
            }
            if (QWidget* background = c.background_) {
                background->move(static_cast<int>(std::trunc(left - pl)), static_cast<int>(std::trunc(top - pt)));
                background->setFixedSize(static_cast<int>(std::max(0.0, widget_width + pl + pr)),
                                         static_cast<int>(std::max(0.0, widget_height + pt + pb)));
                adopt(background);
            }
            if (QWidget* widget = c.widget_) {
                adopt(widget);
                // A child parented later is stacked above its siblings, so the widget is raised
                // over its background.
                widget->raise();
                // The width of a spanning cell already includes the columns its placeholders stand
                // in, so placeholders do not move x.
                x += w;
            }
        }
        y += row_size(i);
    }
}

} // namespace lv::qt
