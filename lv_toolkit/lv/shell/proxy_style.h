#pragma once

#include <QProxyStyle>

namespace lv {

// The application style: the platform's default style with plain combo-box lists, sliders that jump
// to a left click and adjustable tool-tip delays.
class proxy_style : public QProxyStyle
{
    Q_OBJECT

public:
    proxy_style();

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* return_data = nullptr) const override;

public slots:
    void set_tooltip_delay(int delay);
    void set_tooltip_cooldown(int delay);

private:
    int tooltip_delay_;
    int tooltip_cooldown_;
};

} // namespace lv
