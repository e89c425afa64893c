#pragma once

#include <stdexcept>

namespace lv {

// The base of everything the toolkit throws: a caller that catches std::exception gets every toolkit failure with
// its text from what().
class toolkit_error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace lv
