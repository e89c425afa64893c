#pragma once

#include "lv/foundation/cpu_x86.h"

// The process-wide record of the processor's instruction-set support. Only avx2 and ssse3 decide
// anything: the image kernels and the LUT lookups take their AVX2 form when avx2 is set, the
// widening of 16-bit RGB rows its SSSE3 form when ssse3 is. The vector flags are set only when
// the operating system saves the registers they use.
struct simd_availability
{
    // Every flag false.
    simd_availability() = default;
    explicit simd_availability(const FeatureDetector::cpu_x86& cpu);

    // Filled once from FeatureDetector::cpu_x86::instance() on the first call, never refreshed.
    static const simd_availability& instance();

    bool sse = false;
    bool sse2 = false;
    bool sse3 = false;
    bool ssse3 = false;
    bool sse4_1 = false;
    bool sse4_2 = false;
    bool avx = false;
    bool avx2 = false;
    bool avx512_f = false;
    bool avx512_bw = false;
    bool avx512_cd = false;
    bool avx512_dq = false;
    bool avx512_er = false;
    bool avx512_ifma = false;
    bool avx512_pf = false;
    bool avx512_vbmi = false;
    bool avx512_vl = false;
};
