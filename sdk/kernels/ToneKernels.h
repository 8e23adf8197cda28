// Table look-ups of the tone stages (tone table, level range, curve, the
// linear table) on bands of processed rows, padded to 4 bytes, in place.
// Pixels have 1, 3 or 4 samples: only the first three change, and a pixel of
// one sample changes only itself. 16-bit forms index their tables with
// min(v, max of the bit depth), so a table of 2^bitDepth entries is never
// read past its end. With the SIMD switch of the trace word, byte tables run
// through vector bodies that give the same bytes; 16-bit tables are read by
// the scalar loop (gathers measured slower than plain loads here).
#pragma once
#include <cstddef>
#include <cstdint>

namespace zedra {

// g = table[first sample]; the first three samples become g (bpp 1: v = table[v]).
void LutSpreadByte(uint8_t* band, int32_t width, int32_t rows, uint8_t bpp, const uint8_t* table);
void LutSpreadUshort(uint16_t* band, int32_t width, int32_t rows, uint8_t bpp, uint8_t bitDepth,
                     const uint16_t* table);

// Sample j of each pixel through tables[j] (j = 0, 1, 2); bpp 1: tables[0].
void LutChannelsByte(uint8_t* band, int32_t width, int32_t rows, uint8_t bpp, const uint8_t* const tables[3]);
void LutChannelsUshort(uint16_t* band, int32_t width, int32_t rows, uint8_t bpp, uint8_t bitDepth,
                       const uint16_t* const tables[3]);

// Every sample of a packed run through the table (raw frames).
void LutRunByte(uint8_t* samples, size_t count, const uint8_t* table);
void LutRunUshort(uint16_t* samples, size_t count, uint8_t bitDepth, const uint16_t* table);

} // namespace zedra
