// What a simulated Ethernet camera sees: the samples of one frame. Until the
// shared simulated scene exists this is a moving test pattern that tests can
// compute on their own (simGigeSample).
#pragma once
#include <cstdint>

namespace zedra::sim {

// Sample (x, y) of frame n, within the bit depth given.
uint16_t simGigeSample(uint32_t frame, uint32_t x, uint32_t y, uint32_t bits);
// One frame: width x height samples of one byte (bits <= 8) or two
// little-endian bytes.
void simGigeFrame(uint32_t frame, uint32_t width, uint32_t height, uint32_t bits, uint8_t* out);

} // namespace zedra::sim
