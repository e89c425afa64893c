#pragma once

#include "lv/image/image_simple.h"

namespace lv {

// Feathers the coverage (the byte of one-byte images, alpha of four-byte images) of opaque
// pixels towards transparent neighbours, in place; transparent pixels and colour bytes never
// change. The stages assert the byte width, do nothing for radius <= 0 and pick the AVX2 or
// SSE2 kernel. Four-byte vector steps round where scalar steps truncate, so the two kernels
// may differ by one in single alpha values.
template <typename Impl> void blur_transparent_adjacent_bpp1(image_unified<Impl>& img, int radius);
template <typename Impl> void blur_transparent_adjacent_bpp4(image_unified<Impl>& img, int radius);

void blur_transparent_adjacent_bpp1_sse2_simple1(image_unified<image_simple<1, unsigned char>>& img, int radius);
void blur_transparent_adjacent_bpp1_avx2_simple1(image_unified<image_simple<1, unsigned char>>& img, int radius);
void blur_transparent_adjacent_bpp1_sse2_freeimage(image_unified<image_freeimage>& img, int radius);
void blur_transparent_adjacent_bpp1_avx2_freeimage(image_unified<image_freeimage>& img, int radius);
void blur_transparent_adjacent_bpp4_sse2_simple4(image_unified<image_simple<4, unsigned char>>& img, int radius);
void blur_transparent_adjacent_bpp4_avx2_simple4(image_unified<image_simple<4, unsigned char>>& img, int radius);
void blur_transparent_adjacent_bpp4_sse2_crossbreed(image_unified<image_crossbreed>& img, int radius);
void blur_transparent_adjacent_bpp4_avx2_crossbreed(image_unified<image_crossbreed>& img, int radius);
void blur_transparent_adjacent_bpp4_sse2_freeimage(image_unified<image_freeimage>& img, int radius);
void blur_transparent_adjacent_bpp4_avx2_freeimage(image_unified<image_freeimage>& img, int radius);

extern template void blur_transparent_adjacent_bpp1(image_unified<image_simple<1, unsigned char>>&, int);
extern template void blur_transparent_adjacent_bpp1(image_unified<image_freeimage>&, int);
extern template void blur_transparent_adjacent_bpp4(image_unified<image_simple<4, unsigned char>>&, int);
extern template void blur_transparent_adjacent_bpp4(image_unified<image_crossbreed>&, int);
extern template void blur_transparent_adjacent_bpp4(image_unified<image_freeimage>&, int);

} // namespace lv
