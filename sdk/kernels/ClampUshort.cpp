// Clamp of finished 16-bit images to their bit depth (after a demosaic whose
// arithmetic did not know the depth). Whole image as one run when rows have no
// padding, else row by row.
#include "sdk/kernels/ClampUshort.h"

#include "sdk/kernels/KernelConventions.h"

namespace zedra {

namespace {
void clampRunScalar(uint16_t* p, size_t n, uint16_t max) {
    for (size_t i = 0; i < n; ++i) p[i] = p[i] > max ? max : p[i];
}
} // namespace

void ClampUshort(uint16_t* image, int32_t width, int32_t height, uint8_t bytesPerPixel, uint8_t bitDepth) {
    if (!image || width <= 0 || height <= 0 || bitDepth >= 16) return;
    const uint16_t max = uint16_t(maxUshort(bitDepth));
    // The processor decides, not the SIMD switch: the clamp only guards the range.
    auto run = CpuAvx2 ? kbody::clampRunAvx2 : CpuSse41 ? kbody::clampRunSse : clampRunScalar;
    const size_t row = size_t(width) * bytesPerPixel, stride = strideUshort(uint32_t(width), bytesPerPixel);
    if (row == stride) return run(image, stride * size_t(height), max);
    for (int32_t y = 0; y < height; ++y) run(image + size_t(y) * stride, row, max);
}

} // namespace zedra
