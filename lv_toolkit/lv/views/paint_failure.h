#pragma once

#include "lv/foundation/failure.h"

#include <QColor>

class QWidget;

namespace lv {

// For the catch block of a paint event, where nothing may escape: the surface shows a plain background instead of
// half a frame, and what was thrown goes to the owner's sink (to the log when the owner set none).
void hand_up_paint_failure(QWidget* surface, const QColor& background, const exception_sink& sink);

} // namespace lv
