// 32-byte vector bodies of the VNG demosaic (avx2).
#include <cstddef>
#include <cstdint>

#include "sdk/kernels/DemosaicVngBodies.h"
#include "sdk/kernels/SimdTarget.h"

ZEDRA_SIMD_TARGET_BEGIN("avx2")

namespace {
constexpr size_t VB = 32;
#include "sdk/kernels/DemosaicVngSimd.inl"
} // namespace

namespace zedra::kbody {
int32_t vngSitesByteAvx2(const uint8_t* const rows[5], int32_t x0, int32_t count, bool green, uint8_t* out,
                         uint32_t bpp, uint32_t a, uint32_t b, uint32_t own, int32_t max) {
    return vngSites(rows, x0, count, green, out, bpp, a, b, own, max);
}
int32_t vngSitesUshortAvx2(const uint16_t* const rows[5], int32_t x0, int32_t count, bool green, uint16_t* out,
                           uint32_t bpp, uint32_t a, uint32_t b, uint32_t own, int32_t max) {
    return vngSites(rows, x0, count, green, out, bpp, a, b, own, max);
}
} // namespace zedra::kbody

ZEDRA_SIMD_TARGET_END
