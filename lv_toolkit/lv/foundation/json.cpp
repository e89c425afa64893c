/*
 * Turns JSON text into a tree of values and writes such a tree back as text. interpret drops the
 * blanks outside quotes and hands the compact text to interpret_value, which picks a reader by the
 * first characters; the array and object readers call it again for what they hold. The readers
 * share one position, which enters at a value's first character and leaves just past the value.
 * The fixed steps over commas and colons rely on that and on the blanks being gone.
 */
#include "lv/foundation/json.h"

#include "lv/foundation/misc.h"

#include <climits>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace lv::json {

// Used both ways: escape replaces the character by its sequence, unescape compares the character
// after a backslash with sequence[1]. So each sequence must be a backslash and one character that
// no other entry uses.
const std::vector<std::pair<char, std::string>> escape_characters = {
    {'\\', "\\\\"}, {'\'', "\\'"}, {'"', "\\\""}, {'\n', "\\n"},
    {'\r', "\\r"},  {'\v', "\\v"}, {'\b', "\\b"}, {'\f', "\\f"},
};

namespace {

// Nesting deeper than this reads as null, so hostile text cannot exhaust the stack.
constexpr int max_depth = 256;
thread_local int depth = 0;

// Lowers the count on every way out of interpret_value, also when an allocation throws; a count
// left too high would make later texts on this thread read as null.
struct depth_guard
{
    depth_guard() { ++depth; }
    ~depth_guard() { --depth; }
    depth_guard(const depth_guard&) = delete;
    depth_guard& operator=(const depth_guard&) = delete;
};

// The "C" numeric conventions for this thread only: other threads format numbers at the same
// time, so the process-wide locale is never changed.
class c_numeric_scope
{
public:
    // uselocale returns the locale the thread had, which the destructor restores. If newlocale
    // failed, previous_ stays null and the thread's locale is left alone.
    c_numeric_scope() : previous_(c_locale() ? uselocale(c_locale()) : nullptr) {}
    ~c_numeric_scope()
    {
        if (previous_)
            uselocale(previous_);
    }
    c_numeric_scope(const c_numeric_scope&) = delete;
    c_numeric_scope& operator=(const c_numeric_scope&) = delete;

    static locale_t c_locale()
    {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        return c;
    }

private:
    locale_t previous_;
};

bool is_blank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

bool is_number_char(char c)
{
    return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9');
}

// Starts behind the opening bracket with a count of 0; the closing bracket that takes it below 0
// is the match. In [[1],2] the count is 1 at index 1 and 0 at index 3, and index 6 is returned.
// Without a match the last index comes back, so the callers' closing + 1 is the text's end.
std::size_t matching_closing(lv::view<char> text, std::size_t opening)
{
    const char open = text.at(opening);
    const char close = open == '[' ? ']' : '}';
    long count = 0;
    for (std::size_t i = opening + 1; i < text.size(); ++i) {
        if (text.start[i] == open)
            ++count;
        else if (text.start[i] == close && --count < 0)
            return i;
    }
    return text.size() == 0 ? 0 : text.size() - 1;
}

std::string unescape(const std::string& raw)
{
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) {
            bool replaced = false;
            for (const auto& [character, sequence] : escape_characters) {
                if (raw[i + 1] == sequence[1]) {
                    out += character;
                    replaced = true;
                    break;
                }
            }
            if (!replaced) {
                out += raw[i];
                out += raw[i + 1];
            }
            // Uses up the pair's second character: in an escaped backslash followed by n, the n
            // must not be read as a newline's letter.
            ++i;
        } else {
            out += raw[i];
        }
    }
    return out;
}

