// 32-byte vector body of the 16-bit clamp (avx2).
#include <cstddef>
#include <cstdint>

#include "sdk/kernels/ClampUshort.h"
#include "sdk/kernels/SimdTarget.h"

ZEDRA_SIMD_TARGET_BEGIN("avx2")

namespace {
constexpr size_t VB = 32;
#include "sdk/kernels/ClampUshortSimd.inl"
} // namespace

namespace zedra::kbody {
void clampRunAvx2(uint16_t* p, size_t n, uint16_t max) { clampRun(p, n, max); }
} // namespace zedra::kbody

ZEDRA_SIMD_TARGET_END
