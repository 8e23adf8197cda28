// Grey image to three equal colour channels, for the stand-alone deBayer exports.
#pragma once
#include <cstdint>

namespace zedra {

// Rows are written in input order. Input of up to 8 bits is one byte per
// sample, 9 to 15 bits one 16-bit sample (16 or more: nothing is written).
// Output 24: three equal bytes per pixel in rows padded to 4 bytes; 32: three
// equal bytes and a zero byte; 48 and 64 the same with unshifted 16-bit samples
// (16-bit input only). 16-bit samples become bytes by dropping bits - 8 low bits.
// Other output depths write nothing. Padding bytes are left untouched.
void greyToColour(const void* input, void* output, int32_t width, int32_t height, uint8_t bits, uint8_t outputBits);

} // namespace zedra
