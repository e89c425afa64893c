#pragma once

#include "lv/widgets/fader.h"

namespace lv {

// An 81 x 12 fader drawn from a strip of 121 frames.
class fader_small : public fader
{
    Q_OBJECT
public:
    fader_small(bool logarithmic, double min, double max, double value);

    QSize sizeHint() const override { return QSize(81, 12); }

    // Frame of the strip that shows the current position (0 to 120).
    int frame() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace lv
