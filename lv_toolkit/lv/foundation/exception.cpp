/*
 * Passes the message to toolkit_error and anchors the class's vtable here.
 */
#include "lv/foundation/exception.h"

namespace lv {

exception::exception(const std::string& message) : toolkit_error(message) {}

exception::~exception() = default;

} // namespace lv
