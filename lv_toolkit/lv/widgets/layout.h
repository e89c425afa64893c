#pragma once

#include "lv/widgets/cell.h"

#include <QLayout>
#include <QPushButton>

#include <functional>
#include <map>
#include <type_traits>
#include <vector>

namespace lv::qt {

// The declarative grid: `add(widget, properties...)` wraps a widget in a cell and places it at a running cursor.
// Fixed column widths and row heights are kept; automatic ones (0) share the rest of the parent's size. The layout
// moves and sizes the widgets itself; it is a QLayout only so that Qt calls it when the parent is resized.
class layout : public QLayout
{
    Q_OBJECT
public:
    explicit layout(QWidget* parent, int wrap_count = 0, bool vertical = false);
    explicit layout(int wrap_count = 0, bool vertical = false);
    ~layout() override;

    template <typename T, typename... Args,
              typename = std::enable_if_t<std::is_base_of_v<QWidget, T> && (is_property_argument<Args>::value && ...)>>
    T* add(T* widget, Args&&... properties)
    {
        cell new_cell(widget);
        new_cell.apply_properties(std::forward<Args>(properties)...);
        add_(new_cell);
        return widget;
    }

    template <typename T, typename F, typename... Args,
              typename = std::enable_if_t<std::is_base_of_v<QPushButton, T> && std::is_invocable_v<F> &&
                                          (is_property_argument<Args>::value && ...)>>
    T* add(T* button, F&& on_click, Args&&... properties)
    {
        add(button, std::forward<Args>(properties)...);
        connect_click(button, std::function<void()>(std::forward<F>(on_click)));
        return button;
    }

    // Installs the layout on a new plain widget and adds that widget; returns the widget.
    template <typename L, typename... Args,
              typename = std::enable_if_t<std::is_base_of_v<QLayout, L> && (is_property_argument<Args>::value && ...)>,
              typename = void>
    QWidget* add(L* inner_layout, Args&&... properties)
    {
        return add(container_for(inner_layout), std::forward<Args>(properties)...);
    }

    // Places a cell at the cursor.
    void add_(cell new_cell);
    // Places a cell at a position; the cursor does not move.
    void add_(cell new_cell, unsigned column, unsigned row, bool no_recalc);
    // Writes the span placeholders and fills the holes of the grid.
    void recalc_spannings();

    // The cell stored at a position, null when there is none.
    cell* cell_at(int column, int row);

    void addItem(QLayoutItem* item) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;

    std::map<cell_position, cell> cells;
    std::vector<int> row_heights;
    std::vector<int> column_widths;
    int last_column = 0, last_row = 0;
    int cursor_column = 0, cursor_row = 0;
    int last_width = -1, last_height = -1;
    int repeat_count = 0;
    bool vertical = false;
    int wrap_count = 0;

    // The cell stored for a widget by the layout that placed it last (entries leave with the widget or layout).
    static std::map<QWidget*, cell*> widgets_in_cells;
    // The cell of the button whose click function runs (or ran last).
    static cell* current_cell;

private:
    void connect_click(QPushButton* button, std::function<void()> on_click);
    static QWidget* container_for(QLayout* inner_layout);
    void advance_cursor();
    void new_line();
    bool occupied(int column, int row) const;
    void store(const cell& new_cell, int column, int row);
    void adopt(QWidget* widget) const;
    void lengthen(int column, int row);
};

} // namespace lv::qt
