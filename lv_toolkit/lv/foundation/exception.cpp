#include "lv/foundation/exception.h"

#include <iostream>

namespace lv {

exception::exception(const std::string& message) : message_(message)
{
    std::cerr << message_ << '\n' << std::flush;
}

exception::~exception() = default;

const char* exception::what() const noexcept
{
    return message_.c_str();
}

} // namespace lv
