#include "lv/foundation/cpu_x86.h"

#include <cpuid.h>

namespace FeatureDetector {

namespace {

bool bit(std::uint32_t value, int n)
{
    return ((value >> n) & 1u) != 0;
}

// XGETBV is an OSXSAVE instruction; the caller checks OSXSAVE first. Encoded by hand so that
// the baseline build (no -mxsave) can emit it.
std::uint64_t xgetbv0()
{
    std::uint32_t eax = 0;
    std::uint32_t edx = 0;
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(eax), "=d"(edx) : "c"(0));
    return (std::uint64_t(edx) << 32) | eax;
}

} // namespace

cpu_x86::cpu_x86()
{
    detect(read_host());
}

cpu_x86::cpu_x86(const registers& r)
{
    detect(r);
}

const cpu_x86& cpu_x86::instance()
{
    static const cpu_x86 host;
    return host;
}

cpu_x86::registers cpu_x86::read_host()
{
    registers r;
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx))
        return r;
    r.highest_leaf = eax;
    if (r.highest_leaf >= 1) {
        __cpuid(1, eax, ebx, ecx, edx);
        r.leaf1_ecx = ecx;
        r.leaf1_edx = edx;
    }
    if (r.highest_leaf >= 7) {
        __cpuid_count(7, 0, eax, ebx, ecx, edx);
        r.leaf7_ebx = ebx;
        r.leaf7_ecx = ecx;
    }
    if (bit(r.leaf1_ecx, 27))
        r.xcr0 = xgetbv0();
    return r;
}

void cpu_x86::detect(const registers& r)
{
    // The OS flags need OSXSAVE and AVX in leaf 1 and the YMM state (XCR0 bits 1 and 2) saved;
    // AVX-512 also the opmask and both halves of the ZMM state (bits 5 to 7).
    const bool xsave_avx = r.highest_leaf >= 1 && bit(r.leaf1_ecx, 27) && bit(r.leaf1_ecx, 28);
    OS_AVX = xsave_avx && (r.xcr0 & 0x6) == 0x6;
    OS_AVX512 = OS_AVX && (r.xcr0 & 0xE6) == 0xE6;

    if (r.highest_leaf >= 1) {
        HW_SSE = bit(r.leaf1_edx, 25);
        HW_SSE2 = bit(r.leaf1_edx, 26);
        HW_SSE3 = bit(r.leaf1_ecx, 0);
        HW_SSSE3 = bit(r.leaf1_ecx, 9);
        HW_SSE41 = bit(r.leaf1_ecx, 19);
        HW_SSE42 = bit(r.leaf1_ecx, 20);
        HW_AVX = bit(r.leaf1_ecx, 28);
    }
    if (r.highest_leaf >= 7) {
        HW_AVX2 = bit(r.leaf7_ebx, 5);
        HW_AVX512_F = bit(r.leaf7_ebx, 16);
        HW_AVX512_DQ = bit(r.leaf7_ebx, 17);
        HW_AVX512_IFMA = bit(r.leaf7_ebx, 21);
        HW_AVX512_PF = bit(r.leaf7_ebx, 26);
        HW_AVX512_ER = bit(r.leaf7_ebx, 27);
        HW_AVX512_CD = bit(r.leaf7_ebx, 28);
        HW_AVX512_BW = bit(r.leaf7_ebx, 30);
        HW_AVX512_VL = bit(r.leaf7_ebx, 31);
        HW_AVX512_VBMI = bit(r.leaf7_ecx, 1);
    }
}

} // namespace FeatureDetector
