#pragma once

#include <FreeImage.h>

#include <cstddef>

// Pixel memory of the toolkit's own, for FreeImage bitmaps and large QImages: FreeImage zero-fills the pixels of
// every bitmap it allocates, which costs a whole extra pass for the passes that write every pixel of a new bitmap
// (decoding, widening, turning). Large blocks are aligned for huge pages and ask the system for them, so that first
// touching a 100 MB image costs a few dozen page faults instead of 25000.

namespace lv {

// From this size on a block is aligned for huge pages.
inline constexpr std::size_t huge_page_bytes = std::size_t(2) << 20;

// Uninitialised pixel memory; blocks of huge_page_bytes and more ask the system for huge pages. Null when the memory
// cannot be had. Release it with free_pixel_block.
void* allocate_pixel_block(std::size_t size);
void free_pixel_block(void* block);

// A bitmap as FreeImage_AllocateT makes it (same header, pitch and masks) whose pixels are left uninitialised; null
// when the memory cannot be had. Release it with unload_bitmap (FreeImage_Unload would leave its pixels behind).
FIBITMAP* allocate_bitmap_uninitialised(FREE_IMAGE_TYPE type, int width, int height, int bpp, unsigned red_mask = 0,
                                        unsigned green_mask = 0, unsigned blue_mask = 0);

// FreeImage_Unload, which also frees the pixels of a bitmap from allocate_bitmap_uninitialised. Null is ignored.
void unload_bitmap(FIBITMAP* bitmap);

} // namespace lv
