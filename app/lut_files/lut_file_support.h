#pragma once

#include <QByteArray>
#include <QString>

// Pieces the LUT writers share: the title taken from a file path, the 8-bit quantisation and
// grid, and the all-or-nothing file write.

// The file name after the last "/" up to its last "." (the whole name when it has no "."), with
// double quotes and line breaks replaced so the title cannot break a header line.
QString lut_title_from_path(const QString& path);

// Double quotes become single quotes and line breaks blanks, so that a title or author (text the user
// typed) stays inside its header line and quotes.
QString sanitize_lut_title(QString title);

// trunc(v * 255 + 0.5), held within 0..255 (a value outside 0..1 must not wrap around).
unsigned lut_quantize_8bit(float value);

// The 8-bit coordinate of grid index 0..31 of a 32-point grid: i * 255 / 31 rounded.
int lut_grid_8bit_position(unsigned index);

// Writes the bytes whole (lv::write_file_whole), so a failed export never leaves a truncated file in place of a
// good one; a failure is logged as a warning that says which file and why.
bool write_lut_file(const QString& path, const QByteArray& content);
