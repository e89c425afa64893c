#pragma once

#include "lv/foundation/toolkit_error.h"

#include <string>

namespace lv {

// The toolkit's exception for invalid data and invalid arguments. It prints nothing: the place that reports the
// failure logs it, once.
class exception : public toolkit_error
{
public:
    explicit exception(const std::string& message);
    ~exception() override;
};

} // namespace lv
