#pragma once

// A file loaded as the window's image panels load it (MainWindow::decode_image_file), for the benchmarks that
// measure a load: the pixels kept at 32 bits as they are read (a 16-bit file is narrowed by the decoder, never
// widened to 64 bits first), converted where a camera file's 16-bit steps left them wider, and a transform made
// towards the display, taken as sRGB as the window takes it where none is published.

#include "lv/image/image_freeimage.h"
#include "lv/image/image_simple.h"

#include <QString>

namespace bench {

inline bool load_as_the_window(lv::image_unified<lv::image_freeimage>& image, const QString& path)
{
    image.keep_32_bits = true;
    if (!image.load(path, false, false, true) || !image.image.convert_to_32_bits() ||
        image.image.bytes_per_pixel() != 4)
        return false;
    const lv::image_freeimage::profile_ptr display = lv::create_srgb_profile();
    image.image.create_transform(display.get());
    return true;
}

} // namespace bench
