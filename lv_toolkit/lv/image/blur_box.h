#pragma once

#include "lv/image/image_simple.h"

namespace lv {

// Separable box blur (moving average) of one- and four-byte images, in place: a window of
// 2 x radius + 1 samples, ends repeating the edge sample, each byte averaged on its own. The
// operation functions assert the byte width, do nothing for radius <= 0 and pick the AVX2 or
// SSE2 kernel. The kernels differ in which samples are rounded (vector elements) and which
// truncated (scalar steps), so their bytes may differ by one.
template <typename Impl> void blur_box_bpp1(image_unified<Impl>& img, int radius, bool rows, bool columns);
template <typename Impl> void blur_box_bpp4(image_unified<Impl>& img, int radius, bool rows, bool columns);

void blur_box_bpp1_sse2(image_unified<image_simple<1, unsigned char>>& img, int radius, bool rows, bool columns);
void blur_box_bpp1_avx2(image_unified<image_simple<1, unsigned char>>& img, int radius, bool rows, bool columns);
void blur_box_bpp1_sse2_freeimage(image_unified<image_freeimage>& img, int radius, bool rows, bool columns);
void blur_box_bpp1_avx2_freeimage(image_unified<image_freeimage>& img, int radius, bool rows, bool columns);
void blur_box_bpp4_sse2_simple4(image_unified<image_simple<4, unsigned char>>& img, int radius, bool rows,
                                bool columns);
void blur_box_bpp4_avx2_simple4(image_unified<image_simple<4, unsigned char>>& img, int radius, bool rows,
                                bool columns);
void blur_box_bpp4_sse2_crossbreed(image_unified<image_crossbreed>& img, int radius, bool rows, bool columns);
void blur_box_bpp4_avx2_crossbreed(image_unified<image_crossbreed>& img, int radius, bool rows, bool columns);
void blur_box_bpp4_sse2_freeimage(image_unified<image_freeimage>& img, int radius, bool rows, bool columns);
void blur_box_bpp4_avx2_freeimage(image_unified<image_freeimage>& img, int radius, bool rows, bool columns);

extern template void blur_box_bpp1(image_unified<image_simple<1, unsigned char>>&, int, bool, bool);
extern template void blur_box_bpp1(image_unified<image_freeimage>&, int, bool, bool);
extern template void blur_box_bpp4(image_unified<image_simple<4, unsigned char>>&, int, bool, bool);
extern template void blur_box_bpp4(image_unified<image_crossbreed>&, int, bool, bool);
extern template void blur_box_bpp4(image_unified<image_freeimage>&, int, bool, bool);

} // namespace lv
