#pragma once

#include "lv/widgets/fader.h"

namespace lv {

// A 258 px wide fader with a round knob and an optional caption that shows the value ("%1" in the caption).
class fader_long_round : public fader
{
    Q_OBJECT
public:
    fader_long_round(bool logarithmic, const QString& caption, int decimals, double min, double max, double value,
                     float display_min, float display_mid, float display_max);
    fader_long_round(bool logarithmic, const QString& caption, const std::function<float(float)>& display_function,
                     double min, double max, double value);

    // The caption with the shown value in place of "%1".
    QString caption_text() const;

    QString caption;
    float display_min = 0;
    float display_mid = 0;
    float display_max = 0;
    int decimals = 2;
    std::function<float(float)> display_function;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void init();
};

} // namespace lv
