// Frames of complementary-colour sensors (green, magenta, cyan, yellow) to a
// primary-colour Bayer mosaic whose first cell reads R G / G B.
#pragma once
#include <cstdint>
#include <vector>

namespace zedra {

// In place over width x height samples (bytes, or 12-bit values in 16-bit
// words when wide), through scratch, which grows once to the frame's size.
// Frames below 4 x 6 are left alone: the edge rows are copies of computed ones.
void convertGmcy(void* data, uint32_t width, uint32_t height, bool wide, std::vector<uint8_t>& scratch);

} // namespace zedra
