#pragma once

#include "lv/foundation/toolkit_error.h"

#include <string>

namespace lv {

// The toolkit's exception for invalid data and invalid arguments. Constructing one echoes
// its message to standard error, so the failure is visible in the console and the log
// window even when a caller swallows it.
class exception : public toolkit_error
{
public:
    explicit exception(const std::string& message);
    ~exception() override;
};

} // namespace lv
