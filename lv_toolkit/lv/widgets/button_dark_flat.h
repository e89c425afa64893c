#pragma once

#include "lv/widgets/button_dark.h"

namespace lv {

// Borderless dark button with smaller grey text; checked shows light text.
class button_dark_flat : public button_dark
{
    Q_OBJECT
public:
    explicit button_dark_flat(const QString& text = QString(), QWidget* parent = nullptr);
};

} // namespace lv
