#pragma once

#include <QString>

class QTextStream;

namespace lv {
class lut_rgba_variable;
}

// Writes the LUT (values 0..1) as a .3dl file on the 17-point grid, titled after the file name.
// Returns false when the file could not be written completely; a previous file is then left as
// it was.
bool write_3dl_lut(const lv::lut_rgba_variable& lut, const QString& path, const QString& program_name,
                   const QString& author);

// The .3dl text of the LUT. An empty program name gives the short header that Photoshop receives.
void write_3dl_lut_text(const lv::lut_rgba_variable& lut, QTextStream& stream, const QString& title,
                        const QString& program_name, const QString& author);
