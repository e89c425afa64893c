#pragma once

#include <immintrin.h>

#include <string>

namespace lv {

// Debugging text of SIMD vectors taken as 32-bit elements: each element as "0x" and its
// four bytes in memory order (two upper-case hex digits each), comma-separated, then a
// blank and the elements as unsigned decimals.
std::string stringify_m128i(__m128i value);
std::string stringify_m128i(const char* label, __m128i value);
void print_m128i(__m128i value);

// The 256-bit forms are compiled for AVX2 alone; call them only where AVX2 is present.
__attribute__((target("avx2"))) std::string stringify_m256i(__m256i value);
__attribute__((target("avx2"))) std::string stringify_m256i(const char* label, __m256i value);
__attribute__((target("avx2"))) void print_m256i(__m256i value);

} // namespace lv
