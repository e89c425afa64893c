/*
 * Copies the detector's processor flags into a record that is built on the first request and only
 * read afterwards.
 */
#include "lv/foundation/simd_availability.h"

simd_availability::simd_availability(const FeatureDetector::cpu_x86& cpu)
{
    sse = cpu.HW_SSE;
    sse2 = cpu.HW_SSE2;
    sse3 = cpu.HW_SSE3;
    ssse3 = cpu.HW_SSSE3;
    sse4_1 = cpu.HW_SSE41;
    sse4_2 = cpu.HW_SSE42;
    // A processor can have AVX while the system does not save its registers; avx and avx2 then
    // keep their false defaults.
    if (cpu.OS_AVX) {
        avx = cpu.HW_AVX;
        avx2 = cpu.HW_AVX2;
    }
    if (cpu.OS_AVX512) {
        avx512_f = cpu.HW_AVX512_F;
        avx512_bw = cpu.HW_AVX512_BW;
        avx512_cd = cpu.HW_AVX512_CD;
        avx512_dq = cpu.HW_AVX512_DQ;
        avx512_er = cpu.HW_AVX512_ER;
        avx512_ifma = cpu.HW_AVX512_IFMA;
        avx512_pf = cpu.HW_AVX512_PF;
        avx512_vbmi = cpu.HW_AVX512_VBMI;
        avx512_vl = cpu.HW_AVX512_VL;
    }
}

const simd_availability& simd_availability::instance()
{
    // Concurrent first callers wait until this initialisation is done, so no lock is needed.
    static const simd_availability record(FeatureDetector::cpu_x86::instance());
    return record;
}
