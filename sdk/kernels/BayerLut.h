// Per-colour look-up tables on raw Bayer rows (the white-balance tables):
// sample (x, y) of the rows given becomes tables[2 * (x & 1) + (y & 1)][v],
// x and y counted from the first sample given, as the Bayer colour tables
// index a 2 x 2 cell. Rows are packed (width samples each). With the SIMD
// switch of the trace word on, vector bodies give the same bytes.
#pragma once
#include <cstdint>

namespace zedra {

void BayerLutByte(uint8_t* samples, int32_t width, int32_t rows, const uint8_t* const tables[4]);
void BayerLutUshort(uint16_t* samples, int32_t width, int32_t rows, const uint16_t* const tables[4]);

} // namespace zedra
