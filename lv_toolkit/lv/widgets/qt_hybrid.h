/*
 * Lets a widget be assembled from data instead of subclassing: callers fill the handler maps and
 * the placement list, and the event overrides read them whenever Qt delivers an event. Changes to
 * the containers therefore show at the next event of that kind, and a changed placement at the
 * next paint or direct apply_placements call.
 */
#pragma once

#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QMouseEvent;
class QPainter;

// A widget whose painting and mouse handling are ordered lists of handlers, and whose children are placed
// relative to its size at every paint.
class qt_hybrid : public QWidget
{
    Q_OBJECT
public:
    // One callback in up to three forms; only the first one set runs, tried in the order
    // with_stop, with_argument, plain. An entry with none set is skipped.
    template <typename Argument> struct handler
    {
        std::function<void()> plain;
        std::function<void(Argument)> with_argument;
        std::function<void(Argument, bool&)> with_stop;
    };
    using paint_handler = handler<QPainter&>;
    using mouse_handler = handler<QMouseEvent*>;

    // Lengths and positions are a factor of the parent's current size plus a fixed pixel part. The
    // widget is not owned, and a null one is skipped; remove the entry before deleting its widget.
    struct placement
    {
        QWidget* widget = nullptr;
        int x_offset = 0, y_offset = 0;
        float x_factor = 0, y_factor = 0;
        int width_base = 0, height_base = 0;
        float width_factor = 0, height_factor = 0;
        float x_anchor = 0, y_anchor = 0;
        int minimum_width_base = 0, minimum_height_base = 0;
        float minimum_width_factor = 0, minimum_height_factor = 0;
        int maximum_width_base = 0, maximum_height_base = 0;
        float maximum_width_factor = 0, maximum_height_factor = 0;
    };

    explicit qt_hybrid(QWidget* parent = nullptr) : QWidget(parent) {}

    // Entries run in ascending order of their key.
    std::map<double, paint_handler> paint_handlers;
    // A key holds one handler, and a fractional key such as 1.5 fits between 1 and 2.
    std::map<double, mouse_handler> press_handlers;
    std::map<double, mouse_handler> release_handlers;
    std::map<double, mouse_handler> double_click_handlers;
    std::map<double, mouse_handler> move_handlers;
    std::vector<placement> placements;

    // Applies every placement for the current size.
    void apply_placements();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // Handlers run while the map is being iterated, so a handler must not erase its own entry.
    template <typename Argument> static void dispatch(std::map<double, handler<Argument>>& handlers, Argument argument)
    {
        for (auto& [key, entry] : handlers) {
            (void)key;
            bool stop = false;
            if (entry.with_stop)
                entry.with_stop(argument, stop);
            else if (entry.with_argument)
                entry.with_argument(argument);
            else if (entry.plain)
                entry.plain();
            // Only the with_stop form can set this; the entries with higher keys are then skipped
            // for this event.
            if (stop)
                break;
        }
    }
};
