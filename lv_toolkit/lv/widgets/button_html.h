#pragma once

#include "lv/widgets/button.h"

namespace lv {

// A flashing button whose face is rendered from HTML.
class button_html : public button
{
    Q_OBJECT
public:
    explicit button_html(const QString& html, QWidget* parent = nullptr);
    explicit button_html(QWidget* parent = nullptr);
};

} // namespace lv
