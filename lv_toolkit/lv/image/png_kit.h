#pragma once

#include <QByteArray>

#include <QString>

#include <functional>

namespace lv {

// Writes tightly packed rows (red, green, blue[, alpha] bytes, top row first) as a PNG file. Flag 1 asks for
// the slower, better compression, 0 for the fast one. False, with a line on standard error, when it fails.
bool png_kit_encode_image_to_file(const QString& path, const unsigned char* pixels, int width, int height, int channels,
                                  int flags);

// The row source of png_kit_encode_rows_to_file: row y (top row 0), laid out as for png_kit_encode_image_to_file and
// valid until the next call. It must not throw.
using png_row_source = std::function<const unsigned char*(int y)>;

// The same, each row asked for when the encoder needs it, so that no packed copy of the image is made. A failure's
// reason also goes to *failure when given.
bool png_kit_encode_rows_to_file(const QString& path, const png_row_source& rows, int width, int height, int channels,
                                 int flags, QString* failure = nullptr);

// The same into a file that exists (the temporary file of a whole-file write), which it overwrites: an empty text, or
// why it failed.
QString png_kit_write_rows(const QString& file, const png_row_source& rows, int width, int height, int channels,
                           int flags);

// The ICC profile of a PNG file's iCCP chunk, decompressed; empty when the data is not a PNG or has none.
// Debian's FreeImage writes this chunk but never returns it when reading, so the loader asks here.
QByteArray png_embedded_icc_profile(const QByteArray& png);

} // namespace lv
