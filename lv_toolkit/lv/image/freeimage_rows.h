#pragma once

struct FIBITMAP;

namespace lv {

// Reverses the order of the bitmap's scan lines in place. It allocates nothing, so unlike
// FreeImage_FlipVertical it cannot fail halfway through a load or a save and leave a bitmap upside
// down. A null bitmap is left alone.
void flip_rows(FIBITMAP* bitmap);

} // namespace lv
