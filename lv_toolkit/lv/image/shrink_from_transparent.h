#pragma once

#include "lv/image/image_simple.h"

namespace lv {

// One-byte images: every byte that has a 0 within the radius (square window, clamped to the
// image) becomes 0; all others keep their value. The stage asserts one byte per pixel, does
// nothing for radius <= 0 and picks the AVX2 or SSE2 kernel; both give the same bytes.
template <typename Impl> void shrink_from_transparent_bpp1(image_unified<Impl>& img, int radius);
// The four-byte stage: asserts four bytes per pixel, does nothing for radius <= 0 and otherwise
// throws lv::exception, since the operation serves one-byte images only.
template <typename Impl> void shrink_from_transparent_bpp4(image_unified<Impl>& img, int radius);

void shrink_from_transparent_bpp1_sse2_simple1(image_unified<image_simple<1, unsigned char>>& img, int radius);
void shrink_from_transparent_bpp1_avx2_simple1(image_unified<image_simple<1, unsigned char>>& img, int radius);
void shrink_from_transparent_bpp1_sse2_freeimage(image_unified<image_freeimage>& img, int radius);
void shrink_from_transparent_bpp1_avx2_freeimage(image_unified<image_freeimage>& img, int radius);

extern template void shrink_from_transparent_bpp1(image_unified<image_simple<1, unsigned char>>&, int);
extern template void shrink_from_transparent_bpp1(image_unified<image_freeimage>&, int);
extern template void shrink_from_transparent_bpp4(image_unified<image_simple<4, unsigned char>>&, int);
extern template void shrink_from_transparent_bpp4(image_unified<image_crossbreed>&, int);
extern template void shrink_from_transparent_bpp4(image_unified<image_freeimage>&, int);

} // namespace lv
