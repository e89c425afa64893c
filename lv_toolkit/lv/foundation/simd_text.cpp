/*
 * Turns SIMD vectors into text by storing each one into an array of 32-bit elements, which one
 * shared helper formats. The labelled and printing forms build on the unlabelled ones.
 */
#include "lv/foundation/simd_text.h"

#include <cstdint>
#include <cstring>
#include <iostream>

namespace lv {

namespace {

std::string stringify_elements(const uint32_t* elements, int count)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Four elements take at most 87 characters (43 of hex, a blank, 43 of decimals); eight can
    // take 175, and the string then grows.
    out.reserve(100);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += ',';
        out += "0x";
        unsigned char element_bytes[4];
        // Copying the bytes keeps their memory order, lowest first on x86: the value 1 reads
        // 0x01000000 here and 1 in the decimals.
        std::memcpy(element_bytes, &elements[i], 4);
        for (unsigned char b : element_bytes) {
            out += digits[b >> 4];
            out += digits[b & 15];
        }
    }
    out += ' ';
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += ',';
        out += std::to_string(elements[i]);
    }
    return out;
}

} // namespace

std::string stringify_m128i(__m128i value)
{
    uint32_t elements[4];
    // The unaligned store is needed because the array is only sure of the alignment of uint32_t.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(elements), value);
    return stringify_elements(elements, 4);
}

std::string stringify_m128i(const char* label, __m128i value)
{
    return std::string(label) + ": " + stringify_m128i(value) + " ";
}

void print_m128i(__m128i value)
{
    std::cout << stringify_m128i(value) << std::endl;
}

__attribute__((target("avx2"))) std::string stringify_m256i(__m256i value)
{
    uint32_t elements[8];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(elements), value);
    return stringify_elements(elements, 8);
}

__attribute__((target("avx2"))) std::string stringify_m256i(const char* label, __m256i value)
{
    return std::string(label) + ": " + stringify_m256i(value) + " ";
}

__attribute__((target("avx2"))) void print_m256i(__m256i value)
{
    std::cout << stringify_m256i(value) << std::endl;
}

} // namespace lv
