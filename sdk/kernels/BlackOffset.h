// Black-balance offsets subtracted with saturation (v > o ? v - o : 0), on
// raw Bayer rows (an offset per 2 x 2 cell position) and on bands of
// processed pixels (an offset per sample position; a fourth sample and the
// row padding are kept). With the SIMD switch of the trace word the vector
// bodies give the same samples.
#pragma once
#include <cstdint>

namespace zedra {

// Packed raw rows of width samples; cell[2 * (y & 1) + (x & 1)] is the offset
// of the sample at column x of row y (rows counted from `samples`).
void BlackOffsetBayerByte(uint8_t* samples, int32_t width, int32_t rows, const uint8_t cell[4]);
void BlackOffsetBayerUshort(uint16_t* samples, int32_t width, int32_t rows, const uint16_t cell[4]);

// Rows padded to 4 bytes of pixels with bpp (1, 3 or 4) samples; sample j of
// each pixel loses offsets[j] (j < min(bpp, 3)).
void BlackOffsetPixelsByte(uint8_t* band, int32_t width, int32_t rows, uint8_t bpp, const uint8_t offsets[3]);
void BlackOffsetPixelsUshort(uint16_t* band, int32_t width, int32_t rows, uint8_t bpp, const uint16_t offsets[3]);

} // namespace zedra