std::string escape(const std::string& raw)
{
    std::string out;
    out.reserve(raw.size() + 2);
    for (char c : raw) {
        bool replaced = false;
        for (const auto& [character, sequence] : escape_characters) {
            if (c == character) {
                out += sequence;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += c;
    }
    return out;
}

} // namespace

value value::array()
{
    value v;
    v.type = type_array;
    return v;
}

value value::object()
{
    value v;
    v.type = type_object;
    return v;
}

// Leaves type alone: to_json writes elements only for type_array, so start from array().
void value::push_back(value element)
{
    elements.push_back(std::move(element));
}

void value::add(std::string key, value member_value)
{
    members.push_back(member{std::move(key), std::move(member_value)});
}

// Recurses through elements and members. double_format applies only when this value is itself a
// double; nested ones are written with %f.
std::string value::to_json(bool pretty, int indent, const char* double_format) const
{
    switch (type) {
    case type_boolean:
        return boolean ? "true" : "false";
    case type_integer:
        return std::to_string(integer);
    case type_double: {
        std::string s;
        {
            c_numeric_scope c_numbers;
            s = lv::snprintf(100, double_format, number);
        }
        // Matters when the "C" locale could not be created: the thread's own may then have written
        // 1,5, which becomes 1.5.
        for (char& c : s)
            if (c == ',')
                c = '.';
        return s;
    }
    case type_string:
        return "\"" + escape(text) + "\"";
    case type_array: {
        std::string s = "[";
        for (std::size_t i = 0; i < elements.size(); ++i) {
            if (i > 0)
                s += pretty ? ", " : ",";
            s += elements[i].to_json(pretty, indent, "%f");
        }
        return s + "]";
    }
    case type_object: {
        std::string s;
        if (pretty) {
            // A nested object opens on its own line. With indent 1 its braces stand behind 4
            // blanks and its members behind 8.
            if (indent > 0)
                s += "\n" + std::string(4 * std::size_t(indent), ' ');
            s += "{\n";
            for (std::size_t i = 0; i < members.size(); ++i) {
                s += std::string(4 * std::size_t(indent + 1), ' ') + "\"" + members[i].key + "\": ";
                s += members[i].val.to_json(true, indent + 1, "%f");
                if (i + 1 < members.size())
                    s += ",";
                s += "\n";
            }
            s += std::string(4 * std::size_t(indent > 0 ? indent : 0), ' ') + "}";
        } else {
            s = "{";
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (i > 0)
                    s += ",";
                s += "\"" + members[i].key + "\":" + members[i].val.to_json(false, indent + 1, "%f");
            }
            s += "}";
        }
        return s;
    }
    default:
        return "null";
    }
}

std::uint8_t get_type(std::string text)
{
    const auto trimmed = [](char c) { return c == ' ' || c == '\n' || c == '\r'; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && trimmed(text[begin]))
        ++begin;
    while (end > begin && trimmed(text[end - 1]))
        --end;
    if (begin == end)
        return type_null;
    const char first = text[begin];
    if (first == '"')
        return type_string;
    // Covers numbers with a point too; interpret_number decides between integer and double once it
    // has seen the whole run.
    if (first == '-' || (first >= '0' && first <= '9'))
        return type_integer;
    if (first == '[')
        return type_array;
    if (first == '{')
        return type_object;
    const std::string rest = text.substr(begin, end - begin);
    if (rest.size() >= 4 && (rest.compare(0, 4, "true") == 0 || rest.compare(0, 5, "false") == 0))
        return type_boolean;
    return type_null;
}

value interpret(lv::string text)
{
    std::string compact;
    compact.reserve(text.size());
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The character after a backslash is copied without being looked at, so an escaped quote
        // does not end the quoted part.
        if (c == '\\') {
            compact += c;
            if (i + 1 < text.size())
                compact += text[++i];
            continue;
        }
        if (quote) {
            if (c == quote)
                quote = 0;
            compact += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            compact += c;
        } else if (!is_blank(c)) {
            compact += c;
        }
    }
    std::size_t position = 0;
    return interpret_value(lv::view<char>{compact.data(), compact.size()}, position);
}

value interpret_value(lv::view<char> text, std::size_t& position)
{
    if (position >= text.size()) {
        position = text.size();
        return value();
    }
    const depth_guard guard;
    // Moving position to the end also stops the loops of the enclosing arrays and objects, so the
    // rest of a text nested too deeply is not read.
    if (depth > max_depth) {
        position = text.size();
        return value();
    }
    // Five characters tell the kinds apart, false being the longest word; copying the whole rest
    // for each value would make a long array quadratic.
    const std::size_t available = text.size() - position;
    switch (get_type(std::string(text.start + position, available < 5 ? available : 5))) {
    case type_integer:
    case type_double:
        return interpret_number(text, position);
    case type_boolean:
        return interpret_boolean(text, position);
    case type_string:
        return interpret_string(text, position);
    case type_array:
        return interpret_array(text, position);
    case type_object:
        return interpret_object(text, position);
    default:
        position += 4;
        return value();
    }
}

