#pragma once

namespace lv {

// Cohen-Sutherland clipping of the line (x0, y0)-(x1, y1) to [0, x_max] x [0, y_max], shared by
// the drawing operations. True when nothing of the line lies inside (also for an empty
// rectangle); otherwise false with the end points moved onto the rectangle's borders, border
// crossings computed in single precision and truncated towards zero.
bool clip_line(int& x0, int& y0, int& x1, int& y1, int x_max, int y_max);

} // namespace lv
