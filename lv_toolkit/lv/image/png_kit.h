#pragma once

#include <QByteArray>

#include <QString>

namespace lv {

// Writes tightly packed rows (red, green, blue[, alpha] bytes, top row first) as a PNG file. Flag 1 asks for
// the slower, better compression, 0 for the fast one. False, with a line on standard error, when it fails.
bool png_kit_encode_image_to_file(const QString& path, const unsigned char* pixels, int width, int height, int channels,
                                  int flags);

// The ICC profile of a PNG file's iCCP chunk, decompressed; empty when the data is not a PNG or has none.
// Debian's FreeImage writes this chunk but never returns it when reading, so the loader asks here.
QByteArray png_embedded_icc_profile(const QByteArray& png);

} // namespace lv
