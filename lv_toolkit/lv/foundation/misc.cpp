/*
 * Holds free helpers for cutting text, reading numbers and dates, converting Unicode, listing
 * folders, formatting and hashing. They share no state in memory, and apart from the date parser,
 * which reads its fields through extract_int, none relies on another. Bad input mostly comes back
 * as an ordinary value (a default, 0, an empty string or list), so a caller has to test for that
 * value. The two decoders also move the caller's cursor, and an unmoved cursor is what marks a
 * failed decode.
 */
#include "lv/foundation/misc.h"

#include "lv/foundation/toolkit_assert.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <limits>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace lv {

// A max_cuts of 0 or below sets no limit. "a,b,c" cut at ',' with max_cuts 1 gives "a" and "b,c";
// a delimiter at the very end leaves an empty last piece.
std::vector<std::string> split(const std::string& text, char delimiter, int max_cuts)
{
    std::vector<std::string> pieces;
    if (text.empty()) {
        pieces.emplace_back();
        return pieces;
    }
    std::size_t piece_start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Until the loop ends, the list holds one piece per cut, so its size serves as the cut
        // counter.
        if (max_cuts > 0 && pieces.size() >= static_cast<std::size_t>(max_cuts))
            break;
        if (text[i] == delimiter) {
            pieces.push_back(text.substr(piece_start, i - piece_start));
            piece_start = i + 1;
        }
    }
    pieces.push_back(text.substr(piece_start));
    return pieces;
}

// Blanking keeps the text's length and lets std::stoi skip everything before the first number. A
// '-' inside a number ends it, so "10-20" gives 10.
int extract_int(const std::string& text, int default_value)
{
    std::string kept = text;
    bool candidate = false;
    for (char& c : kept) {
        if ((c >= '0' && c <= '9') || c == '-')
            candidate = true;
        else
            c = ' ';
    }
    // A lone '-' passes this test too; std::stoi then throws invalid_argument, which also leads to
    // the default.
    if (!candidate)
        return default_value;
    try {
        return std::stoi(kept);
    } catch (const std::invalid_argument&) {
        return default_value;
    } catch (const std::out_of_range&) {
        return default_value;
    }
}

void sleep_double(double seconds)
{
    // The negated comparison also catches NaN, which a plain seconds < 1.0 would let through.
    if (!(seconds >= 1.0))
        return;
    using nanoseconds = std::chrono::nanoseconds;
    const double whole = std::trunc(seconds);
    // About 9.2e9 seconds, the most a 64-bit nanosecond count can hold. Longer waits, infinity
    // included, are capped there, because converting them to nanoseconds would overflow.
    const double limit = static_cast<double>(std::numeric_limits<nanoseconds::rep>::max()) / 1e9;
    if (whole >= limit)
        std::this_thread::sleep_for(nanoseconds::max());
    else
        std::this_thread::sleep_for(std::chrono::seconds(static_cast<long long>(whole)));
}

// The length picks two-digit or four-digit years, and the separators then pick the field order.
// "05.03.24" is read as day 5, month 3, year 24, which becomes 2024.
long timestamp_conversion(const std::string& date)
{
    const auto piece = [&date](std::size_t position, std::size_t length) {
        return extract_int(date.substr(position, length), 0);
    };
    const auto at = [&date](std::size_t position, char c) { return date[position] == c; };
    int year = 0;
    int month = 0;
    int day = 0;
    if (date.size() == 8) {
        if (at(2, '-') && at(5, '-')) {
            year = piece(0, 2), month = piece(3, 2), day = piece(6, 2);
        } else if (at(2, '.') && at(5, '.')) {
            year = piece(6, 2), month = piece(3, 2), day = piece(0, 2);
        } else if (at(2, '/') && at(5, '/')) {
            year = piece(6, 2), month = piece(0, 2), day = piece(3, 2);
        }
        year += year < 70 ? 2000 : 1900;
    } else if (date.size() == 10) {
        if (at(4, '-') && at(7, '-')) {
            year = piece(0, 4), month = piece(5, 2), day = piece(8, 2);
        } else if (at(2, '.') && at(5, '.')) {
            year = piece(6, 4), month = piece(3, 2), day = piece(0, 2);
        } else if (at(2, '/') && at(5, '/')) {
            year = piece(6, 4), month = piece(0, 2), day = piece(3, 2);
        }
    }
    // mktime carries out-of-range fields over instead of rejecting them, so 31.02.2024 comes out
    // as 2 March 2024.
    std::tm broken_down{};
    broken_down.tm_year = year - 1900;
    broken_down.tm_mon = month - 1;
    broken_down.tm_mday = day;
    broken_down.tm_hour = 1;
    broken_down.tm_min = 0;
    broken_down.tm_sec = 0;
    // Zero declares the hour to be standard time, so mktime does not look up whether daylight
    // saving applies on that day.
    broken_down.tm_isdst = 0;
    return static_cast<long>(std::mktime(&broken_down));
}

