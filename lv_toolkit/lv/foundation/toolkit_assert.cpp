/*
 * Builds the report of a failed check and throws it; a nonzero condition returns before any text
 * is put together, so a passing check costs little.
 */
#include "lv/foundation/toolkit_assert.h"

namespace lv {

assertion_failure::assertion_failure(const std::string& text) : toolkit_error(text) {}

void toolkit_assert(int condition, const char* file, int line, const char* function, const char* expression)
{
    if (condition)
        return;
    std::string text = "assert \"";
    text += expression;
    text += "\" failed at ";
    text += file;
    text += ":";
    text += std::to_string(line);
    text += " in ";
    text += function;
    text += "\n";
    throw assertion_failure(text);
}

} // namespace lv
