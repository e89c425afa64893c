/*
 * Answers four style hints itself and leaves the others to QProxyStyle; the setters replace the
 * stored tool-tip delays, which styleHint returns from then on.
 */
#include "lv/shell/proxy_style.h"

#include <QApplication>

namespace lv {

// Starts from the delays of the application style in force at construction, so tool tips keep that
// timing until a setter runs.
proxy_style::proxy_style()
    : tooltip_delay_(QApplication::style()->styleHint(SH_ToolTip_WakeUpDelay)),
      tooltip_cooldown_(QApplication::style()->styleHint(SH_ToolTip_FallAsleepDelay))
{
}

int proxy_style::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                           QStyleHintReturn* return_data) const
{
    switch (hint) {
    case SH_ComboBox_Popup:
        return 0;
    case SH_Slider_AbsoluteSetButtons:
        return Qt::LeftButton;
    case SH_ToolTip_WakeUpDelay:
        return tooltip_delay_;
    case SH_ToolTip_FallAsleepDelay:
        return tooltip_cooldown_;
    default:
        return QProxyStyle::styleHint(hint, option, widget, return_data);
    }
}

void proxy_style::set_tooltip_delay(int delay)
{
    tooltip_delay_ = delay;
}

void proxy_style::set_tooltip_cooldown(int delay)
{
    tooltip_cooldown_ = delay;
}

} // namespace lv
