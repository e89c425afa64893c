#pragma once

#include "lv/widgets/combobox.h"

namespace lv {

// The borderless combo box with grey text.
class combobox_flat : public combobox
{
public:
    explicit combobox_flat(bool ignore_wheel = true, QWidget* parent = nullptr);

    static const char* const flat_sheet;
};

} // namespace lv