std::string timestamp_conversion(const long& seconds, const std::string& format)
{
    // Since 0 stands for the current time, the first second of 1970 cannot be formatted.
    const std::time_t time = seconds == 0 ? std::time(nullptr) : static_cast<std::time_t>(seconds);
    std::tm broken_down{};
    if (!localtime_r(&time, &broken_down))
        return std::string();
    char buffer[100];
    // strftime returns 0 when the result does not fit and leaves the buffer unspecified, so the
    // string is built from the returned length and not from the buffer's NUL.
    const std::size_t length = std::strftime(buffer, sizeof(buffer), format.c_str(), &broken_down);
    return std::string(buffer, length);
}

std::array<wchar_t, 2> unicode_character_to_utf16(uint32_t code_point)
{
    std::array<wchar_t, 2> units{};
    if (code_point < 0xD800 || (code_point >= 0xE000 && code_point <= 0xFFFF)) {
        units[0] = static_cast<wchar_t>(code_point);
    } else if (code_point >= 0x10000 && code_point <= 0x10FFFF) {
        // Each surrogate carries ten bits of the code point less 0x10000. 0x1F600 leaves 0xF600,
        // whose upper bits 0x3D give 0xD83D; the low ten bits, 0x200, give 0xDE00. The subtraction
        // does not touch those low bits, so the second unit masks the code point directly.
        units[0] = static_cast<wchar_t>(0xD800 | ((code_point - 0x10000) >> 10));
        units[1] = static_cast<wchar_t>(0xDC00 | (code_point & 0x3FF));
    }
    return units;
}

std::array<unsigned char, 4> unicode_character_to_utf8(uint32_t code_point)
{
    std::array<unsigned char, 4> bytes{};
    // Each continuation byte holds six bits under the marker 10. 0x20AC becomes E2 82 AC: 0x2 in
    // the lead byte, then 0x02 and 0x2C.
    const auto continuation = [code_point](int shift) {
        return static_cast<unsigned char>(0x80 | ((code_point >> shift) & 0x3F));
    };
    if (code_point < 0x80) {
        bytes[0] = static_cast<unsigned char>(code_point);
    } else if (code_point < 0x800) {
        bytes[0] = static_cast<unsigned char>(0xC0 | (code_point >> 6));
        bytes[1] = continuation(0);
    } else if (code_point <= 0xFFFF) {
        bytes[0] = static_cast<unsigned char>(0xE0 | (code_point >> 12));
        bytes[1] = continuation(6);
        bytes[2] = continuation(0);
    } else if (code_point <= 0x10FFFF) {
        bytes[0] = static_cast<unsigned char>(0xF0 | (code_point >> 18));
        bytes[1] = continuation(12);
        bytes[2] = continuation(6);
        bytes[3] = continuation(0);
    }
    return bytes;
}

// A result of 0 is ambiguous, so a decoding loop must check that the cursor moved, or it never
// ends on a bad or cut sequence.
uint32_t utf8_to_unicode_character(char*& cursor, size_t available)
{
    if (available == 0)
        return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(cursor);
    const unsigned char lead = bytes[0];
    std::size_t length;
    uint32_t code_point;
    // The count of leading one bits in the first byte gives the sequence length; the remaining
    // bits start the code point.
    if (lead < 0x80) {
        length = 1;
        code_point = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code_point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code_point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code_point = lead & 0x07;
    } else {
        return 0;
    }
    if (available < length)
        return 0;
    // For E2 82 AC the value grows from 0x2 to 0x82 and then to 0x20AC.
    for (std::size_t i = 1; i < length; ++i)
        code_point = (code_point << 6) | (bytes[i] & 0x7F);
    cursor += length;
    return code_point;
}