value interpret_object(lv::view<char> text, std::size_t& position)
{
    return interpret_object(text, position, matching_closing(text, position));
}

// In {"a":1} closing is 6: the key lies between the quotes at 1 and 3, the colon is at 4, and the
// value at 5 leaves p at 6. A key without its end quote or colon ends the loop, and the members
// read so far are kept.
value interpret_object(lv::view<char> text, std::size_t& position, std::size_t closing)
{
    value result = value::object();
    std::size_t p = position + 1;
    while (p < closing && text.at(p) == '"') {
        const std::size_t key_begin = p + 1;
        std::size_t key_end = key_begin;
        while (key_end < text.size() && text.start[key_end] != '"')
            ++key_end;
        if (key_end >= text.size())
            break;
        std::string key(text.start + key_begin, key_end - key_begin);
        p = key_end + 1;
        if (text.at(p) != ':')
            break;
        ++p;
        value member_value = interpret_value(text, p);
        result.add(std::move(key), std::move(member_value));
        ++p; // the comma
    }
    position = closing + 1;
    return result;
}

value interpret_array(lv::view<char> text, std::size_t& position)
{
    return interpret_array(text, position, matching_closing(text, position));
}

value interpret_array(lv::view<char> text, std::size_t& position, std::size_t closing)
{
    value result = value::array();
    std::size_t p = position;
    // At the start of each turn p stands on the opening bracket or a comma. In [null,1] closing is
    // 7: the values begin at 1 and 6 and leave p at 5 and 7. In [] closing is 1, so the loop does
    // not run.
    while (p + 1 < closing) {
        ++p;
        result.push_back(interpret_value(text, p));
    }
    position = closing + 1;
    return result;
}

value interpret_string(lv::view<char> text, std::size_t& position)
{
    const std::size_t begin = position + 1;
    std::size_t end = begin;
    std::size_t backslashes = 0;
    // A quote ends the string only after an even number of backslashes: one escapes the quote, two
    // are an escaped backslash.
    while (end < text.size()) {
        const char c = text.start[end];
        if (c == '"' && backslashes % 2 == 0)
            break;
        backslashes = c == '\\' ? backslashes + 1 : 0;
        ++end;
    }
    const std::size_t content_end = end < text.size() ? end : text.size();
    value result(unescape(std::string(text.start + (begin < text.size() ? begin : text.size()),
                                      content_end - (begin < content_end ? begin : content_end))));
    position = end < text.size() ? end + 1 : text.size();
    return result;
}

value interpret_number(lv::view<char> text, std::size_t& position)
{
    const std::size_t begin = position;
    std::size_t end = begin;
    bool has_point = false;
    while (end < text.size() && is_number_char(text.start[end])) {
        has_point = has_point || text.start[end] == '.';
        ++end;
    }
    // The conversions may read past the run (an exponent), but never past the text; a bounded
    // window keeps reading a long array linear.
    const std::size_t window = text.size() - begin < 512 ? text.size() - begin : 512;
    // The copy supplies the terminating zero the conversions need, which a pointer and a size do
    // not promise.
    const std::string tail(text.start + begin, window);
    position = end;
    if (has_point)
        return value(strtod_l(tail.c_str(), nullptr, c_numeric_scope::c_locale()));
    // strtoll stops at its own limits on overflow, so the clamp below holds for longer runs too;
    // 3000000000 becomes 2147483647.
    const long long parsed = std::strtoll(tail.c_str(), nullptr, 10);
    // The integer form has a 32-bit range; out-of-range text is clamped instead of overflowing.
    const long long clamped = parsed < INT_MIN ? INT_MIN : parsed > INT_MAX ? INT_MAX : parsed;
    return value(std::int64_t(clamped));
}

// get_type has already found true or false at position, so what is not true is false, five letters
// long.
value interpret_boolean(lv::view<char> text, std::size_t& position)
{
    const bool is_true = text.at(position) == 't' && text.at(position + 1) == 'r' && text.at(position + 2) == 'u' &&
                         text.at(position + 3) == 'e';
    position += is_true ? 4 : 5;
    return value(is_true);
}

} // namespace lv::json
