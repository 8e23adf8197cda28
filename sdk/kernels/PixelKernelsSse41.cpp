// 16-byte vector bodies of the per-sample kernels (sse4.1).
#include <cstddef>
#include <cstdint>

#include "sdk/kernels/KernelConventions.h"
#include "sdk/kernels/PixelKernels.h"
#include "sdk/kernels/PixelKernelsBodies.h"
#include "sdk/kernels/SimdTarget.h"

ZEDRA_SIMD_TARGET_BEGIN("sse4.1")

namespace {
constexpr size_t VB = 16;
#include "sdk/kernels/PixelKernelsSimd.inl"
} // namespace

namespace zedra {

namespace kbody {
void ffcByte16(uint8_t* p, const uint32_t* g, size_t n, uint32_t max) { ffcRun8(p, g, n, max); }
void ffcUshort16(uint16_t* p, const uint32_t* g, size_t n, uint32_t max) { ffcRun16(p, g, n, max); }
} // namespace kbody

} // namespace zedra

ZEDRA_SIMD_TARGET_END
