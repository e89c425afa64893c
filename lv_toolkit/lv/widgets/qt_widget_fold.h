#pragma once

#include "lv/widgets/layout.h"

#include <QPushButton>
#include <QWidget>

namespace lv::qt {

// The older fold panel on the declarative grid: a click changes the height of the grid row the panel sits in.
class widget_fold : public QWidget
{
    Q_OBJECT
public:
    widget_fold(QString title, QPushButton* button = nullptr, double resize_value = 0, int header_height = 25);

    lv::qt::layout* grid = nullptr;
    bool own_button = false;
    bool collapsed = false;
    int header_height = 25;
    int open_height = 25;
    lv::qt::layout* title_layout = nullptr;
    lv::qt::layout* content_layout = nullptr;
    double resize_value = 0;

signals:
    void folded(bool unfolded);

private:
    // The cell of this panel in the grid that holds it, null when it is not placed in one.
    lv::qt::cell* enclosing_cell() const;
    void on_click(QPushButton* button);
};

} // namespace lv::qt
