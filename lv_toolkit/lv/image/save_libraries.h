#pragma once

namespace lv {

// The encoder of the FreeImage image kind: png_kit writes 32-bit images as PNG data with the
// PNG kit; every other value writes through FreeImage.
enum class save_libraries : int
{
    freeimage = 1,
    png_kit = 2,
};

} // namespace lv
