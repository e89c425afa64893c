/*
 * Replaces a frame whose painting threw with a plain fill and reports the first failure of a run.
 */
#include "lv/views/paint_failure.h"

#include <QPainter>
#include <QWidget>

#include <iostream>

namespace lv {

void hand_up_paint_failure(QWidget* surface, const QColor& background, const exception_sink& sink, bool& failing)
{
    // Non-null only while an exception is being handled.
    const std::exception_ptr thrown = std::current_exception();
    {
        // The scope ends this painter before the sink runs.
        QPainter painter(surface);
        painter.fillRect(surface->rect(), background);
    }
    if (failing)
        return;
    failing = true;
    if (sink) {
        sink(thrown);
        return;
    }
    std::cerr << "Painting failed: " << log_text(thrown) << std::endl;
}

} // namespace lv
