/*
 * Converts a packet to and from its tagged byte string and prints it for people. The ten numeric
 * lists are visited through one tuple, and a list's position there fixes its tags on the wire and
 * its label in the printout, so tuple, tags and labels must change together. Writing puts the
 * numeric lists first and the strings last, while reading takes entries in any order. The hex form
 * is built from the serialized bytes, and the description can include it.
 */
#include "lv/foundation/packet.h"

#include <cstring>
#include <sstream>
#include <tuple>
#include <type_traits>
#include <utility>

namespace lv {

namespace {

// The writer uses this tag, which has a 4-byte length; the reader also takes 11 and 27, whose
// length has 8 bytes.
constexpr uint8_t string_tag_written = 12;
// Tags 1 to 10 announce one value and 17 to 26 a block; the list's position is added to the first
// tag. A single int16 (position 2) has tag 3, a block of them tag 19.
constexpr uint8_t element_tag_first = 1;
constexpr uint8_t block_tag_first = 17;

// std::tie yields references, so a visitor changes the packet's own lists; the const overload
// serves the methods that only read.
auto numeric_lists(packet& p)
{
    return std::tie(p.int8_values, p.uint8_values, p.int16_values, p.uint16_values, p.int32_values, p.uint32_values,
                    p.int64_values, p.uint64_values, p.float_values, p.double_values);
}

auto numeric_lists(const packet& p)
{
    return std::tie(p.int8_values, p.uint8_values, p.int16_values, p.uint16_values, p.int32_values, p.uint32_values,
                    p.int64_values, p.uint64_values, p.float_values, p.double_values);
}

// Calls f(list, index) for the ten numeric lists in wire order.
template <typename Tuple, typename F, size_t... I> void for_each_list(Tuple&& lists, F&& f, std::index_sequence<I...>)
{
    (f(std::get<I>(lists), I), ...);
}

// The 10 must equal the number of lists tied above, or some are skipped or the code does not
// compile.
template <typename Tuple, typename F> void for_each_list(Tuple&& lists, F&& f)
{
    for_each_list(std::forward<Tuple>(lists), std::forward<F>(f), std::make_index_sequence<10>{});
}

// Copies the values' memory as it is, which makes the wire format follow the machine's byte order.
template <typename T> void append_bytes(std::string& out, const T* values, size_t count)
{
    out.append(reinterpret_cast<const char*>(values), count * sizeof(T));
}

template <typename T> void write_list(std::string& out, const std::vector<T>& list, size_t index, bool element_wise)
{
    // The count takes one byte, so a block holds at most 255 values, and longer lists are written
    // value by value. Three int16 values take 8 bytes as a block (tag, count, 6 bytes of data)
    // against 9 singly. A lone value is shorter without the count, and an empty list writes
    // nothing.
    if (!element_wise && list.size() >= 2 && list.size() <= 255) {
        out.push_back(char(block_tag_first + index));
        out.push_back(char(uint8_t(list.size())));
        append_bytes(out, list.data(), list.size());
        return;
    }
    for (const T& value : list) {
        out.push_back(char(element_tag_first + index));
        append_bytes(out, &value, 1);
    }
}

// Prints 8-bit values as numbers, not characters.
template <typename T> auto printable(T value)
{
    if constexpr (std::is_same_v<T, int8_t> || std::is_same_v<T, uint8_t>)
        return int(value);
    else
        return value;
}

// Indexed by list position, with the strings last at 10.
const char* const labels[11] = {"8-Bit ints (",    "\n8-Bit unsigned ints (",
                                "\n16-Bit ints (", "\n16-Bit unsigned ints (",
                                "\n32-Bit ints (", "\n32-Bit unsigned ints (",
                                "\n64-Bit ints (", "\n64-Bit unsigned ints (",
                                "\nfloats (",      "\ndoubles (",
                                "\nstrings ("};

} // namespace

packet::packet(std::string bytes)
{
    deserialize(std::move(bytes));
}

void packet::deserialize(std::string bytes)
{
    for_each_list(numeric_lists(*this), [](auto& list, size_t) { list.clear(); });
    string_values.clear();

    const size_t size = bytes.size();
    const char* data = bytes.data();
    size_t pos = 0;
    while (pos < size) {
        const uint8_t tag = uint8_t(data[pos]);
        // Bytes after the tag; pos < size keeps the subtraction from wrapping.
        const size_t remaining = size - pos - 1;
        bool truncated = false;

        if (tag >= element_tag_first && tag < element_tag_first + 10) {
            // Turns the run-time tag into a compile-time element type: the visitor is called for
            // all ten lists and acts on the one whose position matches. The tag was read
            // beforehand, so moving pos inside cannot make a later list match.
            for_each_list(numeric_lists(*this), [&](auto& list, size_t index) {
                using T = typename std::decay_t<decltype(list)>::value_type;
                if (index != size_t(tag - element_tag_first))
                    return;
                if (remaining < sizeof(T)) {
                    truncated = true;
                    return;
                }
                T value;
                // memcpy because the value may lie at an address not aligned for its type.
                std::memcpy(&value, data + pos + 1, sizeof(T));
                list.push_back(value);
                pos += 1 + sizeof(T);
            });
        } else if (tag >= block_tag_first && tag < block_tag_first + 10) {
            for_each_list(numeric_lists(*this), [&](auto& list, size_t index) {
                using T = typename std::decay_t<decltype(list)>::value_type;
                if (index != size_t(tag - block_tag_first))
                    return;
                if (remaining < 1) {
                    truncated = true;
                    return;
                }
                const size_t count = uint8_t(data[pos + 1]);
                // The count byte is taken off first; the check above ensures there is one. A block
                // of 3 doubles needs 24 bytes after it.
                if (remaining - 1 < count * sizeof(T)) {
                    truncated = true;
                    return;
                }
                // A block replaces what the list held so far, whereas single values are appended.
                list.resize(count);
                // An empty block empties the list; its data() may be null, which memcpy must never see.
                if (count > 0)
                    std::memcpy(list.data(), data + pos + 2, count * sizeof(T));
                pos += 2 + count * sizeof(T);
            });
        } else if (tag == 11 || tag == 12 || tag == 27) {
            const size_t length_size = tag == 12 ? 4 : 8;
            uint64_t length = 0;
            // This check also keeps the subtraction in the length test below from wrapping.
            if (remaining < length_size) {
                truncated = true;
            } else {
                if (length_size == 4) {
                    uint32_t length32;
                    std::memcpy(&length32, data + pos + 1, 4);
                    length = length32;
                } else {
                    std::memcpy(&length, data + pos + 1, 8);
                }
                // The length is outside data: never allocate or read more than the data holds.
                if (length > remaining - length_size) {
                    truncated = true;
                } else {
                    string_values.emplace_back(data + pos + 1 + length_size, size_t(length));
                    pos += 1 + length_size + size_t(length);
                }
            }
        } else {
            pos += 1;
        }
        // A cut entry leaves pos where it was, so without this break the loop would read the same
        // tag forever. Entries read before it stay in the packet.
        if (truncated)
            break;
    }
}

// With element_wise every number gets its own tag; otherwise lists of 2 to 255 values go out as
// blocks. Strings look the same either way: "ab" becomes 0C 02 00 00 00 61 62.
std::string packet::serialize(bool element_wise) const
{
    std::string out;
    for_each_list(numeric_lists(*this),
                  [&](const auto& list, size_t index) { write_list(out, list, index, element_wise); });
    for (const std::string& s : string_values) {
        out.push_back(char(string_tag_written));
        const uint32_t length = uint32_t(s.size());
        append_bytes(out, &length, 1);
        out += s;
    }
    return out;
}

std::string packet::to_hex() const
{
    static const char digits[] = "0123456789ABCDEF";
    const std::string bytes = serialize(false);
    std::string out;
    out.reserve(bytes.size() * 3);
    // The unsigned type matters: a negative char would shift to a negative index into the digits.
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
        out.push_back(' ');
    }
    return out;
}

// skip_long_strings shortens only the string list; the hex dump, unless switched off, still
// contains those strings in full.
std::string packet::describe(bool skip_long_strings, bool without_hex) const
{
    std::ostringstream out;
    if (without_hex)
        out << "packet data:\n";
    else
        out << "packet data: " << to_hex() << "\n";
    for_each_list(numeric_lists(*this), [&](const auto& list, size_t index) {
        out << labels[index] << list.size() << "): ";
        for (const auto& value : list)
            out << ' ' << printable(value);
    });
    out << labels[10] << string_values.size() << "): ";
    for (const std::string& s : string_values) {
        // A string of 100 bytes is still printed, one of 101 is replaced by its length.
        if (skip_long_strings && s.size() > 100)
            out << " [string with " << s.size() << " bytes skipped]";
        else
            out << " \"" << s << '"';
    }
    return out.str();
}

// A string counts as one element whatever its length.
uint32_t packet::count_elements() const
{
    size_t count = string_values.size();
    for_each_list(numeric_lists(*this), [&](const auto& list, size_t) { count += list.size(); });
    return uint32_t(count);
}

} // namespace lv
