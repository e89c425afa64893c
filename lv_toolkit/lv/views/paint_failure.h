#pragma once

#include "lv/foundation/failure.h"

#include <QColor>

class QWidget;

namespace lv {

// For the catch block of a paint event, where nothing may escape: the surface shows a plain background instead of
// half a frame, and what was thrown goes to the owner's sink (to the log when the owner set none). A paint that
// fails mostly fails at every repaint, the one after its box closed included: `failing` is the view's flag, set
// here and cleared by the view after a paint that succeeded, and only the first failure of a run is handed up.
void hand_up_paint_failure(QWidget* surface, const QColor& background, const exception_sink& sink, bool& failing);

} // namespace lv
