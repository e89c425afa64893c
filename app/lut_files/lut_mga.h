#pragma once

#include <QString>

#include <string>

namespace lv {
class lut_rgba_variable;
}

// Writes the LUT (values 0..1) as a Pandora .mga file on the 32-point grid. An empty title is
// replaced by the file name without its last suffix (the caller's string is filled in). Returns
// false when the file could not be written completely; a previous file is then left as it was.
bool write_mga_lut(const lv::lut_rgba_variable& lut, const QString& path, const std::string& program_name,
                   const QString& author, std::string& title);
