#pragma once

#include "lv/image/image_simple.h"

namespace lv {

// image_unified<Impl>::rotated with its band kernel chosen by the caller: the SSE kernel
// (four coordinates per step, pixels read one by one) or the AVX2 kernel (eight pixels per
// step with gathers). The member takes the AVX2 kernel when simd_availability reports AVX2.
template <typename Impl>
image_unified<Impl> rotated_sse(const image_unified<Impl>& source, float degrees, bool interpolate);
template <typename Impl>
image_unified<Impl> rotated_avx2(const image_unified<Impl>& source, float degrees, bool interpolate);

} // namespace lv
