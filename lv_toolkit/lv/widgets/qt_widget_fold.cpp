#include "lv/widgets/qt_widget_fold.h"

#include <QLabel>
#include <QTimer>

namespace lv::qt {

widget_fold::widget_fold(QString title, QPushButton* button, double resize_value_, int header_height_)
    : header_height(header_height_), resize_value(resize_value_)
{
    namespace p = lv::qt::property;
    grid = new lv::qt::layout(2, false);
    if (!button) {
        button = new QPushButton("fold");
        own_button = true;
    }
    grid->add(
        button, [this, button] { on_click(button); }, p::row_height = header_height);
    const int button_width = button->sizeHint().width() - 20;
    grid->column_widths[0] = button_width != 0 ? button_width : header_height;

    title_layout = new lv::qt::layout(1, false);
    auto* title_widget = new QWidget;
    title_widget->setLayout(title_layout);
    grid->add_(lv::qt::cell(title_widget), 1, 0, false);
    if (!title.isEmpty())
        title_layout->add(new QLabel(title));

    content_layout = new lv::qt::layout(1, false);
    grid->add(content_layout, p::column_span = 2, p::height = 400, p::margin_top = 0);

    for (int i = 0; i < 2; ++i) {
        QTimer::singleShot(0, this, [this] {
            lv::qt::cell* content = grid->cell_at(0, 1);
            lv::qt::cell* enclosing = enclosing_cell();
            if (!content || !enclosing || !enclosing->owner)
                return;
            const auto& heights = enclosing->owner->row_heights;
            if (enclosing->row >= 0 && enclosing->row < static_cast<int>(heights.size()))
                content->height = heights[enclosing->row];
        });
    }

    setLayout(grid);
    QWidget* top = window();
    const QSize size = top->size();
    top->resize(size.width(), size.height() + 1);
    top->resize(size);
    top->repaint();
}

lv::qt::cell* widget_fold::enclosing_cell() const
{
    auto it = lv::qt::layout::widgets_in_cells.find(const_cast<widget_fold*>(this));
    return it == lv::qt::layout::widgets_in_cells.end() ? nullptr : it->second;
}

void widget_fold::on_click(QPushButton* button)
{
    collapsed = !collapsed;
    lv::qt::cell* enclosing = enclosing_cell();
    int new_height = open_height;
    if (collapsed) {
        if (enclosing && enclosing->owner && enclosing->row >= 0 &&
            enclosing->row < static_cast<int>(enclosing->owner->row_heights.size()))
            open_height = enclosing->owner->row_heights[enclosing->row];
        new_height = header_height;
        if (own_button)
            button->setText("unfold");
    } else if (own_button) {
        button->setText("fold");
    }
    if (enclosing)
        enclosing->resize_row(new_height, static_cast<float>(resize_value));
    emit folded(!collapsed);
}

} // namespace lv::qt
