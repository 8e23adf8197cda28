// Vector bodies of the statistics kernels (Statistics.h). Each does the
// leading pixels of a row and answers how many; the scalar loop finishes the
// row. Suffix Sse41 = SSSE3 + SSE4.1, Avx2 = AVX2.
#pragma once
#include <cstddef>
#include <cstdint>

#include "sdk/kernels/Statistics.h"

namespace zedra::kbody {

size_t lumaRowByteSse41(const uint8_t* row, size_t n, uint32_t bpp, uint32_t red, uint32_t* luma);
size_t lumaRowByteAvx2(const uint8_t* row, size_t n, uint32_t bpp, uint32_t red, uint32_t* luma);
size_t lumaRowUshortSse41(const uint16_t* row, size_t n, uint32_t bpp, uint32_t red, uint32_t* luma);
size_t lumaRowUshortAvx2(const uint16_t* row, size_t n, uint32_t bpp, uint32_t red, uint32_t* luma);
// Add the pixels they did to `sums`.
size_t clarityRowByteSse41(const uint8_t* row, size_t n, uint32_t bpp, GraySums& sums);
size_t clarityRowByteAvx2(const uint8_t* row, size_t n, uint32_t bpp, GraySums& sums);
size_t clarityRowUshortSse41(const uint16_t* row, size_t n, uint32_t samples, GraySums& sums);
size_t clarityRowUshortAvx2(const uint16_t* row, size_t n, uint32_t samples, GraySums& sums);

// Multipliers for which (v * m) >> 16 equals trunc(w * v) in double precision
// for every byte v (w = 0.299, 0.587, 0.114); a test checks all 256 values.
inline constexpr uint16_t kGrayMulRed = 19595, kGrayMulGreen = 38469, kGrayMulBlue = 7472;

} // namespace zedra::kbody
