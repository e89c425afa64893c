#pragma once

#include <QString>

#include <string>

namespace lv {
class lut_rgba_variable;
}

// Writes the LUT (values 0..1) as a .cube file of cube length 17 or 32; any other length throws
// lv::exception "Cube length must be 17 or 32" before the file is touched. Returns false when
// the file could not be written completely; the previous file, if any, is then left as it was.
bool write_cube_lut(const lv::lut_rgba_variable& lut, const QString& path, unsigned cube_length,
                    const std::string& program_name, const QString& author);

// Reads a .cube file into the LUT, replacing it (edge length, entries and title) only when the
// whole file was read. A file that cannot be opened leaves the LUT untouched silently; a malformed
// file throws lv::exception with a message that says what is wrong and where.
void read_cube_lut(lv::lut_rgba_variable& lut, const QString& path);

// The .cube reader's number parser: "." and "," both serve as the decimal separator (the rightmost
// is the decimal point, others grouping), "e"/"E" starts the exponent, a "-" in the mantissa makes
// the value negative and every other character is ignored. A text without any digit, or a value
// that is not finite, gives default_value.
double parse_cube_number(const std::string& text, double default_value);
