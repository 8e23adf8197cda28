// Vector bodies behind the per-sample drivers that have no public body names.
// Suffix 16 = 16-byte vectors (SSE2, or SSE4.1 for the flat field), 32 = AVX2.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zedra::kbody {

void subSatByte16(uint8_t* p, size_t n, uint8_t d);
void subSatByte32(uint8_t* p, size_t n, uint8_t d);
void subSatUshort16(uint16_t* p, size_t n, uint16_t d);
void subSatUshort32(uint16_t* p, size_t n, uint16_t d);
void dfcByte16(uint8_t* p, const uint8_t* dark, size_t n);
void dfcByte32(uint8_t* p, const uint8_t* dark, size_t n);
void dfcUshort16(uint16_t* p, const uint16_t* dark, size_t n);
void dfcUshort32(uint16_t* p, const uint16_t* dark, size_t n);
void ffcByte16(uint8_t* p, const uint32_t* g, size_t n, uint32_t max);
void ffcByte32(uint8_t* p, const uint32_t* g, size_t n, uint32_t max);
void ffcUshort16(uint16_t* p, const uint32_t* g, size_t n, uint32_t max);
void ffcUshort32(uint16_t* p, const uint32_t* g, size_t n, uint32_t max);
void convert16(const uint16_t* s, uint8_t* d, size_t rowLen, size_t srcStride, size_t dstStride, size_t rows, int shift);
void convert32(const uint16_t* s, uint8_t* d, size_t rowLen, size_t srcStride, size_t dstStride, size_t rows, int shift);

} // namespace zedra::kbody
