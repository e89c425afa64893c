/*
 * Stacks an optional label, a vertical fader and another optional label in a one-column layout,
 * and keeps the fader reachable through vertical_fader.
 */
#include "lv/widgets/fader_normal_vertical_texts.h"

#include "lv/widgets/layout.h"

#include <QLabel>

namespace lv {

fader_normal_vertical_texts::fader_normal_vertical_texts(double min, double max, double value, bool logarithmic,
                                                         bool center_mark, const QString& top_text,
                                                         const QString& bottom_text)
{
    namespace p = lv::qt::property;
    // The full height is 20 + 230 + 20 px; a missing label takes its 20 px away, so the fader's
    // row, which has no height set, is left with 230.
    setFixedSize(22, 270 - (top_text.isEmpty() ? 20 : 0) - (bottom_text.isEmpty() ? 20 : 0));
    auto* grid = new lv::qt::layout(1, false);
    if (!top_text.isEmpty()) {
        auto* top = new QLabel(top_text);
        top->setAlignment(Qt::AlignCenter);
        grid->add(top, p::row_height = 20);
    }
    vertical_fader = grid->add(new fader_normal_vertical(min, max, value, logarithmic, center_mark));
    if (!bottom_text.isEmpty()) {
        auto* bottom = new QLabel(bottom_text);
        bottom->setAlignment(Qt::AlignCenter);
        grid->add(bottom, p::row_height = 20);
    }
    setLayout(grid);
}

} // namespace lv
