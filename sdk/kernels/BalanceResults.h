// The last step of one-shot black and white balance: measured channel sums
// and counts (red, green, blue) become black levels or white-balance gains.
// Pure arithmetic; the engine stores and applies the results.
#pragma once
#include <cstdint>

namespace zedra {

// Per channel trunc(sum / count) as its low 16 bits (a 16-bit mean above
// 32767 reads back as a negative signed offset); a channel with no samples,
// or a mean that is no finite number, gives 0.
void BlackBalanceLevels(const double sums[3], const uint32_t counts[3], uint16_t levels[3]);

// Gains (256 = 1.0) that make the measured means grey, given the camera's
// initial gains: red = trunc(256 mG iG / (iR mR)), green 256, blue likewise.
// A (nearly) dark red or blue mean, a gain that is not positive or does not
// fit 32 bits, or any mean or initial gain that leaves no finite quotient,
// gives the neutral 256, 256, 256.
void WhiteBalanceGains(const double sums[3], const uint32_t counts[3], const int32_t initial[3], int32_t gains[3]);

} // namespace zedra
