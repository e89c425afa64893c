#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <new>
#include <string>

namespace lv {

// A failure the user is told of, worded by the part that knows what went wrong. The toolkit never shows it itself:
// it hands it to the owner's report, which shows it after the event that caused it.
struct failure
{
    enum class level
    {
        critical,
        warning,
        information,
    };
    level severity = level::critical;
    QString title;
    QString text;
};

inline bool operator==(const failure& a, const failure& b)
{
    return a.severity == b.severity && a.title == b.title && a.text == b.text;
}

// Where a toolkit part hands a worded failure.
using failure_sink = std::function<void(const failure&)>;

// Where a toolkit part hands what was thrown at a place nothing may escape (a paint event); the owner words it
// (std::bad_alloc is out of memory).
using exception_sink = std::function<void(std::exception_ptr)>;

// What was thrown, in a line for the log: "out of memory" for std::bad_alloc, else the exception's text.
inline std::string log_text(const std::exception_ptr& thrown)
{
    try {
        std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

} // namespace lv
