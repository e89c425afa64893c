#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lv {

// Cuts the text at each delimiter; max_cuts > 0 stops after that many cuts. The rest after the
// last cut is always the final piece, so the result holds one piece more than cuts made and an
// empty text gives one empty piece.
std::vector<std::string> split(const std::string& text, char delimiter, int max_cuts = 0);

// The first integer of the text after every character other than a digit or '-' became a blank
// ("ab12cd34" gives 12, "x-7" gives -7). Without a readable 32-bit integer: default_value.
int extract_int(const std::string& text, int default_value);

// Sleeps the whole seconds of the argument (truncated toward zero); below 1 returns at once.
void sleep_double(double seconds);

// Seconds since 1970 of a date text YY-MM-DD, DD.MM.YY, MM/DD/YY, YYYY-MM-DD, DD.MM.YYYY or
// MM/DD/YYYY at 01:00 local time (two-digit years below 70 are 20xx, else 19xx).
long timestamp_conversion(const std::string& date);
// The time (0: now) in local time formatted by strftime; empty when it does not fit 99 characters.
std::string timestamp_conversion(const long& seconds, const std::string& format);

// UTF-16 units (low 16 bits of each wchar_t) of a code point; unused positions are 0 and
// surrogates or values above 0x10FFFF give no unit.
std::array<wchar_t, 2> unicode_character_to_utf16(uint32_t code_point);
// UTF-8 bytes of a code point in text order; unused positions are 0, above 0x10FFFF gives none.
std::array<unsigned char, 4> unicode_character_to_utf8(uint32_t code_point);

// Decodes one UTF-8 sequence and advances the cursor past it. A bad lead byte or too few
// available bytes return 0 with the cursor unmoved; a NUL byte returns 0 and moves it.
uint32_t utf8_to_unicode_character(char*& cursor, size_t available);
// Decodes one UTF-16 unit or surrogate pair and advances the cursor. A high surrogate with
// fewer than 2 units available returns 0 with the cursor unmoved; one followed by a unit that
// is not a low surrogate fails the toolkit assertion.
uint32_t utf16_to_unicode_character(wchar_t*& cursor, size_t available);

// The process's working folder; empty when it cannot be read.
std::string current_working_dir();

struct dir_entry
{
    std::string name;
    std::string path; // folder + "/" + name, backslashes turned into slashes
    bool is_dir = false;
};

// The entries of a folder in the file system's order, without "." and ".."; empty when the
// folder cannot be opened. One trailing slash of the path is dropped.
std::vector<dir_entry> read_dir(std::string folder);

// printf-style formatting into a string. size is the expected length; a longer result is
// formatted in full. A formatting error gives the empty string.
std::string snprintf(size_t size, const char* format, ...) __attribute__((format(printf, 2, 3)));

// MurmurHash3, 32-bit x86 form.
uint32_t hash_murmur3_32(const unsigned char* data, size_t length, uint32_t seed);

} // namespace lv
