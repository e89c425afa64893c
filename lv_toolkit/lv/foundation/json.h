#pragma once

#include "lv/foundation/view.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lv {

using string = std::string;

namespace json {

// Type codes of a value.
enum : std::uint8_t
{
    type_null = 0,
    type_integer = 1,
    type_double = 2,
    type_object = 3,
    type_boolean = 4,
    type_string = 5,
    type_array = 6,
};

struct member;

// A JSON value: null, 64-bit integer, double, boolean, byte string, array, or object whose
// members keep their order (duplicate keys included). Copies are deep.
class value
{
public:
    value() = default;
    explicit value(std::int64_t integer) : type(type_integer), integer(integer) {}
    explicit value(double number) : type(type_double), number(number) {}
    explicit value(bool boolean) : type(type_boolean), boolean(boolean) {}
    explicit value(std::string text) : type(type_string), text(std::move(text)) {}
    static value array();
    static value object();

    void push_back(value element);
    void add(std::string key, value member_value);

    // The writer: pretty adds line breaks and indentation to objects; doubles are formatted with
    // double_format and always get a full stop as decimal separator.
    std::string to_json(bool pretty = false, int indent = 0, const char* double_format = "%f") const;

    std::uint8_t type = type_null;
    std::int64_t integer = 0;
    double number = 0.0;
    bool boolean = false;
    std::string text;
    std::vector<value> elements;
    std::vector<member> members;
};

struct member
{
    std::string key;
    value val;
};

// The escape table: a character and its two-character sequence.
extern const std::vector<std::pair<char, std::string>> escape_characters;

// The lenient reader: reads one value from the text, ignoring what follows it. Malformed text
// gives null values or partial content; reading never passes the end of the text.
value interpret(lv::string text);
std::uint8_t get_type(std::string text);

value interpret_value(lv::view<char> text, std::size_t& position);
value interpret_object(lv::view<char> text, std::size_t& position);
value interpret_object(lv::view<char> text, std::size_t& position, std::size_t closing);
value interpret_array(lv::view<char> text, std::size_t& position);
value interpret_array(lv::view<char> text, std::size_t& position, std::size_t closing);
value interpret_string(lv::view<char> text, std::size_t& position);
value interpret_number(lv::view<char> text, std::size_t& position);
value interpret_boolean(lv::view<char> text, std::size_t& position);

} // namespace json
} // namespace lv
