// Per-row kernels of the image statistics: the luma of colour pixels that the
// histograms count, and the sums of gray values and of their squares that the
// clarity (focus) measure turns into a variance. The scalar loops define the
// results; with the SIMD switch on, vector bodies do the leading pixels of a
// row with the same arithmetic (docs/kernels.md).
#pragma once
#include <cstddef>
#include <cstdint>

namespace zedra {

// luma[i] = trunc((0.299 R + 0.587 G) + 0.114 B) in double precision, for n
// pixels of bpp (3 or 4) samples; red is sample `red` (0 or 2), blue 2 - red.
void LumaRowByte(const uint8_t* row, size_t n, uint32_t bpp, uint32_t red, uint32_t* luma);
void LumaRowUshort(const uint16_t* row, size_t n, uint32_t bpp, uint32_t red, uint32_t* luma);

// Sum of the gray values of a row and of their squares; exact integers, so
// their order of addition does not matter.
struct GraySums {
    uint64_t sum = 0;
    uint64_t squares = 0;
};

// Bytes: bpp 1 (gray = the byte), 3 or 4 (blue, green, red first:
// gray = trunc(0.299 R) + trunc(0.587 G) + trunc(0.114 B), each truncated alone).
GraySums ClarityRowByte(const uint8_t* row, size_t n, uint32_t bpp);
// Words: 1 sample (gray = the sample) or 3 (blue, green, red:
// gray = trunc((0.587 G + 0.299 R) + 0.114 B) in double precision).
GraySums ClarityRowUshort(const uint16_t* row, size_t n, uint32_t samples);

} // namespace zedra
