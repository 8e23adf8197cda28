// 16-byte vector bodies of the directional-gradient demosaic (sse4.1).
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "sdk/kernels/DemosaicGradientBodies.h"
#include "sdk/kernels/SimdTarget.h"

// Instantiates the shared gradient bodies for 16-byte vectors. Unlike the bilinear entry points,
// these do not test the CPU: the caller must pick them by SIMD level first.
ZEDRA_SIMD_TARGET_BEGIN("sse4.1")

namespace {
// Defined ahead of the include so that the shared text can use it.
constexpr size_t VB = 16;
#include "sdk/kernels/DemosaicGradientSimd.inl"
} // namespace

namespace zedra::kbody {
int32_t gradientGreensByteSse(const uint8_t* const rows[5], int32_t x0, int32_t count, uint32_t greenParity,
                              int32_t max, int32_t* g) {
    return gradientGreens(rows, x0, count, greenParity, max, g);
}
int32_t gradientGreensUshortSse(const uint16_t* const rows[5], int32_t x0, int32_t count, uint32_t greenParity,
                                int32_t max, int32_t* g) {
    return gradientGreens(rows, x0, count, greenParity, max, g);
}
// Here out is the start of the output row, whereas the greens functions take g already advanced to
// column x0. The caller finishes the columns beyond the returned count.
int32_t gradientPixelsByteSse(const uint8_t* const rows[5], int32_t x0, int32_t count, const GradientRow& row,
                              uint8_t* out, uint32_t bpp) {
    return gradientPixels(rows, x0, count, row, out, bpp);
}
int32_t gradientPixelsUshortSse(const uint16_t* const rows[5], int32_t x0, int32_t count, const GradientRow& row,
                                uint16_t* out, uint32_t bpp) {
    return gradientPixels(rows, x0, count, row, out, bpp);
}
} // namespace zedra::kbody

ZEDRA_SIMD_TARGET_END
