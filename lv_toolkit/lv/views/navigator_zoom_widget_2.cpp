/*
 * Builds a compact navigator panel: a header row with a title, Fit and 1:1 above a navigation
 * view. The buttons act on view_widget and report to the owner, Fit through the view_changed
 * signal and 1:1 through zoom_changed_callback. The panel shows no zoom value, so it does not
 * listen to the view's zoom. Its own background can be drawn by paint_callback.
 */
#include "lv/views/navigator_zoom_widget_2.h"

#include "lv/views/graphics_view_navigation.h"
#include "lv/views/paint_failure.h"
#include "lv/views/view_widget.h"
#include "lv/widgets/button_dark_flat.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <exception>

namespace lv {

navigator_zoom_widget_2::navigator_zoom_widget_2(lv::view_widget* view_widget_, QWidget* parent)
    : QWidget(parent), view_widget(view_widget_)
{
    // The 240 pixel navigation view plus the layout margin of 1 on each side.
    setFixedWidth(242);
    auto* main_layout = new QVBoxLayout;
    main_layout->setContentsMargins(1, 1, 1, 1);
    main_layout->setSpacing(0);
    setLayout(main_layout);

    header_layout = new QHBoxLayout;
    header_layout->setContentsMargins(10, 5, 10, 5);
    header_layout->setSpacing(0);
    main_layout->addLayout(header_layout);

    auto* title = new QLabel(tr("Navigation"));
    QFont font = title->font();
    font.setPixelSize(14);
    font.setWeight(75);
    title->setFont(font);
    title->setStyleSheet("color:rgb(228,228,228);");
    header_layout->addWidget(title);
    // The stretch takes the free width, so the buttons added to the header afterwards sit at its
    // right end.
    header_layout->addStretch(1);

    navigation_view = new graphics_view_navigation(view_widget->view, true);
    navigation_view->setParent(this);
    navigation_view->setFixedSize(240, 150);
    main_layout->addWidget(navigation_view, 1);

    button_fit = new button_dark_flat(tr("Fit", "Button in Navigator panel"));
    button_fit->setToolTip(tr("Fix the image into the viewport"));
    button_fit->set_type("blank");
    button_fit->setFixedHeight(18);
    header_layout->addWidget(button_fit);
    connect(button_fit, &QPushButton::clicked, this, [this] {
        view_widget->fit_image(true);
        emit view_changed();
    });

    button_one_to_one = new button_dark_flat("1:1");
    button_one_to_one->setToolTip(
        tr("Set the viewport zoom level to 100%\n(each image pixel has the size of a screen pixel, \"1:1\")"));
    button_one_to_one->set_type("blank");
    button_one_to_one->setFixedSize(31, 18);
    header_layout->addWidget(button_one_to_one);
    connect(button_one_to_one, &QPushButton::clicked, this, [this] {
        view_widget->set_zoom_level(1.0f);
        if (zoom_changed_callback)
            zoom_changed_callback(1.0f);
    });
}

navigator_zoom_widget_2::~navigator_zoom_widget_2() = default;

void navigator_zoom_widget_2::zoom_to_fit()
{
    // Runs the handler connected to the button, so a call from code and a click take the same
    // path.
    emit button_fit->clicked();
}

void navigator_zoom_widget_2::zoom_to_100_percent()
{
    emit button_one_to_one->clicked();
}

void navigator_zoom_widget_2::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    try {
        if (paint_callback) {
            // The painter lives inside the try block, so it has ended before the handler below
            // paints on this widget.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing, true);
            paint_callback(painter);
        }
        // Also reached without a hook, so removing a failing hook clears the failure state at the
        // next paint.
        paint_failing_ = false;
    } catch (...) {
        hand_up_paint_failure(this, palette().window().color(), paint_failed, paint_failing_);
    }
}

} // namespace lv
