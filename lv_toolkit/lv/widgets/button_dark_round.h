#pragma once

#include "lv/widgets/button_dark_flat.h"

namespace lv {

// Dark button drawn as a rounded grey box.
class button_dark_round : public button_dark_flat
{
    Q_OBJECT
public:
    explicit button_dark_round(const QString& text = QString(), QWidget* parent = nullptr);
};

} // namespace lv
