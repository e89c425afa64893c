#pragma once

#include "lv/widgets/property.h"

#include <QLayoutItem>
#include <QPointer>
#include <QWidget>

namespace lv::qt {

class layout;

// Position of a cell; ordered row by row, left to right.
struct cell_position
{
    int column = 0;
    int row = 0;
};

bool operator<(const cell_position& a, const cell_position& b);

// The layout item of the declarative grid: a widget, a background widget drawn behind it and the parameters
// that place them. A value type: copies share the widget and background.
class cell : public QLayoutItem
{
public:
    cell();
    explicit cell(QWidget* widget);

    QSize sizeHint() const override { return QSize(100, 100); }
    QSize minimumSize() const override { return QSize(100, 100); }
    QSize maximumSize() const override { return QSize(100, 100); }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }
    void setGeometry(const QRect&) override {}
    QRect geometry() const override { return QRect(0, 0, 100, 100); }
    bool isEmpty() const override { return !span_placeholder && !widget_; }
    QWidget* widget() override { return widget_; }

    QWidget* background() const { return background_; }
    void margin(float value);
    void padding(float value);

    // Applies the properties in order; later entries override earlier ones.
    // Any number of vectors and flags, treated as one vector in argument order.
    template <typename... Args> void apply_properties(Args&&... properties)
    {
        property_vector all;
        (all.append(_convert_to_property_vector(std::forward<Args>(properties))), ...);
        apply_property_vector(all);
    }
    void apply_property_vector(const property_vector& properties);

    // Change the owning layout's column width and/or row height at run time and lay the window out again.
    void resize_column(int width, float unused = 0);
    void resize_row(int height, float unused = 0);
    void resize_row_column(int width, int height, float unused = 0);

    bool span_placeholder = false;
    // Guarded: a deleted widget or background reads as null instead of dangling.
    QPointer<QWidget> background_;
    QPointer<QWidget> widget_;
    float margin_left = -1, margin_right = -1, margin_top = -1, margin_bottom = -1;
    float padding_left = 0, padding_right = 0, padding_top = 0, padding_bottom = 0;
    float width = -1, height = -1;
    int row_span = 1, column_span = 1;
    int column_width = -1, row_height = -1;
    int cell_column_width = 0;
    int offset_x = 0, offset_y = 0;
    bool newline = false;
    int row = 0, column = 0;
    lv::qt::layout* owner = nullptr;
};

} // namespace lv::qt
