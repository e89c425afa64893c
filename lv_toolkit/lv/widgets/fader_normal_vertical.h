#pragma once

#include "lv/widgets/fader.h"

namespace lv {

// A 22 x 230 vertical fader drawn from a strip of 121 frames, with or without a centre mark.
class fader_normal_vertical : public fader
{
    Q_OBJECT
public:
    fader_normal_vertical(double min, double max, double value, bool logarithmic, bool center_mark);

    // Frame of the strip that shows the current position (0 to 120).
    int frame() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace lv
