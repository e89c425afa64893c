#pragma once

#include <cstdint>

namespace FeatureDetector {

// The processor's instruction-set features, read from CPUID and XGETBV. The second
// constructor takes the raw register values so that any processor can be played.
struct cpu_x86
{
    // The registers the detection reads.
    struct registers
    {
        // CPUID leaf 0: EAX, the highest standard leaf.
        std::uint32_t highest_leaf = 0;
        // CPUID leaf 1.
        std::uint32_t leaf1_ecx = 0;
        std::uint32_t leaf1_edx = 0;
        // CPUID leaf 7, sub-leaf 0.
        std::uint32_t leaf7_ebx = 0;
        std::uint32_t leaf7_ecx = 0;
        // XGETBV(0); read only when the processor reports OSXSAVE.
        std::uint64_t xcr0 = 0;
    };

    // Detects the host.
    cpu_x86();
    explicit cpu_x86(const registers& r);

    // The process-wide detector, detected on the first call.
    static const cpu_x86& instance();
    // The host's registers as the detection reads them.
    static registers read_host();

    // The operating system saves the AVX (YMM) and the AVX-512 (opmask, ZMM) state.
    bool OS_AVX = false;
    bool OS_AVX512 = false;

    bool HW_SSE = false;
    bool HW_SSE2 = false;
    bool HW_SSE3 = false;
    bool HW_SSSE3 = false;
    bool HW_SSE41 = false;
    bool HW_SSE42 = false;
    bool HW_AVX = false;
    bool HW_AVX2 = false;

    bool HW_AVX512_F = false;
    bool HW_AVX512_CD = false;
    bool HW_AVX512_PF = false;
    bool HW_AVX512_ER = false;
    bool HW_AVX512_VL = false;
    bool HW_AVX512_BW = false;
    bool HW_AVX512_DQ = false;
    bool HW_AVX512_IFMA = false;
    bool HW_AVX512_VBMI = false;

private:
    void detect(const registers& r);
};

} // namespace FeatureDetector
