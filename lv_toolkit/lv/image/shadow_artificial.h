#pragma once

#include "lv/image/image_access.h"

namespace lv {

// The artificial shadow of a 32-bit view, in place (see image_unified::shadow_artificial):
// the alpha channel blurred, strengthened and cut by a shifted, widened and blurred copy of
// itself is added to alpha, and the colours are multiplied by their alpha. The AVX2 kernel
// rounds in its aligned 32-byte blocks where the SSE2 kernel truncates, so single values may
// differ by one. Non-finite arguments throw lv::exception before anything changes.
void shadow_artificial_sse2(image_access<pixel_argb> view, float strength, float shadow_blur, float mask_blur,
                            float mask_offset, float mask_spread);
void shadow_artificial_avx2(image_access<pixel_argb> view, float strength, float shadow_blur, float mask_blur,
                            float mask_offset, float mask_spread);

} // namespace lv
