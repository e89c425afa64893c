/*
 * Feeds hand-made CPUID and XCR0 register values to cpu_x86 and checks the flags it derives, then
 * passes the result to simd_availability to check which instruction sets are reported usable. A
 * hardware flag follows its CPUID bit alone, whereas AVX and later sets also need the operating
 * system to save the matching registers. The last test turns to the shared instances for the host
 * processor and compares them with the compiler's own detection.
 */
#include "lv/foundation/cpu_x86.h"
#include "lv/foundation/simd_availability.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using FeatureDetector::cpu_x86;

namespace {

// Accepts 0 to 31; the unsigned operand keeps bit(31) well defined.
constexpr std::uint32_t bit(int n)
{
    return std::uint32_t(1) << n;
}

// Leaf 1 ECX with OSXSAVE and AVX, leaf 7 EBX with AVX2 and all AVX-512 subsets read there.
constexpr std::uint32_t osxsave_avx = bit(27) | bit(28);
constexpr std::uint32_t avx2_and_512 =
    bit(5) | bit(16) | bit(17) | bit(21) | bit(26) | bit(27) | bit(28) | bit(30) | bit(31);

// Builds a processor that reports all the features tested here, so a row differs from the next
// only in XCR0 or in a bit cleared afterwards. For example, 0xE7 sets bits 0, 1, 2, 5, 6 and 7,
// while 0x7 leaves out the three AVX-512 state bits 5 to 7.
cpu_x86::registers modern(std::uint64_t xcr0)
{
    cpu_x86::registers r;
    r.highest_leaf = 13;
    r.leaf1_edx = bit(25) | bit(26);
    r.leaf1_ecx = bit(0) | bit(9) | bit(19) | bit(20) | osxsave_avx;
    r.leaf7_ebx = avx2_and_512;
    r.leaf7_ecx = bit(1);
    r.xcr0 = xcr0;
    return r;
}

// Paired with all_avx512: a processor without usable AVX-512 must show no subset at all, and one
// with it must show every subset, so a partial result fails either way.
bool any_avx512(const simd_availability& s)
{
    return s.avx512_f || s.avx512_bw || s.avx512_cd || s.avx512_dq || s.avx512_er || s.avx512_ifma || s.avx512_pf ||
           s.avx512_vbmi || s.avx512_vl;
}

bool all_avx512(const simd_availability& s)
{
    return s.avx512_f && s.avx512_bw && s.avx512_cd && s.avx512_dq && s.avx512_er && s.avx512_ifma && s.avx512_pf &&
           s.avx512_vbmi && s.avx512_vl;
}

} // namespace

