// Clamp of a finished 16-bit image to its bit depth: every colour and fourth
// sample becomes min(sample, max); row padding is left alone. The body is
// chosen by the processor alone (AVX2, SSE4.1, else scalar).
#pragma once
#include <cstddef>
#include <cstdint>

namespace zedra {

void ClampUshort(uint16_t* image, int32_t width, int32_t height, uint8_t bytesPerPixel, uint8_t bitDepth);

namespace kbody {
// One run of n samples: scalar head up to the vector boundary, whole vectors, scalar tail.
void clampRunSse(uint16_t* p, size_t n, uint16_t max);
void clampRunAvx2(uint16_t* p, size_t n, uint16_t max);
} // namespace kbody

} // namespace zedra
