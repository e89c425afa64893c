#pragma once

#include <exception>
#include <string>

namespace lv {

// The toolkit's exception for invalid data and invalid arguments. Constructing one echoes
// its message to standard error, so the failure is visible in the console and the log
// window even when a caller swallows it.
class exception : public std::exception
{
public:
    explicit exception(const std::string& message);
    virtual ~exception();

    const char* what() const noexcept override;

private:
    std::string message_;
};

} // namespace lv