TEST(cpu_x86, played_processors)
{
    struct row
    {
        const char* name;
        cpu_x86::registers registers;
        bool os_avx, os_avx512, avx, avx2, avx512;
    };
    cpu_x86::registers no_osxsave = modern(0xE7);
    no_osxsave.leaf1_ecx &= ~bit(27);
    // XCR0 reports YMM state as saved here, yet OS_AVX is expected to be false because the AVX bit
    // of leaf 1 is clear.
    cpu_x86::registers no_avx = modern(0x7);
    no_avx.leaf1_ecx &= ~bit(28);
    no_avx.leaf7_ebx = 0;
    // The leaf 7 values stay filled in, but a highest leaf of 1 means they must be ignored. AVX
    // comes from leaf 1 and remains usable, and OS_AVX512 is still true because it follows XCR0,
    // while AVX2 and AVX-512 are off.
    cpu_x86::registers leaf1_only = modern(0xE7);
    leaf1_only.highest_leaf = 1;
    const row rows[] = {
        {"AVX2 and AVX-512, all state saved", modern(0xE7), true, true, true, true, true},
        {"AVX2, YMM saved, ZMM not", modern(0x7), true, false, true, true, false},
        {"AVX2 without YMM state (XCR0 bit 2 clear)", modern(0x3), false, false, false, false, false},
        {"AVX-512 without the opmask state", modern(0xC7), true, false, true, true, false},
        {"AVX-512 without ZMM16-31 (XCR0 bit 7 clear)", modern(0x67), true, false, true, true, false},
        {"AVX-512 without the upper halves of ZMM0-15 (XCR0 bit 6 clear)", modern(0xA7), true, false, true, true,
         false},
        {"OSXSAVE clear: XCR0 ignored", no_osxsave, false, false, false, false, false},
        {"no AVX at all", no_avx, false, false, false, false, false},
        {"highest leaf 1: leaf 7 never read", leaf1_only, true, true, true, false, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const cpu_x86 cpu(r.registers);
        EXPECT_EQ(cpu.OS_AVX, r.os_avx);
        EXPECT_EQ(cpu.OS_AVX512, r.os_avx512);
        // Hardware flags are taken as CPUID reports them, whatever the OS says.
        EXPECT_TRUE(cpu.HW_SSE && cpu.HW_SSE2 && cpu.HW_SSE3 && cpu.HW_SSSE3 && cpu.HW_SSE41 && cpu.HW_SSE42);
        const simd_availability s(cpu);
        EXPECT_TRUE(s.sse && s.sse2 && s.sse3 && s.ssse3 && s.sse4_1 && s.sse4_2);
        EXPECT_EQ(s.avx, r.avx);
        EXPECT_EQ(s.avx2, r.avx2);
        EXPECT_EQ(any_avx512(s), r.avx512);
        // The check above is satisfied by a single subset, so the full set is asked for
        // separately.
        if (r.avx512) {
            EXPECT_TRUE(all_avx512(s));
        }
    }
}

TEST(cpu_x86, leaf_bits_map_to_their_flags)
{
    // One bit at a time: each flag answers to its own bit only.
    struct row
    {
        int leaf; // 1 = leaf 1 EDX, 2 = leaf 1 ECX, 7 = leaf 7 EBX, 8 = leaf 7 ECX
        int n;
        // A pointer to member lets one loop read whichever flag a row names.
        bool cpu_x86::*flag;
    };
    const row rows[] = {
        {1, 25, &cpu_x86::HW_SSE},       {1, 26, &cpu_x86::HW_SSE2},        {2, 0, &cpu_x86::HW_SSE3},
        {2, 9, &cpu_x86::HW_SSSE3},      {2, 19, &cpu_x86::HW_SSE41},       {2, 20, &cpu_x86::HW_SSE42},
        {2, 28, &cpu_x86::HW_AVX},       {7, 5, &cpu_x86::HW_AVX2},         {7, 16, &cpu_x86::HW_AVX512_F},
        {7, 17, &cpu_x86::HW_AVX512_DQ}, {7, 21, &cpu_x86::HW_AVX512_IFMA}, {7, 26, &cpu_x86::HW_AVX512_PF},
        {7, 27, &cpu_x86::HW_AVX512_ER}, {7, 28, &cpu_x86::HW_AVX512_CD},   {7, 30, &cpu_x86::HW_AVX512_BW},
        {7, 31, &cpu_x86::HW_AVX512_VL}, {8, 1, &cpu_x86::HW_AVX512_VBMI},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.n);
        cpu_x86::registers regs;
        // Leaf 7 must count as present, or the rows for leaves 7 and 8 would find their flags
        // unset. The remaining registers are left at their defaults, which have to be zero for the
        // count below to be 1.
        regs.highest_leaf = 7;
        (r.leaf == 1   ? regs.leaf1_edx
         : r.leaf == 2 ? regs.leaf1_ecx
         : r.leaf == 7 ? regs.leaf7_ebx
                       : regs.leaf7_ecx) = bit(r.n);
        const cpu_x86 cpu(regs);
        // Counts the flags set across all rows; exactly one means the bit raised its own flag and
        // no other.
        int set = 0;
        for (const row& other : rows)
            set += cpu.*(other.flag) ? 1 : 0;
        EXPECT_TRUE(cpu.*(r.flag));
        EXPECT_EQ(set, 1);
    }
}

TEST(cpu_x86, host_record_is_made_once_and_agrees_with_the_compiler)
{
    // Each thread writes only its own element, so no lock is needed, and the joins make the writes
    // visible before the addresses are compared.
    std::vector<const simd_availability*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &simd_availability::instance(); });
    for (auto& t : threads)
        t.join();
    for (const simd_availability* s : seen)
        EXPECT_EQ(s, &simd_availability::instance());
    __builtin_cpu_init();
    // The builtin returns an int that is nonzero when supported, so it is turned into a bool
    // before comparing.
    EXPECT_EQ(simd_availability::instance().avx2, __builtin_cpu_supports("avx2") != 0);
    EXPECT_EQ(simd_availability::instance().sse4_1, __builtin_cpu_supports("sse4.1") != 0);
    EXPECT_EQ(&cpu_x86::instance(), &cpu_x86::instance());
}
