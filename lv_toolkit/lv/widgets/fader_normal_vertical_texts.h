#pragma once

#include "lv/widgets/fader_normal_vertical.h"

#include <QWidget>

namespace lv {

// A vertical fader between an optional top and bottom label.
class fader_normal_vertical_texts : public QWidget
{
    Q_OBJECT
public:
    fader_normal_vertical_texts(double min, double max, double value, bool logarithmic, bool center_mark,
                                const QString& top_text, const QString& bottom_text);

    fader_normal_vertical* vertical_fader = nullptr;
};

} // namespace lv
