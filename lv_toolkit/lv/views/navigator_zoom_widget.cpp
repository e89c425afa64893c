/*
 * Builds a navigator panel whose controls and display are linked through the main view. A zoom
 * control passes a factor to view_widget and then calls zoom_changed_callback; a changed scale
 * also comes back through the view's zoom_level_changed signal. Both routes end in set_zoom_level,
 * which updates the fader and the list and emits view_changed if the percentage is new. The
 * constructor reads view_widget->view, so that view must already exist.
 */
#include "lv/views/navigator_zoom_widget.h"

#include "lv/views/graphics_view.h"
#include "lv/views/graphics_view_navigation.h"
#include "lv/views/view_widget.h"
#include "lv/widgets/button_dark.h"
#include "lv/widgets/combobox.h"
#include "lv/widgets/dial.h"
#include "lv/widgets/fader_small.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <cmath>

namespace lv {

// Shared by all panels: set_zoom_level compares with the percentage that any of them showed last,
// not with its own.
float navigator_zoom_widget::last_zoom_percent = 0;

namespace {

// A tool tip takes its style from the sheet of the widget it belongs to, so this rule is appended
// to the sheets of the list and the buttons below.
const QString tool_tip_rule =
    "QToolTip{border:1px solid rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);}";

const QImage& dial_background()
{
    // Loaded on the first call and then reused by the dials of all panels.
    static const QImage image(":/gui/poti/background.png");
    return image;
}

} // namespace

navigator_zoom_widget::navigator_zoom_widget(lv::view_widget* view_widget_, QWidget* parent,
                                             std::function<void()> external_view_callback_)
    : QWidget(parent), external_view_callback(std::move(external_view_callback_)), view_widget(view_widget_)
{
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(2, 1);
    grid->setColumnMinimumWidth(1, 97);
    setLayout(grid);

    // Created with fixed size on, so painting does not adapt the widget to the proportions of the
    // scene.
    navigation_view = new graphics_view_navigation(view_widget->view, true);
    navigation_view->setParent(this);
    navigation_view->setFixedSize(240, 150);
    navigation_view->set_style_sheet("border: 2px solid rgb(55,63,61);");
    grid->addWidget(navigation_view, 0, 0, 2, 1, Qt::AlignLeft | Qt::AlignVCenter);
    connect(view_widget->view, &graphics_view::zoom_level_changed, this,
            [this](double zoom) { set_zoom_level(static_cast<float>(zoom)); });

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    grid->addLayout(row, 2, 0, Qt::AlignLeft | Qt::AlignTop);

    zoom_combo = new combobox(true);
    zoom_combo->setToolTip(tr("Change the viewport zoom level to the selected percentage"));
    const std::pair<const char*, double> zooms[] = {{"1%", 0.01},  {"2%", 0.02},  {"5%", 0.05},   {"10%", 0.1},
                                                    {"25%", 0.25}, {"50%", 0.5},  {"100%", 1.0},  {"150%", 1.5},
                                                    {"200%", 2.0}, {"500%", 5.0}, {"1000%", 10.0}};
    // The factor is stored as item data, so the handler below reads a number and need not parse
    // the label.
    for (const auto& [text, zoom] : zooms)
        zoom_combo->addItem(text, zoom);
    // Adding the first item to an empty list selects it, so the selection is cleared after
    // filling; otherwise the panel would start by showing 1%.
    zoom_combo->setCurrentIndex(-1);
    zoom_combo->setMaxVisibleItems(20);
    // Only an editable list can show text that matches none of its items, such as 73%. The line
    // edit is read-only so that the user can still only pick from the list.
    zoom_combo->setEditable(true);
    zoom_combo->lineEdit()->setReadOnly(true);
    zoom_combo->setFixedSize(63, 18);
    zoom_combo->setStyleSheet(
        "QComboBox{outline:0px;selection-background-color:rgb(0,0,0);font-size:11px;color:rgb(198,213,210);"
        "background-color:rgb(47,47,47);border-style: solid; border-color: rgb(55,63,61); border-width: 0px 2px 2px "
        "2px;}QComboBox QAbstractItemView{outline:0px;selection-background-color:rgb(0,0,0);background-color:rgb(47,"
        "47,47);color:rgb(198,213,210);border: 2px solid rgb(55,63,61);}QComboBox::drop-down{outline:0px;selection-"
        "background-color:rgb(0,0,0);border-width:0px;border-left:2px solid rgb(55,63,61);}QComboBox::down-arrow{"
        "image:url(:/gui/combobox/arrow.png);width:20;}" +
        tool_tip_rule);
    // QComboBox emits activated for a choice by the user, not for a change made in code, so the
    // text written by set_zoom_level does not come back here as a new zoom.
    connect(zoom_combo, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        const float z = zoom_combo->itemData(index).toFloat();
        view_widget->set_zoom_level(z);
        if (zoom_changed_callback)
            zoom_changed_callback(z);
    });
    row->addWidget(zoom_combo);

