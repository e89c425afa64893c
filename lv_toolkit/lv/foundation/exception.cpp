#include "lv/foundation/exception.h"

#include <iostream>

namespace lv {

exception::exception(const std::string& message) : toolkit_error(message)
{
    std::cerr << message << '\n' << std::flush;
}

exception::~exception() = default;

} // namespace lv