uint32_t utf16_to_unicode_character(wchar_t*& cursor, size_t available)
{
    if (available == 0)
        return 0;
    const wchar_t* ptr = cursor;
    // Only a high surrogate starts a pair. Any other unit is returned as it is, a low surrogate
    // standing alone included.
    if (ptr[0] < 0xD800 || ptr[0] > 0xDBFF) {
        ++cursor;
        return static_cast<uint32_t>(ptr[0]);
    }
    if (available < 2)
        return 0;
    toolkit_assert(0xDC00 <= ptr[1] && ptr[1] <= 0xDFFF, __FILE__, __LINE__,
                   "uint32_t lv::utf16_to_unicode_character(wchar_t *&, size_t)", "0xDC00<=ptr[1]&&ptr[1]<=0xDFFF");
    const auto high = static_cast<uint32_t>(ptr[0]);
    const auto low = static_cast<uint32_t>(ptr[1]);
    cursor += 2;
    // The mask drops the high surrogate's marker bits: 0xD83D gives 0xF400, 0xDE00 adds 0x200, and
    // 0x10000 on top makes 0x1F600.
    return (((high << 10) & 0xFFC00) | (low & 0x3FF)) + 0x10000;
}

std::string current_working_dir()
{
    // A buffer per call (not one shared by the process), so calls from several threads never race.
    std::string buffer(1024, '\0');
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()))
            return std::string(buffer.c_str());
        // Only ERANGE means that the buffer was too small. It doubles from 1024 bytes up to 1 MiB,
        // and a failure at that size ends the search.
        if (errno != ERANGE || buffer.size() >= (1u << 20))
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

std::vector<dir_entry> read_dir(std::string folder)
{
    std::vector<dir_entry> entries;
    // The root keeps its slash; dropping it would name no folder at all.
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return entries;
    while (const dirent* entry = readdir(dir)) {
        // Copied at once, because the next readdir call may overwrite the entry.
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = folder + "/" + name;
        struct stat status
        {
        };
        // stat follows symbolic links, so a link to a folder counts as a folder; an entry that
        // cannot be examined is listed with is_dir false. It runs before the replacement below,
        // since a backslash is a legal character in a Linux file name.
        const bool is_dir = stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        std::replace(path.begin(), path.end(), '\\', '/');
        entries.push_back(dir_entry{name, path, is_dir});
    }
    closedir(dir);
    return entries;
}

std::string snprintf(size_t size, const char* format, ...)
{
    std::string text(size, '\0');
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    // The first formatting pass uses up its argument list, so a second pass needs a copy taken
    // beforehand.
    va_copy(again, arguments);
    // Room for the terminating NUL beyond the string's own characters.
    const int written = std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    va_end(arguments);
    if (written < 0) {
        va_end(again);
        return std::string();
    }
    // vsnprintf reports the full length even when it cuts the text. With size 4 and a result of 6
    // characters the string grows to 6 and is formatted again; a shorter result is trimmed by the
    // final resize.
    if (static_cast<std::size_t>(written) > size) {
        text.assign(static_cast<std::size_t>(written), '\0');
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    text.resize(static_cast<std::size_t>(written));
    return text;
}

// Mixes the input four bytes at a time, then the one to three left over, then the length. The
// constants, rotations and their order define the hash, so a change to any of them changes the
// results.
uint32_t hash_murmur3_32(const unsigned char* data, size_t length, uint32_t seed)
{
    constexpr uint32_t c1 = 0xCC9E2D51;
    constexpr uint32_t c2 = 0x1B873593;
    const auto rotl = [](uint32_t x, int r) { return (x << r) | (x >> (32 - r)); };
    const auto scramble = [&](uint32_t k) { return rotl(k * c1, 15) * c2; };
    uint32_t h = seed;
    const std::size_t blocks = length / 4;
    for (std::size_t i = 0; i < blocks; ++i) {
        const unsigned char* b = data + i * 4;
        // Assembling the block byte by byte reads it as little-endian on every machine and needs
        // no alignment.
        const uint32_t k = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        h ^= scramble(k);
        h = rotl(h, 13) * 5 + 0xE6546B64;
    }
    const unsigned char* tail = data + blocks * 4;
    uint32_t k = 0;
    // The cases fall through to collect the leftover bytes: 7 bytes make one block and enter at
    // case 3. With a multiple of four nothing is mixed in here.
    switch (length & 3) {
    case 3:
        k ^= uint32_t(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        k ^= uint32_t(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        k ^= tail[0];
        h ^= scramble(k);
    }
    h ^= static_cast<uint32_t>(length);
    // The final shifts and multiplications spread every input bit over the whole result.
    h ^= h >> 16;
    h *= 0x85EBCA6B;
    h ^= h >> 13;
    h *= 0xC2B2AE35;
    h ^= h >> 16;
    return h;
}

} // namespace lv