    button_one_to_one = new QPushButton("1:1");
    button_one_to_one->setToolTip(
        tr("Set the viewport zoom level to 100%\n(each image pixel has the size of a screen pixel, \"1:1\")"));
    button_one_to_one->setStyleSheet("QPushButton{font-size:11px;border-style: solid; border-color: rgb(55,63,61); "
                                     "border-width: 0px 2px 2px 0px;}" +
                                     tool_tip_rule);
    button_one_to_one->setFixedSize(31, 18);
    connect(button_one_to_one, &QPushButton::clicked, this, [this] {
        view_widget->set_zoom_level(1.0f);
        if (zoom_changed_callback)
            zoom_changed_callback(1.0f);
    });
    row->addWidget(button_one_to_one);

    button_fit = new QPushButton(tr("Fit", "Button in Navigator panel"));
    button_fit->setToolTip(tr("Fix the image into the viewport"));
    button_fit->setStyleSheet("QPushButton{font-size:11px;border-style: solid; border-color: rgb(55,63,61); "
                              "border-width: 0px 2px 2px 0px; padding: 0em 0.5em 0em 0.5em;}" +
                              tool_tip_rule);
    button_fit->setFixedHeight(18);
    // Emits view_changed directly, because a fit can move the image without changing the
    // percentage, and set_zoom_level would then stay silent. The zoom hook is not called, as no
    // factor was chosen here.
    connect(button_fit, &QPushButton::clicked, this, [this] {
        view_widget->fit_image(true);
        emit view_changed();
    });
    row->addWidget(button_fit);

    zoom_fader = new fader_small(false, 10, 1000, 100);
    zoom_fader->setToolTip(tr("Move to change the viewport zoom level"));
    zoom_fader->value_changed_callback = [this](float p) {
        // The fader counts in percent and the view in factors: 250 becomes 2.5.
        const float z = p / 100;
        view_widget->set_zoom_level(z);
        if (zoom_changed_callback)
            zoom_changed_callback(z);
    };
    row->addWidget(zoom_fader);
    row->addStretch(1);

    background_dial = new dial(0, 255, 0);
    background_dial->setToolTip(tr("Change the background brightness of the viewport"));
    background_dial->setFixedSize(77, 61);
    background_dial->value_callback = [this](float g) {
        view_widget->set_background_grayscale(g);
        // The conversion drops the fraction, so 64.7 gives the navigation view grey 64, while the
        // main view and the owner's hook receive the unrounded value.
        navigation_view->set_background_color(QColor(int(g), int(g), int(g), 255));
        if (background_changed_callback)
            background_changed_callback(g);
    };
    // The offsets x and y are references, so the values set here go back to the dial.
    background_dial->offset_callback = [](QPainter& painter, int& x, int& y) {
        painter.drawImage(QPoint(0, 0), dial_background());
        x = 20;
        y = 6;
    };
    grid->addWidget(background_dial, 0, 1, Qt::AlignHCenter);
    // The owner sets the grey it remembers (set_background_grey).
    background_dial->setValue_float(64.0f);

    // The button exists only if the callback was given at construction. Its handler calls through
    // the member, so a callback replaced later is the one that runs.
    if (external_view_callback) {
        auto* external = new button_dark;
        external->set_icon(":/gui/graphics_view/external_view.png", -1, -1, pixel_argb(0xFFF0F0F0),
                           pixel_argb(0xFF818885));
        external->setToolTip(tr("Open the external view.\nThe external view is a window that mirrors the viewport. It "
                                "can be used e.g. to display a preview to the customer."));
        external->setFixedSize(31, 31);
        grid->addWidget(external, 1, 1, Qt::AlignHCenter);
        connect(external, &QPushButton::clicked, this, [this] { external_view_callback(); });
    }

    // The view's hook and its signal may both report one zoom. The second report repeats the same
    // display and emits nothing, since the percentage is already stored.
    const auto show_zoom = [this](float zoom) { set_zoom_level(zoom); };
    view_widget->view->zoom_changed_callback = show_zoom;
    zoom_changed_callback = show_zoom;
}

navigator_zoom_widget::~navigator_zoom_widget() = default;

void navigator_zoom_widget::set_zoom_level(float zoom)
{
    // A non-finite zoom (from a degenerate transform) has no percentage to show.
    if (!std::isfinite(zoom))
        return;
    const float p = zoom * 100;
    zoom_fader->set_value(p, false);
    // Below 1% one decimal is kept, so a factor of 0.004 shows as 0.4% rather than 0%; a factor of
    // 0.256 shows as 26%.
    zoom_combo->setCurrentText(QString::number(p, 'f', p < 1 ? 1 : 0) + "%");
    if (p != last_zoom_percent)
        emit view_changed();
    // Stored after the signal, so a directly connected slot still reads the previous percentage.
    last_zoom_percent = p;
}

void navigator_zoom_widget::zoom_to_fit()
{
    // Emitting the signal runs the same handler as a real click, and does so even while the button
    // is disabled, when click() would do nothing.
    emit button_fit->clicked();
}

void navigator_zoom_widget::zoom_to_100_percent()
{
    emit button_one_to_one->clicked();
}

} // namespace lv
