// Codes a simulated UVC camera's finished picture as its stream format says:
// YUY2, MJPEG (through libjpeg) or 24-bit RGB (bottom-up BGR, padded rows).
#pragma once
#include <cstdint>
#include <vector>

namespace zedra::sim {

// rgb: top-down, 3 bytes a pixel, no row padding.
void encodeUvcFrame(const std::vector<uint8_t>& rgb, int width, int height, uint32_t fourcc, std::vector<uint8_t>& out);

} // namespace zedra::sim
