#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lv {

// A message of typed values: eleven lists, one per value type, written to and read from a
// compact byte string with a one-byte type tag before every value or block of values.
// Numbers are stored in the machine's (little-endian) byte order.
class packet
{
public:
    packet() = default;
    explicit packet(std::string bytes);

    std::vector<int8_t> int8_values;
    std::vector<uint8_t> uint8_values;
    std::vector<int16_t> int16_values;
    std::vector<uint16_t> uint16_values;
    std::vector<int32_t> int32_values;
    std::vector<uint32_t> uint32_values;
    std::vector<int64_t> int64_values;
    std::vector<uint64_t> uint64_values;
    std::vector<float> float_values;
    std::vector<double> double_values;
    std::vector<std::string> string_values;

    // Replaces the content by what the bytes hold. Unknown tags are skipped one byte at a
    // time; an entry cut short by the end of the data ends the reading.
    void deserialize(std::string bytes);
    std::string serialize(bool element_wise) const;
    std::string to_hex() const;
    std::string describe(bool skip_long_strings, bool without_hex) const;
    uint32_t count_elements() const;
};

} // namespace lv
