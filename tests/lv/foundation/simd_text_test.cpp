/*
 * Compares the text made from vector registers with literals: the hexadecimal part shows a 32-bit
 * element's bytes in memory order, so 1 reads 0x01000000, and the decimal part shows its unsigned
 * value.
 */
#include "lv/foundation/simd_availability.h"
#include "lv/foundation/simd_text.h"

#include <gtest/gtest.h>

TEST(simd_text, m128i_text_and_label)
{
    const __m128i v = _mm_setr_epi32(1, 2, 3, 255);
    EXPECT_EQ(lv::stringify_m128i(v), "0x01000000,0x02000000,0x03000000,0xFF000000 1,2,3,255");
    EXPECT_EQ(lv::stringify_m128i("v", v), "v: 0x01000000,0x02000000,0x03000000,0xFF000000 1,2,3,255 ");
    EXPECT_EQ(lv::stringify_m128i(_mm_setr_epi32(0x12345678, -1, 0, 0)),
              "0x78563412,0xFFFFFFFF,0x00000000,0x00000000 305419896,4294967295,0,0");
}

// The attribute allows AVX2 in this function alone, so it must be called only after the processor
// check below.
__attribute__((target("avx2"))) static std::string m256_text()
{
    return lv::stringify_m256i("w", _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 0x10));
}

TEST(simd_text, m256i_text_has_eight_elements)
{
    if (!simd_availability::instance().avx2)
        GTEST_SKIP() << "this processor has no AVX2";
    EXPECT_EQ(m256_text(), "w: 0x01000000,0x02000000,0x03000000,0x04000000,0x05000000,0x06000000,0x07000000,"
                           "0x10000000 1,2,3,4,5,6,7,16 ");
}
