#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

namespace lv {

class combobox;
class dial;
class fader_small;
class graphics_view_navigation;
class view_widget;

// The older, larger navigator panel: overview, zoom list, 1:1, Fit, zoom fader, background dial and an optional
// external-view button. Keeps its controls in step with the view's zoom.
class navigator_zoom_widget : public QWidget
{
    Q_OBJECT
public:
    navigator_zoom_widget(lv::view_widget* view_widget, QWidget* parent, std::function<void()> external_view_callback);
    ~navigator_zoom_widget() override;

    // Shows a zoom factor in the fader and the list; emits view_changed when the percentage changed.
    void set_zoom_level(float zoom);
    void zoom_to_fit();
    void zoom_to_100_percent();

    // The last percentage shown by any instance.
    static float last_zoom_percent;

    std::function<void(float)> zoom_changed_callback;
    std::function<void()> external_view_callback;
    // The background grey (0..255) the user chose with the dial, for the owner to remember.
    std::function<void(float)> background_changed_callback;
    graphics_view_navigation* navigation_view = nullptr;
    dial* background_dial = nullptr;
    combobox* zoom_combo = nullptr;
    QPushButton* button_one_to_one = nullptr;
    QPushButton* button_fit = nullptr;
    fader_small* zoom_fader = nullptr;
    lv::view_widget* view_widget = nullptr;

signals:
    void view_changed();
};

} // namespace lv
