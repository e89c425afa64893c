#pragma once

#include "lv/foundation/toolkit_error.h"

#include <string>

namespace lv {

// A failed internal check. Its text has the form
//   assert "<expression>" failed at <file>:<line> in <function>\n
// Nothing is written anywhere else; the text is the only report.
class assertion_failure : public toolkit_error
{
public:
    explicit assertion_failure(const std::string& text);
};

// Checks an internal assumption. A zero condition throws an assertion_failure.
void toolkit_assert(int condition, const char* file, int line, const char* function, const char* expression);

} // namespace lv

// Fills in the source position, the enclosing function's full signature and the expression
// as written. The condition is reduced to 0 or 1 first so that wide values never truncate to 0.
#define LV_ASSERT(expression)                                                                                          \
    ::lv::toolkit_assert((expression) ? 1 : 0, __FILE__, __LINE__, __PRETTY_FUNCTION__, #expression)
